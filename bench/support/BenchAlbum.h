#pragma once
// The album of the render and export benchmarks: photos from 2560 x 1600 to 5120 x 2880
// written as JPEG files, pan-and-zoom on every slide, 1 s cross-fades, one caption per
// slide, and three minutes of music looped to the album's length. Made once per process in
// a temporary folder.
#include "bench/support/BenchFfmpeg.h"
#include "bench/support/BenchPhoto.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "platform/MemoryPolicy.h"
#include "platform/ProgramDir.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace benchalbum {

constexpr int kPhotos = 20;

inline QTemporaryDir& FixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Three minutes of stereo music at 44.1 kHz; empty when ffmpeg could not make it.
inline const QString& Music()
{
    static QString path;
    if (path.isEmpty() && FixtureDir().isValid()) {
        const QString file = FixtureDir().filePath(QStringLiteral("music.mp3"));
        if (RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=180"), QStringLiteral("-ac"),
                       QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("192k"), file},
                      300000))
            path = file;
    }
    return path;
}

// kPhotos photos, four sizes in turn, every second one progressive.
inline const QStringList& Photos()
{
    static QStringList paths;
    if (paths.isEmpty() && FixtureDir().isValid()) {
        const int sizes[4][2] = {{2560, 1600}, {3264, 2448}, {4000, 3000}, {5120, 2880}};
        for (int i = 0; i < kPhotos; ++i) {
            const int* size = sizes[i % 4];
            const std::vector<uint8_t> bytes = MakePhoto(size[0], size[1], i % 2 == 1);
            const QString path = FixtureDir().filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
                std::abort();
            paths << path;
        }
    }
    return paths;
}

// Slides of the given display time after a 1 s cross-fade each, the photos taken in turn
// (none without photos), with the closing 1 s fade; with music.
inline void FillAlbum(CAlbum& album, int slides, double display, bool withPhotos)
{
    const QString fade = QStringLiteral("Fade Plugin");
    const double second = 1.0;
    album.SetTransition(&fade, &second);
    for (int i = 0; i < slides; ++i) {
        CSlide slide;
        slide.SetDisplayDuration(display);
        slide.SetTransitionDuration(1.0);
        slide.SetEffect(fade);
        if (withPhotos) {
            CImage item(Photos()[i % kPhotos]);
            item.ResetKeyframes(true);
            item.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
            item.AddKeyframe(1.0, i % 2 ? 0.05 : -0.05, -0.03, 1.5, 0.0, 1.0, 1);
            slide.AddItem(item);
            CTextCaption caption;
            CStyledString& text = caption.GetStyledText();
            text.SetFace(QStringLiteral("DejaVu Sans"));
            text.SetSize(16);
            text.SetColor(0x00FFFFFF);
            text.SetOutlineWidth(2);
            text.SetOutlineColor(0);
            text.SetText(QStringLiteral("Holiday, day %1").arg(i + 1));
            caption.SetPosition(0.0, -0.35);
            caption.SetTimes(0.5, display - 0.5);
            slide.AddCaption(caption);
        }
        album.AddSlide(slide);
    }
    CMusicFile music;
    music.SetPath(Music(), true);
    album.InsertMusic(music);
}

// The process's peak resident memory so far.
inline double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs the benchmarks with what the album needs: the program's heap policy (its memory is
// measured), an application for the fonts, off screen, and the program folder for the effect
// plug-ins.
inline int RunBenchmarks(int argc, char** argv)
{
    platform::ReturnLargeBlocksToSystem();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchalbum
