/*
 * Builds the page for picture format, TV-safe area, background colour, durations and random
 * transitions, and checks the numbers typed into it. The constructor and SetDefaults both fill the
 * controls through Load, which also sets the last accepted value of each number field. CheckField
 * then either takes a field's text as the new accepted value or puts the old one back. Save runs
 * that check on the four number fields first and writes the accepted values, not the raw text.
 * Layout places the upper rows and hands the rest to LayoutFromBackground.
 */
#include "dialogs/DlgPrefGen.h"

#include "editors/ColourChooser.h"

#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/ColorConvert.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10204;
// The position in this table is the label's index in m_labels. Undecorated, LeftAligned and the
// layout methods all go by that index, so an entry inserted here shifts all of them.
constexpr unsigned kLabelTexts[12] = {10408, 10406, 10405, 10395, 10398, 10246,
                                      10240, 10394, 10240, 10195, 10240, 10084};
constexpr unsigned kText43 = 10392;
constexpr unsigned kText169 = 10393;
constexpr unsigned kTextTvSafeFit = 10407;
constexpr unsigned kTextRndEff = 10485;
constexpr int kFamilyVerdana = 0;

constexpr int kDefTvSafe = 90;
constexpr int kDefDelay = 2;
constexpr float kDefFade = 4.0f;

// Whether the value lies within what the setting may hold.
bool InRange(const QString& key, double value)
{
    // A setting for which no range is known accepts any value here.
    const std::optional<ValueRange> range = GetSettingRange(key);
    return !range || range->Contains(value);
}

// These labels follow a field, as the unit after a duration does, and so take no colon.
bool Undecorated(int index)
{
    return index == 2 || index == 6 || index == 8 || index == 10;
}

// Labels in or after the controls' column start at their left edge; the others are right-aligned
// to end at x = 180, just before the column at 190.
bool LeftAligned(int index)
{
    return index == 2 || (index >= 5 && index <= 10);
}

CCtrlLabel* MakeLabel(QWidget* parent, const QString& text, bool right)
{
    auto* label = new CCtrlLabel(parent);
    label->SetStyle(right ? SS_RIGHT : SS_LEFT);
    label->SetBkColor(Qt::white);
    label->SetText(text);
    return label;
}

CCtrlEditInteger* MakeEdit(QWidget* parent, int id, const QFont& font)
{
    auto* edit = new CCtrlEditInteger(parent, 9);
    edit->SetDlgCtrlID(id);
    edit->setFont(font);
    return edit;
}

} // namespace

CDlgPrefGen::CDlgPrefGen(QWidget* parent)
    : CDlgPrefPage(LoadUiText(kTextTitle), parent)
{
    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    for (int i = 0; i < 12; ++i)
        m_labels[std::size_t(i)] =
            MakeLabel(this, LoadUiText(kLabelTexts[i], Undecorated(i) ? 0u : unsigned(UiTextColon)), !LeftAligned(i));
    m_radio43 = new CCtrlBtnMacRadio(LoadUiText(kText43), this);
    m_radio43->SetDlgCtrlID(kIdWide43);
    m_radio43->SetGroupStart(true);
    m_radio169 = new CCtrlBtnMacRadio(LoadUiText(kText169), this);
    m_radio169->SetDlgCtrlID(kIdWide169);
    // Three characters are enough for 100; whether a number such as 999 is accepted is left to the
    // range check in CheckField.
    m_tvSafe = MakeEdit(this, kIdTvSafe, small);
    m_tvSafe->setMaxLength(3);
    m_tvSafeFit = new CCtrlCheckBoxMac(LoadUiText(kTextTvSafeFit), this);
    m_tvSafeFit->SetDlgCtrlID(kIdTvSafeFit);
    m_tvSafeFit->SetGroupStart(true);
    m_rndEff = new CCtrlCheckBoxMac(LoadUiText(kTextRndEff), this);
    m_rndEff->SetDlgCtrlID(kIdRndEffConf);
    m_bkColor = new CCtrlBtnMac(this);
    m_bkColor->SetDlgCtrlID(kIdBkColor);
    connect(m_bkColor, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) {
        // The button itself holds the colour: the chooser starts from it, and Save reads it back
        // from there. A cancelled chooser leaves it as it was.
        std::uint32_t colour = colorpick::FromQColor(m_bkColor->GetColor());
        if (ChooseColour(colour, this))
            m_bkColor->SetColor(colorpick::ToQColor(colour));
    });
    m_picDelay = MakeEdit(this, kIdPicDelay, small);
    m_effDelay = MakeEdit(this, kIdEffDelay, small);
    m_audioFade = MakeEdit(this, kIdAudioFade, small);
    // One handler serves all four fields; the control id sent with the notification tells
    // CheckField which one to look at.
    for (CCtrlEditInteger* edit : {m_tvSafe, m_picDelay, m_effDelay, m_audioFade})
        connect(edit, &CCtrlEdit::EditNotify, this, [this](int, int id) { CheckField(id); });

    const float fade = GetSettingFloat(QStringLiteral("AudioFade"), kDefFade);
    Load(GetSettingInt(QStringLiteral("AspRatio"), 0), GetSettingInt(QStringLiteral("TVSafe"), kDefTvSafe),
         GetSettingInt(QStringLiteral("TVSafeFit"), 0), unsigned(GetSettingInt(QStringLiteral("ImgBkColor"), 0)),
         GetSettingInt(QStringLiteral("PicDelay"), kDefDelay), GetSettingInt(QStringLiteral("EffDelay"), kDefDelay),
         fade, GetSettingInt(QStringLiteral("RndEffConf"), 1));
}

void CDlgPrefGen::Load(int aspect, int tvSafe, int fit, unsigned color, int picDelay, int effDelay, float fade,
                       int rndEff)
{
    // Any value other than 1 selects m_radio43, so one of the two radios is always set.
    m_radio169->SetCheck(aspect == 1 ? 1 : 0);
    m_radio43->SetCheck(aspect == 1 ? 0 : 1);
    // The accepted value is set together with the field, since CheckField would otherwise put back
    // a number from before this Load.
    m_lastTvSafe = tvSafe;
    m_tvSafe->SetValueInt(tvSafe);
    m_tvSafeFit->SetCheck(fit != 0 ? 1 : 0);
    // The mask keeps the three colour bytes and drops whatever a stored value has in the top one.
    m_bkColor->SetColor(colorpick::ToQColor(color & 0xFFFFFFu));
    m_lastPicDelay = picDelay;
    m_picDelay->SetValueInt(picDelay);
    m_lastEffDelay = effDelay;
    m_effDelay->SetValueInt(effDelay);
    m_loadedFade = fade;
    // The field takes whole seconds: 2.5 shows as 2, and 0.5 truncates to 0 and is raised to 1.
    // The exact number stays in m_loadedFade for Save.
    m_lastFade = int(std::trunc(fade));
    if (m_lastFade <= 0) // a fraction of a second shows as 1
        m_lastFade = 1;
    m_audioFade->SetValueInt(m_lastFade);
    m_rndEff->SetCheck(rndEff != 0 ? 1 : 0);
}

void CDlgPrefGen::CheckField(int controlId)
{
    // The last accepted value is taken by reference, so a good entry replaces it and a bad one is
    // overwritten by it. With 90 accepted, an empty field, "abc" or "0" turns back into 90.
    auto check = [](CCtrlEditInteger* edit, int& last, const QString& key) {
        const QString text = edit->text().trimmed();
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= 1 && InRange(key, value))
            last = value;
        else
            edit->SetValueInt(last);
    };
    switch (controlId) {
    case kIdTvSafe: check(m_tvSafe, m_lastTvSafe, QStringLiteral("TVSafe")); break;
    case kIdPicDelay: check(m_picDelay, m_lastPicDelay, QStringLiteral("PicDelay")); break;
    case kIdEffDelay: check(m_effDelay, m_lastEffDelay, QStringLiteral("EffDelay")); break;
    case kIdAudioFade: check(m_audioFade, m_lastFade, QStringLiteral("AudioFade")); break;
    default: break;
    }
}

void CDlgPrefGen::Save()
{
    // Fields not left yet are checked now.
    for (int id : {kIdTvSafe, kIdPicDelay, kIdEffDelay, kIdAudioFade})
        CheckField(id);
    // After the checks above the accepted values and the fields agree, so the numbers are written
    // from the m_last members.
    WriteSettingInt(QStringLiteral("TVSafe"), m_lastTvSafe);
    WriteSettingInt(QStringLiteral("TVSafeFit"), m_tvSafeFit->GetCheck() == 1 ? 1 : 0);
    WriteSettingInt(QStringLiteral("AspRatio"), m_radio169->GetCheck() == 1 ? 1 : 0);
    WriteSettingInt(QStringLiteral("ImgBkColor"), int(colorpick::FromQColor(m_bkColor->GetColor())));
    // CheckField accepts nothing below 1, so a delay of 0 or less can come from Load alone; it is
    // then not written and the stored setting stays as it is.
    if (m_lastPicDelay > 0)
        WriteSettingInt(QStringLiteral("PicDelay"), m_lastPicDelay);
    if (m_lastEffDelay > 0)
        WriteSettingInt(QStringLiteral("EffDelay"), m_lastEffDelay);
    if (m_lastFade > 0) {
        // The same truncation as in Load tells whether the whole seconds still match. Loaded as
        // 2.5 and shown as 2, the fade is written as 2.5; changed to 3 it is written as 3.0. A
        // loaded 0.5, shown as 1, is written as 0.5.
        const bool untouched = m_lastFade == std::max(1, int(std::trunc(m_loadedFade)));
        WriteSettingFloat(QStringLiteral("AudioFade"), untouched ? m_loadedFade : float(m_lastFade));
    }
    WriteSettingInt(QStringLiteral("RndEffConf"), m_rndEff->GetCheck() == 1 ? 1 : 0);
    SendPrefHint(kHintPrefSettings);
}

void CDlgPrefGen::SetDefaults()
{
    // These match the fallbacks the constructor passes when a setting is missing, so a change to
    // one belongs in both. Load replaces m_loadedFade too, so a fraction loaded earlier is not
    // written back after Defaults.
    Load(0, kDefTvSafe, 0, 0, kDefDelay, kDefDelay, kDefFade, 1);
}

void CDlgPrefGen::resizeEvent(QResizeEvent* event)
{
    CDlgPrefPage::resizeEvent(event);
    // Layout is virtual, so a derived page can arrange the upper rows its own way and still call
    // LayoutFromBackground with another top.
    Layout();
}

void CDlgPrefGen::Layout()
{
    auto& l = m_labels;
    l[0]->setGeometry(0, 30, 180, 20);
    m_radio43->setGeometry(190, 30, 150, 20);
    m_radio169->setGeometry(340, 30, 200, 20);
    l[1]->setGeometry(0, 95, 180, 20);
    m_tvSafe->setGeometry(190, 95, 30, 22);
    l[2]->setGeometry(225, 95, 200, 20);
    m_tvSafeFit->setGeometry(190, 120, 310, 22);
    LayoutFromBackground(175);
}

void CDlgPrefGen::LayoutFromBackground(int top)
{
    // Everything below is placed relative to top. With 175 from Layout, the colour button is at
    // 170, the duration rows at 240 and 270, and the random-transition row at 335.
    auto& l = m_labels;
    l[3]->setGeometry(0, top, 180, 20);
    m_bkColor->setGeometry(190, top - 5, 40, 28);
    // The duration rows: a caption column as wide as "Slide" or "Transition" in this font,
    // then the field and its unit; the fade follows at its place or after the unit.
    auto fit = [](CCtrlLabel* label, int least) { return std::max(least, label->GetTextExtent().width() + 4); };
    const int delays = top + 65;
    // Both rows use the wider of the two captions, so that their fields line up under each other.
    const int caption = std::max(fit(l[5], 50), fit(l[9], 50));
    const int field = 190 + caption;
    const int unit = fit(l[6], 40);
    l[4]->setGeometry(0, delays, 180, 20);
    l[5]->setGeometry(190, delays, caption, 20);
    m_picDelay->setGeometry(field, delays, 40, 22);
    l[6]->setGeometry(field + 50, delays, unit, 20);
    // With the least widths the field is at 240 and its unit ends at 330, so the fade stays at
    // 350. A caption 80 wide moves the field to 270 and the unit's end to 360, which pushes the
    // fade to 370.
    const int fadeLeft = std::max(350, field + 50 + unit + 10);
    const int fadeCaption = fit(l[7], 100);
    l[7]->setGeometry(fadeLeft, delays, fadeCaption, 20);
    m_audioFade->setGeometry(fadeLeft + fadeCaption, delays, 40, 22);
    l[8]->setGeometry(fadeLeft + fadeCaption + 50, delays, fit(l[8], 40), 20);
    l[9]->setGeometry(190, delays + 30, caption, 20);
    m_effDelay->setGeometry(field, delays + 30, 40, 22);
    l[10]->setGeometry(field + 50, delays + 30, fit(l[10], 40), 20);
    l[11]->setGeometry(0, top + 160, 180, 20);
    m_rndEff->setGeometry(190, top + 160, 340, 22);
}
