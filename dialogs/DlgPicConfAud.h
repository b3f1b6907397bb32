#pragma once
// The sound tab of the slide settings: which sound the slide plays (a file of its own, or
// a video slide's own soundtrack), where it starts after the slide's start, whether it may
// run on past the slide, its volume and fades, and how far the album's music is lowered
// (and faded) while it plays. "Fit slide to sound" makes the slide as long as its sound.
// Every change is stored in the slide at once.
#include "dialogs/DlgPicConfSubpg.h"
#include "editors/CtrlAudioSel.h"
#include "platform/PostMessage.h"

class CCtrlCheckBoxMac;
class CCtrlEditNumeric;
class CCtrlLabel;
class CCtrlSlider;
class CDlgPicConfPage_Aud;

class CDlgPicConfPage_Aud : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    // The selector of this page, bound to the page's slide.
    class XCtrlAudioSel : public CCtrlAudioSel {
    public:
        static constexpr int kMenu = 150;
        static constexpr int kCmdFitSlide = 32817;

        XCtrlAudioSel(CDlgPicConfPage_Aud& page, QWidget* parent);

        // The sound and whether it is a file of its own (else a video's soundtrack).
        void SetSound(CMusicFile* music, bool ownFile);
        bool IsOwnFile() const { return m_ownFile; }

        void Refresh() override;
        void Commit(CMusicFile* target) override;
        void Browse() override;
        void Clear() override;
        // Command 32817: the slide's display duration that makes it as long as its sound.
        void FitSlideToSound();

    protected:
        void OnMessage(const platform::MessageEvent& message) override;

    private:
        CDlgPicConfPage_Aud& m_page;
        bool m_ownFile = true;
    };

    static constexpr unsigned kMsgSoundChanged = 1074;
    enum ControlId {
        kIdSelector = 4096,
        kIdOffsetLabel = 4097,
        kIdOffset = 4098,
        kIdOffsetUnit = 4099,
        kIdToEnd = 4100,
        kIdVolumeLabel = 4101,
        kIdVolume = 4102,
        kIdFade = 4103,
        kIdMusicLabel = 4104,
        kIdMusic = 4105,
        kIdMusicFade = 4106,
        kIdNoSound = 4107,
    };

    explicit CDlgPicConfPage_Aud(QWidget* parent = nullptr);
    ~CDlgPicConfPage_Aud() override;

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;
    void SetSlide(CSlide* slide) override;

    XCtrlAudioSel& Selector() const { return *m_selector; }
    CCtrlEditNumeric& OffsetBox() const { return *m_offset; }
    CCtrlCheckBoxMac& ToEndBox() const { return *m_toEnd; }
    CCtrlSlider& VolumeSlider() const { return *m_volume; }
    CCtrlCheckBoxMac& FadeBox() const { return *m_fade; }
    CCtrlSlider& MusicSlider() const { return *m_music; }
    CCtrlCheckBoxMac& MusicFadeBox() const { return *m_musicFade; }
    CCtrlLabel& NoSoundLabel() const { return *m_noSound; }

    // The handlers of the controls.
    void OnCheck(int id);
    void OnOffsetCommitted();
    void OnSliderReleased(int id);
    void OnSoundChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Layout();
    void Changed();

    XCtrlAudioSel* m_selector;
    CCtrlLabel* m_offsetLabel;
    CCtrlEditNumeric* m_offset;
    CCtrlLabel* m_offsetUnit;
    CCtrlCheckBoxMac* m_toEnd;
    CCtrlLabel* m_volumeLabel;
    CCtrlSlider* m_volume;
    CCtrlCheckBoxMac* m_fade;
    CCtrlLabel* m_musicLabel;
    CCtrlSlider* m_music;
    CCtrlCheckBoxMac* m_musicFade;
    CCtrlLabel* m_noSound;
    bool m_loading = false;
};
