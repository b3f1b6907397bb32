#pragma once
// The configuration tab of the multi-picture wizard. What it shows depends on the slide's
// multi-picture effect and what the effect answers for the slide's number of pictures:
// mode 0, nothing to set (a note); mode 1, up to six settings, each a caption and a list;
// mode 2, a ready layout (one set of keyframes per picture) with a button that copies it
// into the pictures and drops the effect; mode 3, without an effect, the keyframe editor
// with its choice of item, where each picture is moved by hand.
#include "core/EffectConf.h"
#include "dialogs/DlgPicConfPanZoom.h"

#include <array>

class CCtrlBtnMac;
class CCtrlComboBox;
class CCtrlLabel;
class CEffect;

class CDlgMultiPicEff_Conf : public CDlgPicConfPage_PanZoom {
    Q_OBJECT
public:
    enum Mode : int { kModeNothing = 0, kModeSettings = 1, kModeLayout = 2, kModeKeyframes = 3 };
    static constexpr int kMaxSettings = 6;
    // Entries of a range list at most (a range of millions would freeze the window).
    static constexpr int kMaxRangeEntries = 1000;
    static constexpr int kIdFirstLabel = 4099;
    static constexpr int kIdFirstCombo = 4105;
    static constexpr int kIdApply = 4111;
    static constexpr int kIdNote = 4112;

    // The owner hears the message (0, 0) after a layout was copied into the pictures.
    explicit CDlgMultiPicEff_Conf(unsigned layoutMessage, QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    // The settings live in the slide at once; nothing to copy to other slides.
    void ApplyToSlide(CSlide*) override {}
    bool WantsMarkers() const override { return m_mode == kModeKeyframes; }
    int GetItemIndex() const override;
    bool HasKeyframesBeyond(double fraction) const override;

    int GetMode() const { return m_mode; }
    // 1 every picture alike, 2 the chosen one emphasised.
    int GetViewMode() const { return m_viewMode; }
    int GetSettingCount() const { return m_shown; }
    CCtrlLabel* SettingLabel(int i) const { return m_labels[std::size_t(i)]; }
    CCtrlComboBox* SettingBox(int i) const { return m_combos[std::size_t(i)]; }
    CCtrlLabel* Note() const { return m_note; }
    CCtrlBtnMac* ApplyButton() const { return m_apply; }

    // The value chosen in a settings list.
    void OnSettingChosen();
    // Copies the effect's layout into the pictures and drops the effect.
    void ApplyLayout();
    // The grid of n setting pairs: ceil(sqrt(n)) columns.
    static void GridOf(int n, int& columns, int& rows);

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CEffect* SlideEffect() const;
    void ShowSettings(const CEffectSettingList& settings);
    void ShowMode();
    void Layout();

    int m_mode = kModeNothing;
    int m_shown = kMaxSettings;
    int m_viewMode = 1;
    unsigned m_layoutMessage;
    std::array<CCtrlLabel*, kMaxSettings> m_labels{};
    std::array<CCtrlComboBox*, kMaxSettings> m_combos{};
    CCtrlLabel* m_note;
    CCtrlBtnMac* m_apply;
    bool m_filling = false;
};
