// File and pipe bufstreams.
#include "output/BufStream.h"

#include "output/FileStreamState.h"
#include "output/NavPack.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

FileStreamState* State(bufstream* bs)
{
    return static_cast<FileStreamState*>(bs->state);
}

// Writing to a pipe whose reader went away raises SIGPIPE, which would end the process.
// The signal is blocked on this thread around the write, and one raised by it is taken
// back before the old mask returns.
class SigPipeBlock {
public:
    SigPipeBlock()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending is not ours; the destructor must leave it for its
        // owner.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigPipeBlock()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec zero{};
                // The zero timeout takes the signal without waiting. Left pending, it would be
                // delivered as soon as the old mask is restored below.
                sigtimedwait(&m_set, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t m_set{};
    sigset_t m_old{};
    bool m_wasPending = false;
};

// Writes everything it can; returns the bytes written and keeps the error of a short write.
size_t WriteAll(FileStreamState* s, const uint8_t* data, size_t n)
{
    if (n == 0)
        return 0;
    std::unique_ptr<SigPipeBlock> guard;
    // Only a pipe can raise SIGPIPE here. The guard lives until the function returns, so it covers
    // every pass of the loop.
    if (s->pipe)
        guard = std::make_unique<SigPipeBlock>();
    size_t done = 0;
    // One write may take less than it was given: of 10000 bytes the first may take 4096, and the
    // next pass then offers the remaining 5904 from data + 4096.
    while (done < n) {
        const ssize_t w = ::write(s->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            s->lastError = errno;
            break;
        }
        // No progress without an error would repeat forever, so it is recorded as an I/O error.
        if (w == 0) {
            s->lastError = EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}

// The count is reset before the write, so a failed flush drops the buffered bytes instead of
// offering them again; the cause stays in lastError. An empty buffer succeeds without touching the
// descriptor.
bool FlushBuffer(FileStreamState* s)
{
    const unsigned n = s->buffered;
    s->buffered = 0;
    return WriteAll(s, s->buffer.data(), n) == n;
}

// An earlier write error is kept in preference to one from the close. The descriptor becomes -1
// whatever close returns, so a second call does nothing.
void CloseHandle(FileStreamState* s)
{
    if (s->fd >= 0 && ::close(s->fd) != 0 && errno != EINTR && s->lastError == 0)
        s->lastError = errno;
    s->fd = -1;
}

int OpenForWriting(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

unsigned FileFreeSpace(bufstream* bs)
{
    const FileStreamState* s = State(bs);
    return s->bufferSize - s->buffered;
}

// Hands out a span inside the buffer, flushing first when the rest is too short. With a buffer of
// 65536 bytes and 60000 used, a request for 8000 writes out the 60000 and returns the buffer's
// start. Null means that the span is too large or the flush failed.
uint8_t* FileReserve(bufstream* bs, unsigned n)
{
    FileStreamState* s = State(bs);
    // A span larger than the buffer cannot be had: handing out the buffer start would let
    // the caller write past its end.
    if (n > s->bufferSize)
        return nullptr;
    if (s->buffered + n <= s->bufferSize)
        return s->buffer.data() + s->buffered;
    if (!FlushBuffer(s))
        return nullptr;
    return s->buffer.data();
}

// n must not exceed the span last reserved. The bytes count towards the part now, although they
// reach the file only at a later flush.
unsigned FileCommit(bufstream* bs, unsigned n)
{
    FileStreamState* s = State(bs);
    s->buffered += n;
    s->partBytes += n;
    return n;
}

// Goes past the buffer straight to the descriptor, so whatever is buffered has to be written first
// to keep the bytes in order. The result is all or nothing, while partBytes grows by what was
// really written.
unsigned FileWrite(bufstream* bs, const uint8_t* data, unsigned n)
{
    FileStreamState* s = State(bs);
    if (s->buffered > 0 && !FlushBuffer(s))
        return 0;
    const size_t w = WriteAll(s, data, n);
    s->partBytes += w;
    return w == n ? n : 0;
}

unsigned FileBlockSize(bufstream* bs)
{
    return State(bs)->bufferSize;
}

// The path without the extension of its file name, and that extension with its dot: only
// the file-name part can carry the extension; a '.' in a folder name is not one.
void SplitExtension(const std::string& path, std::string& base, std::string& extension)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    base = path;
    extension.clear();
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = path.substr(dot);
        base.resize(dot);
    }
}

// The digits of part number `number` (index + 1), widening with the index.
std::string PartName(const std::string& base, const std::string& extension, int index)
{
    // Index 1 of "film.mpg" gives "film002.mpg". The limit is a long long because it grows to
    // 10000000000 for the largest indices, beyond the range of an int.
    int width = 3;
    for (long long limit = 1000; index >= limit && width < 10; limit *= 10)
        ++width;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*d", width, index + 1);
    return base + digits + extension;
}

// Ends the current file and continues in the next numbered one. When that file cannot be opened,
// the stream is left without a descriptor and partIndex is unchanged, so another call tries the
// same name.
int FileNextPart(bufstream* bs)
{
    FileStreamState* s = State(bs);
    // A pipe has no parts: the reader would never see a new file, and a regular file
    // named after the pipe would appear beside it.
    if (s->pipe)
        return -1;
    FlushBuffer(s);
    CloseHandle(s);
    // Split once, from the first path: s->path is replaced by each part's name below, and
    // splitting that again would add digits to digits, as in "film002003.mpg".
    if (s->base.empty())
        SplitExtension(s->path, s->base, s->extension);
    if (s->partIndex < 0)
        return -1;
    const std::string next = PartName(s->base, s->extension, s->partIndex);
    const int fd = OpenForWriting(next);
    if (fd < 0) {
        s->lastError = errno;
        return -1;
    }
    s->fd = fd;
    s->path = next;
    s->partIndex += 1;
    s->partBytes = 0;
    // The part starts at the VOBU count reached so far. Later kNavVobu and kNavEnd messages go to
    // the last record in the list, which is now this one.
    if (s->recording) {
        NavPartRecord rec;
        rec.firstVobu = s->nav.VobuCount();
        rec.fileName = next;
        s->nav.parts.push_back(std::move(rec));
    }
    return 0;
}

// Returns the new table's index, which AddEntry expects back as the first number of each entry, or
// -1 when the limit is reached or memory runs out.
int NewTable(std::vector<std::vector<int>>& tables, size_t max)
{
    if (tables.size() >= max)
        return -1;
    try {
        tables.emplace_back().reserve(1024);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(tables.size()) - 1;
}

// The data is a pair of ints, table index and value: {1, 500} appends 500 to table 1. A wrong
// size, an unknown table or a full table is ignored.
void AddEntry(std::vector<std::vector<int>>& tables, const void* data, unsigned size)
{
    if (!data || size != 8)
        return;
    int v[2];
    std::memcpy(v, data, sizeof v);
    if (v[0] < 0 || v[0] >= static_cast<int>(tables.size()))
        return;
    auto& t = tables[static_cast<size_t>(v[0])];
    if (t.size() < static_cast<size_t>(kMaxVobus))
        t.push_back(v[1]);
}

// Takes the side messages of the stream. Navigation data is stored only after kNavStart has set
// `recording`; before that those messages change nothing and answer 0. Payloads are copied with
// memcpy because `data` is untyped and need not be aligned.
int FileSendInfo(bufstream* bs, unsigned offset, unsigned code, void* data, unsigned size)
{
    FileStreamState* s = State(bs);
    NavRecording& nav = s->nav;
    switch (code) {
    case bsinfo::kHighlight:
        if (s->recording)
            nav.highlight = true;
        return 0;
    case bsinfo::kCellStart:
        // The cell begins with the VOBU that comes next: after 12 recorded VOBUs the stored index
        // is 12.
        if (s->recording && nav.cellStart.size() < static_cast<size_t>(kMaxCells))
            nav.cellStart.push_back(nav.VobuCount());
        return 0;
    case bsinfo::kAudioTable:
        return s->recording ? NewTable(nav.audio, kMaxAudioTables) : 0;
    case bsinfo::kAudioEntry:
        if (s->recording)
            AddEntry(nav.audio, data, size);
        return 0;
    case bsinfo::kSubpicTable:
        return s->recording ? NewTable(nav.subpic, kMaxSubpicTables) : 0;
    case bsinfo::kSubpicEntry:
        if (s->recording)
            AddEntry(nav.subpic, data, size);
        return 0;
    case bsinfo::kSectorLimit:
        if (s->recording)
            nav.sectorLimit = static_cast<int>(offset);
        return 0;
    case bsinfo::kByteCount:
        // Counts the current part only, including committed bytes that still sit in the buffer.
        if (data && size == 8)
            std::memcpy(data, &s->partBytes, 8);
        return 0;
    case bsinfo::kFlush:
        if (s->fd >= 0 && !s->pipe)
            ::fsync(s->fd);
        return 0;
    case bsinfo::kNextPart:
        FileNextPart(bs);
        return 0;
    case bsinfo::kNavStart:
        // A repeated start is ignored and keeps what was recorded. The flag is set last, so
        // running out of memory on the way leaves the stream not recording, with an empty record.
        if (!s->recording) {
            try {
                nav = NavRecording();
                nav.sector.reserve(4096);
                nav.duration.reserve(4096);
                nav.flags.reserve(4096);
                NavPartRecord first;
                first.fileName = s->path;
                nav.parts.push_back(std::move(first));
                s->recording = true;
            } catch (const std::bad_alloc&) {
                nav = NavRecording();
            }
        }
        return 0;
    case bsinfo::kNavVobu:
        // One test guards all three lists, so they stay equally long and one index fits them all.
        // parts.back() exists because kNavStart adds the first part before it sets `recording`.
        if (s->recording && data && size >= 12 && nav.VobuCount() < kMaxVobus) {
            int v[3];
            std::memcpy(v, data, sizeof v);
            nav.sector.push_back(v[0]);
            nav.duration.push_back(v[1]);
            nav.flags.push_back(v[2]);
            nav.parts.back().vobuCount += 1;
        }
        return 0;
    case bsinfo::kNavEnd:
        if (s->recording && data && size >= 4)
            std::memcpy(&nav.parts.back().endValue, data, 4);
        return 0;
    case bsinfo::kNoRewrite:
        s->noRewrite = true;
        return 0;
    case bsinfo::kPartIndex:
        if (data && size == 4)
            std::memcpy(data, &s->partIndex, 4);
        return 0;
    case bsinfo::kPartPath:
        // The terminating zero needs room too: a path of 20 bytes takes a buffer of at least 21.
        if (!data || size <= s->path.size())
            return -1;
        std::memcpy(data, s->path.c_str(), s->path.size() + 1);
        return 0;
    default:
        return 0;
    }
}

// Ends the stream and destroys its state. The buffered bytes go out and the file is closed before
// the parts' navigation packs are completed. The cleared state pointer makes a second Finish
// return at once and tells Release that nothing is left to finish.
void FileFinish(bufstream* bs, int abort)
{
    (void)abort; // a cancelled encode still gets its navigation packs completed
    FileStreamState* s = State(bs);
    if (!s)
        return;
    FlushBuffer(s);
    CloseHandle(s);
    // A pipe cannot be read back; its reader already has what was written.
    if (s->recording && !s->noRewrite && !s->pipe) {
        for (const NavPartRecord& part : s->nav.parts)
            CompletePartNavPacks(part, s->nav);
    }
    // The FIFO's node was made for this stream alone and goes with it.
    if (s->pipe)
        ::unlink(s->path.c_str());
    delete s;
    bs->state = nullptr;
}

// Finishes the stream first if nobody has. It deletes the bufstream itself, so the object must
// come from new, also when the caller supplied it to CreatePipeStream.
void FileRelease(bufstream* bs)
{
    if (bs->state)
        bs->Finish(bs, 0);
    delete bs;
}

// Overwrites the whole bufstream and hands it the state, which FileFinish deletes. FlushStream and
// GetStreamError recognise these streams by their Finish pointer, so it has to stay FileFinish.
void FillFileOps(bufstream* bs, FileStreamState* s)
{
    *bs = bufstream{};
    bs->FreeSpace = FileFreeSpace;
    bs->Reserve = FileReserve;
    bs->Commit = FileCommit;
    bs->Write = FileWrite;
    bs->GetBlockSize = FileBlockSize;
    bs->SendInfo = FileSendInfo;
    bs->NextPart = FileNextPart;
    bs->Finish = FileFinish;
    bs->Release = FileRelease;
    bs->flags = 1;
    bs->state = s;
}

// Turns a lack of memory into null, so the creators can report it instead of throwing.
std::unique_ptr<FileStreamState> NewState(unsigned bufferSize)
{
    try {
        auto s = std::make_unique<FileStreamState>();
        s->buffer.resize(bufferSize);
        s->bufferSize = bufferSize;
        return s;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Report(BufStreamErrorFn onError, const char* text)
{
    if (onError)
        onError(text);
}

} // namespace

std::string PartFilePath(const std::string& path, int index)
{
    std::string base, extension;
    SplitExtension(path, base, extension);
    return PartName(base, extension, index);
}

// Opens the file at once, emptying one that exists. Each failure is reported through onError, when
// given, and returns null.
bufstream* CreateFileStream(const char* path, unsigned bufferSize, BufStreamErrorFn onError)
{
    std::unique_ptr<FileStreamState> s = NewState(bufferSize);
    if (!s) {
        char text[128];
        std::snprintf(text, sizeof text, "BUFSTRM:Unable to allocate %d bytes for bufstream object",
                      static_cast<int>(sizeof(FileStreamState)));
        Report(onError, text);
        return nullptr;
    }
    if (!path || !*path) {
        Report(onError, "BUFSTRM:Unable to open file for writing");
        return nullptr;
    }
    s->path = path;
    s->fd = OpenForWriting(s->path);
    if (s->fd < 0) {
        Report(onError, "BUFSTRM:Unable to open file for writing");
        return nullptr;
    }
    auto* bs = new (std::nothrow) bufstream;
    if (!bs) {
        CloseHandle(s.get());
        Report(onError, "BUFSTRM:Unable to allocate memory for bufstream object");
        return nullptr;
    }
    FillFileOps(bs, s.release());
    return bs;
}

// Maps a pipe name such as "\\.\pipe\job" to "quillary-pipes/job" in the user's runtime folder.
// Anything else gives an empty string.
QString PipeNodePath(const QString& pipePath)
{
    QString p = pipePath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QLatin1String prefix("//./pipe/");
    if (!p.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QString name = p.mid(prefix.size());
    // The name must stay a single entry of that folder: a slash or ".." would lead out of it, and
    // a zero character would cut the path short in the system calls.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QString();
    return dir + QStringLiteral("/quillary-pipes/") + name;
}

// Makes the FIFO, waits for a reader and only then fills `bs`; on failure `bs` is untouched and
// still the caller's. Returns 0 or -1.
int CreatePipeStream(const char* pipeName, unsigned bufferSize, bufstream* bs, const PipeWaitFn& keepWaiting)
{
    if (!pipeName || !bs)
        return -1;
    const QString node = PipeNodePath(QString::fromUtf8(pipeName));
    if (node.isEmpty())
        return -1;
    const QString folder = node.left(node.lastIndexOf(QLatin1Char('/')));
    if (!QDir().mkpath(folder))
        return -1;
    const QByteArray folderBytes = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place is refused, as is a
    // folder of another user.
    if (::lstat(folderBytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return -1;
    ::chmod(folderBytes.constData(), 0700);
    const std::string path = QFile::encodeName(node).toStdString();
    ::unlink(path.c_str());
    // mkfifo fails when the name exists, which is why a node left from an earlier run is removed
    // first.
    if (::mkfifo(path.c_str(), 0600) != 0)
        return -1;

    std::unique_ptr<FileStreamState> s = NewState(bufferSize);
    if (!s) {
        ::unlink(path.c_str());
        return -1;
    }
    // Opening for writing without a reader fails with ENXIO: poll until one comes.
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR))
            break;
        // Asked after each failed attempt, about every 100 ms. Without a callback the wait lasts
        // until a reader comes or open fails in another way.
        if (keepWaiting && !keepWaiting()) {
            ::unlink(path.c_str());
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fd < 0) {
        ::unlink(path.c_str());
        return -1;
    }
    // Non-blocking mode served only the polling. Left on, a full pipe would make write fail with
    // EAGAIN, which WriteAll takes for an error, instead of waiting for the reader.
    const int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    s->fd = fd;
    s->pipe = true;
    s->path = path;
    FillFileOps(bs, s.release());
    return 0;
}

// A stream of another kind, or one already finished, has nothing to flush here and counts as
// success.
bool FlushStream(bufstream* bs)
{
    if (!bs || bs->Finish != FileFinish || !bs->state)
        return true;
    return FlushBuffer(State(bs));
}

// The errno of a failed operation, or 0. Ask before Finish, which deletes the state holding it;
// afterwards the answer is 0.
int GetStreamError(bufstream* bs)
{
    if (!bs || bs->Finish != FileFinish || !bs->state)
        return 0;
    return State(bs)->lastError;
}

// For a full disk, "Cannot write" becomes "Cannot write: No space left on device."; without a
// recorded error the text is `otherwise`.
std::string StreamWriteError(bufstream* bs, const char* what, const char* otherwise)
{
    const int err = GetStreamError(bs);
    return err ? std::string(what) + ": " + std::strerror(err) + "." : std::string(otherwise);
}

// Finish comes first because only it receives the abort flag; a file stream's Release then finds
// no state and just deletes the object. The caller's pointer is cleared beforehand, so a repeated
// call does nothing.
void FinishAndRelease(bufstream** bs, int abort)
{
    if (!bs || !*bs)
        return;
    bufstream* p = *bs;
    *bs = nullptr;
    if (p->Finish)
        p->Finish(p, abort);
    if (p->Release)
        p->Release(p);
}

CFileBS::~CFileBS()
{
    FinishAndRelease(&m_bs, 1);
}

bool CFileBS::Open(const char* path, unsigned bufferSize)
{
    // The previous stream is completed before the new one opens, which matters when both use the
    // same path, as opening truncates the file.
    FinishAndRelease(&m_bs, 1);
    m_bs = CreateFileStream(path, bufferSize);
    return m_bs != nullptr;
}

bool CPipeBS::Open(const char* path, unsigned bufferSize)
{
    FinishAndRelease(&m_bs, 1);
    // Allocated with new because the stream's Release deletes it. After a failure no operations
    // are set, so a plain delete is enough.
    auto* bs = new bufstream{};
    if (CreatePipeStream(path, bufferSize, bs, m_keepWaiting) != 0) {
        delete bs;
        return false;
    }
    m_bs = bs;
    return true;
}
