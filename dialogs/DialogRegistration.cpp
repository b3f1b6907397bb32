#include "dialogs/DialogRegistration.h"

#include "core/DialogServices.h"
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgYesNo.h"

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
    // The missing-media search is not part of the program yet: it ends as cancelled.
    int RunMissingSearch(QMap<QString, QString>&, QWidget*) override { return kIdCancel; }
};

} // namespace

void RegisterDialogServices()
{
    SetDialogServices(std::make_unique<CDialogServices>());
}
