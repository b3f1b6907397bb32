#include "dialogs/ShellDialogRegistration.h"

#include "dialogs/DlgStartupTip.h"
#include "util/Settings.h"

namespace {

class CStartupTips : public IStartupTips {
public:
    bool GetShowAtStartup() override { return GetProfileInt(QStringLiteral("Tip"), QStringLiteral("StartUp"), 1) != 0; }

    std::unique_ptr<QDialog> Create(QWidget* parent) override
    {
        auto tips = std::make_unique<CDlgStartupTip>(parent);
        if (!tips->HasTips())
            return nullptr;
        return tips;
    }
};

} // namespace

std::unique_ptr<IStartupTips> CreateStartupTips()
{
    return std::make_unique<CStartupTips>();
}
