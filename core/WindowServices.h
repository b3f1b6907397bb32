#pragma once
// Windows of the side bars and the dialogs that the shell opens, as the shell sees them. The
// layers that build them implement these; the shell keeps the registrations
// (app/ShellServices.h); tests register fakes.
#include <QImage>
#include <QString>

#include <memory>

class CSlide;
class CProjTmpl;
class QDialog;
class QWidget;

// Result of the wizards and sheets when the user finished them.
inline constexpr int kWizardFinished = 12325;

// The side-bar band along the bottom of the main view.
class IBarManager {
public:
    virtual ~IBarManager() = default;
    virtual QWidget* GetWindow() = 0;
    // Height of the band: expanded or collapsed.
    virtual int GetBarHeight() const = 0;
    virtual void OnUpdate(int hint, void* hintObject) = 0;
    // Bar commands 4176 (import) to 4180 (web).
    virtual void SendBarCommand(int command) = 0;
    // Selects the web bar's third output type as its own output-type command does.
    virtual void SelectWebOutputType() = 0;
    // The panel manager whose panel follows the bar page.
    virtual void SetPanelMgr(QWidget* panelMgr) = 0;
    // Whether the bar of a bar command exists (its menu command is greyed otherwise).
    virtual bool HasBar(int command) const
    {
        (void)command;
        return true;
    }
};

class IStartupTips {
public:
    virtual ~IStartupTips() = default;
    // Whether the tips show at start-up (the "StartUp" value of section "Tip").
    virtual bool GetShowAtStartup() = 0;
    // The tips dialog; null when the tips cannot be read (nothing is shown then).
    virtual std::unique_ptr<QDialog> Create(QWidget* parent) = 0;
};

// The dialogs are run by the caller, through the application context where previews must
// pause.
class IShellDialogs {
public:
    virtual ~IShellDialogs() = default;
    // The splash, which closes itself; the branding logo may be null.
    virtual std::unique_ptr<QDialog> CreateSplash(const QImage& logo) = 0;
    virtual std::unique_ptr<QDialog> CreateAbout(QWidget* parent, const QImage& logo) = 0;
};

// The preferences dialog of the main view's command, registered on its own so that the
// command follows this window alone.
class IPreferencesDialogs {
public:
    virtual ~IPreferencesDialogs() = default;
    virtual std::unique_ptr<QDialog> CreatePreferences(QWidget* parent) = 0;
};

class ISlideDialogs {
public:
    virtual ~ISlideDialogs() = default;
    // The slide settings sheet on a slide of a container; Back and Next walk the container.
    // It writes every change into the slides at once and has no cancel: whatever it ends
    // with, the caller keeps the slides as the sheet left them.
    virtual std::unique_ptr<QDialog> CreateSlideSettings(QWidget* parent, CSlide& slide) = 0;
    // Whether the multi-picture slide wizard exists.
    virtual bool HasMultiPicture() const = 0;
    // The multi-picture slide wizard on a slide it fills; ends with kWizardFinished.
    virtual std::unique_ptr<QDialog> CreateMultiPicture(CSlide& slide, bool newSlide) = 0;
};

class IClipShowDialogs {
public:
    virtual ~IClipShowDialogs() = default;
    // The clip-show open dialog with its library button; the chosen path, empty when cancelled.
    virtual QString ChooseClipShow(QWidget* parent, const QString& filter) = 0;
    // The clip-show template wizard on an open clip show; ends with kWizardFinished.
    virtual std::unique_ptr<QDialog> CreateTemplateWizard(QWidget* parent, CProjTmpl& clipShow) = 0;
};
