#pragma once
// JPEG decoder over libjpeg-turbo: decodes at 1/1, 1/2, 1/4 or 1/8 size as the requested size
// allows, straight into 32-bit BGRA, and captures the EXIF block. What a file may cost is held
// to what its data can fill: a file whose scans are too short for the picture it claims is
// refused on opening, and a progressive file is decoded at an eighth from its DC scans alone,
// also when a larger size was asked for but its whole-picture coefficients would pass what the
// file's size grants. An arithmetic-coded file, whose data can code a flat picture of any size
// in a few bytes, is decoded reduced until what it takes fits that grant, and refused when not
// even an eighth fits.

#include "media/PLBitmap.h"
#include "media/PLExif.h"

#include <memory>
#include <vector>

class PLJPEGDecoder : public PLPicDecoder {
public:
    PLJPEGDecoder() = default;
    ~PLJPEGDecoder() override;

    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;
    void Close() override;
    bool GetExif(PLExif& exif) override;

    // Reduction factor (1, 2, 4 or 8) chosen by the last Open.
    int GetFactor() const { return m_factor; }
    // The largest power of two up to 8 that keeps both sides at least the requested size.
    static int ChooseFactor(int width, int height, int requestedWidth, int requestedHeight);

private:
    // The file's bytes, shared with the source that read them when it can share them.
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    int m_factor = 1;
    bool m_dcOnly = false; // m_bytes holds a progressive file's DC scans alone
    std::unique_ptr<PLExif> m_exif;
};
