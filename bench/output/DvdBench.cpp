// The whole DVD of a reference project against exporting its albums alone.
//
// The project: two groups, three albums of 8, 6 and 6 photo slides (3 s each after a 1 s
// cross-fade, pan-and-zoom, a caption on every slide, looped music: the export benchmark's
// album), the DVD menu on (a main page and a page for the group of two albums). The export:
// each album through the video output wizard's engine for a DVD (the MPEG engine, PAL,
// quality 31), one after the other. The disc: the DVD maker on the same project, to an
// image (albums, menus, VOB and information files, the ISO file).
//
// Each run is a child process of its own (this program started again), so that its peak
// resident memory is its own: the parent reads it with wait4. An album's export runs alone in
// its child, so "export_peak_MB" is the largest of one album's export; "disc_peak_MB" is the
// whole disc's. Times count the work only (not the child's start or the project's reading):
// "export_s" the albums one after another, "disc_s" the disc, "x_export" = disc_s / export_s
// (the disc may take at most 1.10), "disc_peak_over_album" = disc_peak_MB / export_peak_MB.
//
// Measured (16 cores, shared, load 1-5; median of 3 per run): with the heap's default
// growing threshold for mapped blocks, disc 436-466 MB against 326-333 MB for one album
// (1.31-1.41), export 3.32-3.64 s, x_export 1.00-1.07. With the threshold fixed at program
// start: disc 233-236 MB against 262-265 MB (0.89), export 3.88-4.36 s, x_export 1.02-1.09.
// What it paid for was the video encoder's picture of every frame (720 x 576 4:2:0, below the
// threshold): the heap's top was trimmed after each one and grown again for the next, about
// 150 fresh pages a frame; then every picture file opened was copied whole by the JPEG
// decoder into a fresh mapping, and read whole once for its EXIF data and once more for its
// facts. With the encoder's pictures from a pool of its own, the decoder keeping its
// source's bytes and one reading for both, six runs beside the default heap (load 3-6):
// export 3.59-3.99 s against 3.85-4.27 s (0.87-1.02 x), export peak 263-264 MB, disc
// 232-233 MB (0.88), x_export 1.02-1.08. (Without the three, beside each other: the fixed
// threshold 1.09-1.23 x the default heap's export time.)
#include "bench/support/BenchAlbum.h"

#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "media/AnyDecoder.h"
#include "output/MpgEngine.h"
#include "output/dvd/DvdMaker.h"
#include "platform/MemoryPolicy.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::vector<int>> kGroups = {{8, 6}, {6}};
constexpr double kDisplay = 3.0;

// Writes the reference project into the folder; its path.
QString WriteProject(const QString& folder)
{
    InstallAppModelHooks();
    CMainDoc document(false);
    if (!document.OnNewDocument())
        return QString();
    CProject& project = document.GetProject();
    for (size_t g = 0; g < kGroups.size(); ++g) {
        CAlbumGrp* group = g == 0 ? project.GetGroup(0) : project.AddNewGroup(QStringLiteral("Group %1").arg(g + 1));
        for (size_t a = 0; a < kGroups[g].size(); ++a) {
            CAlbum* album = a == 0 ? group->GetAlbum(0) : group->AddNewAlbum(QStringLiteral("Album %1").arg(a + 1));
            benchalbum::FillAlbum(*album, kGroups[g][a], kDisplay, true);
        }
    }
    project.GetMenu()->SetFlags(3);
    project.GetMenu()->RebuildMenuPages(3);
    project.GetMenu()->RebindMenuItems(3);
    const QString path = folder + QStringLiteral("/reference.ovt");
    return document.OnSaveDocument(path) ? path : QString();
}

// ---- the children ----

// One album as the video output wizard exports it for a DVD.
bool ExportAlbum(CAlbum* album, const QString& path)
{
    CAlbumFrameSrc frames(true);
    frames.SetAlbum(album, nullptr, 0, -1, true);
    auto sound = std::make_unique<CAlbumAudioSrc>(44100, 2, 16);
    if (!sound->BuildAlbumAudio(*album) || sound->GetLength() == 0)
        sound.reset();
    CMpgEngine engine;
    engine.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
    engine.SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
    engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
    if (sound)
        sound->SetFormat(48000, 2, 16);
    const int size[2] = {720, 576};
    if (!frames.Open(size, 4.0 / 3.0 * 576 / 720, 25.0, 1, nullptr))
        return false;
    if (sound)
        sound->Open();
    const int result = engine.Encode(&frames, sound.get(), nullptr, QFile::encodeName(path).constData(), nullptr);
    if (sound)
        sound->Close();
    return result == kEncodeDone;
}

// argv: --child export|disc PROJECT ALBUM|- OUTFOLDER RESULTFILE. Writes the seconds of
// the work into RESULTFILE.
int RunChild(char** argv)
{
    const std::string kind = argv[2];
    const QString project = QString::fromLocal8Bit(argv[3]);
    const int album = std::atoi(argv[4]);
    const QString out = QString::fromLocal8Bit(argv[5]);
    InstallAppModelHooks();
    ConfigureDecoders();
    CMainDoc document(true);
    if (!document.OnOpenDocument(project))
        return 2;
    const auto start = Clock::now();
    bool ok = false;
    if (kind == "export") {
        ok = ExportAlbum(document.GetProject().GetAlbum(album), out + QStringLiteral("/album.mpg"));
    } else {
        dvd::MakerOptions options;
        options.target = dvd::MakerOptions::Target::kImage;
        options.output = out + QStringLiteral("/reference.iso");
        dvd::CDvdMaker maker(document.GetProject(), options);
        ok = maker.Make(nullptr);
        if (!ok)
            std::fprintf(stderr, "%s\n", maker.GetError().toUtf8().constData());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (FILE* f = std::fopen(argv[6], "w")) {
        std::fprintf(f, "%.3f\n", seconds);
        std::fclose(f);
    }
    return ok ? 0 : 1;
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

ChildResult Child(const std::vector<std::string>& arguments)
{
    ChildResult r;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{self, const_cast<char*>("--child")};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMB = double(usage.ru_maxrss) / 1024.0;
    FILE* f = std::fopen(arguments.back().c_str(), "r");
    if (f) {
        if (std::fscanf(f, "%lf", &r.seconds) != 1)
            r.ok = false;
        std::fclose(f);
    }
    return r;
}

void BM_DiscAgainstExport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString project = WriteProject(dir.path());
    if (project.isEmpty()) {
        state.SkipWithError("the reference project could not be written");
        return;
    }
    const std::string projectArg = QFile::encodeName(project).toStdString();
    const std::string outArg = QFile::encodeName(dir.path()).toStdString();
    const std::string result = QFile::encodeName(dir.filePath(QStringLiteral("result.txt"))).toStdString();
    int albums = 0;
    for (const auto& group : kGroups)
        albums += int(group.size());
    std::vector<double> exports, discs, ratios, exportPeaks, discPeaks;
    for (auto _ : state) {
        double exportSeconds = 0, exportPeak = 0;
        for (int a = 0; a < albums; ++a) {
            const ChildResult r = Child({"export", projectArg, std::to_string(a), outArg, result});
            if (!r.ok) {
                state.SkipWithError("an album's export failed");
                return;
            }
            exportSeconds += r.seconds;
            exportPeak = std::max(exportPeak, r.peakMB);
        }
        const ChildResult disc = Child({"disc", projectArg, "-", outArg, result});
        if (!disc.ok) {
            state.SkipWithError("the disc failed");
            return;
        }
        exports.push_back(exportSeconds);
        discs.push_back(disc.seconds);
        ratios.push_back(disc.seconds / exportSeconds);
        exportPeaks.push_back(exportPeak);
        discPeaks.push_back(disc.peakMB);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["export_s"] = median(exports);
    state.counters["disc_s"] = median(discs);
    state.counters["x_export"] = median(ratios);
    state.counters["export_peak_MB"] = median(exportPeaks);
    state.counters["disc_peak_MB"] = median(discPeaks);
    state.counters["disc_peak_over_album"] = median(discPeaks) / median(exportPeaks);
    state.counters["iso_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("reference.iso"))).size()) / (1 << 20);
}
BENCHMARK(BM_DiscAgainstExport)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 7 && std::strcmp(argv[1], "--child") == 0) {
        // As the program does at its start: both sides run with the same heap settings.
        platform::ReturnLargeBlocksToSystem();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        return RunChild(argv);
    }
    return benchalbum::RunBenchmarks(argc, argv);
}
