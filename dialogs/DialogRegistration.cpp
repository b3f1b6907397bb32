#include "dialogs/DialogRegistration.h"

#include "core/DialogServices.h"
#include "core/WindowServices.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgYesNo.h"
#include "util/AppContext.h"

namespace {

class CDialogServices : public IDialogServices {
public:
    int ShowQuestion(const QString& key, const QString& text, const QString& checkText, const QString& title,
                     bool twoButtons, QWidget* parent) override
    {
        CDlgYesNo box(parent);
        return box.Show(key, text, checkText, title, twoButtons);
    }

    std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString& title, const QString& prompt, QWidget* parent,
                                                    bool singleChoice) override
    {
        return std::make_unique<CDlgSelectSet>(title, prompt, parent, singleChoice);
    }
    int RunMissingSearch(CReplaceMap& missing, QWidget* parent) override
    {
        CDlgMissSearch search(missing, parent);
        return GetAppContext().RunModalPaused(search) == QDialog::Accepted ? kIdOk : kIdCancel;
    }
};

class CPreferencesDialogs : public IPreferencesDialogs {
public:
    std::unique_ptr<QDialog> CreatePreferences(QWidget* parent) override
    {
        return std::make_unique<CDlgPrefTSL>(parent);
    }
};

} // namespace

std::unique_ptr<IPreferencesDialogs> CreatePreferencesDialogs()
{
    return std::make_unique<CPreferencesDialogs>();
}

void RegisterDialogServices()
{
    SetDialogServices(std::make_unique<CDialogServices>());
}
