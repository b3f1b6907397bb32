#include "dialogs/DialogRegistration.h"

#include "core/DialogServices.h"
#include "core/WindowServices.h"
#include "dialogs/DlgPicConf.h"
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

    // The selection list and the missing-media search are not part of the program yet: no
    // list is offered (callers keep their defaults) and the search ends as cancelled.
    std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString&, const QString&, QWidget*, bool) override
    {
        return nullptr;
    }
    int RunMissingSearch(QMap<QString, QString>&, QWidget*) override { return kIdCancel; }
};

class CSlideDialogs : public ISlideDialogs {
public:
    std::unique_ptr<QDialog> CreateSlideSettings(QWidget* parent, CSlide& slide) override
    {
        auto sheet = std::make_unique<CDlgPicConf>(parent);
        sheet->SetSlide(&slide);
        return sheet;
    }

    // The multi-picture wizard is not part of the program yet: its command stays greyed.
    bool HasMultiPicture() const override { return false; }
    std::unique_ptr<QDialog> CreateMultiPicture(CSlide&, bool) override { return nullptr; }
};

} // namespace

std::unique_ptr<ISlideDialogs> CreateSlideDialogs()
{
    return std::make_unique<CSlideDialogs>();
}

void RegisterDialogServices()
{
    SetDialogServices(std::make_unique<CDialogServices>());
}
