#pragma once
// The three looks of a toolbar picture: the colours as they are (mouse over a button), a
// slightly lightened copy for idle buttons and a grey, strongly lightened copy for
// disabled ones. CCtrlTbBmp runs a chain of per-pixel processors over its own 32-bit
// pixels; pixels of the key colour pass every processor unchanged.
//
// Pixels are 32-bit words, blue in the lowest byte, then green, red and a fourth byte that
// is kept as the processors leave it (it is not an alpha channel: the picture is
// Format_RGB32 and draws opaque).
#include <QImage>
#include <QRgb>
#include <QSize>

#include <vector>

namespace platform {
class LangPack;
}

class C32BitImageProcessor {
public:
    virtual ~C32BitImageProcessor() = default;
    // Size of the output for an input size (the input size here and below).
    virtual QSize GetOutputSize(int width, int height) const { return QSize(width, height); }
    // Processes the input into the output (rows top to bottom); true for success. This
    // one copies the pixels both have.
    virtual bool Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                         int outHeight) const;
};

// Grey = (3 red + 6 green + 1 blue) / 10 with a zero fourth byte; key pixels unchanged.
class CImageGrayer : public C32BitImageProcessor {
public:
    CImageGrayer(bool useKey, QRgb key) : m_useKey(useKey), m_key(key & 0xFFFFFF) {}
    bool Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                 int outHeight) const override;

private:
    bool m_useKey;
    QRgb m_key;
};

// One lightness step in hue, saturation and lightness (positive lightens, negative
// darkens, clamped to 0..1); key pixels unchanged.
class CImageHigh : public C32BitImageProcessor {
public:
    CImageHigh(bool useKey, QRgb key, float step) : m_useKey(useKey), m_key(key & 0xFFFFFF), m_step(step) {}
    bool Process(const quint32* in, int inWidth, int inHeight, quint32* out, int outWidth,
                 int outHeight) const override;

private:
    bool m_useKey;
    QRgb m_key;
    float m_step;
};

class CCtrlTbBmp {
public:
    // The background colour fills the working buffers.
    explicit CCtrlTbBmp(QRgb background);

    // The picture of that number from the language pack (the process's, or the one given);
    // false, with the bitmap left as it was, when the pack lacks it.
    bool LoadBitmap(int pictureId);
    bool LoadBitmap(int pictureId, const platform::LangPack& pack);
    void SetBitmap(const QImage& picture);
    const QImage& Bitmap() const { return m_bitmap; }

    // Grey, then lightened by 0.08 three times.
    bool MakeDisabled(QRgb key);
    // Lightened by 0.04 twice.
    bool MakeIdle(QRgb key);
    // Runs the processors in turn, each on the previous one's output; on success the
    // result replaces the bitmap. False without a bitmap or when a processor fails (the
    // bitmap is then unchanged); an empty chain succeeds and changes nothing.
    bool ApplyProcessors(const std::vector<const C32BitImageProcessor*>& processors);

private:
    quint32 FillWord() const;

    QRgb m_background;
    QImage m_bitmap; // Format_RGB32
};
