#pragma once
// Filters on 32-bit BGRA bitmaps: fill, fixed-size resize, brightness, contrast with
// brightness, automatic levels, quarter turns with mirroring.

#include "media/PLBitmap.h"

#include <cstdint>

using COLORREF = uint32_t; // 0x00BBGGRR

// Sets blue, green and red of every pixel; alpha stays.
class PLFilterFill2 : public PLFilter {
public:
    explicit PLFilterFill2(COLORREF colour);
    void ApplyInPlace(PLBmp& bmp) const override;

private:
    uint8_t m_bgr[3];
};

// Resizes to width x height; with keepAspect the picture is centred on the background colour.
class PLFilterResize2 : public PLFilter {
public:
    PLFilterResize2(int width, int height, bool keepAspect, COLORREF background);
    void Apply(const PLBmp& src, PLBmp& dst) const override;

private:
    int m_width;
    int m_height;
    bool m_keepAspect;
    COLORREF m_background;
};

// Adds (amount > 0) or subtracts |amount| (capped at 255) from blue, green and red, saturating.
class PLFilterLight : public PLFilter {
public:
    explicit PLFilterLight(int amount);
    void Apply(const PLBmp& src, PLBmp& dst) const override;

private:
    uint8_t m_step;
    bool m_brighten;
};

// Contrast around a centre level: value' = centre + (value - centre) x contrast, saturating.
class PLFilterContrast : public PLFilter {
public:
    PLFilterContrast(double contrast, uint8_t offset);
    void Apply(const PLBmp& src, PLBmp& dst) const override;

protected:
    double m_contrast;
    uint8_t m_offset;
};

// Contrast, then brightness as PLFilterLight.
class PLFilterContLight : public PLFilterContrast {
public:
    PLFilterContLight(double contrast, uint8_t offset, int amount);
    void Apply(const PLBmp& src, PLBmp& dst) const override;

private:
    uint8_t m_step;
    bool m_brighten;
};

// Stretches each colour channel so its darkest 1% maps to 0 and its brightest 1% to 255.
class PLFilterAutoLev : public PLFilter {
public:
    void ApplyInPlace(PLBmp& bmp) const override;
};

// Quarter turns clockwise on the screen: 90, 180 or 270 degrees.
class PLFilterRotate : public PLFilter {
public:
    enum Mode { Rotate90 = 1, Rotate180 = 2, Rotate270 = 3 };
    explicit PLFilterRotate(Mode mode) : m_mode(mode) {}
    void Apply(const PLBmp& src, PLBmp& dst) const override;

private:
    Mode m_mode;
};

// Rotation by a quarter-turn angle, then mirroring; both mirrors become one more half turn.
class PLFilterRotateFlip : public PLFilter {
public:
    PLFilterRotateFlip(int angle, bool mirrorLeftRight, bool mirrorTopBottom);
    void Apply(const PLBmp& src, PLBmp& dst) const override;

    int GetAngle() const { return m_angle; }
    int GetMirror() const { return m_mirror; }

private:
    int m_angle;
    int m_mirror; // 0 none, 1 left-right, 2 top-bottom
};
