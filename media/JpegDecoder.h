#pragma once
// JPEG decoder over libjpeg-turbo: decodes at 1/1, 1/2, 1/4 or 1/8 size as the requested size
// allows, straight into 32-bit BGRA, and captures the EXIF block.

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
    std::vector<uint8_t> m_bytes;
    int m_factor = 1;
    std::unique_ptr<PLExif> m_exif;
};
