/*
 * Opens a picture or video by the extension of its name and forwards later calls to the decoder
 * that took it. PLAnyDecoder holds a picture decoder and a PLAnyVidDecoder as members and points
 * m_current at the one in use; PLAnyVidDecoder makes a new back end for each open. Both copy the
 * opened decoder's picture facts into themselves with SetBmpInfo and zero them on Close, so an
 * open has to succeed before size or frames mean anything. The extension lists drive these
 * choices, and the EXIF helpers at the end work from a path alone, without an open decoder.
 */
#include "media/AnyDecoder.h"
#include "media/VideoBackends.h"

#include "util/PathUtil.h"
#include "util/Settings.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Read when PLAnyVidDecoder opens an MPEG name, so a change affects later opens and not a video
// already open. Atomic, so that it may be set while another thread opens a file.
std::atomic<bool> g_mpegViaDShow{false};

const QString& List(PLExtList list)
{
    return GetExtList(list);
}

} // namespace

const QString& GetExtList(PLExtList list)
{
    // Indexed by PLExtList, so the strings must stay in the order of the enumerators: ExtVideos is
    // 5 and takes the sixth string. The array size is fixed by ExtListCount, so a forgotten string
    // would compile and leave an empty list at the end.
    static const QString kLists[ExtListCount] = {
        QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps"),
        QStringLiteral("mov;mp4;m4v;3gp"),
        QStringLiteral("mpg;mpeg"),
        QStringLiteral("mpa;mp2;m2a"),
        QStringLiteral("avi"),
        QStringLiteral("mpg;mpeg;avi;mov;mp4;m4v;3gp"),
        QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps;mpg;mpeg;avi;mov;mp4;m4v;3gp"),
        QStringLiteral("so"),
        QStringLiteral("jpg;jpeg;gif;bmp"),
        QStringLiteral("mp3;wav;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp"),
        QStringLiteral("mp3;wav;mpa;mp2;m2a"),
    };
    static const QString kNone;
    // A value outside the enum, ExtListCount included, gives the empty list. Both results are
    // static, so the returned reference stays valid.
    return list >= 0 && list < ExtListCount ? kLists[list] : kNone;
}

void SetMpegViaDShow(bool flag)
{
    g_mpegViaDShow = flag;
}

bool GetMpegViaDShow()
{
    return g_mpegViaDShow;
}

QStringList SplitDShowFilters(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    // The step moves start past the comma before it searches again, and each piece keeps its
    // comma. "a,b,c" gives "a," (start 0, comma 1) and "b," (start 2, comma 3); then no comma is
    // found and "c" is dropped.
    for (qsizetype comma = text.indexOf(QLatin1Char(',')); comma >= 0;
         start = comma + 1, comma = text.indexOf(QLatin1Char(','), start))
        pieces << text.mid(start, comma - start + 1);
    return pieces;
}

void ConfigureDecoders()
{
    RegisterVideoBackends();
    SetMpegViaDShow(true);
    const QStringList filters = SplitDShowFilters(GetSettingString(
        QStringLiteral("DShowFilt"),
        QStringLiteral("{301056D0-6DFF-11D2-9EEB-006008039E37},{1B544C20-FD0B-11CE-8C63-00AA0044B51E},")));
    // A setting without any comma yields no pieces, and the back end's filter list is then left as
    // it was.
    if (!filters.isEmpty())
        SetDShowFilters(filters);
}

// PLAnyVidDecoder

PLAnyVidDecoder::PLAnyVidDecoder() = default;
PLAnyVidDecoder::~PLAnyVidDecoder() = default;

void PLAnyVidDecoder::Open(PLDataSource& src)
{
    // The previous video goes first, so it is closed even when the new open throws.
    Close();
    const QString& name = src.GetName();
    if (name.isEmpty())
        throw PLTextException(PL_ERRBAD_INPUT, "Empty Filename");
    // Held locally until its open has succeeded: if that throws, the back end is destroyed here
    // and m_decoder stays null.
    std::unique_ptr<PLVidDecoder> dec;
    // mp4 goes to QuickTime whatever the MPEG flag says; mpg goes to the MPEG back end only while
    // the flag is off. Everything else, avi and unknown extensions included, ends at DirectShow.
    if (ExtInList(name, List(ExtQuickTime)))
        dec = CreateVidDecoder(PLVidBackend::QuickTime);
    else if (ExtInList(name, List(ExtMpeg)) && !GetMpegViaDShow())
        dec = CreateVidDecoder(PLVidBackend::Mpeg);
    else
        dec = CreateVidDecoder(PLVidBackend::DirectShow);
    if (!dec)
        throw PLTextException(PL_ERRBAD_INPUT, "Cannot load QuickTime or DirectX decoder.");
    // Each back end is new and knows nothing of settings made on this object, so they are handed
    // over before its open.
    dec->SetRequestedSize(m_requestedWidth, m_requestedHeight);
    dec->SetRenderFrames(m_renderFrames);
    dec->Open(src);
    SetBmpInfo(*dec);
    m_decoder = std::move(dec);
    // the back ends make their frames as they decode, after the open
    if (m_memoryGate)
        m_memoryGate->Admit(m_width, m_height);
}

void PLAnyVidDecoder::Close()
{
    if (m_decoder)
        m_decoder->Close();
    m_decoder.reset();
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLAnyVidDecoder::GetImage(PLBmp& bmp)
{
    // Also catches the case of no open back end, for which GetDuration returns 0.
    if (GetDuration() <= 0)
        throw PLTextException(PL_ERRBAD_INPUT, "NULL video");
    int stride = 0;
    const uint8_t* frame = GetStillFrame(&stride);
    if (!frame)
        throw PLTextException(PL_ERRDECODER, "GetVideoFrameAtTime failed.");
    CheckTarget(bmp);
    // Row i of the picture in the frame block: bottom-up frames hold the top row last.
    const int rows = m_height;
    // The frame pointer is the start of the block even when the stride is negative; the sign only
    // tells the row order. With stride -160 and 3 rows, picture row 0 is stored row 2, at byte
    // 320.
    const int magnitude = stride < 0 ? -stride : stride;
    for (int y = 0; y < rows; ++y) {
        const int stored = stride < 0 ? rows - 1 - y : y;
        const uint8_t* in = frame + ptrdiff_t(stored) * magnitude;
        uint8_t* out = bmp.GetLine(y);
        for (int x = 0; x < m_width; ++x, in += 4, out += 4)
            std::memcpy(out, in, 3); // alpha of the target stays
    }
}

// Like the other forwarding calls below, it answers with null, false or 0 while no back end is
// open; the stride is then left unset.
const uint8_t* PLAnyVidDecoder::GetFrameAtTime(double seconds, int* stride)
{
    return m_decoder ? m_decoder->GetFrameAtTime(seconds, stride) : nullptr;
}

const uint8_t* PLAnyVidDecoder::GetFrame(int index, int* stride)
{
    return m_decoder ? m_decoder->GetFrame(index, stride) : nullptr;
}

bool PLAnyVidDecoder::CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height)
{
    return m_decoder && m_decoder->CopyFrameAtTime(seconds, lowestRow, stride, width, height);
}

double PLAnyVidDecoder::GetFrameRate()
{
    return m_decoder ? m_decoder->GetFrameRate() : 0.0;
}

double PLAnyVidDecoder::GetDuration()
{
    return m_decoder ? m_decoder->GetDuration() : 0.0;
}

int PLAnyVidDecoder::HasAudio()
{
    return m_decoder ? m_decoder->HasAudio() : 0;
}

int PLAnyVidDecoder::GetFrameCount()
{
    return m_decoder ? m_decoder->GetFrameCount() : 0;
}

void PLAnyVidDecoder::GetAspectRatio(int* x, int* y)
{
    if (m_decoder) {
        m_decoder->GetAspectRatio(x, y);
        return;
    }
    *x = 0;
    *y = 0;
}

// PLAnyDecoder

PLAnyDecoder::PLAnyDecoder() = default;
PLAnyDecoder::~PLAnyDecoder() = default;

// Videos and pictures take separate ways, but only PLTextException is turned into false; other
// exceptions reach the caller.
bool PLAnyDecoder::OpenFile2(const QString& path)
{
    try {
        if (ExtInList(path, List(ExtVideos))) {
            Close();
            if (!m_vid.OpenFile2(path))
                return false;
            // Set only after the open has succeeded. On failure m_current stays null from the
            // Close above, so IsOpen and IsVideo are both false.
            m_current = &m_vid;
            SetBmpInfo(m_vid);
            return true;
        }
        PLFileSource src(path);
        Open(src);
        return true;
    } catch (const PLTextException&) {
        Close();
        return false;
    }
}

void PLAnyDecoder::Open(PLDataSource& src)
{
    Close();
    PLPicDecoder* chosen = nullptr;
    // A source without a name cannot be classified and is tried as a picture.
    if (!src.GetName().isEmpty() && ExtInList(src.GetName(), List(ExtVideos)))
        chosen = &m_vid;
    else
        chosen = &m_pic;
    chosen->Open(src);
    SetBmpInfo(*chosen);
    m_current = chosen;
}

void PLAnyDecoder::Close()
{
    if (m_current)
        m_current->Close();
    m_current = nullptr;
    // The copy belongs to the picture being closed; kept, it would be returned as the frame of the
    // next one.
    m_copy.reset();
    SetBmpInfo(0, 0, 0, {}, false, false);
}

void PLAnyDecoder::GetImage(PLBmp& bmp)
{
    if (!m_current)
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
    m_current->GetImage(bmp);
}

void PLAnyDecoder::SetRequestedSize(int width, int height)
{
    m_pic.SetRequestedSize(width, height);
    m_vid.SetRequestedSize(width, height);
}

// The flag reaches a back end when PLAnyVidDecoder::Open makes one, so it has to be set before the
// open.
void PLAnyDecoder::SetRenderFrames(bool on)
{
    PLVidDecoder::SetRenderFrames(on);
    m_vid.SetRenderFrames(on);
}

void PLAnyDecoder::SetMemoryGate(PLMemoryGate* gate)
{
    PLVidDecoder::SetMemoryGate(gate);
    m_pic.SetMemoryGate(gate);
    m_vid.SetMemoryGate(gate);
}

bool PLAnyDecoder::GetExif(PLExif& exif)
{
    return m_current && m_current->GetExif(exif);
}

const uint8_t* PLAnyDecoder::GetFrameAtTime(double seconds, int* stride)
{
    if (!m_current)
        return nullptr;
    if (IsVideo())
        return m_vid.GetFrameAtTime(seconds, stride);
    // The copy is made on the first request and stored only when complete. A failed decode leaves
    // m_copy null, so the next call tries again. The returned pointer is valid until Close.
    if (!m_copy) {
        auto copy = std::make_unique<PLAnyInvBmp>();
        try {
            m_current->MakeBmp(*copy, 32);
        } catch (const PLTextException&) {
            return nullptr;
        }
        m_copy = std::move(copy);
    }
    *stride = m_copy->GetStride();
    return m_copy->GetLowestRow();
}

const uint8_t* PLAnyDecoder::GetFrame(int index, int* stride)
{
    if (IsVideo())
        return m_vid.GetFrame(index, stride);
    return GetFrameAtTime(0.0, stride);
}

bool PLAnyDecoder::CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height)
{
    if (IsVideo())
        return m_vid.CopyFrameAtTime(seconds, lowestRow, stride, width, height);
    return PLVidDecoder::CopyFrameAtTime(seconds, lowestRow, stride, width, height);
}

// Pictures report 0 for rate, duration and frame count although GetFrame does return an image for
// them, so callers must check before dividing by these or looping over the count.
double PLAnyDecoder::GetFrameRate()
{
    return IsVideo() ? m_vid.GetFrameRate() : 0.0;
}

double PLAnyDecoder::GetDuration()
{
    return IsVideo() ? m_vid.GetDuration() : 0.0;
}

int PLAnyDecoder::HasAudio()
{
    return IsVideo() ? m_vid.HasAudio() : 0;
}

int PLAnyDecoder::GetFrameCount()
{
    return IsVideo() ? m_vid.GetFrameCount() : 0;
}

void PLAnyDecoder::GetAspectRatio(int* x, int* y)
{
    if (IsVideo()) {
        m_vid.GetAspectRatio(x, y);
        return;
    }
    *x = 0;
    *y = 0;
}

std::shared_ptr<const PLVidInfo> PLAnyDecoder::GetInfo(const QString& path)
{
    return GetVidInfoCache().Get(path);
}

// EXIF helpers

namespace {

// The cached EXIF block of a file; null for files that cannot carry one or cannot be read.
std::shared_ptr<PLExif> ExifOf(const QString& path)
{
    return CanCarryExif(path) ? GetExifCache().Get(path) : nullptr;
}

} // namespace

QString GetExifTag(const QString& path, const QString& tagName)
{
    const auto exif = ExifOf(path);
    return exif ? exif->GetTag(tagName) : QString();
}

bool ParseExifDate(const QString& text, int64_t* time)
{
    const QByteArray bytes = text.toLatin1();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six numbers are required: "2004:07:15 12:30" yields five and is refused. Text after the
    // seconds is ignored.
    if (std::sscanf(bytes.constData(), "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    if (year <= 1899 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 59)
        return false;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2004:07 becomes 104 and 6.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applied on that date, as
    // the text does not say.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return false;
    *time = int64_t(t);
    return true;
}

bool GetExifDate(const QString& path, int64_t* time)
{
    if (path.isEmpty() || !HasFileStatus(path))
        return false;
    *time = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const auto exif = ExifOf(path);
    if (exif) {
        QString text = exif->GetTag(QStringLiteral("Sub.OrigTime"));
        // ModTime is consulted only when OrigTime is empty. An OrigTime that is present but does
        // not parse leads straight to the file's modification time.
        if (text.isEmpty())
            text = exif->GetTag(QStringLiteral("Main.ModTime"));
        int64_t exifTime = 0;
        // The modification time stored above is replaced only by a valid date; empty text fails to
        // parse and keeps it.
        if (ParseExifDate(text, &exifTime))
            *time = exifTime;
    }
    return true;
}
