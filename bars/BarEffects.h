#pragma once
// The effects bar: for the current album, a pan-and-zoom preset, a slide length, a transition
// (or random) and a transition length, each applied on request to every slide or to the slides
// selected in the slide list, or to every album; the chosen transition loops in a preview.
// Choosing changes nothing in the project; each apply is one change of the album (one undo
// step) followed by the refresh hint.
#include "controls/CtrlBtnMenu.h"
#include "core/EffectMgr.h"

#include <QWidget>

#include <vector>

class CAlbum;
class CCtrlComboBox;
class CCtrlEffectCombo;
class CCtrlEffectImgLst;
class CCtrlLabel;
class CCtrlPreviewEffect;
class ISlideContainer;

class CBarEffects : public QWidget, public ICtrlBtnMenuModify {
    Q_OBJECT
public:
    static constexpr unsigned kHintRefresh = 8451;
    enum Id : int {
        kIdEffect = 5394,
        kIdPreview = 5398,
        kIdPanZoom = 5406,
        kIdSettings = 5408,
        kIdApplyPanZoom = 5409,
        kIdApplySlide = 5410,
        kIdApplyEffect = 5411,
        kIdApplyTransition = 5412,
        kIdAllAlbums = 5413,
        kIdSlideLength = 5414,
        kIdTransitionLength = 5415,
    };
    enum Command : int {
        kCmdEffectAll = 33021,
        kCmdEffectSelected = 33023,
        kCmdSlideAll = 33026,
        kCmdSlideSelected = 33027,
        kCmdTransitionAll = 33028,
        kCmdTransitionSelected = 33029,
        kCmdPanZoomAll = 33030,
        kCmdPanZoomSelected = 33031,
        kCmdAlbumsAll = 33037,
        kCmdAlbumsPanZoom = 33038,
        kCmdAlbumsSlide = 33039,
        kCmdAlbumsEffect = 33040,
        kCmdAlbumsTransition = 33041,
    };
    // What an apply to every album sets.
    enum Mask : unsigned { kSlideLength = 1, kPanZoom = 2, kTransitionLength = 4, kEffect = 8 };

    // The transitions of the folder (the program's plug-in folder when empty) with the pictures
    // given (null: the shared ones).
    explicit CBarEffects(QWidget* parent = nullptr, const QString& pluginFolder = QString(),
                         const CCtrlEffectImgLst* images = nullptr);
    ~CBarEffects() override;

    // The slide list whose selection the selected-slides commands follow (not owned; null:
    // nothing is selected).
    void SetSlideList(ISlideContainer* list) { m_slideList = list; }
    // View-update hints; those the bar sent itself are ignored.
    void OnUpdate(int hint, void* sender);
    void OnModifyMenu(int menuId, CCtrlMenu* popup) override;
    // A command of the apply menus.
    void OnCommand(int command);
    // Applies what the mask names to all slides of an album.
    void ApplyToAlbum(CAlbum& album, unsigned mask);
    // The settings button.
    void OnSettings();
    // A typed duration committed in one of the two boxes.
    void CommitDuration(CCtrlComboBox* box);
    // Shows the choices in the preview; false without an effect selection.
    bool UpdatePreview();

    CAlbum* GetAlbum() const { return m_album; }
    CEffectMgr& GetEffectMgr() { return m_effects; }
    CCtrlEffectCombo* EffectBox() const { return m_effect; }
    CCtrlComboBox* PanZoomBox() const { return m_panZoom; }
    CCtrlComboBox* SlideLengthBox() const { return m_slideLength; }
    CCtrlComboBox* TransitionLengthBox() const { return m_transitionLength; }
    CCtrlPreviewEffect* Preview() const { return m_preview; }
    CCtrlBtnMac* SettingsButton() const { return m_settings; }
    CCtrlLabel* DurationInfo() const { return m_durationInfo; }
    CCtrlLabel* Title() const { return m_title; }
    // The preview area's width for the bar's height.
    int PreviewWidth() const;
    // The rounded box drawn around the rows left of the preview.
    QRect GroupRect() const;
    // As narrow as the rows may get beside the preview.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Which slides of the album a command reaches: all, or those the list has selected.
    std::vector<int> Targets(bool all) const;
    void ApplyPanZoom(CAlbum& album, const std::vector<int>& slides);
    void ApplySlideLength(CAlbum& album, const std::vector<int>& slides);
    void ApplyTransitionLength(CAlbum& album, const std::vector<int>& slides, bool all);
    void ApplyEffect(CAlbum& album, const std::vector<int>& slides, bool all);
    void AfterApply(CAlbum& album, bool durations);
    void PlayPreview(bool play);
    void RefreshInfo();
    void SetPreviewSlides();
    void Remind();
    double ReadBox(CCtrlComboBox* box) const;
    // The box's duration as the rules take it: a slide length not above 0 or a transition
    // length below 0 is the default, and a length above the longest a slide takes is that
    // longest; a changed number is shown in the box (rewrite: every number is).
    double Duration(CCtrlComboBox* box, bool rewrite = false);
    int FirstSelectedSlide() const;

    CEffectMgr m_effects;
    CAlbum* m_album = nullptr;
    ISlideContainer* m_slideList = nullptr;
    int m_defaultPicture;
    int m_defaultTransition;
    CCtrlLabel* m_title;
    CCtrlLabel* m_durationInfo;
    CCtrlLabel* m_musicInfo;
    CCtrlLabel* m_note;
    CCtrlLabel* m_panZoomLabel;
    CCtrlLabel* m_effectLabel;
    CCtrlLabel* m_slideLabel;
    CCtrlLabel* m_transitionLabel;
    CCtrlLabel* m_slideUnit;
    CCtrlLabel* m_transitionUnit;
    CCtrlComboBox* m_panZoom;
    CCtrlEffectCombo* m_effect;
    CCtrlComboBox* m_slideLength;
    CCtrlComboBox* m_transitionLength;
    CCtrlBtnMenu* m_applyPanZoom;
    CCtrlBtnMenu* m_applySlide;
    CCtrlBtnMenu* m_applyEffect;
    CCtrlBtnMenu* m_applyTransition;
    CCtrlBtnMenu* m_allAlbums;
    CCtrlBtnMac* m_settings;
    CCtrlPreviewEffect* m_preview;
};
