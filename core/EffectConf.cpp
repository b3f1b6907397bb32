/*
 * Keeps custom effect values and excluded effect names in memory behind one lock, mirrored in the
 * user profile. Reload fills both from the profile; each change updates memory first and then
 * writes, so a failed write still leaves the new state in force for this run. Lists are handed out
 * as shared pointers and replaced whole, never edited.
 */
#include "core/EffectConf.h"

#include "Effects/IEffect.h"
#include "util/Settings.h"

namespace {

const QString kExcludeKey = QStringLiteral("PluginExclude");
const QString kCustomKey = QStringLiteral("PluginCustom");
const QString kFieldsKey = QStringLiteral("_Fields");
// Serves as the default when reading a key, so a key without a value, or one stored as exactly
// this number, is skipped.
constexpr int kNoValue = -32768;

QString JoinNames(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += name + QLatin1Char(';');
    return text;
}

} // namespace

QStringList SplitEffectNameList(const QString& text)
{
    QStringList names = text.split(QLatin1Char(';'));
    // split returns at least one part, even for empty text, so there is something to remove.
    // "a;b;" gives a and b, "a;b" gives only a.
    names.removeLast(); // the text after the last ';' (all of it when there is none)
    return names;
}

double GetDefaultEffectDuration(int kind)
{
    if (kind == kEffectMulti)
        return GetSettingInt(QStringLiteral("EffMultDelay"), 10);
    return GetSettingInt(QStringLiteral("EffDelay"), 2);
}

CEffectConf& CEffectConf::Get()
{
    static CEffectConf conf;
    return conf;
}

CEffectConf::CEffectConf()
{
    Reload();
}

void CEffectConf::Reload()
{
    // Both collections are built in locals and swapped in under the lock, so other threads don't
    // wait for the profile reads or see a half-loaded state.
    std::set<QString> excluded;
    for (const QString& name : SplitEffectNameList(GetSettingString(kExcludeKey)))
        excluded.insert(name);

    std::map<QString, std::shared_ptr<const CEffectSettingList>> custom;
    for (const QString& name : SplitEffectNameList(GetSettingString(kCustomKey))) {
        auto list = std::make_shared<CEffectSettingList>();
        for (const QString& key : SplitEffectNameList(GetProfileString(name, kFieldsKey))) {
            const int value = GetProfileInt(name, key, kNoValue);
            if (value == kNoValue)
                continue;
            CEffectSetting& record = list->emplace_back();
            const QByteArray keyBytes = key.toUtf8();
            record.SetNames({}, std::string_view(keyBytes.constData(), keyBytes.size()));
            record.SetValue(value);
        }
        custom[name] = std::move(list);
    }

    std::lock_guard<std::mutex> lock(m_lock);
    m_excluded = std::move(excluded);
    m_custom = std::move(custom);
}

std::shared_ptr<const CEffectSettingList> CEffectConf::GetCustomSettings(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_custom.find(name);
    return it == m_custom.end() ? nullptr : it->second;
}

bool CEffectConf::SetCustomSettings(const QString& name, const CEffectSetting* records, int count)
{
    auto list = std::make_shared<CEffectSettingList>();
    if (records && count > 0)
        list->assign(records, records + count);

    // The lock also covers the profile writes: the list of customised names is read, extended and
    // written back, and two threads doing that at once could lose a name.
    std::lock_guard<std::mutex> lock(m_lock);
    m_custom[name] = list;
    // An empty name is held in memory only and counts as success.
    if (name.isEmpty())
        return true;

    // An emptied list writes an empty key list, so earlier values are not read back.
    bool ok = true;
    QStringList keys;
    for (const CEffectSetting& record : *list) {
        const QString key = QString::fromUtf8(record.KeyName().data(), record.KeyName().size());
        // The write stands left of && so that it still runs after an earlier one has failed.
        ok = WriteProfileInt(name, key, record.m_value) && ok;
        keys << key;
    }
    ok = WriteProfileString(name, kFieldsKey, JoinNames(keys)) && ok;
    // An unterminated tail is ignored on reading: drop it rather than glue the name to it.
    const QStringList listed = SplitEffectNameList(GetSettingString(kCustomKey));
    if (!listed.contains(name))
        ok = WriteSettingString(kCustomKey, JoinNames(listed) + name + QLatin1Char(';')) && ok;
    return ok;
}

bool CEffectConf::IsExcluded(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_excluded.count(name) != 0;
}

void CEffectConf::RemoveExcluded(QStringList& names) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    names.removeIf([this](const QString& name) { return m_excluded.count(name) != 0; });
}

bool CEffectConf::ExcludeEffect(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_excluded.insert(name);
    // Writing under the same lock keeps the profile in step with the order of the changes.
    return WriteExcludedLocked();
}

bool CEffectConf::ClearExcluded()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_excluded.clear();
    return WriteExcludedLocked();
}

bool CEffectConf::WriteExcludedLocked() const
{
    QString text;
    for (const QString& name : m_excluded) {
        if (!name.isEmpty())
            text += name + QLatin1Char(';');
    }
    return WriteSettingString(kExcludeKey, text);
}
