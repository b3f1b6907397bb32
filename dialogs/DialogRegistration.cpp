/*
 * Puts concrete dialogs behind the service interfaces and callbacks through which other code opens
 * them. Each adapter builds its dialog on demand and hands it the caller's data; it then either
 * runs the dialog and reduces the outcome to a plain value, or returns it unopened for the caller
 * to run and own. RegisterDialogServices installs the general, sound, colour and effect services
 * itself, while the slide, preferences and clip-show services come from factory functions whose
 * callers take ownership.
 */
#include "dialogs/DialogRegistration.h"

#include "editors/ColourChooser.h"
#include "editors/EffectDialogs.h"
#include "editors/SoundDialogs.h"
#include "core/DialogServices.h"
#include "core/WindowServices.h"
#include "dialogs/DlgAudioTrim.h"
#include "dialogs/DlgColorPicker.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgRndCustom.h"
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgTmpl.h"
#include "dialogs/DlgYesNo.h"
#include "dialogs/FileDialogTmpl.h"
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
        // Whatever result is not Accepted counts as cancel, so closing the window and pressing
        // Cancel look the same to the caller.
        return GetAppContext().RunModalPaused(search) == QDialog::Accepted ? kIdOk : kIdCancel;
    }
};

class CSoundDialogs : public ISoundDialogs {
public:
    // Returns true only when the user accepts. The result is written after that test, so a
    // cancelled dialog leaves the caller's values as they were.
    bool RunTrim(QWidget* parent, const CMusicFile& music, Trim& result) override
    {
        CDlgAudioTrim dialog(parent);
        // The dialog edits its own copy of the music file. The caller's object stays unchanged,
        // and the edits come back only through the result.
        dialog.SetMusicFile(&music);
        if (GetAppContext().RunModalPaused(dialog) != QDialog::Accepted)
            return false;
        dialog.GetTrim(&result.start, &result.length);
        dialog.GetFades(&result.fadeIn, &result.fadeOut);
        return true;
    }

    // Has no result to return, because the dialog writes the threshold to the settings itself when
    // accepted.
    void RunSilenceThreshold(QWidget* parent) override
    {
        CDlgAudioTrimSet dialog(parent);
        GetAppContext().RunModalPaused(dialog);
    }
};

class CSlideDialogs : public ISlideDialogs {
public:
    std::unique_ptr<QDialog> CreateSlideSettings(QWidget* parent, CSlide& slide) override
    {
        auto sheet = std::make_unique<CDlgPicConf>(parent);
        sheet->SetSlide(&slide);
        return sheet;
    }

    // The multi-picture wizard of the Multi-Picture Slide command.
    bool HasMultiPicture() const override { return true; }
    std::unique_ptr<QDialog> CreateMultiPicture(CSlide& slide, bool newSlide) override
    {
        // The wizard is made without a parent, so the returned pointer is its only owner.
        auto wizard = std::make_unique<CDlgMultiPic>();
        wizard->SetSlide(&slide, newSlide);
        return wizard;
    }
};

class CPreferencesDialogs : public IPreferencesDialogs {
public:
    std::unique_ptr<QDialog> CreatePreferences(QWidget* parent) override
    {
        return std::make_unique<CDlgPref>(parent, CDlgPref::kPageGeneral);
    }
};

} // namespace

class CClipShowDialogs : public IClipShowDialogs {
public:
    QString ChooseClipShow(QWidget* parent, const QString& filter) override
    {
        CFileDialogTmpl dialog(filter, parent);
        // Cancel gives a null string, which the caller can tell from a chosen path with isEmpty().
        return dialog.DoModal() == QDialog::Accepted ? dialog.GetPathName() : QString();
    }
    std::unique_ptr<QDialog> CreateTemplateWizard(QWidget* parent, CProjTmpl& clipShow) override
    {
        auto wizard = std::make_unique<CDlgTmpl>(parent);
        wizard->SetTemplate(&clipShow);
        return wizard;
    }
};

std::unique_ptr<IClipShowDialogs> CreateClipShowDialogs()
{
    return std::make_unique<CClipShowDialogs>();
}

std::unique_ptr<ISlideDialogs> CreateSlideDialogs()
{
    return std::make_unique<CSlideDialogs>();
}

std::unique_ptr<IPreferencesDialogs> CreatePreferencesDialogs()
{
    return std::make_unique<CPreferencesDialogs>();
}

void RegisterDialogServices()
{
    SetDialogServices(std::make_unique<CDialogServices>());
    SetSoundDialogs(std::make_unique<CSoundDialogs>());
    // The colour goes both ways: it is the picker's starting colour, and it is overwritten only on
    // acceptance.
    SetColourChooser([](std::uint32_t& colour, QWidget* parent) {
        CDlgColorPicker picker(colour, parent);
        if (GetAppContext().RunModalPaused(picker) != QDialog::Accepted)
            return false;
        colour = picker.GetColor();
        return true;
    });
    EffectDialogs effects;
    // The dialog gets the caller's own array, not a copy made here. True means that it ended with
    // result 1.
    effects.editSettings = [](CEffectSetting* records, int count, const QString& note, QWidget* parent) {
        CDlgEffCustom dialog(parent);
        dialog.SetSettings(records, count);
        dialog.SetNote(note);
        return dialog.DoModal() == 1;
    };
    // The result is dropped, so the caller is not told whether the user accepted or cancelled.
    effects.editRandomSet = [](QWidget* parent) {
        CDlgRndCustom dialog(parent);
        dialog.DoModal();
    };
    // Both callbacks must be filled in before this, as the move hands the whole structure over.
    SetEffectDialogs(std::move(effects));
}
