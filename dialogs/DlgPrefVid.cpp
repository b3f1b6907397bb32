/*
 * Builds the page for DVD audio, menu and subtitle colours, the two logos and the encoder choice.
 * Two lists each show one entry of a larger set: the colours live in the item data of m_colorKind,
 * the logo paths and corners in m_logoPaths and m_logoCorners, and the controls beside each list
 * show the selected kind. The handlers write an edit back into that store at once, so changing the
 * kind loses nothing. ReadValues and Load bring the settings in, SetDefaults loads default values
 * instead, and Save writes the stores out.
 */
#include "dialogs/DlgPrefVid.h"

#include "core/DialogServices.h"
#include "editors/BrowseMedia.h"
#include "editors/ColourChooser.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/ColorConvert.h"
#include "dialogs/DlgTMpgEnc.h"
#include "output/ExternalEncoder.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QLineEdit>
#include <QStyle>

namespace {

constexpr unsigned kTextTitle = 10404;
constexpr unsigned kLabelTexts[5] = {10399, 10516, 10270, 10227, 10494};
constexpr unsigned kTextPcm = 10401;
constexpr unsigned kTextMp2 = 10400;
// The colour texts, kColorKeys and the colors array share one order, so that a list position finds
// both its setting and its value.
constexpr unsigned kColorTexts[4] = {10488, 10489, 10490, 10491};
constexpr unsigned kTextWarnSubColour = 10411;
// The colour kinds from here on are the subtitle's.
constexpr int kFirstSubtitleColour = 2;
constexpr unsigned kLogoTexts[2] = {10409, 10410};
// The position in this table is the corner number that is stored, so a new order would change the
// meaning of saved settings.
constexpr unsigned kCornerTexts[5] = {10178, 10258, 10259, 10175, 10176};
constexpr unsigned kTextBuiltIn = 10492;
constexpr unsigned kTextExternal = 10493;
constexpr unsigned kTextEncoderType = 10495;
constexpr int kFamilyVerdana = 0;

const char* const kColorKeys[4] = {"MenuClrSel", "MenuClrAct", "SubClr", "SubOutClr"};
const char* const kLogoKeys[2] = {"WmStd", "WmWide"};
const char* const kCornerKeys[2] = {"WmStdPos", "WmWidePos"};

// An empty result means that no external encoder was found, which Load takes as a reason to fall
// back to the built-in one.
QString EncoderPath()
{
    QString path;
    return FindExternalEncoder(&path) ? path : QString();
}

// The control id is kept as the list's object name, in decimal text.
CCtrlComboBox* MakeList(QWidget* parent, int id, const QFont& font)
{
    auto* list = new CCtrlComboBox(parent);
    list->setObjectName(QString::number(id));
    list->setFont(font);
    return list;
}

} // namespace

CDlgPrefVid::Values CDlgPrefVid::ReadValues()
{
    // The colours fall back to those of a default-made Values, the same ones SetDefaults loads, so
    // these two cannot drift apart.
    Values values;
    const Values defaults;
    // Any stored number but 0 counts as MP2, and so does a missing setting.
    values.audioMp2 = GetSettingInt(QStringLiteral("DVDAudioMp2"), 1) != 0 ? 1 : 0;
    for (std::size_t i = 0; i < 4; ++i) {
        values.colors[i] = unsigned(GetSettingInt(QString::fromLatin1(kColorKeys[i]), int(defaults.colors[i])));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        values.logoPaths[i] = GetSettingString(QString::fromLatin1(kLogoKeys[i]));
        values.logoCorners[i] = GetSettingInt(QString::fromLatin1(kCornerKeys[i]), 0);
    }
    // Any value but 1 means the built-in encoder.
    values.encoder = GetSettingInt(QStringLiteral("Encoder"), 0) == 1 ? 1 : 0;
    return values;
}

CDlgPrefVid::CDlgPrefVid(QWidget* parent)
    : CDlgPrefPage(LoadUiText(kTextTitle), parent)
{
    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new CCtrlLabel(this);
        // Label 3 stands inside the controls' column, in front of the corner list, and so starts
        // at its left edge; the others end just before the column.
        m_labels[i]->SetStyle(i == 3 ? SS_LEFT : SS_RIGHT);
        m_labels[i]->SetBkColor(Qt::white);
        m_labels[i]->SetText(LoadUiText(kLabelTexts[i], UiTextColon));
    }
    m_audioPcm = new CCtrlBtnMacRadio(LoadUiText(kTextPcm), this);
    m_audioPcm->SetDlgCtrlID(kIdAudioPcm);
    m_audioPcm->SetGroupStart(true);
    m_audioMp2 = new CCtrlBtnMacRadio(LoadUiText(kTextMp2), this);
    m_audioMp2->SetDlgCtrlID(kIdAudioMp2);
    m_colorKind = MakeList(this, kIdColorKind, small);
    // The 0 only makes room for a colour in each item; Load puts the real ones in.
    for (unsigned text : kColorTexts)
        m_colorKind->addItem(LoadUiText(text), 0u);
    m_color = new CCtrlBtnMac(this);
    m_color->SetDlgCtrlID(kIdColor);
    m_color->SetGroupStart(true);
    connect(m_color, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnColor(); });
    m_logoKind = MakeList(this, kIdLogoKind, small);
    for (unsigned text : kLogoTexts)
        m_logoKind->addItem(LoadUiText(text));
    m_corner = MakeList(this, kIdCorner, small);
    for (int i = 0; i < 5; ++i)
        m_corner->addItem(LoadUiText(kCornerTexts[i]), i);
    m_logoPath = new QLineEdit(this);
    m_logoPath->setReadOnly(true);
    m_logoPath->setFont(small);
    m_logoBrowse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_logoBrowse->SetDlgCtrlID(kIdLogoBrowse);
    m_logoClear = new CCtrlBtnMac(this);
    m_logoClear->SetDlgCtrlID(kIdLogoClear);
    m_logoClear->SetIcon(style()->standardIcon(QStyle::SP_LineEditClearButton).pixmap(16, 16));
    m_builtIn = new CCtrlBtnMacRadio(LoadUiText(kTextBuiltIn), this);
    m_builtIn->SetDlgCtrlID(kIdBuiltIn);
    m_builtIn->SetGroupStart(true);
    m_external = new CCtrlBtnMacRadio(LoadUiText(kTextExternal), this);
    m_external->SetDlgCtrlID(kIdExternal);
    m_encoderPath = new QLineEdit(this);
    m_encoderPath->setReadOnly(true);
    m_encoderPath->setFont(small);
    m_encoderBrowse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_encoderBrowse->SetDlgCtrlID(kIdEncoderBrowse);
    m_encoderBrowse->SetGroupStart(true);
    m_encoderSettings = new CCtrlBtnMac(this);
    m_encoderSettings->SetDlgCtrlID(kIdEncoderSettings);
    m_encoderSettings->SetIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    // With the first entries selected, the Load below shows the first colour and the first logo.
    for (CCtrlComboBox* list : {m_colorKind, m_logoKind, m_corner})
        list->setCurrentIndex(0);

    // activated is sent for a choice by the user, not for setCurrentIndex. OnLogoKindChanged can
    // therefore set the corner list without OnCornerChanged running in turn.
    connect(m_colorKind, &QComboBox::activated, this, [this](int) { OnColorKindChanged(); });
    connect(m_logoKind, &QComboBox::activated, this, [this](int) { OnLogoKindChanged(); });
    connect(m_corner, &QComboBox::activated, this, [this](int) { OnCornerChanged(); });
    connect(m_logoBrowse, &QAbstractButton::clicked, this, &CDlgPrefVid::OnLogoBrowse);
    connect(m_logoClear, &QAbstractButton::clicked, this, &CDlgPrefVid::OnLogoClear);
    connect(m_builtIn, &CCtrlBtnMac::BnClicked, this, [this] { OnBuiltIn(); });
    connect(m_external, &CCtrlBtnMac::BnClicked, this, [this] { OnExternal(); });
    connect(m_encoderBrowse, &QAbstractButton::clicked, this, &CDlgPrefVid::OnEncoderBrowse);
    connect(m_encoderSettings, &QAbstractButton::clicked, this, &CDlgPrefVid::OnEncoderSettings);

    Load(ReadValues());
}

void CDlgPrefVid::Load(const Values& values)
{
    m_audioMp2->SetCheck(values.audioMp2 != 0 ? 1 : 0);
    m_audioPcm->SetCheck(values.audioMp2 != 0 ? 0 : 1);
    // The item data must be in place before OnColorKindChanged, which reads the selected colour
    // from it. The selected kind is left alone, so Defaults pressed at the third colour shows the
    // default of that one.
    for (int i = 0; i < 4; ++i)
        m_colorKind->setItemData(i, values.colors[std::size_t(i)]);
    OnColorKindChanged();
    // Both arrays are replaced before OnLogoKindChanged, which copies the selected logo's path and
    // corner from them into the controls.
    m_logoPaths = values.logoPaths;
    m_logoCorners = values.logoCorners;
    OnLogoKindChanged();
    const QString encoder = EncoderPath();
    // External needs a program to run: with a stored choice of 1 but no encoder found, the
    // built-in radio is set and the path field is disabled.
    const int choice = encoder.isEmpty() ? 0 : values.encoder;
    m_builtIn->SetCheck(choice == 0 ? 1 : 0);
    m_external->SetCheck(choice == 1 ? 1 : 0);
    // The path is looked up afresh and is not part of the values, so Defaults also replaces a path
    // that was browsed to but not yet saved.
    m_encoderPath->setText(encoder);
    m_encoderPath->setEnabled(choice == 1);
}

void CDlgPrefVid::OnColorKindChanged()
{
    const int kind = m_colorKind->currentIndex();
    if (kind >= 0)
        m_color->SetColor(colorpick::ToQColor(m_colorKind->itemData(kind).toUInt()));
}

void CDlgPrefVid::OnColor()
{
    const int kind = m_colorKind->currentIndex();
    if (kind < 0)
        return;
    // Kinds 2 and 3, the subtitle's fill and outline settings, ask first, and No ends here before
    // the chooser opens. Kinds 0 and 1 go straight to it.
    if (kind >= kFirstSubtitleColour &&
        AskYesNo(QStringLiteral("WarnSubClr"), LoadUiText(kTextWarnSubColour), QString(), QString(), true, this) ==
            kIdNo)
        return;
    std::uint32_t colour = m_colorKind->itemData(kind).toUInt();
    if (!ChooseColour(colour, this))
        return;
    // The item data is what Save reads; the button's colour is for show and is set again when the
    // kind changes.
    m_colorKind->setItemData(kind, colour);
    m_color->SetColor(colorpick::ToQColor(colour));
}

void CDlgPrefVid::OnLogoKindChanged()
{
    const int kind = m_logoKind->currentIndex();
    // m_logoPaths and m_logoCorners have two entries, so an empty selection (-1) or a place past 1
    // must not reach them.
    if (kind < 0 || kind > 1)
        return;
    m_logoPath->setText(m_logoPaths[std::size_t(kind)]);
    m_corner->setCurrentIndex(m_logoCorners[std::size_t(kind)]);
}

void CDlgPrefVid::OnCornerChanged()
{
    // The corner belongs to the logo selected now: corner 3 picked at kind 1 goes to
    // m_logoCorners[1] and is saved as WmWidePos.
    const int kind = m_logoKind->currentIndex();
    const int corner = m_corner->currentIndex();
    if (kind >= 0 && kind <= 1 && corner >= 0)
        m_logoCorners[std::size_t(kind)] = corner;
}

void CDlgPrefVid::OnLogoBrowse()
{
    const QString path = BrowsePictureFile();
    if (path.isEmpty())
        return;
    // The path goes into the field and into the selected logo's entry. With the field alone it
    // would be gone once the other logo is selected, and Save would not see it.
    m_logoPath->setText(path);
    const int kind = m_logoKind->currentIndex();
    if (kind >= 0 && kind <= 1)
        m_logoPaths[std::size_t(kind)] = path;
}

void CDlgPrefVid::OnLogoClear()
{
    // An empty path is a value like any other here: Save compares it with the stored one and
    // writes it if they differ.
    m_logoPath->clear();
    const int kind = m_logoKind->currentIndex();
    if (kind >= 0 && kind <= 1)
        m_logoPaths[std::size_t(kind)].clear();
}

void CDlgPrefVid::OnBuiltIn()
{
    // The path is kept while the field is disabled, so a return to External finds it without a new
    // search.
    m_encoderPath->setEnabled(false);
}

void CDlgPrefVid::OnExternal()
{
    // Without a path the choice cannot stand yet, so the program is asked for at once;
    // OnEncoderBrowse goes back to the built-in encoder if none is picked.
    if (m_encoderPath->text().isEmpty())
        OnEncoderBrowse();
    else
        m_encoderPath->setEnabled(true);
}

void CDlgPrefVid::OnEncoderBrowse()
{
    // The browse button also works while Built-in is selected, so the radios are set here and not
    // left to a click on External.
    m_external->SetCheck(1);
    m_builtIn->SetCheck(0);
    m_encoderPath->setEnabled(true);
    const QString path = AskOpenProgram(LoadUiText(kTextEncoderType));
    if (!path.isEmpty()) {
        m_encoderPath->setText(path);
        return;
    }
    // After a cancel the choice depends on the path: with one already shown External stays
    // selected, with none the built-in encoder is set again.
    if (m_encoderPath->text().isEmpty()) {
        m_builtIn->SetCheck(1);
        m_external->SetCheck(0);
        m_encoderPath->setEnabled(false);
    }
}

void CDlgPrefVid::OnEncoderSettings()
{
    // The dialog lives for this one call, and nothing from it is taken back into the page's
    // controls.
    CDlgTMpgEnc settings(this);
    GetAppContext().RunModalPaused(settings);
}

void CDlgPrefVid::Save()
{
    WriteSettingInt(QStringLiteral("DVDAudioMp2"), m_audioPcm->GetCheck() == 1 ? 0 : 1);
    // The count of four guards kColorKeys, should the list ever hold more entries.
    for (int i = 0; i < m_colorKind->count() && i < 4; ++i)
        WriteSettingInt(QString::fromLatin1(kColorKeys[i]), int(m_colorKind->itemData(i).toUInt()));

    // Compared with what is stored, out of range or not: a damaged corner is written over.
    bool logoChanged = false;
    for (std::size_t i = 0; i < 2; ++i) {
        // Paths are compared exactly, so a change in case alone counts as a new logo.
        if (GetSettingString(QString::fromLatin1(kLogoKeys[i])) != m_logoPaths[i] ||
            GetProfileInt(QStringLiteral("Settings"), QString::fromLatin1(kCornerKeys[i]), 0) != m_logoCorners[i])
            logoChanged = true;
    }
    if (logoChanged) {
        // One difference has both logos written, path and corner each; with none, the four
        // settings are left alone.
        for (std::size_t i = 0; i < 2; ++i) {
            WriteSettingString(QString::fromLatin1(kLogoKeys[i]), m_logoPaths[i]);
            WriteSettingInt(QString::fromLatin1(kCornerKeys[i]), m_logoCorners[i]);
        }
    }
    WriteSettingInt(QStringLiteral("Encoder"), m_external->GetCheck() == 1 ? 1 : 0);
    // An empty field is not written, so a stored path outlasts it. A path shown while Built-in is
    // selected is still saved.
    if (!m_encoderPath->text().isEmpty())
        WriteSettingString(QStringLiteral("TMpgEnc"), m_encoderPath->text());
    // One hint goes out for the whole page: a changed logo asks for slides to be drawn anew, and
    // anything else, even an OK without edits, reports changed settings.
    SendPrefHint(logoChanged ? kHintPrefSlides : kHintPrefSettings);
}

void CDlgPrefVid::SetDefaults()
{
    // Only the controls and the logo arrays change here; the settings wait for Save.
    Load(Values{});
}

void CDlgPrefVid::resizeEvent(QResizeEvent* event)
{
    CDlgPrefPage::resizeEvent(event);
    // The positions are fixed and do not depend on the new size. Labels end at 180 and controls
    // start at 190, and the small buttons of the logo and encoder rows share the columns at 450
    // and 478.
    auto& l = m_labels;
    l[0]->setGeometry(0, 30, 180, 20);
    m_audioPcm->setGeometry(190, 30, 150, 20);
    m_audioMp2->setGeometry(340, 30, 200, 20);
    l[1]->setGeometry(0, 95, 180, 20);
    m_colorKind->setGeometry(190, 95, 200, 22);
    m_color->setGeometry(400, 90, 40, 28);
    l[2]->setGeometry(0, 160, 180, 20);
    m_logoKind->setGeometry(190, 160, 250, 22);
    m_logoPath->setGeometry(190, 185, 250, 22);
    m_logoBrowse->setGeometry(450, 185, 23, 23);
    m_logoClear->setGeometry(478, 185, 23, 23);
    l[3]->setGeometry(190, 215, 80, 22);
    m_corner->setGeometry(270, 215, 140, 22);
    l[4]->setGeometry(0, 280, 180, 20);
    m_builtIn->setGeometry(190, 280, 320, 20);
    m_external->setGeometry(190, 303, 320, 20);
    m_encoderPath->setGeometry(190, 326, 250, 22);
    m_encoderBrowse->setGeometry(450, 326, 23, 23);
    m_encoderSettings->setGeometry(478, 326, 23, 23);
}
