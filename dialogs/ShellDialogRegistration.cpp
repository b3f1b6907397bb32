/*
 * Builds the tip, splash and About dialogs behind two interfaces, so callers of the two factory
 * functions at the end need only those interfaces. Each dialog is handed over as a unique_ptr,
 * which makes the caller its owner.
 */
#include "dialogs/ShellDialogRegistration.h"

#include "dialogs/DlgAbout.h"
#include "dialogs/DlgSplash.h"
#include "dialogs/DlgStartupTip.h"
#include "util/Settings.h"

namespace {

class CStartupTips : public IStartupTips {
public:
    // Without a stored value the default of 1 applies, so tips are shown.
    bool GetShowAtStartup() override { return GetProfileInt(QStringLiteral("Tip"), QStringLiteral("StartUp"), 1) != 0; }

    std::unique_ptr<QDialog> Create(QWidget* parent) override
    {
        auto tips = std::make_unique<CDlgStartupTip>(parent);
        // With no tips the caller gets null and must check for it before showing the dialog.
        if (!tips->HasTips())
            return nullptr;
        return tips;
    }
};

class CShellDialogs : public IShellDialogs {
public:
    std::unique_ptr<QDialog> CreateSplash(const QImage& logo) override
    {
        auto splash = std::make_unique<CDlgSplash>();
        // A null logo selects mode 0; the same image is passed on either way.
        splash->SetMode(logo.isNull() ? 0 : CDlgSplash::kModeBranded);
        splash->SetLogo(logo);
        return splash;
    }
    std::unique_ptr<QDialog> CreateAbout(QWidget* parent, const QImage& logo) override
    {
        auto about = std::make_unique<CDlgAbout>(!logo.isNull(), parent);
        about->SetLogo(logo);
        return about;
    }
};

} // namespace

std::unique_ptr<IStartupTips> CreateStartupTips()
{
    return std::make_unique<CStartupTips>();
}

std::unique_ptr<IShellDialogs> CreateShellDialogs()
{
    return std::make_unique<CShellDialogs>();
}
