#pragma once
// Picture decoders besides JPEG, and the picture front end that picks one by the file's
// content (by name for formats without a signature).

#include "media/PLBitmap.h"

#include <memory>
#include <vector>

// The largest reduction of the decoders below: the sums of a block of more pixels could
// overflow.
constexpr int PL_MAX_REDUCTION = 256;
// The most pixels a reduction of rows in any order sums at once (16 bytes each).
constexpr int64_t PL_MOST_SUMMED_PIXELS = int64_t(1) << 22;

// The factor by which a width x height picture is reduced for a requested size: the largest
// whole number (up to PL_MAX_REDUCTION) that keeps both sides at least the requested size; a
// side asked as 0 sets no bound.
int PLReductionFactor(int width, int height, int requestedWidth, int requestedHeight);

// Takes the rows of a picture (32-bit, straight alpha) as a decoder makes them and writes them
// into a target reduced by a whole factor: each target pixel is the mean of the factor x factor
// block it stands for (edge blocks of the pixels they hold; colours weighted by their alpha).
// Pixels never given are transparent black. With factor 1 rows go straight into the target.
class PLRowReducer {
public:
    // Sequential: the rows of one target row come one after another (top-down or bottom-up);
    // Any: rows come in any order (interlaced pictures), summed for the whole target.
    enum class Order { Sequential, Any };

    // target: (width + factor - 1) / factor by (height + factor - 1) / factor pixels.
    PLRowReducer(PLBmp& target, int width, int height, int factor, Order order);
    PLRowReducer(const PLRowReducer&) = delete;
    PLRowReducer& operator=(const PLRowReducer&) = delete;

    // count pixels (BGRA) of row y that go to x0, x0 + step, ...; those outside the picture
    // are dropped. count -1: the whole row.
    void PutRow(int y, const uint8_t* bgra, int x0 = 0, int count = -1, int step = 1);
    // Writes the target rows not written yet.
    void Finish();

private:
    void PutDirect(int y, const uint8_t* bgra, int x0, int count, int step);
    void Add(uint32_t* sums, const uint8_t* bgra, int x0, int count, int step) const;
    void WriteRow(int targetRow, uint32_t* sums);

    PLBmp& m_target;
    const int m_width;
    const int m_height;
    const int m_factor;
    const Order m_order;
    const int m_targetWidth;
    const int m_targetHeight;
    std::vector<uint32_t> m_sums; // B x A, G x A, R x A, A a target pixel: one row, or all
    std::vector<uint8_t> m_written; // rows of the target written (factor 1: touched)
    int m_current = -1;           // target row being summed (sequential)
};

// Base of decoders that keep the file's bytes between Open and GetImage and decode at a reduced
// size where the requested size allows (PLReductionFactor).
class PLBufferedDecoder : public PLPicDecoder {
public:
    void Close() override;

protected:
    // Keeps the source's bytes (shared with it where it allows, else copied); code 6 when
    // there are none.
    void TakeBytes(PLDataSource& src);
    void RequireOpen() const;
    const std::vector<uint8_t>& Bytes() const { return *m_bytes; }
    // The info of a width x height picture at the size it is decoded to, after the size checks
    // and the memory gate's admission of that size. Rows in any order (interlaced pictures) are
    // summed for the whole reduced picture, which is kept to PL_MOST_SUMMED_PIXELS by a larger
    // reduction where needed.
    void SetPictureInfo(int width, int height, bool alpha, bool greyscale,
                        PLRowReducer::Order order = PLRowReducer::Order::Sequential);
    int m_fullWidth = 0;
    int m_fullHeight = 0;
    int m_factor = 1;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

class PLPNGDecoder : public PLBufferedDecoder {
public:
    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;

private:
    PLRowReducer::Order RowOrder() const;
    bool m_interlaced = false;
};

class PLTIFFDecoder : public PLBufferedDecoder {
public:
    void Open(PLDataSource& src) override;
    void GetImage(PLBmp& bmp) override;
};

// The simple formats: Open reads and checks the header, GetImage decodes row by row.
class PLSimpleDecoder : public PLBufferedDecoder {
public:
    void Open(PLDataSource& src) final;
    void GetImage(PLBmp& bmp) override;

protected:
    // Checks the header against the data and sets the picture info (SetPictureInfo).
    virtual void ReadHeader() = 0;
    // Hands every row to the reducer.
    virtual void Decode(PLRowReducer& rows) = 0;
    virtual PLRowReducer::Order RowOrder() const { return PLRowReducer::Order::Sequential; }
};

// First image of a GIF on its logical screen; uncovered and transparent pixels have alpha 0.
class PLGIFDecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
    PLRowReducer::Order RowOrder() const override;

private:
    bool m_interlaced = false;
};

class PLBmpDecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
};

class PLTGADecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
};

class PLPCXDecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
};

// PGM and PPM, binary and text.
class PLPNMDecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
};

// The composite image of a PSD file.
class PLPSDDecoder : public PLSimpleDecoder {
protected:
    void ReadHeader() override;
    void Decode(PLRowReducer& rows) override;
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
