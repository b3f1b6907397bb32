#include "media/FFmpegSupport.h"

#include "util/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

Q_LOGGING_CATEGORY(lcFfmpeg, "quillary.ffmpeg", QtInfoMsg)

// Decoders that run at once in the busiest case: three slots, a preview, the thumbnail worker.
constexpr unsigned kConcurrentDecoders = 5;

thread_local std::string t_lastError;

// Pictures a decoder keeps beside the ones its threads decode: the pictures the stream refers
// to, those waiting to be shown in order, and the frames its reader holds.
constexpr int64_t kPicturesBesideThreads = 8;

// Pictures a decoder needs room for to start: the one it decodes, the two a picture refers to
// at most in common streams, and the one shown.
constexpr int64_t kPicturesToStart = 4;

// What every file's video may hold, and what each byte of a bigger file adds to it.
constexpr int64_t kPictureBudgetBase = int64_t(224) << 20;
constexpr int64_t kPictureBudgetPerFileByte = 16;
constexpr int64_t kPictureBudgetMax = int64_t(4) << 30;

void LogCallback(void* object, int level, const char* format, va_list args)
{
    if (level > AV_LOG_WARNING && !lcFfmpeg().isDebugEnabled())
        return;
    char line[1024];
    int printPrefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (level <= AV_LOG_ERROR && !text.empty())
        t_lastError = text;
    qCDebug(lcFfmpeg, "%s", text.c_str());
}

// Media files are read through an opened regular file of ours (never a FIFO or a device that
// would block or never end); the buffer size is that of FFmpeg's own file reading.
constexpr int kIoBufferBytes = 32768;

int ReadFile(void* opaque, uint8_t* buf, int size)
{
    const int64_t n = static_cast<CRegularFile*>(opaque)->Read(buf, size_t(std::max(size, 0)));
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<CRegularFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->Size() >= 0 ? file->Size() : AVERROR(EIO);
    const off_t at = ::lseek(file->Descriptor(), off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// FFmpeg's reader over the open file, which it then owns; null (and the file closed) on failure.
AVIOContext* MakeFileIo(std::unique_ptr<CRegularFile> file)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, 0, file.get(), ReadFile, nullptr, SeekFile);
    if (!io) {
        av_free(buffer);
        return nullptr;
    }
    file.release();
    return io;
}

void FreeFileIo(AVIOContext* io)
{
    if (!io)
        return;
    delete static_cast<CRegularFile*>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace

void FfInstallLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LogCallback); });
}

std::string FfTakeLastError()
{
    return std::exchange(t_lastError, std::string());
}

int FfDecoderThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp(cores / kConcurrentDecoders, 1u, 8u));
}

int FfDecoderThreads(int64_t pictureCost, int64_t budget)
{
    if (pictureCost <= 0)
        return FfDecoderThreads();
    const int64_t room = budget / pictureCost - kPicturesBesideThreads;
    return int(std::clamp<int64_t>(room, 1, FfDecoderThreads()));
}

// CFfPictureBudget

struct CFfPictureBudget::State {
    explicit State(int64_t l) : limit(l) {}
    const int64_t limit;
    std::atomic<int64_t> held{0};
    std::atomic<int64_t> peak{0};
    std::atomic<int> refused{0};
    std::atomic<int> waiting{0};
    // Told when pictures are given back or a turn ends, for decoders waiting for theirs.
    std::mutex lock;
    std::condition_variable given;
    bool starting = false; // under lock

    bool Take(int64_t bytes)
    {
        int64_t now = held.load();
        do {
            if (now + bytes > limit)
                return false;
        } while (!held.compare_exchange_weak(now, now + bytes));
        RaisePeak(now + bytes);
        return true;
    }
    void Add(int64_t bytes) { RaisePeak(held += bytes); }
    void GiveBack(int64_t bytes)
    {
        held -= bytes;
        { // a waiter checks under the lock: it is either past its check or already waiting
            std::lock_guard hold(lock);
        }
        given.notify_all();
    }
    void RaisePeak(int64_t now)
    {
        int64_t top = peak.load();
        while (now > top && !peak.compare_exchange_weak(top, now)) {
        }
    }
};

namespace {

// One buffer of a counted picture: gives its bytes back when the last reference goes.
struct CountedBuffer {
    AVBufferRef* inner;
    std::shared_ptr<CFfPictureBudget::State> state;
    int64_t cost;
};

void ReleaseCounted(void* opaque, uint8_t*)
{
    auto* counted = static_cast<CountedBuffer*>(opaque);
    counted->state->GiveBack(counted->cost);
    av_buffer_unref(&counted->inner);
    delete counted;
}

int64_t CostOf(int64_t bytes)
{
    return bytes + bytes / 2;
}

int CountedGetBuffer(AVCodecContext* codec, AVFrame* frame, int flags)
{
    const auto& state = *static_cast<const std::shared_ptr<CFfPictureBudget::State>*>(codec->opaque);
    // Refused before anything is allocated: the decoder keeps what it allocates for reuse.
    const int64_t expected = CFfPictureBudget::PictureCost(frame->format, frame->width, frame->height);
    if (expected <= 0 || !state->Take(expected)) {
        ++state->refused;
        return AVERROR(ENOMEM);
    }
    const int r = avcodec_default_get_buffer2(codec, frame, flags);
    state->held -= expected;
    if (r < 0)
        return r;
    // The buffers as made (rows padded) count from here, each as it is given back; the check
    // above stays the bound.
    for (AVBufferRef*& buf : frame->buf) {
        if (!buf)
            continue;
        auto* counted = new CountedBuffer{buf, state, CostOf(buf->size)};
        AVBufferRef* outer = av_buffer_create(buf->data, buf->size, ReleaseCounted, counted, 0);
        if (!outer) {
            delete counted;
            continue; // stays uncounted
        }
        state->Add(counted->cost);
        buf = outer;
    }
    return 0;
}

} // namespace

namespace {

// A file as the budgets know it: a file replaced or rewritten to another size is another.
struct FileKey {
    dev_t device;
    ino_t inode;
    off_t size;
    bool operator<(const FileKey& o) const
    {
        return std::tie(device, inode, size) < std::tie(o.device, o.inode, o.size);
    }
};

// The budgets of the files that decoders of the process read now.
class SharedBudgets {
public:
    std::shared_ptr<CFfPictureBudget::State> For(const FileKey& key, int64_t limit)
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_states.begin(); it != m_states.end();)
            it = it->second.expired() ? m_states.erase(it) : std::next(it);
        std::weak_ptr<CFfPictureBudget::State>& known = m_states[key];
        if (auto state = known.lock())
            return state;
        auto state = std::make_shared<CFfPictureBudget::State>(limit);
        known = state;
        return state;
    }

private:
    std::mutex m_lock;
    std::map<FileKey, std::weak_ptr<CFfPictureBudget::State>> m_states;
};

SharedBudgets& TheSharedBudgets()
{
    static SharedBudgets budgets;
    return budgets;
}

} // namespace

std::unique_ptr<CFfPictureBudget> CFfPictureBudget::ForFile(const AVFormatContext* fmt)
{
    AVIOContext* io = fmt ? fmt->pb : nullptr;
    const int64_t limit = LimitForFile(io ? avio_size(io) : 0);
    struct stat st {};
    // Only our own reading of a regular file names the file read.
    if (!io || !(fmt->flags & AVFMT_FLAG_CUSTOM_IO) || io->read_packet != ReadFile
        || ::fstat(static_cast<const CRegularFile*>(io->opaque)->Descriptor(), &st) != 0)
        return std::make_unique<CFfPictureBudget>(limit);
    const FileKey key{st.st_dev, st.st_ino, st.st_size};
    return std::unique_ptr<CFfPictureBudget>(new CFfPictureBudget(TheSharedBudgets().For(key, limit)));
}

int64_t CFfPictureBudget::LimitForFile(int64_t fileBytes)
{
    const int64_t extra = std::clamp<int64_t>(fileBytes, 0, kPictureBudgetMax / kPictureBudgetPerFileByte);
    return std::min(kPictureBudgetBase + extra * kPictureBudgetPerFileByte, kPictureBudgetMax);
}

int64_t CFfPictureBudget::PictureCost(int format, int width, int height)
{
    const int bytes = av_image_get_buffer_size(AVPixelFormat(format), width, height, 32);
    return bytes > 0 ? CostOf(bytes) : 0;
}

CFfPictureBudget::CFfPictureBudget(int64_t limit) : m_state(std::make_shared<State>(limit)) {}

CFfPictureBudget::CFfPictureBudget(std::shared_ptr<State> state) : m_state(std::move(state)) {}

CFfPictureBudget::~CFfPictureBudget() = default;

void CFfPictureBudget::Install(AVCodecContext* codec)
{
    // The context only borrows the budget: it is freed first.
    codec->opaque = &m_state;
    codec->get_buffer2 = CountedGetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // The allocator may run on every decoder thread; left unsaid, this FFmpeg hands each
    // allocation to one thread and keeps released pictures until then.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

CFfPictureBudget::Turn& CFfPictureBudget::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        End();
        m_state = std::move(other.m_state);
    }
    return *this;
}

CFfPictureBudget::Turn::~Turn() { End(); }

void CFfPictureBudget::Turn::End()
{
    if (!m_state)
        return;
    {
        std::lock_guard hold(m_state->lock);
        m_state->starting = false;
    }
    m_state->given.notify_all();
    m_state.reset();
}

CFfPictureBudget::Turn CFfPictureBudget::AwaitTurn(int64_t pictureCost, std::chrono::milliseconds patience) const
{
    State& state = *m_state;
    const int64_t room = pictureCost > state.limit / kPicturesToStart ? state.limit : pictureCost * kPicturesToStart;
    std::unique_lock hold(state.lock);
    auto free = [&] { return !state.starting && state.held.load() + room <= state.limit; };
    if (!free()) {
        ++state.waiting;
        const bool came = state.given.wait_for(hold, patience, free);
        --state.waiting;
        if (!came)
            return Turn();
    }
    state.starting = true;
    return Turn(m_state);
}

int CFfPictureBudget::Waiting() const { return m_state->waiting; }

int64_t CFfPictureBudget::Limit() const { return m_state->limit; }
int64_t CFfPictureBudget::Held() const { return m_state->held; }
int64_t CFfPictureBudget::Peak() const { return m_state->peak; }
int CFfPictureBudget::Refused() const { return m_state->refused; }

void FfFormatCloser::operator()(AVFormatContext* p) const
{
    if (!p)
        return;
    AVIOContext* io = (p->flags & AVFMT_FLAG_CUSTOM_IO) ? p->pb : nullptr;
    avformat_close_input(&p);
    FreeFileIo(io);
}
void FfCodecCloser::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FfFrameCloser::operator()(AVFrame* p) const { av_frame_free(&p); }
void FfPacketCloser::operator()(AVPacket* p) const { av_packet_free(&p); }
void FfSwsCloser::operator()(SwsContext* p) const { sws_freeContext(p); }

FfFramePtr FfMakeFrame()
{
    FfFramePtr f(av_frame_alloc());
    if (!f)
        throw std::bad_alloc();
    return f;
}

FfPacketPtr FfMakePacket()
{
    FfPacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

const char* FfMediaDemuxers()
{
    return "mpeg,mpegts,mpegvideo,mov,avi,m4v,h264,dv,asf,matroska,flv,"
           "mp3,wav,mp2,aac,ac3";
}

std::string FfErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FfFormatPtr FfOpenMediaFile(const QString& path, std::string* error, const char* demuxers)
{
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return FfFormatPtr();
    };
    if (path.isEmpty())
        return fail("no file name");
    FfInstallLog();
    FfTakeLastError();
    auto file = std::make_unique<CRegularFile>();
    if (!file->Open(path))
        return fail("not a readable file");
    AVIOContext* io = MakeFileIo(std::move(file));
    AVFormatContext* raw = io ? avformat_alloc_context() : nullptr;
    if (!raw) {
        FreeFileIo(io);
        return fail("out of memory");
    }
    raw->pb = io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only helps to recognise the format; the "file:" prefix keeps names such as
    // "concat:..." or "x:y" from picking a protocol for anything the demuxer opens itself.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", demuxers ? demuxers : FfMediaDemuxers(), 0);
    const int r = avformat_open_input(&raw, url.constData(), nullptr, &opts);
    av_dict_free(&opts);
    // The code's text, with what FFmpeg said about it.
    auto reason = [](int code) {
        const std::string said = FfTakeLastError();
        return said.empty() ? FfErrorText(code) : FfErrorText(code) + " (" + said + ")";
    };
    if (r < 0) {
        FreeFileIo(io); // a failed open frees the context but not a reader of ours
        return fail(reason(r));
    }
    FfFormatPtr fmt(raw);
    // Learning the facts decodes a few pictures of each stream, one thread each; pictures
    // bigger than a 4K frame are not decoded for it.
    std::vector<AVDictionary*> probe(fmt->nb_streams, nullptr);
    for (AVDictionary*& d : probe) {
        av_dict_set(&d, "threads", "1", 0);
        av_dict_set_int(&d, "max_pixels", kFfProbePixels, 0);
    }
    const int info = avformat_find_stream_info(fmt.get(), probe.empty() ? nullptr : probe.data());
    for (AVDictionary*& d : probe)
        av_dict_free(&d);
    if (info < 0)
        return fail(reason(info));
    return fmt;
}
