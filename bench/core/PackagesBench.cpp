// Packing a project of 100 photos of 4000x3000 into a package (stored entries), in seconds;
// and opening a clip show of many small entries, every entry looked up and read once.
#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "platform/ProgramDir.h"
#include "core/ProjPackage.h"
#include "core/Project.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kPhotos = 100;

// One photo-sized JPEG (about 3 MB) written once, copied under 100 names.
bool MakePhotos(const QString& folder, QStringList& paths)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 180, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 977) % 3900, (i * 613) % 2900, 40 + i % 90, 30 + i % 70, QColor::fromHsv(i % 360, 200, 200));
    painter.end();
    // Fine grain, so that the file has about the size of a camera photo.
    std::uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int d = static_cast<int>(seed >> 28) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + d, 255), qBound(0, qGreen(p) + d, 255), qBound(0, qBlue(p) + d, 255));
        }
    }
    const QString first = folder + QStringLiteral("/photo0.jpg");
    if (!image.save(first, "JPEG", 92))
        return false;
    paths << first;
    for (int i = 1; i < kPhotos; ++i) {
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i);
        if (!QFile::copy(first, path))
            return false;
        paths << path;
    }
    return true;
}

void BM_PackHundredPhotos(benchmark::State& state)
{
    QTemporaryDir dir;
    QStringList paths;
    if (!dir.isValid() || !MakePhotos(dir.path(), paths)) {
        state.SkipWithError("cannot write the photos");
        return;
    }
    CProject project;
    auto group = std::make_unique<CAlbumGrp>();
    CAlbum* album = group->AddAlbum(std::make_unique<CAlbum>());
    project.AddGroup(std::move(group));
    for (const QString& path : paths)
        album->AddItemSlide(CImage(path));
    const QString package = dir.filePath(QStringLiteral("show.zip"));
    for (auto _ : state) {
        if (!WriteProjectPackage(project, QString(), package)) {
            state.SkipWithError("packing failed");
            return;
        }
    }
    state.counters["MB"] = static_cast<double>(QFile(package).size()) / 1e6;
}
BENCHMARK(BM_PackHundredPhotos)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// A clip show of as many one-picture slides as the argument, each picture an entry of its own:
// open it, list what the album uses and read every entry. Goal: 10,000 entries in 0.5 s.
void BM_OpenClipShowOfManyEntries(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::darkCyan);
    const QString first = dir.filePath(QStringLiteral("p0.png"));
    if (!dir.isValid() || !pixel.save(first)) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    std::vector<std::unique_ptr<CSlide>> slides;
    std::vector<const CSlide*> list;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        if (i > 0 && !QFile::copy(first, path)) {
            state.SkipWithError("cannot write the pictures");
            return;
        }
        auto slide = std::make_unique<CSlide>();
        slide->AddItem(CImage(path));
        list.push_back(slide.get());
        slides.push_back(std::move(slide));
    }
    const QString package = dir.filePath(QStringLiteral("Many.ovk"));
    if (!CProjTmpl::WriteClipShow(list, package)) {
        state.SkipWithError("cannot write the clip show");
        return;
    }
    for (auto _ : state) {
        CProjTmpl clipShow;
        if (!clipShow.Open(package)) {
            state.SkipWithError("cannot open the clip show");
            return;
        }
        QStringList available;
        clipShow.ListAvailableFiles(available);
        int read = 0;
        for (const QString& path : available) {
            QByteArray bytes;
            read += clipShow.LoadEntry(path, bytes) ? 1 : 0;
        }
        if (read != count) {
            state.SkipWithError("entries missing");
            return;
        }
    }
    state.counters["entries"] = count;
}
BENCHMARK(BM_OpenClipShowOfManyEntries)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // the language pack names the clip show's group and project entry
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
