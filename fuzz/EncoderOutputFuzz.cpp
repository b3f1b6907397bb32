// What the external MPEG encoder wrote, as the external-encoder road takes it: the check that
// counts its pictures (from the file and from memory, which must agree), then, for the video
// elementary stream of a DVD, the multiplexing with a short sound into a program stream.
// A multiplexing that reports success has had pictures to multiplex and wrote them.
#include "FuzzApp.h"
#include "ScratchFile.h"
#include "output/McMpgEngine.h"
#include "output/MpegPictureScan.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A fifth of a second of quiet stereo sound, in the format the engine asks for.
class QuietAudio : public IAudioSrc {
public:
    int Open() override { return 1; }
    void Close() override {}
    int64_t GetLength() override { return GetRate() / 5; }
    int64_t Seek(int64_t, int) override { return 0; }
    int64_t GetPosition() override { return m_given; }
    uint8_t* Read(int* frames) override
    {
        const int64_t left = GetLength() - m_given;
        if (left <= 0)
            return nullptr;
        *frames = static_cast<int>(std::min<int64_t>(left, std::max(*frames, 1)));
        m_given += *frames;
        m_block.assign(static_cast<size_t>(*frames) * 4, 0);
        return m_block.data();
    }

private:
    int64_t m_given = 0;
    std::vector<uint8_t> m_block;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    static const ScratchFile video("fuzz-encoder-video");
    static const ScratchFile output("fuzz-encoder-mux");
    if (!video.Write(data, size))
        return 0;
    const QString videoPath = QFile::decodeName(video.Path().c_str());

    const CMpegPictureScan::Summary file = CMpegPictureScan::ScanFile(videoPath);
    const CMpegPictureScan::Summary memory = CMpegPictureScan::ScanBytes(data, size);
    if (!file.opened || file.bytes != static_cast<int64_t>(size) || file.program != memory.program ||
        file.sequenceHeader != memory.sequenceHeader || file.pictures != memory.pictures)
        std::abort();
    if (file.pictures > 0 && !file.sequenceHeader)
        std::abort();

    QuietAudio audio;
    CMcMpgEngine muxer;
    muxer.SetFormat(CMpgEncodeEngine::kOutDvd, size % 2 ? CMpgEncodeEngine::kPal : CMpgEncodeEngine::kNtsc, 0);
    const int result = muxer.MuxExisting(video.Path().c_str(), &audio, nullptr, output.Path().c_str(), nullptr);
    if (result != kEncodeDone && result != kEncodeFailed)
        std::abort();
    if (result == kEncodeFailed && *muxer.GetErrorText() == '\0')
        std::abort();
    if (result == kEncodeDone && ((!file.program && file.pictures == 0) || QFileInfo(QFile::decodeName(output.Path().c_str())).size() <= 0))
        std::abort();
    return 0;
}
