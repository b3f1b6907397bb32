// Writes the benchmark album's exports, so that the outputs of two builds can be compared
// byte for byte and frame by frame (scripts/compare-exports.sh):
//   bench_output_exportfiles <folder> <slides> <lanes>
// makes <folder>/album.mpg (DVD PAL through the internal MPEG engine, as the video output
// wizard sets it up) and <folder>/album.avi (XVID or MPEG-4 and MPEG audio at 720 x 576,
// through the AVI engine).
#include "bench/support/BenchAlbum.h"

#include "core/Project.h"
#include "output/AviEngine.h"
#include "output/McMpgEngine.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kSize[2] = {720, 576};
constexpr double kPixelAspect = 4.0 / 3.0 * 576 / 720;

// Writes one file from fresh sources; false with a message on failure.
bool Write(CAlbum& album, int lanes, IEncodeEngine& engine, int rate, const QString& path)
{
    CAlbumFrameSrc video(true, lanes);
    video.SetAlbum(&album, nullptr, 0, -1, true);
    if (!video.Open(kSize, kPixelAspect, 25.0, 1, nullptr)) {
        std::fprintf(stderr, "the album did not open\n");
        return false;
    }
    CAlbumAudioSrc music(44100, 2, 16);
    music.BuildAlbumAudio(album);
    music.SetFormat(rate, 2, 16);
    if (!music.Open()) {
        std::fprintf(stderr, "the sound did not open\n");
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    if (engine.Encode(&video, &music, nullptr, file.constData(), nullptr) != kEncodeDone) {
        std::fprintf(stderr, "%s: %s\n", file.constData(), engine.GetErrorText());
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <slides> <lanes>\n", argv[0]);
        return 2;
    }
    if (benchalbum::Music().isEmpty() || benchalbum::Photos().size() != benchalbum::kPhotos) {
        std::fprintf(stderr, "ffmpeg could not make the music, or no photos\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int slides = std::atoi(argv[2]);
    const int lanes = std::atoi(argv[3]);
    auto group = std::make_unique<CAlbumGrp>();
    CAlbum* album = group->AddAlbum(std::make_unique<CAlbum>());
    benchalbum::FillAlbum(*album, slides, 4.0, true);

    CMcMpgEngine dvd;
    dvd.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
    dvd.SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
    dvd.SetQuality(CMpgEncodeEngine::kMaxQuality);
    if (!Write(*album, lanes, dvd, 48000, folder.filePath(QStringLiteral("album.mpg"))))
        return 1;

    CAviEngine avi;
    avi.SetVideoFormat(kSize[0], kSize[1], 24, 25.0);
    avi.SetPixelAspect(kPixelAspect);
    avi.SetAudioFormat(44100, 2, 16);
    if (!avi.SetVideoCodec("XVID") || !avi.SetAudioCodec(0x50)) {
        std::fprintf(stderr, "no AVI codecs\n");
        return 1;
    }
    return Write(*album, lanes, avi, 44100, folder.filePath(QStringLiteral("album.avi"))) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    platform::ReturnLargeBlocksToSystem();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    return Run(argc, argv);
}
