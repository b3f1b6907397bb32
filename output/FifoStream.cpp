// The FIFO bufstream pair: one ring, a writer face and a reader face.
//
// Indices run from M (the mirror size) to E = ring size + M; the M bytes below index M
// mirror the ring's end, so that a span that crosses the wrap can still be handed out in
// one piece: the writer reserves it starting inside the mirror (its first part is copied
// up to the ring's end at Commit), the reader moves a short tail down into the mirror.
#include "output/BufStream.h"

#include <algorithm>
#include <cstring>
#include <new>

struct FifoPair {
    bufstream writer{};
    bufstream reader{};
    std::unique_ptr<uint8_t[]> memory;
    unsigned total = 0;
    unsigned mirror = 0;   // M
    unsigned end = 0;      // E
    unsigned read = 0;     // r
    unsigned write = 0;    // w
    unsigned reserved = 0; // start of the span last reserved (0: none)

    // Free bytes: one byte always stays empty so that w never catches up with r.
    unsigned Free() const
    {
        const unsigned empty = write < read ? read - write : (end - write) + (read > mirror ? read - mirror : 0);
        return empty > 0 ? empty - 1 : 0;
    }
    unsigned Available() const { return write >= read ? write - read : end + write - mirror - read; }
    // A write index that reached the end continues at the ring's start; left at the end,
    // a reader wrapping to the start would see the data a second time.
    void WrapWrite()
    {
        if (write == end)
            write = mirror;
    }
};

namespace {

FifoPair* Pair(bufstream* bs)
{
    return static_cast<FifoPair*>(bs->state);
}

unsigned WriterFree(bufstream* bs)
{
    return Pair(bs)->Free();
}

uint8_t* WriterReserve(bufstream* bs, unsigned n)
{
    FifoPair* f = Pair(bs);
    f->reserved = 0;
    if (n > f->Free())
        return nullptr;
    const unsigned tail = f->end - f->write;
    if (f->write < f->read || tail >= n)
        f->reserved = f->write;
    else if (f->mirror > tail)
        f->reserved = f->mirror - tail;
    else
        return nullptr;
    return f->memory.get() + f->reserved;
}

unsigned WriterCommit(bufstream* bs, unsigned n)
{
    FifoPair* f = Pair(bs);
    uint8_t* mem = f->memory.get();
    if (f->reserved == f->write) {
        f->write += n;
    } else if (f->reserved + n <= f->mirror) {
        std::memcpy(mem + f->write, mem + f->reserved, n);
        f->write += n;
    } else {
        std::memcpy(mem + f->write, mem + f->reserved, f->mirror - f->reserved);
        f->write = f->reserved + n;
    }
    f->WrapWrite();
    return n;
}

unsigned WriterWrite(bufstream* bs, const uint8_t* data, unsigned n)
{
    FifoPair* f = Pair(bs);
    uint8_t* mem = f->memory.get();
    n = std::min(n, f->Free());
    if (f->write < f->read) {
        std::memcpy(mem + f->write, data, n);
        f->write += n;
        f->WrapWrite();
        return n;
    }
    const unsigned first = std::min(n, f->end - f->write);
    std::memcpy(mem + f->write, data, first);
    f->write += first;
    if (n > first) {
        std::memcpy(mem + f->mirror, data + first, n - first);
        f->write = f->mirror + (n - first);
    }
    f->WrapWrite();
    return n;
}

unsigned BlockSize(bufstream* bs)
{
    return Pair(bs)->mirror;
}

int WriterSendInfo(bufstream* bs, unsigned offset, unsigned code, void* data, unsigned size)
{
    bufstream* r = &Pair(bs)->reader;
    return r->SendInfo(r, offset, code, data, size);
}

void NoFinish(bufstream*, int) {}

unsigned ReaderAvailable(bufstream* bs)
{
    return Pair(bs)->Available();
}

uint8_t* ReaderPeek(bufstream* bs, unsigned n)
{
    FifoPair* f = Pair(bs);
    uint8_t* mem = f->memory.get();
    if (f->write < f->read && f->end - f->read < n) {
        const unsigned tail = f->end - f->read;
        if (tail > f->mirror)
            return nullptr;
        std::memmove(mem + f->mirror - tail, mem + f->read, tail);
        f->read = f->mirror - tail;
    }
    if (f->Available() < n)
        return nullptr;
    return mem + f->read;
}

unsigned ReaderConsume(bufstream* bs, unsigned n)
{
    FifoPair* f = Pair(bs);
    n = std::min(n, f->Available());
    f->read += n;
    if (f->read >= f->end)
        f->read = f->mirror + (f->read - f->end);
    return n;
}

unsigned ReaderRead(bufstream* bs, const uint8_t* data, unsigned n)
{
    const uint8_t* p = ReaderPeek(bs, n);
    if (!p)
        return 0;
    std::memcpy(const_cast<uint8_t*>(data), p, n);
    return ReaderConsume(bs, n);
}

int ReaderSendInfo(bufstream*, unsigned, unsigned, void*, unsigned)
{
    return 0;
}

} // namespace

FifoPair* CreateFifoPair(unsigned ringSize, unsigned mirrorRequest)
{
    if (mirrorRequest == 0 || ringSize < mirrorRequest)
        return nullptr;
    auto f = std::unique_ptr<FifoPair>(new (std::nothrow) FifoPair);
    if (!f)
        return nullptr;
    f->mirror = mirrorRequest - 1;
    f->total = ringSize + f->mirror;
    f->memory.reset(new (std::nothrow) uint8_t[f->total]);
    if (!f->memory)
        return nullptr;
    f->end = f->total;
    f->read = f->write = f->mirror;

    bufstream& w = f->writer;
    w.FreeSpace = WriterFree;
    w.Reserve = WriterReserve;
    w.Commit = WriterCommit;
    w.Write = WriterWrite;
    w.GetBlockSize = BlockSize;
    w.SendInfo = WriterSendInfo;
    w.Finish = NoFinish;
    w.flags = 1;
    w.state = f.get();

    bufstream& r = f->reader;
    r.FreeSpace = ReaderAvailable;
    r.Reserve = ReaderPeek;
    r.Commit = ReaderConsume;
    r.Write = ReaderRead;
    r.GetBlockSize = BlockSize;
    r.SendInfo = ReaderSendInfo;
    r.Finish = NoFinish;
    r.flags = 0;
    r.state = f.get();
    return f.release();
}

void FreeFifoPair(FifoPair* pair)
{
    delete pair;
}

bufstream* FifoWriter(FifoPair* pair)
{
    return &pair->writer;
}

bufstream* FifoReader(FifoPair* pair)
{
    return &pair->reader;
}

unsigned FifoTotalBytes(FifoPair* pair)
{
    return pair->total;
}
