#pragma once
// Picture decoders besides JPEG, and the picture front end that picks one by the file's
// content (by name for formats without a signature).

#include "media/PLBitmap.h"

#include <memory>
#include <vector>

// Base of decoders that keep the file's bytes between Open and GetImage.
class PLBufferedDecoder : public PLPicDecoder {
public:
    void Close() override;

protected:
    // Copies the source's bytes; code 6 when there are none.
    void TakeBytes(PLDataSource& src);
    void RequireOpen() const;
    std::vector<uint8_t> m_bytes;
};

class PLPNGDecoder : public PLBufferedDecoder {
public:
    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;
};

class PLTIFFDecoder : public PLBufferedDecoder {
public:
    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;
};

// The simple formats are decoded whole in Open into m_pixels (BGRA, top-down).
class PLSimpleDecoder : public PLBufferedDecoder {
public:
    void GetImage(PLBmp& bmp) override;
    void Close() override;

protected:
    void SetPixels(int width, int height, bool alpha, bool greyscale);
    uint8_t* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width) * 4; }
    std::vector<uint8_t> m_pixels;
};

// First image of a GIF on its logical screen; uncovered and transparent pixels have alpha 0.
class PLGIFDecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

class PLBmpDecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

class PLTGADecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

class PLPCXDecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

// PGM and PPM, binary and text.
class PLPNMDecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

// The composite image of a PSD file.
class PLPSDDecoder : public PLSimpleDecoder {
public:
    void Open(PLDataSource& src) override;
};

// Picture formats the front end knows.
enum class PLPicFormat { Unknown, Jpeg, Png, Gif, Tiff, Bmp, Tga, Pcx, Pnm, Psd, Pict, Wmf, Emf, Eps };

// Format of a picture by its leading bytes, then by the name's extension.
PLPicFormat PLDetectPicFormat(const uint8_t* data, size_t size, const QString& name);

// Picks the decoder for a source, passes on the requested size and forwards to it.
class PLAnyPicDecoder : public PLPicDecoder {
public:
    PLAnyPicDecoder();
    ~PLAnyPicDecoder() override;

    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;
    void Close() override;
    bool GetExif(PLExif& exif) override;

    // The decoder chosen by the last Open (null when closed).
    PLPicDecoder* GetCurrent() const { return m_current.get(); }

private:
    std::unique_ptr<PLPicDecoder> m_current;
};
