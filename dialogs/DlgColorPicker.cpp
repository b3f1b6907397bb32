/*
 * Builds the colour dialog's controls, links them and keeps the text fields in step with one
 * colour. A new colour goes in through the colour field and is read back from the swatch. Typing
 * runs from textChanged through one of the Read methods to TakeColor, which sets the field's
 * colour; UpdateFields, the callback given to the swatch, rewrites the text from the swatch. Each
 * text group (HSV, RGB, hex) has a guard flag, because rewriting a text emits textChanged again
 * and would otherwise start another round.
 */
#include "dialogs/DlgColorPicker.h"

#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QFontDatabase>
#include <QLabel>

#include <algorithm>

using namespace colorpick;

namespace {

constexpr unsigned kTextTitle = 10701;
// Mode buttons in mode order: red, green, blue, hue, saturation, brightness.
constexpr unsigned kTextModes[ModeCount] = {10702, 10703, 10704, 10705, 10706, 10707};
constexpr unsigned kTextHex = 10708;
constexpr unsigned kTextDegrees = 10709;
constexpr unsigned kTextPercent = 10710;
constexpr unsigned kTextCancel = 10711;
constexpr unsigned kTextOk = 10217;

constexpr unsigned kFixFlags = CCtrlEdit::Behavior::FixIfInvalid | CCtrlEdit::Behavior::FixIfEmpty;

// Rows of the text fields from the top: hue, saturation, brightness, red, green, blue.
constexpr int kRowModes[6] = {ModeHue, ModeSaturation, ModeBrightness, ModeRed, ModeGreen, ModeBlue};

// QString::number writes a point whatever the locale, so it is swapped for the character the
// numeric edit uses: 210.5 with two places and a comma becomes 210,50.
QString DecimalText(double value, int places, QChar point)
{
    QString text = QString::number(value, 'f', places);
    text.replace(QLatin1Char('.'), point);
    return text;
}

// The fields set up here differ only in id and upper limit: 100 for saturation and brightness, 255
// for red, green and blue.
void SetupInteger(CCtrlEditInteger* edit, int id, int maximum)
{
    edit->SetDlgCtrlID(id);
    edit->AllowNegative(false);
    edit->SetRange(0, maximum);
    edit->ModifyFlags(kFixFlags, 0);
}

} // namespace

// The order matters: controls first, then the links between them, the layout, the starting colour
// and last the textChanged connections. Masking the argument keeps its low 24 bits, the three
// colour channels.
CDlgColorPicker::CDlgColorPicker(ColorRef colour, QWidget* parent)
    : QDialog(parent)
    , m_initial(colour & 0xFFFFFF)
{
    OnCtlColorWhite(*this);
    setWindowTitle(LoadUiText(kTextTitle));
    const QFont& font = GetFontMgr().GetFont(0, 8, false, false);

    m_hex = new CCtrlEditMasked(this);
    m_hex->SetDlgCtrlID(kIdHex);
    // QChar::isDigit also accepts digits of other scripts, hence the limit to codes below 128.
    // Letters a to f are taken in either case and turned into capitals.
    m_hex->GetSymbols() = {CCtrlEdit::MaskedBehavior::Symbol(
        QLatin1Char('#'), [](QChar c) { return c.isDigit() && c.unicode() < 128 ? true : QStringLiteral("abcdefABCDEF").contains(c); },
        [](QChar c) { return c.toUpper(); })};
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSize is -1 for a font sized in pixels; 9 points is used then.
    fixed.setPointSize(font.pointSize() > 0 ? font.pointSize() + 1 : 9);
    m_hex->setFont(fixed);
    m_hue = new CCtrlEditNumeric(this, 9, 2);
    m_hue->SetDlgCtrlID(kIdHue);
    m_hue->AllowNegative(false);
    m_hue->SetRange(0, 359);
    m_hue->ModifyFlags(kFixFlags, 0);
    m_saturation = new CCtrlEditInteger(this, 9);
    SetupInteger(m_saturation, kIdSaturation, 100);
    m_brightness = new CCtrlEditInteger(this, 9);
    SetupInteger(m_brightness, kIdBrightness, 100);
    for (int c = 0; c < 3; ++c) {
        m_rgb[static_cast<std::size_t>(c)] = new CCtrlEditInteger(this, 9);
        SetupInteger(m_rgb[static_cast<std::size_t>(c)], kIdRed + c, 255);
    }
    for (CCtrlEdit* edit : std::initializer_list<CCtrlEdit*>{m_hue, m_saturation, m_brightness})
        edit->setFont(font);
    for (CCtrlEdit* edit : m_rgb)
        edit->setFont(font);

    m_field = new CDlgColorPicker_ColorSelector(this);
    m_field->SetDlgCtrlID(kIdField);
    m_swatch = new CDlgColorPicker_ColorWell(m_initial, this);
    m_swatch->SetDlgCtrlID(kIdSwatch);
    m_slider = new CDlgColorPicker_ColorSlider(this);
    m_slider->SetDlgCtrlID(kIdSlider);
    // These links must be in place before the first SetMode and SetColor below, which rely on them
    // to reach the slider, the swatch and this dialog. The text fields already exist here, so
    // UpdateFields has something to write to.
    m_field->SetTargets(m_slider, m_swatch);
    m_slider->SetTarget(m_field);
    m_swatch->SetField(m_field);
    m_swatch->SetFieldsOwner(this);

    for (int mode = 0; mode < ModeCount; ++mode) {
        auto* radio = new CCtrlBtnMacRadio(LoadUiText(kTextModes[mode], UiTextColon), this);
        radio->SetDlgCtrlID(kIdModeRed + mode);
        radio->setFont(font);
        radio->SetGroupStart(mode == 0);
        // The mode is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(radio, &CCtrlBtnMac::BnClicked, this, [this, mode] { SelectMode(mode); });
        m_modes[static_cast<std::size_t>(mode)] = radio;
    }
    m_hexLabel = new QLabel(LoadUiText(kTextHex, UiTextColon), this);
    m_hexLabel->setFont(font);
    // In the order of the first three text rows (hue, saturation, brightness); Layout indexes the
    // unit labels by row, not by mode.
    const unsigned unitTexts[3] = {kTextDegrees, kTextPercent, kTextPercent};
    for (int i = 0; i < 3; ++i) {
        m_units[static_cast<std::size_t>(i)] = new QLabel(LoadUiText(unitTexts[i]), this);
        m_units[static_cast<std::size_t>(i)]->setFont(font);
    }
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(font);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(font);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SetDefaultButton(*this, m_ok);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    Layout();

    // Start in the hue mode on the given colour.
    m_field->SetMode(ModeHue);
    m_slider->SetMode(ModeHue | CDlgColorPicker_ColorSlider::kInverted);
    m_modes[ModeHue]->SetCheck(1);
    m_field->SetColor(m_initial);
    m_slider->OnFieldChanged(*m_field);
    // The mask uses the symbol defined above and goes in before UpdateFields writes the digits.
    m_hex->SetMask(QStringLiteral("######"));
    UpdateFields();

    // Connected only now, so that filling in the mask and the first texts cannot be taken for
    // typing and change the starting colour.
    connect(m_hue, &QLineEdit::textChanged, this, [this] { ReadHsvFields(); });
    connect(m_saturation, &QLineEdit::textChanged, this, [this] { ReadHsvFields(); });
    connect(m_brightness, &QLineEdit::textChanged, this, [this] { ReadHsvFields(); });
    for (CCtrlEditInteger* edit : m_rgb)
        connect(edit, &QLineEdit::textChanged, this, [this] { ReadRgbFields(); });
    connect(m_hex, &QLineEdit::textChanged, this, [this] { ReadHexField(); });
}

CDlgColorPicker::~CDlgColorPicker() = default;

// Rows follow kRowModes while the buttons are stored by mode, so each row looks up its mode first.
// Rows are 27 apart: hue is at 66, blue at 66 + 5 * 27 = 201, and the hex row at 66 + 162 + 6 =
// 234.
void CDlgColorPicker::Layout()
{
    constexpr int kFieldSize = 262;
    constexpr int kColumn = 336;
    constexpr int kRowTop = 66;
    constexpr int kRowStep = 27;
    m_field->setGeometry(12, 12, kFieldSize, kFieldSize);
    m_slider->setGeometry(284, 5, 40, 270);
    m_swatch->setGeometry(kColumn, 12, 146, 44);
    for (int row = 0; row < 6; ++row) {
        const int y = kRowTop + row * kRowStep;
        const int mode = kRowModes[row];
        m_modes[static_cast<std::size_t>(mode)]->setGeometry(kColumn, y, 96, 22);
        CCtrlEdit* edit = nullptr;
        switch (mode) {
        case ModeHue: edit = m_hue; break;
        case ModeSaturation: edit = m_saturation; break;
        case ModeBrightness: edit = m_brightness; break;
        // Red, green and blue are modes 0 to 2, so the mode serves as the channel index.
        default: edit = m_rgb[static_cast<std::size_t>(mode)]; break;
        }
        edit->setGeometry(kColumn + 98, y, 48, 22);
        if (row < 3)
            m_units[static_cast<std::size_t>(row)]->setGeometry(kColumn + 150, y, 20, 22);
    }
    const int hexY = kRowTop + 6 * kRowStep + 6;
    m_hexLabel->setGeometry(kColumn + 22, hexY, 70, 22);
    m_hex->setGeometry(kColumn + 98, hexY, 66, 22);
    m_ok->setGeometry(kColumn - 4, 290, 80, 24);
    m_cancel->setGeometry(kColumn + 90, 290, 80, 24);
    setFixedSize(kColumn + 180, 326);
}

ColorRef CDlgColorPicker::GetColor() const
{
    return m_swatch->GetColor();
}

// Skips a group whose guard is already set: that is the one being typed in, and rewriting it would
// disturb the user's half-finished text. For the others the guard is held during the writes, so
// their textChanged handlers return at once and rounded values do not flow back into the colour.
void CDlgColorPicker::UpdateFields()
{
    const ColorRef colour = m_swatch->GetColor();
    if (!m_guardRgb) {
        m_guardRgb = true;
        const int channels[3] = {Red(colour), Green(colour), Blue(colour)};
        for (int c = 0; c < 3; ++c)
            m_rgb[static_cast<std::size_t>(c)]->SetWindowText(QString::number(channels[c]));
        m_guardRgb = false;
    }
    if (!m_guardHsv) {
        m_guardHsv = true;
        double h = 0.0;
        double s = 0.0;
        double v = 0.0;
        RgbToHsv(Red(colour) / 255.0, Green(colour) / 255.0, Blue(colour) / 255.0, &h, &s, &v);
        m_hue->SetWindowText(DecimalText(h, 2, m_hue->GetDecimalPoint()));
        // The cast cuts off the fraction: a grey of 127 has brightness 127 / 255 = 0.498 and shows
        // 49.
        m_saturation->SetWindowText(QString::number(static_cast<int>(s * 100.0)));
        m_brightness->SetWindowText(QString::number(static_cast<int>(v * 100.0)));
        m_guardHsv = false;
    }
    if (!m_guardHex) {
        m_guardHex = true;
        // Two digits per channel with a leading zero: red 255, green 128, blue 10 gives FF800A.
        m_hex->SetWindowText(QStringLiteral("%1%2%3")
                                 .arg(Red(colour), 2, 16, QLatin1Char('0'))
                                 .arg(Green(colour), 2, 16, QLatin1Char('0'))
                                 .arg(Blue(colour), 2, 16, QLatin1Char('0'))
                                 .toUpper());
        m_guardHex = false;
    }
}

// Holds the typed group's guard while the colour changes, so UpdateFields leaves that group alone
// and refreshes the other two. The guard is passed by reference and must be clear on entry, since
// it is cleared on return; the Read methods ensure this by returning early when it is set.
void CDlgColorPicker::TakeColor(ColorRef colour, bool& guard)
{
    guard = true;
    m_field->SetColor(colour);
    guard = false;
}

void CDlgColorPicker::ReadHsvFields()
{
    if (m_guardHsv)
        return;
    // Clamped because textChanged fires on each keystroke, when the text may still be outside the
    // range. Percentages become fractions: 50 gives 0.5.
    const double hue = std::clamp(m_hue->GetValue(), 0.0, 359.0);
    const double saturation = std::clamp(m_saturation->GetValue() / 100.0, 0.0, 1.0);
    const double value = std::clamp(m_brightness->GetValue() / 100.0, 0.0, 1.0);
    TakeColor(HsvToColorRef(hue, saturation, value), m_guardHsv);
}

void CDlgColorPicker::ReadRgbFields()
{
    if (m_guardRgb)
        return;
    int channels[3];
    for (int c = 0; c < 3; ++c)
        channels[c] = std::clamp(m_rgb[static_cast<std::size_t>(c)]->GetValueInt(), 0, 255);
    TakeColor(MakeColorRef(channels[0], channels[1], channels[2]), m_guardRgb);
}

void CDlgColorPicker::ReadHexField()
{
    if (m_guardHex)
        return;
    // Brings the text to six digits while it is being typed: F80 is padded on the left to 000F80,
    // that is 0, 15, 128, and an empty text becomes black. Of a longer text the last six
    // characters count.
    QString text = m_hex->text().toUpper();
    if (text.size() < 6)
        text = QString(6 - text.size(), QLatin1Char('0')) + text;
    else
        text = text.right(6);
    int channels[3];
    for (int c = 0; c < 3; ++c) {
        // A pair that is not hexadecimal counts as 0 instead of dropping the whole entry.
        bool ok = false;
        channels[c] = text.mid(2 * c, 2).toInt(&ok, 16);
        if (!ok)
            channels[c] = 0;
    }
    TakeColor(MakeColorRef(channels[0], channels[1], channels[2]), m_guardHex);
}

// A mode outside 0 to 5 changes nothing. No guard is held here, so all three text groups may be
// refreshed.
void CDlgColorPicker::SelectMode(int mode)
{
    if (mode < 0 || mode >= ModeCount)
        return;
    // Read before the switch and set again after it, because the field and slider stand for
    // different channels in the new mode and must be placed anew for the same colour.
    const ColorRef kept = m_swatch->GetColor();
    m_field->SetMode(mode);
    m_slider->SetMode(mode | CDlgColorPicker_ColorSlider::kInverted);
    m_field->SetColor(kept);
    m_slider->OnFieldChanged(*m_field);
    // Needed when the mode is chosen by a call and not by a click: the button is checked here and
    // the others of its group are cleared.
    if (m_modes[static_cast<std::size_t>(mode)]->GetCheck() != 1) {
        m_modes[static_cast<std::size_t>(mode)]->SetCheck(1);
        m_modes[static_cast<std::size_t>(mode)]->UncheckGroup();
    }
}
