/*
 * Makes small opaque images from picture and video files and keeps them in memory as JPEG bytes.
 * Get asks Find first, which decodes the cached record; on a miss MakeThumb runs DecodeThumb, and
 * the result is compressed and inserted. DecodeThumb paints a background, then scales in a picture
 * already held elsewhere or the decoded file, with translucent pixels blended over white on the
 * way. Decodes of one cache share a memory budget, so a thread may wait there before its first
 * picture buffer is made. Decoder exceptions are turned into null images, so callers test for
 * null.
 */
#include "media/ThumbCache.h"

#include "media/AnyDecoder.h"
#include "media/ImageFilters.h"
#include "media/JpegDecoder.h"
#include "media/PictureShare.h"
#include "util/MemSink2.h"
#include "util/PathUtil.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <vector>

namespace {

constexpr std::size_t kSinkStep = 4096;
constexpr QRgb kOpaqueBlack = 0xFF000000u;

// libjpeg error handling: errors jump back to the encoder, messages are dropped.
struct EncodeError {
    // Must stay the first member: libjpeg only knows this part, and ErrorExit casts its address
    // back to the whole EncodeError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return, so control goes to the setjmp in
// EncodeBgrx, which destroys the compressor and reports false.
[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeError*>(cinfo->err)->jump, 1);
}

void EmitMessage(j_common_ptr, int) {}

// Compressed bytes go through a small buffer into the memory sink.
struct SinkDest {
    // Must stay first as well, because the callbacks cast cinfo->dest back to SinkDest to reach
    // the sink and the buffer.
    jpeg_destination_mgr pub;
    CMemSink2* sink;
    JOCTET buffer[kSinkStep];
};

void InitDest(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever
// free_in_buffer says at that moment. Returning TRUE tells it to go on; the buffer must be reset
// first, or it would have no room to write into.
boolean EmptyBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    if (d->sink->WriteNBytes(sizeof d->buffer, d->buffer) != sizeof d->buffer)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDest(cinfo);
    return TRUE;
}

void TermDest(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<SinkDest*>(cinfo->dest);
    // Only the used part of the last buffer is written: with 4000 of 4096 bytes still free, n is
    // 96.
    const std::size_t n = sizeof d->buffer - d->pub.free_in_buffer;
    if (n > 0 && d->sink->WriteNBytes(n, d->buffer) != n)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Encodes a 32-bit image (bytes B, G, R, x) with the encoder's default settings. Only plain
// data lives in this frame, so an error may jump back over it.
bool EncodeBgrx(const QImage& image, CMemSink2& sink)
{
    jpeg_compress_struct cinfo{};
    EncodeError err{};
    SinkDest dest{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    // Set before the first libjpeg call that can fail. cinfo starts zeroed, so destroying it also
    // works when creating it was what failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.sink = &sink;
    dest.pub.init_destination = InitDest;
    dest.pub.empty_output_buffer = EmptyBuffer;
    dest.pub.term_destination = TermDest;
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space, so this comes after in_color_space is set;
    // settings made earlier would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the encoder reads the row.
        // constScanLine avoids detaching, and so copying, a shared image.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Sets the fourth byte of each pixel to 0xFF and leaves the colours alone, so nothing depends on
// what a decoder wrote there. Expects a 32-bit image.
void MakeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= kOpaqueBlack;
    }
}

void FillRect(QImage& image, int left, int top, int width, int height, QRgb colour)
{
    // Clipped to the image, so callers may pass rectangles that stick out. With a height of 10,
    // the lower film band starts at -6 and is cut to rows 0 to 9.
    const int x0 = std::max(left, 0), x1 = std::min(left + width, image.width());
    const int y0 = std::max(top, 0), y1 = std::min(top + height, image.height());
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The max gives an empty range when the rectangle lies wholly outside to the left or
        // right.
        std::fill(row + x0, row + std::max(x0, x1), colour);
    }
}

// Black bands of 16 rows at the top and bottom, each with a white 7 x 7 hole every 16 pixels.
void DrawFilmStrip(QImage& image)
{
    constexpr int kBand = 16, kHole = 7, kPitch = 16, kInset = 4;
    const int w = image.width(), h = image.height();
    FillRect(image, 0, 0, w, kBand, kOpaqueBlack);
    FillRect(image, 0, h - kBand, w, kBand, kOpaqueBlack);
    // A width of 96 gives 6 holes, starting at x = 4, 20, 36, 52, 68 and 84; a remainder narrower
    // than 16 pixels gets none.
    for (int i = 0; i < w / kPitch; ++i) {
        const int x = kInset + i * kPitch;
        FillRect(image, x, kInset, kHole, kHole, 0xFFFFFFFFu);
        FillRect(image, x, h - 12, kHole, kHole, 0xFFFFFFFFu);
    }
}

// A translucent picture fitted into the target over white: the colours, straight alpha, are
// blended with the white before scaling, so that uncovered parts of the picture turn white.
bool ScaleOverWhite(PLAnyDecoder& decoder, PLBmp& target)
{
    int stride = 0;
    const uint8_t* frame = decoder.GetFrameAtTime(0.0, &stride);
    if (!frame)
        return false;
    const int W = decoder.GetWidth(), H = decoder.GetHeight();
    const std::size_t rowBytes = std::size_t(W) * 4;
    std::vector<uint8_t> opaque(rowBytes * std::size_t(H));
    // Rows are copied in memory order, without padding, whatever the sign of the stride. The sign
    // is put back on the new stride below, so the scaler sees the same row direction as in the
    // frame.
    const std::size_t magnitude = std::size_t(stride < 0 ? -stride : stride);
    for (int y = 0; y < H; ++y) {
        const uint8_t* in = frame + std::size_t(y) * magnitude;
        uint8_t* out = opaque.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < W; ++x, in += 4, out += 4) {
            const unsigned a = in[3];
            // Adding 127 rounds to the nearest value. For a colour of 100 at alpha 128: 12800 +
            // 32385 + 127 = 45312, and divided by 255 that gives 177.
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((in[c] * a + 255u * (255u - a) + 127u) / 255u);
            out[3] = 255;
        }
    }
    const PLScaledArea fit = PLFitArea(W, H, target.GetWidth(), target.GetHeight(), true);
    PLSubBmp area(target, fit.left, fit.top, fit.width, fit.height);
    PLScaleFrameInto(opaque.data(), stride < 0 ? -int(rowBytes) : int(rowBytes), W, H, area);
    return true;
}

// A held picture (premultiplied) fitted into the thumbnail over white.
bool ScaleHeldOverWhite(const CPictureShare::Picture& picture, PLBmp& target)
{
    const int W = picture.width, H = picture.height;
    const std::size_t rowBytes = std::size_t(W) * 4;
    std::vector<uint8_t> opaque(rowBytes * std::size_t(H));
    const std::size_t magnitude = std::size_t(std::abs(picture.stride));
    const uint8_t* pixels = picture.pixels.get();
    for (int y = 0; y < H; ++y) {
        const uint8_t* in = pixels + std::size_t(y) * magnitude;
        uint8_t* out = opaque.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < W; ++x, in += 4, out += 4) {
            // Premultiplied colours already carry their alpha, so only the white share is added:
            // 50 at alpha 128 becomes 50 + 127 = 177. The min keeps a colour above its alpha from
            // wrapping past 255.
            const unsigned cover = 255u - in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::min(255u, in[c] + cover));
            out[3] = 255;
        }
    }
    const PLScaledArea fit = PLFitArea(W, H, target.GetWidth(), target.GetHeight(), true);
    PLSubBmp area(target, fit.left, fit.top, fit.width, fit.height);
    PLScaleFrameInto(opaque.data(), picture.stride < 0 ? -int(rowBytes) : int(rowBytes), W, H, area);
    return true;
}

} // namespace

std::shared_ptr<CThumbRecord> CompressThumb(const QImage& thumb)
{
    if (thumb.isNull())
        return nullptr;
    // Both formats already have the 32-bit layout EncodeBgrx reads, so they need no conversion;
    // the encoder ignores the alpha byte.
    const QImage image = thumb.format() == QImage::Format_RGB32 || thumb.format() == QImage::Format_ARGB32
        ? thumb
        : thumb.convertToFormat(QImage::Format_RGB32);
    CMemSink2 sink(kSinkStep);
    if (sink.Open() != 0 || !EncodeBgrx(image, sink) || sink.GetDataSize() > UINT32_MAX)
        return nullptr;
    auto record = std::make_shared<CThumbRecord>();
    // Fits, since larger data was refused above; read before the sink gives up its buffer.
    record->size = std::uint32_t(sink.GetDataSize());
    record->data = sink.Detach();
    return record;
}

QImage DecompressThumb(const CThumbRecord& record)
{
    if (!record.data || record.size == 0)
        return {};
    try {
        PLJPEGDecoder decoder;
        PLMemSource src(record.data.get(), record.size);
        decoder.Open(src);
        QImage image(decoder.GetWidth(), decoder.GetHeight(), QImage::Format_RGB32);
        if (image.isNull())
            return {};
        // The wrapper points at the image's own pixels, so the decoder writes straight into the
        // image.
        PLWrapBmp bmp(image.bits(), 32, image.width(), image.height(), int(image.bytesPerLine()));
        decoder.GetImage(bmp);
        decoder.Close();
        MakeOpaque(image);
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

CDecodeBudget::Hold::~Hold()
{
    if (m_held == 0)
        return;
    {
        std::lock_guard lock(m_budget.m_lock);
        m_budget.m_held -= m_held;
    }
    // Waiters need different amounts, so all are woken and each checks again; waking just one
    // might pick a picture that still does not fit while a smaller one would.
    m_budget.m_changed.notify_all();
}

void CDecodeBudget::Hold::Admit(std::int64_t width, std::int64_t height)
{
    // Negative sizes count as zero. A 4000 x 3000 picture counts 144,000,000 bytes, so under the
    // default limit of 268,435,456 a second one waits for the first.
    const std::int64_t bytes = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) * kBytesPerPixel;
    std::unique_lock lock(m_budget.m_lock);
    // An empty budget admits any size, or a picture over the limit would wait forever. A Hold that
    // already has memory skips the wait, so the total, and the peak, can pass the limit.
    if (m_held == 0)
        m_budget.m_changed.wait(lock, [&] { return m_budget.m_held == 0 || m_budget.m_held + bytes <= m_budget.m_limit; });
    m_held += bytes;
    m_budget.m_held += bytes;
    m_budget.m_peak = std::max(m_budget.m_peak, m_budget.m_held);
}

std::int64_t CDecodeBudget::Peak() const
{
    std::lock_guard lock(m_lock);
    return m_peak;
}

// Sizes below 1 become 1.
CExtThumbCache::CExtThumbCache(int capacity, int width, int height, std::int64_t decodeBytes)
    : Base(capacity), m_width(std::max(width, 1)), m_height(std::max(height, 1)), m_budget(decodeBytes)
{
}

std::optional<CFileKey> CExtThumbCache::MakeKey(const QString& path)
{
    return MakeFileKey(path);
}

// Goes through the virtual MakeThumb, as Get does, so a subclass that overrides it changes both
// ways of filling the cache.
CExtThumbCache::ValuePtr CExtThumbCache::Create(const QString& path)
{
    const QImage thumb = MakeThumb(path);
    return thumb.isNull() ? nullptr : CompressThumb(thumb);
}

QImage CExtThumbCache::MakeThumb(const QString& path)
{
    return DecodeThumb(path, nullptr);
}

// The result is not put in the cache. The bytes are used even when a slide holds the picture,
// since a given source skips that lookup.
QImage CExtThumbCache::MakeThumbFromData(const QString& path, const QByteArray& bytes)
{
    PLMemSource source(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), path);
    return DecodeThumb(path, &source);
}

QImage CExtThumbCache::DecodeThumb(const QString& path, PLDataSource* source)
{
    // Any decoder error ends this thumbnail only.
    try {
        const bool video = ExtInList(path, GetExtList(ExtVideos));
        QImage thumb(m_width, m_height, QImage::Format_RGB32);
        if (thumb.isNull())
            return {};
        thumb.fill(kOpaqueBlack);
        PLWrapBmp bmp(thumb.bits(), 32, m_width, m_height, int(thumb.bytesPerLine()));
        if (!video)
            bmp.ApplyFilter(PLFilterFill2(0xFFFFFF));
        // A slide that holds the picture, or is decoding it, at least at this size spares
        // decoding the file again.
        if (!source && !video) {
            // A picture found here returns early, without entering the memory budget or raising
            // the decode count.
            const CPictureShare::Picture held = CPictureShare::Instance().FindCovering(path, m_width, m_height);
            if (held.pixels && ScaleHeldOverWhite(held, bmp)) {
                MakeOpaque(thumb);
                return thumb;
            }
        }
        // given back once the decoder and its pictures are gone
        CDecodeBudget::Hold memory(m_budget);
        PLAnyDecoder decoder;
        decoder.SetRequestedSize(m_width, m_height);
        // Set before opening, so that the gate is in place when the decoder makes its first
        // buffers.
        decoder.SetMemoryGate(&memory);
        if (source)
            decoder.Open(*source);
        else if (!decoder.OpenFile2(path))
            return {};
        // Counted only once the file has opened; atomic because several threads may decode through
        // one cache.
        ++m_decodes;
        const bool ok = !video && decoder.HasAlpha() ? ScaleOverWhite(decoder, bmp) : decoder.GetScaledImage(bmp, true);
        decoder.Close();
        if (!ok)
            return {};
        MakeOpaque(thumb);
        if (video)
            DrawFilmStrip(thumb);
        return thumb;
    } catch (const std::exception&) {
        return {};
    }
}

QImage CExtThumbCache::Find(const QString& path)
{
    // The record stays alive while it is decoded, even if another thread evicts it.
    const ValuePtr record = Base::Find(path);
    // A record that fails to decode looks like a miss, so Get makes the thumbnail anew.
    return record ? DecompressThumb(*record) : QImage();
}

QImage CExtThumbCache::Get(const QString& path)
{
    QImage thumb = Find(path);
    if (!thumb.isNull())
        return thumb;
    // On a miss the caller gets this uncompressed image; later calls get the one that has been
    // through JPEG.
    thumb = MakeThumb(path);
    if (thumb.isNull())
        return {};
    Insert(path, CompressThumb(thumb)); // not cached when it cannot be compressed
    return thumb;
}

CExtThumbCache& GetExtThumbCache()
{
    // The language builds a local static once, even when several threads make the first call
    // together.
    static CExtThumbCache cache(2000, 96, 96);
    return cache;
}
