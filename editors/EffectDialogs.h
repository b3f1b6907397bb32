#pragma once
// The effect dialogs as the side bars see them: the dialogs register them at start-up; tests
// register fakes.
#include <QString>

#include <functional>

class CEffectSetting;
class QWidget;

struct EffectDialogs {
    // Edits the records (the caller's) with a note; true after OK.
    std::function<bool(CEffectSetting* records, int count, const QString& note, QWidget* parent)> editSettings;
    // The set of transitions random choices may use.
    std::function<void(QWidget* parent)> editRandomSet;
};

// Installs the dialogs (replacing earlier ones).
void SetEffectDialogs(EffectDialogs dialogs);
const EffectDialogs& GetEffectDialogs();
