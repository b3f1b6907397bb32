// A clip show of a few KB whose pictures claim many megapixels (a 35-byte GIF screen of
// 11585 x 11585, its 43-byte cut-off variant, a 94-byte cut-off 1-bit PNG of the same size, a
// 286-byte TIFF of a compression nobody reads, and a 16 KB 1-bit PNG of 11585 x 11585) in
// the template wizard: from opening the package through its thumbnails to Finish, which
// writes the media out and renders the slide of two of them. Next to it the same clip show of
// small photos (kind 0), and one of the 1-bit PNG with a progressive JPEG header claiming
// 16384 x 8191 and the cut-off GIF, which cannot be read, all three on the rendered slide
// (kind 2). "peak_MB" is the most held resident at once beyond what the process held
// before (high-water mark reset before each run).
#include "bench/support/BenchPeakFromNow.h"
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchWindows.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/LargePictures.h"

#include "controls/OwnerDrawButton.h"
#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgTmpl.h"
#include "editors/CtrlPicList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using largepictures::Bytes;

// What a clip show holds: small photos, the pictures of many megapixels, or a picture of
// many megapixels with two that cannot be read.
enum Kind { kSmall, kLarge, kUnreadable };

// The pictures of one clip show, by file name.
std::vector<std::pair<QString, Bytes>> Pictures(Kind kind)
{
    using namespace largepictures;
    std::vector<std::pair<QString, Bytes>> pictures;
    if (kind == kSmall) {
        for (int i = 0; i < 5; ++i)
            pictures.emplace_back(QStringLiteral("photo%1.jpg").arg(i), MakePhoto(640, 480));
        return pictures;
    }
    if (kind == kUnreadable) {
        pictures.emplace_back(QStringLiteral("claims.jpg"), ProgressiveJpegClaiming(16384, 8191));
        pictures.emplace_back(QStringLiteral("cut.gif"), GifFrameCutShort(11585));
        pictures.emplace_back(QStringLiteral("one_bit.png"), PngOfOneColour(11585, 1, 0));
        return pictures;
    }
    for (NamedPicture& picture : ManyMegapixelPictures())
        pictures.emplace_back(QString::fromLatin1(picture.name), std::move(picture.bytes));
    return pictures;
}

// A slide for each picture, and one of the first and the last together (of all of them for
// the pictures that cannot be read); empty on failure.
QString WritePackage(const QTemporaryDir& dir, Kind kind)
{
    std::vector<std::unique_ptr<CSlide>> slides;
    QStringList paths;
    for (const auto& [name, bytes] : Pictures(kind)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return {};
        paths << path;
        auto slide = std::make_unique<CSlide>();
        slide->SetDisplayDuration(1.0);
        slide->AddItem(CImage(path));
        slides.push_back(std::move(slide));
    }
    auto pair = std::make_unique<CSlide>();
    pair->SetDisplayDuration(1.0);
    pair->SetTransitionDuration(0.0);
    const QStringList together = kind == kUnreadable ? paths : QStringList{paths.first(), paths.last()};
    for (const QString& path : together)
        pair->AddItem(CImage(path));
    slides.push_back(std::move(pair));
    std::vector<const CSlide*> list;
    for (const auto& slide : slides)
        list.push_back(slide.get());
    const QString names[] = {QStringLiteral("Small.ovk"), QStringLiteral("Large.ovk"), QStringLiteral("Unreadable.ovk")};
    const QString package = dir.filePath(names[kind]);
    return CProjTmpl::WriteClipShow(list, package) ? package : QString();
}

void BM_WizardThumbnailsAndFinish(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    QTemporaryDir dir(QStringLiteral("/tmp/pics-clipshow-XXXXXX"));
    const QString package = WritePackage(dir, kind);
    if (package.isEmpty()) {
        state.SkipWithError("cannot write the clip show");
        return;
    }
    double peak = 0.0;
    int run = 0;
    bool finished = false;
    QString target;
    for (auto _ : state) {
        const double base = benchmemory::StartPeakFromNow();
        {
            CProjTmpl clipShow;
            if (!clipShow.Open(package)) {
                state.SkipWithError("cannot open the clip show");
                break;
            }
            CDlgTmpl wizard;
            wizard.SetTemplate(&clipShow);
            wizard.GetMainPage()->FolderPage()->SetFolderFrom(dir.filePath(QStringLiteral("out%1").arg(run++)));
            target = wizard.GetMainPage()->FolderPage()->GetFolder();
            CCtrlPicList& list = *wizard.GetMainPage()->PicturePage()->List();
            bool thumbnails = false;
            dlgtest::ModalAnswer<CDlgTmpl> answer([&](CDlgTmpl& w) {
                thumbnails = QTest::qWaitFor(
                    [&] {
                        for (int k = 0; k < list.GetItemCount(); ++k)
                            if (list.GetItemImage(k) == CCtrlPicList::kImageLoading)
                                return false;
                        return true;
                    },
                    60000);
                w.GetButton(CDlgWizard::kIdFinish)->click();
            });
            finished = wizard.exec() == kWizardFinished && thumbnails;
        }
        peak = std::max(peak, benchmemory::PeakMegabytes() - base);
    }
    state.counters["peak_MB"] = peak;
    state.counters["finished"] = finished;
    // the media written out and the rendered slide
    state.counters["files_written"] = double(QDir(target).entryList(QDir::Files).size());
    state.counters["package_KB"] = double(QFileInfo(package).size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_WizardThumbnailsAndFinish)
    ->ArgName("kind")
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Arg(kUnreadable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
