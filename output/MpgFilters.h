#pragma once
// The stages of the internal MPEG pipeline. Each input stage (video, audio, sub-pictures)
// writes its elementary stream into the writer face of a FIFO pair of its own, whose
// reader face the multiplexer stage reads; without multiplexing, one stage writes straight
// into the output stream. Everything runs on the encoding thread.

#include "output/BufStream.h"
#include "output/CodecLib.h"

#include <memory>
#include <string>
#include <vector>

class IVideoSrc;

// Where the stages find the resource callback and the context its reports go to.
struct CodecContext {
    mcodec::ResourceProc proc = nullptr;
    void* context = nullptr;
};

// Stream kinds the stages report to the multiplexer.
enum StreamKind : int {
    kStreamVideo = 0,
    kStreamVcdStill = 1,
    kStreamSvcdStill = 2,
    kStreamDvdStill = 3,
    kStreamAudio = 4,
    kStreamSubpic = 5,
    kStreamMux = 6,
};

class CFilter {
public:
    CFilter() = default;
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;
    virtual ~CFilter();

    // Creates the FIFO, opens this stage's stream on its writer face and hands the reader
    // face to the multiplexer. 1 on success.
    virtual int Attach(CFilter* mux);
    virtual int GetStreamKind() = 0;
    // Non-zero on success.
    virtual int BeginStream(bufstream* out) = 0;
    // False when the end of the stream could not be written.
    virtual bool EndStream(int abort) = 0;
    virtual unsigned GetFifoSize() = 0;
    virtual unsigned GetFifoReserve() { return 4097; }
    // Only the multiplexer takes input streams; non-zero on success.
    virtual int AddStream(int kind, bufstream* reader);

    bool IsStreamOpen() const { return m_streamOpen != 0; }
    void SetStreamOpen(int open) { m_streamOpen = open; }
    FifoPair* GetFifo() const { return m_fifo; }

protected:
    FifoPair* m_fifo = nullptr;
    int m_streamOpen = 0;
};

// A stage that delivers pictures.
class CVidMuxSrc : public CFilter {
public:
    virtual int Open() = 0;
    // 0 one picture done, 1 failure, -1 no more pictures.
    virtual int EncodeNext() = 0;
    virtual void Close() = 0;
    virtual int GetPercent() = 0;
    virtual int IsStill() = 0;
    // Why EncodeNext failed, where the stage knows it better than the codec did.
    const std::string& GetFailure() const { return m_failure; }

protected:
    std::string m_failure;
};

// Encodes the frames of a source.
class CVidEnc : public CVidMuxSrc {
public:
    CVidEnc(IVideoSrc* video, int vendorType, int pal, int wide, int level, int width, int height, CodecContext codec);
    ~CVidEnc() override;

    int Open() override;
    int EncodeNext() override;
    void Close() override;
    int GetPercent() override;
    int IsStill() override { return m_stillKind != 0; }
    int GetStreamKind() override;
    int BeginStream(bufstream* out) override;
    bool EndStream(int abort) override;
    unsigned GetFifoSize() override { return 2097152; }

    const mcodec::VideoSettings& GetSettings() const { return m_settings; }
    // Frames that must each begin a closed GOP (see mcodec::VideoSetGopStarts); taken at Open.
    void SetGopStarts(std::vector<int> frames) { m_gopStarts = std::move(frames); }

private:
    IVideoSrc* m_video;
    std::vector<int> m_gopStarts;
    mcodec::VideoSettings m_settings{};
    mcodec::VideoEncoder* m_encoder = nullptr;
    CodecContext m_codec;
    int m_frameCount = 0;
    int m_next = 0;
    bool m_still = false;
    int m_stillKind = 0;
};

// Encodes sample frames: MPEG audio or LPCM.
class CAudEnc : public CFilter {
public:
    CAudEnc(int vendorType, int rate, bool lpcm, CodecContext codec);
    ~CAudEnc() override;

    // Failed to set up: the codec reported why.
    bool IsValid() const { return m_encoder != nullptr; }
    int GetRate() const { return m_rate; }
    // 1 when accepted.
    int EncodeSamples(const uint8_t* samples, unsigned bytes);
    int GetStreamKind() override { return kStreamAudio; }
    int BeginStream(bufstream* out) override;
    bool EndStream(int abort) override;
    unsigned GetFifoSize() override { return 1048576; }

    // The rate a disc type forces (48000 DVD, 44100 VCD and SVCD), else `rate`.
    static int RateFor(int vendorType, int rate);

private:
    mcodec::AudioEncoder* m_encoder = nullptr;
    int m_rate;
};

class CAudEncMPA : public CAudEnc {
public:
    CAudEncMPA(int vendorType, int rate, CodecContext codec) : CAudEnc(vendorType, rate, false, codec) {}
};

class CAudEncPCM : public CAudEnc {
public:
    CAudEncPCM(int vendorType, int rate, CodecContext codec) : CAudEnc(vendorType, rate, true, codec) {}
};

class CMuxer : public CFilter {
public:
    CMuxer(int vendorType, CodecContext codec);
    ~CMuxer() override;

    bool IsValid() const { return m_mux != nullptr; }
    int GetStreamKind() override { return kStreamMux; }
    int BeginStream(bufstream* out) override;
    bool EndStream(int abort) override;
    unsigned GetFifoSize() override { return 0; }
    int AddStream(int kind, bufstream* reader) override;

    // The record handed to the library for a stream kind.
    static mcodec::StreamRecord MakeRecord(int kind);

private:
    mcodec::Muxer* m_mux = nullptr;
};
