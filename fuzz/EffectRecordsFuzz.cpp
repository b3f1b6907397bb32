// What the effect manager reads from outside: the setting records an effect library
// publishes, its picture layouts, and the effect settings store in the profile. The input
// is read as a stream: the effect's kind and names, the records it publishes (type, count,
// value, default, names and the array the count asks for), its picture layout records, then
// profile texts for the store. The program takes the records as a slide does (copied and
// drawn at random), stores them as the settings dialog does, reads the store back and
// applies it; a published list that is malformed is never used, and a drawn value is always
// one the record accepts.
#include "FuzzApp.h"
#include "InputReader.h"
#include "SettingRecordReader.h"
#include "core/EffectConf.h"
#include "core/EffectMgr.h"
#include "platform/SettingsStore.h"
#include "util/Settings.h"

#include <QFile>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxRecords = 300;     // published; above the manager's limit on purpose
constexpr int64_t kArrayBudget = 200000; // array items of one input

using fuzzrecords::ReadRecord;

// What an effect library publishes, from the input.
struct Published {
    QByteArray name;
    std::vector<CEffectSetting> records;
    int reported = 0;
    std::vector<CEffectSetting> layout;
    int layoutReported = 0;

    // The reported count is the number of records, or a lie that the manager must refuse
    // before reading (below 0 or above its limit).
    static void Fill(InputReader& in, std::vector<CEffectSetting>& list, int& reported, int64_t& budget)
    {
        const int32_t claimed = in.Int();
        const int n = std::clamp(claimed, 0, kMaxRecords);
        list.resize(static_cast<size_t>(n));
        for (CEffectSetting& record : list)
            ReadRecord(in, record, budget);
        reported = claimed < 0 || claimed > CEffect::kMaxSettingRecords ? claimed : n;
    }
};

// An effect library's object of either kind with the published records.
template <class Interface>
class FuzzEffectBase : public Interface {
public:
    explicit FuzzEffectBase(Published& published) : m_published(published) {}

    void GetName(char* buffer, int size) override
    {
        // Whatever fits, without an end: the caller terminates it.
        const QByteArray& name = m_published.name;
        std::memcpy(buffer, name.constData(), std::min<size_t>(static_cast<size_t>(name.size()), static_cast<size_t>(size)));
    }
    void GetDisplayName(char* buffer, int size) override { GetName(buffer, size); }
    CEffectSetting* GetSettings(int* count) override
    {
        *count = m_published.reported;
        return m_published.records.empty() ? nullptr : m_published.records.data();
    }
    int Render(int, std::uint8_t*, int) override { return 0; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void SetFrameSize(int, int) override {}
    void SetFrameCount(int) override {}
    void Release() override {}

protected:
    Published& m_published;
};

class FuzzTransition final : public FuzzEffectBase<IEffectTransition> {
public:
    using FuzzEffectBase::FuzzEffectBase;
    int GetKind() override { return kEffectTransition; }
    void SetSources(IEffectTranSrc*, IEffectTranSrc*) override {}
    void Reset() override {}
};

class FuzzMulti final : public FuzzEffectBase<IEffectMulti> {
public:
    using FuzzEffectBase::FuzzEffectBase;
    int GetKind() override { return kEffectMulti; }
    void Detach() override {}
    void GetPictureRange(int* minimum, int* maximum) override { *minimum = 1, *maximum = -1; }
    int GetDefaultPictureCount() override { return 2; }
    CEffectSetting* GetPictureKeyframes(int, int* count) override
    {
        *count = m_published.layoutReported;
        return m_published.layout.empty() ? nullptr : m_published.layout.data();
    }
    int InsertSource(int, IEffectMultiSrc*) override { return 0; }
    int ReplaceSource(int, IEffectMultiSrc*) override { return 0; }
    int RemoveSource(int) override { return 0; }
};

void CheckDrawn(const CEffectSetting& record)
{
    if ((record.m_type == CEffectSetting::kOptions || record.m_type == CEffectSetting::kRange) &&
        !record.AcceptsValue(record.m_value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    InputReader in(data, size);
    const bool multi = in.Byte() & 1;
    Published published;
    const std::string_view nameText = in.Text();
    published.name = QByteArray(nameText.data(), static_cast<qsizetype>(nameText.size()));
    int64_t budget = kArrayBudget;
    Published::Fill(in, published.records, published.reported, budget);
    Published::Fill(in, published.layout, published.layoutReported, budget);
    const QString library = in.String();

    FuzzTransition transition(published);
    FuzzMulti layouts(published);
    CEffect effect(multi ? static_cast<IEffect*>(&layouts) : &transition, nullptr, 0, library);
    const QString name = effect.GetName();
    effect.GetDisplayName();

    int count = 0;
    CEffectSetting* records = effect.GetSettings(&count);
    if (count < 0 || count > CEffect::kMaxSettingRecords || (count > 0) != (records != nullptr))
        std::abort();
    if (published.reported < 0 || published.reported > CEffect::kMaxSettingRecords) {
        if (count != 0)
            std::abort();
    }
    // A slide draws its own copies at random.
    CEffectSettingList drawn;
    for (int i = 0; i < count; ++i) {
        if (!records[i].IsWellFormed())
            std::abort();
        CEffectSetting copy(records[i]);
        copy.Randomize();
        CheckDrawn(copy);
        for (int32_t o = 0; o < copy.m_count && o < 4; ++o)
            copy.Option(o);
        drawn.push_back(std::move(copy));
    }
    // The layout's records are copied as the layout page does.
    int layoutCount = 0;
    const CEffectSetting* layout = effect.GetPictureKeyframes(3, &layoutCount);
    if (layoutCount < 0 || (layoutCount > 0 && !layout))
        std::abort();
    if (layoutCount <= static_cast<int>(published.layout.size())) { // else a count the library lies about
        CEffectSettingList layoutCopies;
        for (int i = 0; layout && i < layoutCount; ++i)
            layoutCopies.push_back(layout[i]);
    }

    // The settings dialog stores the drawn values; the store reads them back for the effect.
    CEffectConf& store = CEffectConf::Get();
    store.SetCustomSettings(name, drawn.data(), static_cast<int>(drawn.size()));
    // Whatever else the profile holds for the store.
    const QString custom = in.String();
    const QString fields = in.String();
    if (!custom.isEmpty())
        WriteSettingString(QStringLiteral("PluginCustom"), custom);
    if (!fields.isEmpty())
        WriteProfileString(name, QStringLiteral("_Fields"), fields);
    while (!in.AtEnd()) {
        const QString key = in.String();
        WriteProfileString(name, key, in.String());
    }
    WriteSettingString(QStringLiteral("PluginExclude"), custom);
    store.Reload();
    if (const auto stored = store.GetCustomSettings(name)) {
        effect.ApplySettings(stored.get());
        for (const CEffectSetting& setting : *stored)
            if (setting.m_type != CEffectSetting::kStored || setting.m_array)
                std::abort();
    }
    effect.ApplySettings(nullptr);
    QStringList names{name};
    store.RemoveExcluded(names);
    store.ClearExcluded();
    // The next input starts from an empty profile.
    QFile::remove(platform::SettingsStore::ProfilePath());
    return 0;
}
