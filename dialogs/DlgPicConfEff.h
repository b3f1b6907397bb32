#pragma once
// The transition tab of the slide settings: the slide's incoming transition and its settings,
// the transition's length and the slide's display length. Every change is stored at once; the
// slide before it is refitted (a video slide's length depends on the transition after it).
// A slide whose transition is not installed keeps its name until the user picks another one.
#include "dialogs/DlgPicConfSubpg.h"

class CCtrlBtnMac;
class CCtrlComboBox;
class CCtrlEffectCombo;
class CCtrlEffectImgLst;
class CCtrlLabel;
class CEffectMgr;

class CDlgPicConfPage_Eff : public CDlgPicConfPage_subpg {
    Q_OBJECT
public:
    static constexpr int kIdEffect = 4102;
    static constexpr int kIdTransition = 4103;
    static constexpr int kIdDisplay = 4104;
    static constexpr int kIdSettings = 4105;

    // The transitions of the manager (null: the application's) with the pictures given (null:
    // the shared ones).
    explicit CDlgPicConfPage_Eff(QWidget* parent = nullptr, CEffectMgr* manager = nullptr,
                                 const CCtrlEffectImgLst* images = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    void ApplyToSlide(CSlide* slide) override;

    // A duration typed into a box as a number: the leading decimal number of the text (a point
    // as the separator), 0 when it does not start with one, infinite when it cannot be held.
    static double ReadDuration(const QString& text);
    static QString FormatDuration(double seconds);

    CCtrlEffectCombo* EffectBox() const { return m_effect; }
    CCtrlComboBox* TransitionBox() const { return m_transition; }
    CCtrlComboBox* DisplayBox() const { return m_display; }
    CCtrlBtnMac* SettingsButton() const { return m_settings; }
    // The typed text of a box committed (focus loss or Enter).
    void CommitTransition();
    void CommitDisplay();
    // The settings dialog for the slide's transition (the button).
    void OnSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnEffectChosen(int index);
    void EnableSettings();
    // The effect entry that stands for a transition that is not installed, -1 when none.
    int MissingEntry() const;
    // The box's value: the stored one while the box shows it, else the typed number (the
    // fallback for a negative one, or for 0 unless allowed).
    static double BoxValue(const CCtrlComboBox* box, double stored, double fallback, bool zeroAllowed);

    const CCtrlEffectImgLst* m_images;
    int m_defaultDisplay;
    int m_defaultTransition;
    CCtrlLabel* m_effectLabel;
    CCtrlEffectCombo* m_effect;
    CCtrlBtnMac* m_settings;
    CCtrlLabel* m_note;
    CCtrlLabel* m_transitionLabel;
    CCtrlComboBox* m_transition;
    CCtrlLabel* m_transitionUnit;
    CCtrlLabel* m_displayLabel;
    CCtrlComboBox* m_display;
    CCtrlLabel* m_displayUnit;
    // The entry shown for a slide without a transition, -1 once the user chose one.
    int m_effectStandIn = -1;
};
