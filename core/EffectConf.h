#pragma once
// The effect settings store: custom parameter values per effect and the set of transitions
// excluded from random choice, kept for the whole process. Read from the user profile on
// first use and written back on every change, so nothing is lost if the program stops
// unexpectedly. Profile layout: "Settings"/"PluginExclude" and "Settings"/"PluginCustom"
// (names each followed by ';'), and per customised effect a section named by its reference
// name with "_Fields" (keys each followed by ';') and one integer per key (-32768: none).
// Safe from any thread.
#include "Effects/EffectSetting.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

using CEffectSettingList = std::vector<CEffectSetting>;

class CEffectConf {
public:
    // The single instance, loaded from the profile on first use.
    static CEffectConf& Get();

    CEffectConf(const CEffectConf&) = delete;
    CEffectConf& operator=(const CEffectConf&) = delete;

    // The stored list for a reference name, or null. The list is a snapshot: a later
    // SetCustomSettings does not change it.
    std::shared_ptr<const CEffectSettingList> GetCustomSettings(const QString& name) const;
    // Replaces the name's list by copies of count records (count 0 leaves an empty list)
    // and writes it to the profile; false when the profile could not be written.
    bool SetCustomSettings(const QString& name, const CEffectSetting* records, int count);

    bool IsExcluded(const QString& name) const;
    // Remove every excluded name from the list.
    void RemoveExcluded(QStringList& names) const;
    bool ExcludeEffect(const QString& name);
    bool ClearExcluded();

    // Reads everything again from the profile, dropping what is held.
    void Reload();

private:
    CEffectConf();
    bool WriteExcludedLocked() const;

    mutable std::mutex m_lock;
    std::set<QString> m_excluded;
    std::map<QString, std::shared_ptr<const CEffectSettingList>> m_custom;
};

// Splits a stored list of names: each name is the text before a ';'; text after the last
// ';' is ignored; two ';' in a row give an empty name.
QStringList SplitEffectNameList(const QString& text);

// Default length of a new effect of the kind, seconds: "EffMultDelay" (10) for multi-picture
// effects, "EffDelay" (2) for the others.
double GetDefaultEffectDuration(int kind);
