// Opening a clip show of 30 photos (3000 x 2000 JPEG) in the template wizard: from opening
// the package to the preview showing its first frame, with the wizard on screen.
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchWindows.h"
#include "editors/CtrlPreviewAlbum.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "dialogs/DlgTmpl.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes one package of thirty slides before the timed loop; each pass then opens it afresh and
// puts a new wizard on it, so destroying both at the end of the pass is timed too.
void BM_OpenToPreview(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> photo = MakePhoto(3000, 2000);
    std::vector<std::unique_ptr<CSlide>> slides;
    // Borrowed pointers to the slides owned above; each slide lies on the heap, so they stay valid
    // while the owning vector grows.
    std::vector<const CSlide*> list;
    for (int i = 0; i < 30; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the photos");
            return;
        }
        file.write(reinterpret_cast<const char*>(photo.data()), qint64(photo.size()));
        auto slide = std::make_unique<CSlide>();
        slide->AddItem(CImage(path));
        list.push_back(slide.get());
        slides.push_back(std::move(slide));
    }
    const QString package = dir.filePath(QStringLiteral("Thirty.ovk"));
    if (!CProjTmpl::WriteClipShow(list, package)) {
        state.SkipWithError("cannot write the clip show");
        return;
    }
    for (auto _ : state) {
        CProjTmpl clipShow;
        if (!clipShow.Open(package)) {
            state.SkipWithError("cannot open the clip show");
            break;
        }
        // Declared after the clip show whose address it is given, so it is destroyed first.
        CDlgTmpl wizard;
        wizard.SetTemplate(&clipShow);
        wizard.show();
        // Handles the events pending after the show within the timed pass, before the frame count
        // is read.
        QApplication::processEvents();
        if (wizard.GetMainPage()->Preview()->GetFrameCount() < 2)
            state.SkipWithError("no preview");
    }
}

} // namespace

// Real time also counts waiting and work on other threads, which this thread's CPU time would
// miss.
BENCHMARK(BM_OpenToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
