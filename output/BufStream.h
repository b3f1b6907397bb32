#pragma once
// Buffered output streams: the byte sinks every encoder and the multiplexer write into.
//
// A bufstream is a plain record of operation pointers, so that the codec layer can call
// it without knowing the kind behind it. Three kinds exist:
//  - the file stream: writes through a buffer to a file, continues in numbered part files
//    when told to, and records DVD navigation data for the completion pass at Finish;
//  - the pipe stream: a file stream whose handle is the writing end of a named pipe;
//  - the FIFO pair: an in-memory ring with a writer face and a reader face that joins an
//    encoder stage to the multiplexer (one thread, no locks).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct bufstream {
    // File: room left in the buffer. FIFO writer: free bytes. FIFO reader: bytes to read.
    unsigned (*FreeSpace)(bufstream* bs);
    // A writable span of n bytes (null when there is none). FIFO reader: Peek, a readable
    // span of n bytes or null.
    uint8_t* (*Reserve)(bufstream* bs, unsigned n);
    // n bytes of the reserved span are now data. FIFO reader: Consume, drop n bytes.
    unsigned (*Commit)(bufstream* bs, unsigned n);
    // Copies n bytes in (FIFO reader: out). File: n when everything went out, else 0.
    // FIFO faces: the number of bytes copied.
    unsigned (*Write)(bufstream* bs, const uint8_t* data, unsigned n);
    // Largest span Reserve (or Peek) hands out.
    unsigned (*GetBlockSize)(bufstream* bs);
    // Information codes (see namespace bsinfo). FIFO writer: forwarded to the reader face.
    int (*SendInfo)(bufstream* bs, unsigned offset, unsigned code, void* data, unsigned size);
    // File: closes this part and continues in the next numbered file; 0 or -1. FIFO: null.
    int (*NextPart)(bufstream* bs);
    // File: flushes, closes, completes navigation packs, frees the state. FIFO: nothing.
    void (*Finish)(bufstream* bs, int abort);
    // File: Finish(0) when still open, then frees the record. FIFO: null.
    void (*Release)(bufstream* bs);
    // The context of whoever installed its own SendInfo on a FIFO reader face.
    void* owner;
    uintptr_t reserved1;
    unsigned flags; // 1 for files, pipes and FIFO writers, 0 for FIFO readers
    uintptr_t reserved2;
    void* state;
};

// Information codes understood by the streams, and the records the pipeline stages send
// to the multiplexer through their FIFOs.
namespace bsinfo {
// Navigation recording (file streams).
constexpr unsigned kHighlight = 0xE0020;     // highlight end times are written too
constexpr unsigned kCellStart = 0xE0080;     // a cell starts at the next VOBU
constexpr unsigned kAudioTable = 0xE0101;    // new audio sync table -> its index or -1
constexpr unsigned kAudioEntry = 0xE0102;    // data: int {table, value}
constexpr unsigned kSubpicTable = 0xE0201;   // new sub-picture sync table -> index or -1
constexpr unsigned kSubpicEntry = 0xE0202;   // data: int {table, value}
constexpr unsigned kSectorLimit = 0xE0203;   // offset = last sector an audio pointer may reach
constexpr unsigned kNavStart = 0xF1000;      // switch recording on
constexpr unsigned kNavVobu = 0xF2000;       // data: int {sector, duration, flags}
constexpr unsigned kNavEnd = 0xF4000;        // data: int end time of the current part
constexpr unsigned kNoRewrite = 0xF8000;     // skip the completion pass
// Output control (file streams).
constexpr unsigned kByteCount = 0xF0010;     // data: uint64 bytes of the current part
constexpr unsigned kFlush = 0xF0020;         // flush the system's file buffers
constexpr unsigned kNextPart = 0xF0040;      // continue in the next numbered part
constexpr unsigned kPartIndex = 0xF00001;    // data: int part index
constexpr unsigned kPartPath = 0xF00002;     // data: the current path with its zero; -1 if too small
// Stage records into FIFO writers, addressed to the multiplexer.
constexpr unsigned kPicture = 0xF0001;       // 32-byte picture record (see CodecLib.h)
constexpr unsigned kAudioFrame = 0xF0002;    // 16-byte audio record (see CodecLib.h)
constexpr unsigned kSubpicUnit = 0xF0004;    // 16-byte sub-picture unit record
} // namespace bsinfo

// Limits of the navigation recording.
constexpr int kMaxVobus = 50400;
constexpr int kMaxAudioTables = 8;
constexpr int kMaxSubpicTables = 32;
constexpr int kMaxCells = 999;

using BufStreamErrorFn = void (*)(const char* text);

// The file in which a file stream on `path` continues after its index-th split:
// "movie.mpg" goes on in "movie001.mpg", "movie002.mpg", ...
std::string PartFilePath(const std::string& path, int index);

// A file stream on a new (or emptied) file; null on failure, after calling `onError`
// with the reason when one is given.
bufstream* CreateFileStream(const char* path, unsigned bufferSize, BufStreamErrorFn onError = nullptr);

// Called while a pipe stream waits for its reader; false gives up.
using PipeWaitFn = std::function<bool()>;

// The named pipe "\\.\pipe\NAME" is a FIFO node in a folder of the user's own (mode 0700),
// created with mode 0600. Empty when NAME is empty or not a plain file name.
QString PipeNodePath(const QString& pipePath);

// Fills `bs` as a pipe stream: creates the FIFO node of the pipe name and waits until a
// reader opens it (calling `keepWaiting`, when given, about ten times a second). 0 on
// success, -1 on failure. The node is removed again when the stream finishes.
int CreatePipeStream(const char* pipeName, unsigned bufferSize, bufstream* bs, const PipeWaitFn& keepWaiting = {});

// Writes what a file or pipe stream holds in its buffer; false when that failed. True for
// other kinds.
bool FlushStream(bufstream* bs);

// The system error number of the last failed write, open or close of a file or pipe
// stream; 0 when none failed or for another kind.
int GetStreamError(bufstream* bs);
// "<what>: <the system's text for that error>.", or `otherwise` when the stream knows of
// no system error (a full FIFO, a stream of another kind).
std::string StreamWriteError(bufstream* bs, const char* what, const char* otherwise);

// The FIFO pair: a ring of ringSize + mirrorRequest - 1 bytes whose first
// mirrorRequest - 1 bytes mirror the ring's end, so that spans of up to that many bytes
// are contiguous across the wrap. Null when ringSize < mirrorRequest or memory runs out.
struct FifoPair;
FifoPair* CreateFifoPair(unsigned ringSize, unsigned mirrorRequest);
void FreeFifoPair(FifoPair* pair);
bufstream* FifoWriter(FifoPair* pair);
bufstream* FifoReader(FifoPair* pair);
// Bytes the pair allocated for its ring and mirror.
unsigned FifoTotalBytes(FifoPair* pair);

// Finish(abort) then Release; clears the caller's pointer. Null is allowed.
void FinishAndRelease(bufstream** bs, int abort);

// Owners of one output stream for the pipeline. The stream is null when opening failed;
// the destructor releases a stream that is still held.
class CFileBS {
public:
    CFileBS() = default;
    CFileBS(const CFileBS&) = delete;
    CFileBS& operator=(const CFileBS&) = delete;
    virtual ~CFileBS();

    // Creates the stream; false when that failed.
    virtual bool Open(const char* path, unsigned bufferSize);

    bufstream* Get() const { return m_bs; }
    // Hands the stream over (for FinishAndRelease).
    bufstream** Ref() { return &m_bs; }

protected:
    bufstream* m_bs = nullptr;
};

class CPipeBS : public CFileBS {
public:
    explicit CPipeBS(PipeWaitFn keepWaiting = {}) : m_keepWaiting(std::move(keepWaiting)) {}
    bool Open(const char* path, unsigned bufferSize) override;

private:
    PipeWaitFn m_keepWaiting;
};
