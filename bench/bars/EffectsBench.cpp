// The effect picker opened over fifty installed transitions, each with its preview picture:
// cold (the shared pictures made for the first time, as at the first picker of a run) and
// warm (the pictures already made, as at every later picker). Target: within 200 ms.
#include "core/EffectMgr.h"
#include "editors/CtrlEffectCombo.h"
#include "platform/ProgramDir.h"

#include <QAbstractItemView>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kFolder = QStringLiteral(QUILLARY_BENCH_PICKER_DIR);

void OpenPicker(CEffectMgr& manager, const CCtrlEffectImgLst& list)
{
    CCtrlEffectCombo combo;
    combo.Create(true, &manager, &list);
    combo.resize(220, 40);
    combo.show();
    combo.showPopup();
    QApplication::processEvents();
    combo.view()->grab(); // every visible entry painted with its picture
    combo.hidePopup();
    benchmark::DoNotOptimize(combo.count());
}

void BM_PickerCold(benchmark::State& state)
{
    CEffectMgr manager(kFolder);
    for (auto _ : state) {
        const CCtrlEffectImgLst list(kFolder);
        OpenPicker(manager, list);
    }
    state.counters["transitions"] = manager.GetEffectCount(kEffectTransition, true);
}

void BM_PickerWarm(benchmark::State& state)
{
    CEffectMgr manager(kFolder);
    const CCtrlEffectImgLst list(kFolder);
    for (auto _ : state)
        OpenPicker(manager, list);
}

BENCHMARK(BM_PickerCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickerWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
