#pragma once
// Picture layer: bitmaps, data sources, the decoder base and the filter base.
// Every bitmap holds 32-bit pixels, bytes B, G, R, A in memory, reached through a row table
// whose row 0 is the top of the picture; the memory order of the rows may run either way.
// Decoders deliver straight alpha (colour bytes not multiplied by A): whoever composites a
// picture premultiplies it once.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Error codes of PLTextException.
constexpr int PL_ERRBAD_INPUT = 6;
constexpr int PL_ERRDECODER = 7;

class PLTextException : public std::runtime_error {
public:
    PLTextException(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int GetCode() const { return m_code; }

private:
    int m_code;
};

struct PLPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PLPoint&) const = default;
};

// Size and format of a picture.
class PLBmpInfo {
public:
    virtual ~PLBmpInfo() = default;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bpp; }
    PLPoint GetResolution() const { return m_resolution; }
    bool HasAlpha() const { return m_alpha; }
    bool IsGreyscale() const { return m_greyscale; }

    void SetBmpInfo(int width, int height, int bpp, PLPoint resolution, bool alpha, bool greyscale);
    void SetBmpInfo(const PLBmpInfo& other);

protected:
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    PLPoint m_resolution;
    bool m_alpha = false;
    bool m_greyscale = false;
};

// Largest picture the layer allocates (pixels); bigger pictures are refused as bad input.
constexpr int64_t PL_MAX_PIXELS = int64_t(1) << 27;
// Throws code 6 when width x height is empty or too large to allocate.
void PLCheckPictureSize(int64_t width, int64_t height);

class PLFilter;

// Base of the bitmaps: a row table over 32-bit pixels.
class PLBmp : public PLBmpInfo {
public:
    PLBmp() = default;
    PLBmp(const PLBmp&) = delete;
    PLBmp& operator=(const PLBmp&) = delete;

    // Allocates pixels; only 32 bits per pixel are supported (code 7 otherwise).
    void Create(int width, int height, int bpp, bool alpha, bool greyscale = false, PLPoint resolution = {});
    void Create(const PLBmpInfo& info);

    uint8_t** GetLineArray() { return m_lines.data(); }
    const uint8_t* const* GetLineArray() const { return m_lines.data(); }
    uint8_t* GetLine(int y) { return m_lines[size_t(y)]; }
    const uint8_t* GetLine(int y) const { return m_lines[size_t(y)]; }
    int GetBytesPerLine() const { return m_width * 4; }

    // Lowest-addressed row and the signed distance from one stored row to the next
    // (negative when the rows are stored bottom-up).
    uint8_t* GetLowestRow();
    const uint8_t* GetLowestRow() const { return const_cast<PLBmp*>(this)->GetLowestRow(); }
    int GetStride() const { return m_stride; }
    bool IsBottomUp() const { return m_stride < 0; }

    // Copies size, format and pixels (row by row) from another bitmap.
    void CopyFrom(const PLBmp& other);

    void ApplyFilter(const PLFilter& filter);

    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t bgra);

protected:
    virtual void AllocPixels(int width, int height) = 0;
    // Fills the row table over a block of rows: row 0 at the start, or at the end when bottomUp.
    void SetRows(uint8_t* block, int height, int stride, bool bottomUp);
    void ClearRows();

private:
    std::vector<uint8_t*> m_lines;
    int m_stride = 0;
};

// Bitmap owning its pixels, rows stored top-down.
class PLAnyBmp : public PLBmp {
public:
    PLAnyBmp() = default;

protected:
    explicit PLAnyBmp(bool bottomUp) : m_bottomUp(bottomUp) {}
    void AllocPixels(int width, int height) override;

private:
    bool m_bottomUp = false;
    std::vector<uint8_t> m_pixels;
};

// Bitmap owning its pixels, rows stored bottom-up (row 0 is the last row in memory).
class PLAnyInvBmp : public PLAnyBmp {
public:
    PLAnyInvBmp() : PLAnyBmp(true) {}
};

// A view of a rectangle of another bitmap; owns only its row table.
class PLSubBmp : public PLBmp {
public:
    PLSubBmp(PLBmp& parent, int left, int top, int width, int height);

protected:
    void AllocPixels(int width, int height) override;
};

// A bitmap over a caller's pixel buffer (never freed here); negative stride: rows bottom-up.
class PLWrapBmp : public PLAnyBmp {
public:
    PLWrapBmp(uint8_t* buffer, int bpp, int width, int height, int stride);

protected:
    void AllocPixels(int width, int height) override;
};

// Source of a picture's bytes.
class PLDataSource {
public:
    explicit PLDataSource(QString name) : m_name(std::move(name)) {}
    virtual ~PLDataSource() = default;
    const QString& GetName() const { return m_name; }
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetSize() const = 0;
    // The bytes as a block a decoder may keep instead of a copy; null when the source holds
    // none of its own.
    virtual std::shared_ptr<const std::vector<uint8_t>> ShareBytes() const { return nullptr; }

private:
    QString m_name;
};

// Bytes held by the caller.
class PLMemSource : public PLDataSource {
public:
    PLMemSource(const uint8_t* data, size_t size, QString name = QString())
        : PLDataSource(std::move(name)), m_data(data), m_size(size) {}
    const uint8_t* GetData() const override { return m_data; }
    size_t GetSize() const override { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// A whole file read into memory; throws code 6 when it cannot be read.
class PLFileSource : public PLDataSource {
public:
    explicit PLFileSource(const QString& path);
    const uint8_t* GetData() const override { return m_bytes->data(); }
    size_t GetSize() const override { return m_bytes->size(); }
    std::shared_ptr<const std::vector<uint8_t>> ShareBytes() const override { return m_bytes; }

private:
    std::shared_ptr<std::vector<uint8_t>> m_bytes;
};

// Carries only a name and yields no bytes (the video decoders open by name).
class PLFakeDataSrc : public PLDataSource {
public:
    explicit PLFakeDataSrc(QString name) : PLDataSource(std::move(name)) {}
    const uint8_t* GetData() const override { return nullptr; }
    size_t GetSize() const override { return 0; }
};

class PLExif;

// Admits the memory of a picture about to be decoded: a decoder calls it once it knows the
// picture's size, before it allocates for it. It may wait until the memory is there, or throw
// a PLTextException to refuse the picture.
class PLMemoryGate {
public:
    virtual ~PLMemoryGate() = default;
    virtual void Admit(int64_t width, int64_t height) = 0;
};

// Base of the picture decoders. Open reads the header and sets the info; GetImage decodes into
// a bitmap of that size.
class PLPicDecoder : public PLBmpInfo {
public:
    PLPicDecoder() = default;
    PLPicDecoder(const PLPicDecoder&) = delete;
    PLPicDecoder& operator=(const PLPicDecoder&) = delete;

    // Copies the EXIF block captured while decoding; false when there is none.
    virtual bool GetExif(PLExif& exif);

    // Opens a file or a memory block, decodes it into bmp and closes.
    void MakeBmpFromFile(const QString& path, PLBmp& bmp, int bpp = 0);
    void MakeBmpFromMemory(const uint8_t* data, size_t size, PLBmp& bmp, int bpp = 0);
    // Creates bmp at the decoder's size (bpp 0: the decoder's depth) and decodes into it.
    virtual void MakeBmp(PLBmp& bmp, int bpp = 0);

    virtual void Close() {}
    virtual void Open(PLDataSource& src) = 0;
    virtual void GetImage(PLBmp& bmp) = 0;
    // Wanted output size (0: no wish); a hint for decoders that can decode at reduced size.
    virtual void SetRequestedSize(int width, int height);
    // The gate the pictures opened from now on pass (null: none); not owned.
    virtual void SetMemoryGate(PLMemoryGate* gate);

protected:
    // Throws code 7 unless bmp has the decoder's size and 32 bits per pixel.
    void CheckTarget(const PLBmp& bmp) const;
    // PLCheckPictureSize, then the memory gate's admission of the picture.
    void CheckPictureSize(int64_t width, int64_t height);

    int m_requestedWidth = 0;
    int m_requestedHeight = 0;
    PLMemoryGate* m_memoryGate = nullptr;

private:
    // Opens src, decodes it into bmp and closes, also when decoding throws.
    void MakeBmpFromSource(PLDataSource& src, PLBmp& bmp, int bpp);
};

// Filter base: every filter overrides one of the two operations.
class PLFilter {
public:
    virtual ~PLFilter() = default;
    // Default: applies into a temporary bitmap and copies it back.
    virtual void ApplyInPlace(PLBmp& bmp) const;
    // Default: copies source to target and applies in place.
    virtual void Apply(const PLBmp& src, PLBmp& dst) const;
};

// Premultiplies B, G, R by A over width pixels of a row (straight alpha to premultiplied).
void PLPremultiplyRow(uint8_t* row, int width);

// Bilinear resize of B, G, R from a w x h block to a dw x dh block (rows in memory order,
// strides in bytes); the target's alpha bytes stay.
void PLResizeBgr(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int dw, int dh);
