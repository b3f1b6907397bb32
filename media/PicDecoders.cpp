/*
 * Keeps a picture's bytes and its reduced size for the buffered decoders, and picks the decoder
 * that suits a source. Detection goes by the leading bytes first and by the file name's extension
 * where they don't settle it. The front end then builds that decoder, passes its own settings on,
 * opens it and takes over its picture info. Opening has to come before decoding: the reduction
 * factor and the target size are fixed at open and reused when the rows are decoded.
 */
#include "media/PicDecoders.h"

#include "media/JpegDecoder.h"

#include <QFileInfo>

#include <cstring>

// PLBufferedDecoder

void PLBufferedDecoder::Close()
{
    m_bytes.reset();
    m_fullWidth = m_fullHeight = 0;
    m_factor = 1;
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLBufferedDecoder::SetPictureInfo(int width, int height, bool alpha, bool greyscale, PLRowReducer::Order order)
{
    PLCheckPictureSize(width, height);
    int factor = PLReductionFactor(width, height, m_requestedWidth, m_requestedHeight);
    // Rounds up, so a partial block at the right or bottom edge still gets a target pixel: 10
    // pixels at factor 4 give 3.
    auto reduced = [&](int side) { return (side + factor - 1) / factor; };
    // Rows in any order need sums for the whole target, so the factor grows until that fits, even
    // below the requested size. A 6000 x 4000 picture asked at 3000 x 2000 starts at factor 2 with
    // 6,000,000 pixels and ends at factor 3 with 2000 x 1334. Factor 1 is left alone because it
    // keeps no sums.
    if (order == PLRowReducer::Order::Any && factor > 1)
        while (factor < PL_MAX_REDUCTION && int64_t(reduced(width)) * reduced(height) > PL_MOST_SUMMED_PIXELS)
            ++factor;
    const int w = reduced(width), h = reduced(height);
    // Comes before the fields are set, so a size refused here leaves the earlier values in place.
    CheckPictureSize(w, h);
    m_fullWidth = width;
    m_fullHeight = height;
    m_factor = factor;
    SetBmpInfo(w, h, 32, {}, alpha, greyscale);
}

void PLBufferedDecoder::TakeBytes(PLDataSource& src)
{
    const uint8_t* data = src.GetData();
    if (!data || src.GetSize() == 0)
        throw PLTextException(PL_ERRBAD_INPUT, "Empty picture data.");
    m_bytes = src.ShareBytes();
    // A source that can't share its bytes has them copied, so that GetImage can still read them
    // later.
    if (!m_bytes)
        m_bytes = std::make_shared<const std::vector<uint8_t>>(data, data + src.GetSize());
}

void PLBufferedDecoder::RequireOpen() const
{
    if (!m_bytes || m_bytes->empty())
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
}

// Front end

PLPicFormat PLDetectPicFormat(const uint8_t* data, size_t size, const QString& name)
{
    // The length is passed explicitly because some signatures contain a zero byte, and it is
    // checked before the data is read.
    auto starts = [&](const char* sig, size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
    if (data) {
        if (starts("\xFF\xD8\xFF", 3))
            return PLPicFormat::Jpeg;
        if (starts("\x89PNG", 4))
            return PLPicFormat::Png;
        if (starts("GIF8", 4))
            return PLPicFormat::Gif;
        if (starts("II*\0", 4) || starts("MM\0*", 4))
            return PLPicFormat::Tiff;
        if (starts("BM", 2))
            return PLPicFormat::Bmp;
        if (starts("8BPS", 4))
            return PLPicFormat::Psd;
        if (size >= 2 && data[0] == 'P' && (data[1] == '2' || data[1] == '3' || data[1] == '5' || data[1] == '6'))
            return PLPicFormat::Pnm;
        if (starts("\xD7\xCD\xC6\x9A", 4))
            return PLPicFormat::Wmf;
        // The signature lies at offset 40, so 44 bytes must be there before it can be compared.
        if (size >= 44 && data[0] == 1 && std::memcmp(data + 40, " EMF", 4) == 0)
            return PLPicFormat::Emf;
        if (starts("%!PS", 4) || starts("\xC5\xD0\xD3\xC6", 4))
            return PLPicFormat::Eps;
    }
    // TGA has no signature: its name goes before the weak PCX check.
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("tga"))
        return PLPicFormat::Tga;
    if (data && size >= 3 && data[0] == 10 && data[1] <= 5 && data[2] <= 1)
        return PLPicFormat::Pcx;
    if (ext == QLatin1String("pct") || ext == QLatin1String("pict"))
        return PLPicFormat::Pict;
    if (ext == QLatin1String("wmf"))
        return PLPicFormat::Wmf;
    if (ext == QLatin1String("emf"))
        return PLPicFormat::Emf;
    if (ext == QLatin1String("eps"))
        return PLPicFormat::Eps;
    return PLPicFormat::Unknown;
}

PLAnyPicDecoder::PLAnyPicDecoder() = default;
PLAnyPicDecoder::~PLAnyPicDecoder() = default;

void PLAnyPicDecoder::Open(PLDataSource& src)
{
    // Closing first means that a failed Open leaves no earlier picture behind.
    Close();
    std::unique_ptr<PLPicDecoder> dec;
    switch (PLDetectPicFormat(src.GetData(), src.GetSize(), src.GetName())) {
    case PLPicFormat::Jpeg: dec = std::make_unique<PLJPEGDecoder>(); break;
    case PLPicFormat::Png: dec = std::make_unique<PLPNGDecoder>(); break;
    case PLPicFormat::Gif: dec = std::make_unique<PLGIFDecoder>(); break;
    case PLPicFormat::Tiff: dec = std::make_unique<PLTIFFDecoder>(); break;
    case PLPicFormat::Bmp: dec = std::make_unique<PLBmpDecoder>(); break;
    case PLPicFormat::Tga: dec = std::make_unique<PLTGADecoder>(); break;
    case PLPicFormat::Pcx: dec = std::make_unique<PLPCXDecoder>(); break;
    case PLPicFormat::Pnm: dec = std::make_unique<PLPNMDecoder>(); break;
    case PLPicFormat::Psd: dec = std::make_unique<PLPSDDecoder>(); break;
    case PLPicFormat::Pict:
    case PLPicFormat::Wmf:
    case PLPicFormat::Emf:
    case PLPicFormat::Eps: throw PLTextException(PL_ERRBAD_INPUT, "Unsupported picture format.");
    case PLPicFormat::Unknown: throw PLTextException(PL_ERRBAD_INPUT, "Unknown file type.");
    }
    // Must precede dec->Open, where SetPictureInfo derives the factor from the requested size.
    dec->SetRequestedSize(m_requestedWidth, m_requestedHeight);
    dec->SetMemoryGate(m_memoryGate);
    dec->Open(src);
    SetBmpInfo(*dec);
    // Stored last: if dec->Open throws, the new decoder is destroyed and this object stays closed.
    m_current = std::move(dec);
}

void PLAnyPicDecoder::GetImage(PLBmp& bmp)
{
    if (!m_current)
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
    m_current->GetImage(bmp);
}

void PLAnyPicDecoder::Close()
{
    if (m_current)
        m_current->Close();
    m_current.reset();
    SetBmpInfo(0, 0, 0, {}, false, false);
}

bool PLAnyPicDecoder::GetExif(PLExif& exif)
{
    return m_current && m_current->GetExif(exif);
}
