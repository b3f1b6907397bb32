// A 10-second multi-picture slide of six 12-megapixel photos laid out by the picture grid
// effect, rendered to DVD PAL through the multi-picture wizard (frame source, encoder job,
// progress), as Finish does it.
#include "bench/support/BenchPhoto.h"
#include "bench/support/BenchWindows.h"
#include "controls/CtrlComboBox.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgRenderFmt.h"
#include "Effects/IEffect.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Prepares an effect, a slide and six photo files once, then times whole wizard runs on them. Each
// iteration builds a new wizard around the same slide, starts the render from its modal loop and
// writes to the same output path. The slide and the temporary folder must therefore outlive the
// loop, and the time includes building and closing the wizard.
void BM_RenderSixPhotos(benchmark::State& state)
{
    QTemporaryDir dir;
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    // Fewer than one loaded effect ends the benchmark here, because the first multi effect is used
    // below without a check.
    if (!manager || manager->LoadChosenEffectFile(QStringLiteral(QUILLARY_FX_LIBRARY), kEffectMulti) < 1) {
        state.SkipWithError("no effect library");
        return;
    }
    CEffect* grid = manager->GetFirstEffect(kEffectMulti);
    CSlide slide;
    slide.SetTransitionDuration(0.0);
    slide.SetDisplayDuration(10.0);
    slide.SetMultiEffect(grid->GetName());
    // The photo is encoded once and its bytes are written to six files, so the slide has six
    // separate paths.
    const std::vector<uint8_t> photo = MakePhoto(4000, 3000);
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QFile file(path);
        // A short write counts as a failure too, so no render starts on a truncated photo.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(photo.data()), qint64(photo.size())) != qint64(photo.size())) {
            state.SkipWithError("cannot write the photos");
            return;
        }
        slide.AddItem(CImage(path));
    }
    const QString output = dir.filePath(QStringLiteral("multi.mpg"));
    for (auto _ : state) {
        CDlgMultiPic wizard;
        wizard.SetSlide(&slide, false);
        wizard.SetOutputPath(output);
        // The zero-delay timer fires only inside exec(), when the wizard's pages can be set and
        // the render started.
        QTimer::singleShot(0, &wizard, [&wizard] {
            auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
            format->GetTvList()->setCurrentIndex(1);
            format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
            wizard.StartRender();
        });
        if (wizard.exec() != kWizardFinished)
            state.SkipWithError("the wizard did not finish");
    }
}

} // namespace

BENCHMARK(BM_RenderSixPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    return benchwindows::RunBenchmarks(argc, argv);
}
