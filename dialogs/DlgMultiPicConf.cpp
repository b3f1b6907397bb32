/*
 * Drives a tab that shows one of four faces, picked from what the slide's multi-picture effect
 * answers for its current number of items. IsPageShown asks the effect again at each showing, sets
 * m_mode, fills the setting boxes or the keyframe editor, and leaves ShowMode to show the matching
 * controls. The later steps (layout, painting, the keyframe query) read m_mode and m_shown, so
 * both must be set before ShowMode runs. Choices go straight into the slide, which is then
 * announced as changed.
 */
#include "dialogs/DlgMultiPicConf.h"

#include "Effects/IEffect.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10244;
constexpr unsigned kTextNothing = 10297;
constexpr unsigned kTextLayout = 10283;
constexpr unsigned kTextApply = 10850;

CCtrlLabel* MakeLabel(QWidget* parent, int id, unsigned style)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetStyle(style);
    label->SetBkColor(Qt::white);
    label->hide();
    return label;
}

// The records the effect gives for the slide's pictures (copies; empty when none).
CEffectSettingList Records(CEffect* effect, const CSlide& slide)
{
    CEffectSettingList list;
    if (!effect)
        return list;
    // The count stays 0 when the effect gives nothing, and the loop below also accepts a null
    // array, so callers only have to test for an empty list.
    int count = 0;
    const CEffectSetting* records = effect->GetPictureKeyframes(slide.CountItems(-1), &count);
    for (int i = 0; records && i < count; ++i)
        list.push_back(records[i]);
    return list;
}

} // namespace

CDlgMultiPicEff_Conf::CDlgMultiPicEff_Conf(unsigned layoutMessage, QWidget* parent)
    : CDlgPicConfPage_PanZoom(parent)
    , m_layoutMessage(layoutMessage)
{
    NoItemLabel()->hide();
    for (int i = 0; i < kMaxSettings; ++i) {
        m_labels[std::size_t(i)] = MakeLabel(this, kIdFirstLabel + i, 0);
        auto* combo = new CCtrlComboBox(this);
        combo->setObjectName(QString::number(kIdFirstCombo + i));
        combo->setFont(GetFontMgr().GetFont(1, 8, false, false));
        combo->hide();
        // QComboBox::activated comes from the user's choice, not from setCurrentIndex. One handler
        // serves all the boxes because it reads every shown box again.
        connect(combo, &QComboBox::activated, this, [this](int) { OnSettingChosen(); });
        m_combos[std::size_t(i)] = combo;
    }
    m_note = MakeLabel(this, kIdNote, SS_CENTER);
    m_note->SetFont(GetFontMgr().GetFont(3, 8, false, false));
    m_apply = new CCtrlBtnMac(LoadUiText(kTextApply), this);
    m_apply->SetDlgCtrlID(kIdApply);
    m_apply->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_apply->hide();
    connect(m_apply, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { ApplyLayout(); });
    setToolTipDuration(-1);
}

QString CDlgMultiPicEff_Conf::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

CEffect* CDlgMultiPicEff_Conf::SlideEffect() const
{
    const CSlide* slide = GetSlide();
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    // Null stands for "no effect" here: without a slide, a manager or an effect name the tab falls
    // back to the keyframe editor.
    if (!slide || !manager || slide->GetMultiEffect().isEmpty())
        return nullptr;
    return manager->FindEffect(kEffectMulti, slide->GetMultiEffect(), true);
}

bool CDlgMultiPicEff_Conf::IsPageShown()
{
    CSlide* slide = GetSlide();
    // Without a slide the mode and the controls stay as they were.
    if (!slide)
        return true;
    CEffect* effect = SlideEffect();
    if (!effect) {
        m_mode = kModeKeyframes;
        Editor()->SetSlide(slide, true);
        Editor()->Reload();
        // The markers follow the item chosen in the editor, so they are rebuilt only after the
        // editor has reloaded the slide.
        RebuildMarkers(Editor()->GetCurrentItem(), true);
    } else {
        const CEffectSettingList records = Records(effect, *slide);
        if (records.empty()) {
            // The type of the first record decides the face for the whole list.
            m_mode = kModeNothing;
        } else if (records.front().m_type == CEffectSetting::kKeyframes) {
            m_mode = kModeLayout;
        } else {
            m_mode = kModeSettings;
            if (slide->GetMultiEffectSettings().empty()) {
                // Shown at their defaults; the slide keeps none until a value is chosen.
                CEffectSettingList shown = records;
                // Only a copy of the records is changed. A default that the record itself does not
                // accept is left out, and the record's own value is shown instead.
                for (CEffectSetting& record : shown)
                    if (record.m_type != CEffectSetting::kKeyframes && record.AcceptsValue(record.m_default))
                        record.m_value = record.m_default;
                ShowSettings(shown);
            } else {
                ShowSettings(slide->GetMultiEffectSettings());
            }
        }
    }
    ShowMode();
    return true;
}

void CDlgMultiPicEff_Conf::ShowSettings(const CEffectSettingList& settings)
{
    // OnSettingChosen returns at once while this is set, so half-filled boxes never reach the
    // slide.
    m_filling = true;
    // Settings past the sixth have no box and are not shown.
    m_shown = std::min(static_cast<int>(settings.size()), kMaxSettings);
    for (int i = 0; i < m_shown; ++i) {
        const CEffectSetting& setting = settings[std::size_t(i)];
        m_labels[std::size_t(i)]->SetText(QString::fromUtf8(setting.DisplayName()));
        CCtrlComboBox* combo = m_combos[std::size_t(i)];
        combo->clear();
        int selected = 0;
        if (setting.m_type == CEffectSetting::kRange) {
            if (const std::int32_t* range = setting.Range()) {
                // Computed in 64 bits, since a start near the 32-bit limit plus 999 would
                // overflow. A range of 0 to 5000 ends at 999, which makes 1000 entries.
                const qint64 last = std::min<qint64>(range[1], qint64(range[0]) + kMaxRangeEntries - 1);
                for (qint64 v = range[0]; v <= last; ++v) {
                    // The count before the entry is added is the index it will get. A value that
                    // is not listed leaves the first entry selected.
                    if (v == setting.m_value)
                        selected = combo->count();
                    combo->addItem(QString::number(v));
                }
            }
        } else if (setting.m_type == CEffectSetting::kOptions) {
            for (int k = 0; k < setting.m_count; ++k)
                combo->addItem(QString::fromUtf8(setting.Option(k)));
            selected = setting.m_value;
        }
        // A stored index the list does not have falls back to the first entry, and an empty list
        // gets no selection.
        combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : (combo->count() ? 0 : -1));
    }
    m_filling = false;
}

void CDlgMultiPicEff_Conf::ShowMode()
{
    const bool settings = m_mode == kModeSettings;
    for (int i = 0; i < kMaxSettings; ++i) {
        m_labels[std::size_t(i)]->setVisible(settings && i < m_shown);
        m_combos[std::size_t(i)]->setVisible(settings && i < m_shown);
    }
    m_note->SetText(LoadUiText(m_mode == kModeLayout ? kTextLayout : kTextNothing));
    m_note->setVisible(m_mode == kModeNothing || m_mode == kModeLayout);
    m_apply->setVisible(m_mode == kModeLayout);
    Editor()->setVisible(m_mode == kModeKeyframes);
    NoItemLabel()->hide();
    // Layout reads m_mode and m_shown, so it runs once both are settled. The repaint is needed
    // because the keyframe mode paints its background differently.
    Layout();
    update();
}

int CDlgMultiPicEff_Conf::GetItemIndex() const
{
    return Editor()->GetItemComboSel();
}

bool CDlgMultiPicEff_Conf::HasKeyframesBeyond(double fraction) const
{
    // In the other modes the keyframes are not edited here, so the base class is not asked.
    return m_mode == kModeKeyframes && CDlgPicConfPage_PanZoom::HasKeyframesBeyond(fraction);
}

void CDlgMultiPicEff_Conf::OnSettingChosen()
{
    CSlide* slide = GetSlide();
    if (m_filling || !slide)
        return;
    // The records supply type and limits, the boxes supply the values: the stored list is built
    // anew from both each time, so its order stays that of the effect.
    const CEffectSettingList records = Records(SlideEffect(), *slide);
    if (records.empty())
        return;
    const int n = std::min(static_cast<int>(records.size()), kMaxSettings);
    slide->RemoveAllMultiEffectSettings();
    for (int i = 0; i < n; ++i) {
        CEffectSetting setting = records[std::size_t(i)];
        const int entry = m_combos[std::size_t(i)]->currentIndex();
        // An option is stored as its entry number. A range list starts at the lower limit and goes
        // up by one, so with a range from 5 to 20 entry 3 is stored as 8.
        if (setting.m_type == CEffectSetting::kOptions)
            setting.SetValue(entry);
        else if (setting.m_type == CEffectSetting::kRange && setting.Range())
            setting.SetValue(entry + setting.Range()[0]);
        slide->GetMultiEffectSettings().push_back(setting);
    }
    slide->NotifyChanged();
    NotifySlideChanged();
    if (Preview())
        Preview()->LoadSlide(slide, true);
}

void CDlgMultiPicEff_Conf::ApplyLayout()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    const CEffectSettingList records = Records(SlideEffect(), *slide);
    // The smaller count wins: surplus records are dropped, and items without a record keep their
    // own keyframes.
    const int n = std::min(static_cast<int>(records.size()), slide->CountItems(-1));
    for (int k = 0; k < n; ++k) {
        const CEffectSetting& record = records[std::size_t(k)];
        CKeyframeList keys;
        // Each keyframe is copied, so the items do not depend on the effect's array. A record
        // without keyframes hands over an empty list.
        const CPZKeyframe* source = record.Keyframes();
        for (int i = 0; source && i < record.m_count; ++i)
            keys.push_back(std::make_unique<CPZKeyframe>(source[i]));
        slide->GetItem(k)->SetKeyframes(keys);
    }
    // The name may go only after the records were read: SlideEffect looks the effect up by it and
    // would find nothing to copy.
    slide->SetMultiEffect(QString());
    slide->NotifyChanged();
    NotifySlideChanged();
    if (QWidget* owner = Owner())
        controls::SendCtrlMessage(owner, m_layoutMessage, 0, 0);
}

void CDlgMultiPicEff_Conf::OnMessage(const platform::MessageEvent& message)
{
    // The base class handles the message first; the cases below add what several items on one
    // slide need.
    CDlgPicConfPage_PanZoom::OnMessage(message);
    if (message.Message() != kMsgEditor)
        return;
    const int code = static_cast<int>(message.WParam());
    CCtrlSlidePreview* preview = Preview();
    switch (code) {
    case CCtrlPanZoom::kItemChosen:
        RebuildMarkers(Editor()->GetCurrentItem(), true);
        if (preview)
            preview->SelectClip(static_cast<int>(message.LParam()));
        break;
    case CCtrlPanZoom::kViewChosen:
        m_viewMode = 2;
        if (preview)
            preview->SetFitMode(2);
        break;
    case CCtrlPanZoom::kViewAll:
        m_viewMode = 1;
        if (preview)
            preview->SetFitMode(1);
        break;
    default:
        break;
    }
}

void CDlgMultiPicEff_Conf::GridOf(int n, int& columns, int& rows)
{
    // Five settings give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows. Zero gives one column
    // and one row, so Layout can divide by both.
    columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(n, 1))))));
    rows = std::max(1, (n + columns - 1) / columns);
}

void CDlgMultiPicEff_Conf::Layout()
{
    const QRect client = rect();
    m_note->setGeometry(m_mode == kModeLayout ? client.adjusted(60, 20, -60, -50) : client.adjusted(60, 50, -60, -50));
    m_apply->setGeometry((client.width() - 80) / 2, client.height() - 20 - 24, 80, 24);
    int columns = 1;
    int rows = 1;
    GridOf(m_shown, columns, rows);
    const int cellW = client.width() / columns;
    const int cellH = client.height() / rows;
    for (int i = 0; i < m_shown; ++i) {
        // Each pair is centred in its cell: a caption of 22, a gap of 4 and a list of 22 make the
        // height of 48. With three columns, setting 4 lands in column 1 of row 1.
        const int x = (i % columns) * cellW + (cellW - 160) / 2;
        const int y = (i / columns) * cellH + (cellH - 48) / 2;
        m_labels[std::size_t(i)]->setGeometry(x, y, 160, 22);
        m_combos[std::size_t(i)]->setGeometry(x, y + 26, 160, 22);
    }
}

void CDlgMultiPicEff_Conf::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_PanZoom::resizeEvent(event);
    Layout();
}

void CDlgMultiPicEff_Conf::paintEvent(QPaintEvent* event)
{
    // The base class paints only for the keyframe editor; the other modes get a plain white ground
    // behind their controls.
    if (m_mode == kModeKeyframes) {
        CDlgPicConfPage_PanZoom::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
