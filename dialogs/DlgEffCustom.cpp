/*
 * Builds a row of controls for each of the caller's setting records, sizes the dialog to fit them
 * and carries values both ways. SetSettings comes first; DoModal then calls Create, which saves
 * the incoming values, builds the rows and shows the values. Default and Random change the
 * caller's records at once and show them again, accept copies the controls into the records, and
 * reject puts the saved values back. Rows and records share one index throughout, and sizing,
 * layout and painting all use NoteHeight so that the frame, note and buttons stay aligned.
 */
#include "dialogs/DlgEffCustom.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr int kFamilyVerdana = 0;
constexpr int kFamilyNote = 3;
constexpr int kTop = 50;
constexpr int kStep = 25;
constexpr int kRadioExtra = 40;
constexpr int kListWidth = 110;
// The note spans the framed box's width, one line high at least, above the buttons.
constexpr int kNoteLeft = 32;
constexpr int kNoteLineHeight = 24;

} // namespace

CDlgEffCustom::CDlgEffCustom(QWidget* parent)
    : QDialog(parent)
{
    OnCtlColorWhite(*this);
}

CDlgEffCustom::~CDlgEffCustom() = default;

// The array is used in place, so it must outlive the dialog. A null pointer or negative count
// leaves no records, and Create then fails.
void CDlgEffCustom::SetSettings(CEffectSetting* records, int count)
{
    m_records = records;
    m_count = records ? std::max(count, 0) : 0;
}

// Builds only once: a second call returns true and leaves the rows and saved values as they are.
// The records must therefore be set beforehand and their number kept.
bool CDlgEffCustom::Create()
{
    if (!m_rows.empty())
        return true;
    if (m_count < 1)
        return false;
    // Saved before any control or button can change a record; reject depends on it.
    m_original.clear();
    for (int i = 0; i < m_count; ++i)
        m_original.push_back(m_records[i].m_value);

    CFontMgr& fonts = GetFontMgr();
    const QFont& font = fonts.GetFont(kFamilyVerdana, 8, false, false);
    const QFontMetrics metrics(font);
    int widestRow = 0, widestLabel = 0, widestControl = 0, y = kTop;
    for (int r = 0; r < m_count; ++r) {
        const CEffectSetting& record = m_records[r];
        Row row;
        const QString name = CDllResourceString(QString::fromUtf8(record.DisplayName().data(),
                                                                  int(record.DisplayName().size())));
        row.label = new CCtrlLabel(this);
        row.label->Create(name + QLatin1Char(':'), SS_RIGHT, QRect(), this, 0);
        row.label->SetFont(font);
        row.label->SetBkColor(Qt::white);
        row.labelWidth = metrics.horizontalAdvance(name + QLatin1Char(':'));
        int controlWidth = 0;
        // Options take one radio button per line, and the option's index is the record's value.
        if (record.m_type == CEffectSetting::kOptions && record.m_array && record.m_count > 0) {
            for (int o = 0; o < record.m_count; ++o) {
                const std::string_view option = record.Option(o);
                const QString text = CDllResourceString(QString::fromUtf8(option.data(), int(option.size())));
                auto* radio = new CCtrlBtnMacRadio(text, this);
                radio->setFont(font);
                radio->SetGroupStart(o == 0);
                row.radios.push_back(radio);
                row.radioWidths.push_back(metrics.horizontalAdvance(text) + kRadioExtra);
                controlWidth = std::max(controlWidth, row.radioWidths.back());
                y += kStep;
            }
        } else if (const std::int32_t* range = record.Range()) {
            // Counted in 64 bits, since a full 32-bit range has more values than an int holds. 1
            // to 1000 makes 1000 entries and a list; 0 to 1000 makes 1001 and a number box.
            const std::int64_t values = std::int64_t(range[1]) - range[0] + 1;
            if (values > 0 && values <= kMaxListEntries) {
                row.list = new CCtrlComboBox(this);
                row.list->setFont(font);
                for (std::int32_t v = range[0];; ++v) {
                    row.list->addItem(QString::number(v));
                    // Tested before the increment, so a range ending at the largest 32-bit value
                    // does not overflow v.
                    if (v == range[1])
                        break;
                }
            } else if (values > 0) {
                row.number = new QSpinBox(this);
                row.number->setFont(font);
                row.number->setRange(range[0], range[1]);
            }
            controlWidth = kListWidth;
            y += kStep;
        }
        y += kStep;
        widestRow = std::max(widestRow, row.labelWidth + 50 + controlWidth);
        widestLabel = std::max(widestLabel, row.labelWidth);
        widestControl = std::max(widestControl, controlWidth);
        m_rows.push_back(std::move(row));
    }

    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_default = new CCtrlBtnMac(LoadUiText(kTextDefault), this);
    m_default->SetDlgCtrlID(kIdDefault);
    m_random = new CCtrlBtnMac(LoadUiText(kTextRandom), this);
    m_random->SetDlgCtrlID(kIdRandom);
    for (CCtrlBtnMac* button : {m_ok, m_default, m_random})
        button->setFont(font);
    m_noteLabel = new CCtrlLabel(this);
    m_noteLabel->Create(QString(), SS_LEFT, QRect(), this, kIdNote);
    m_noteLabel->SetFont(fonts.GetFont(kFamilyNote, 8, false, false));
    m_noteLabel->SetBkColor(Qt::white);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgEffCustom::accept);
    SetDefaultButton(*this, m_ok);
    connect(m_default, &QAbstractButton::clicked, this, &CDlgEffCustom::OnDefault);
    connect(m_random, &QAbstractButton::clicked, this, &CDlgEffCustom::OnRandom);

    const int width = std::max(widestRow + 50, kMinWidth);
    // The x where labels end; controls start 20 units right of the centred block's usual edge less
    // 10, that is at m_column + 10. With a label 100 wide, a list counted as 110 and a width of
    // 380: (380 - 210) / 2 + 100 - 10 = 175, so the list starts at 185.
    m_column = (width - widestLabel - widestControl) / 2 + widestLabel - 10;
    setWindowTitle(LoadUiText(kTextTitle));
    // A note longer than the box is wide takes the lines it needs.
    m_noteLabel->SetText(m_note);
    // The note's text is set first because NoteHeight measures it. With a single list row y ends
    // at 50 + 25 + 25 = 100, giving a height of 190; a note 40 high adds 16.
    setFixedSize(width, y + 90 + NoteHeight(width) - kNoteLineHeight);
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    Layout();
    ShowValues();
    return true;
}

int CDlgEffCustom::DoModal()
{
    if (!Create())
        return 0;
    return GetAppContext().RunModalPaused(*this) == QDialog::Accepted ? 1 : 0;
}

// A value that matches no option leaves all radios of its row unchecked.
void CDlgEffCustom::ShowValues()
{
    m_noteLabel->SetText(m_note);
    for (int r = 0; r < m_count; ++r) {
        const CEffectSetting& record = m_records[r];
        Row& row = m_rows[std::size_t(r)];
        for (std::size_t o = 0; o < row.radios.size(); ++o)
            row.radios[o]->SetCheck(static_cast<int>(o) == record.m_value ? 1 : 0);
        if (const std::int32_t* range = record.Range()) {
            // The list index is the offset from the range's start: 8 in a range from 5 is index 3.
            // A value the record does not accept selects nothing, and accept then leaves that
            // record alone.
            if (row.list)
                row.list->setCurrentIndex(record.AcceptsValue(record.m_value) ? record.m_value - range[0] : -1);
            if (row.number && record.AcceptsValue(record.m_value))
                row.number->setValue(record.m_value);
        }
    }
}

// Writes straight into the caller's records; only reject undoes it.
void CDlgEffCustom::OnDefault()
{
    for (int r = 0; r < m_count; ++r)
        m_records[r].SetValue(m_records[r].m_default);
    ShowValues();
}

void CDlgEffCustom::OnRandom()
{
    for (int r = 0; r < m_count; ++r)
        m_records[r].Randomize();
    ShowValues();
}

// Records whose row has no checked radio or no selected list entry keep their value. List indexes
// are turned back into values by adding the range's start: index 3 in a range from 5 gives 8.
void CDlgEffCustom::accept()
{
    for (int r = 0; r < m_count; ++r) {
        CEffectSetting& record = m_records[r];
        const Row& row = m_rows[std::size_t(r)];
        for (std::size_t o = 0; o < row.radios.size(); ++o) {
            if (row.radios[o]->GetCheck()) {
                record.SetValue(static_cast<std::int32_t>(o));
                break;
            }
        }
        if (const std::int32_t* range = record.Range()) {
            if (row.list && row.list->currentIndex() >= 0)
                record.SetValue(static_cast<std::int32_t>(std::int64_t(range[0]) + row.list->currentIndex()));
            if (row.number)
                record.SetValue(row.number->value());
        }
    }
    QDialog::accept();
}

// Also reached by Escape and by closing the window. It assigns m_value directly, without SetValue,
// so the old value returns exactly as it was. If Create never ran, nothing was saved and nothing
// is written.
void CDlgEffCustom::reject()
{
    for (std::size_t r = 0; r < m_original.size() && int(r) < m_count; ++r)
        m_records[r].m_value = m_original[r];
    QDialog::reject();
}

void CDlgEffCustom::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgEffCustom::Layout()
{
    // A resize can arrive before Create has made the controls; a null m_ok marks that state.
    if (!m_ok)
        return;
    const int cx = width(), cy = height();
    int y = kTop;
    for (Row& row : m_rows) {
        // The label ends at m_column and sits level with the row's first radio or its list.
        row.label->setGeometry(m_column - row.labelWidth, y, row.labelWidth, 20);
        for (std::size_t o = 0; o < row.radios.size(); ++o) {
            row.radios[o]->setGeometry(m_column + 10, y, row.radioWidths[o], 20);
            y += kStep;
        }
        if (row.list || row.number) {
            QWidget* control = row.list ? static_cast<QWidget*>(row.list) : row.number;
            control->setGeometry(m_column + 10, y - 4, 100, 24);
            y += kStep;
        }
        y += kStep;
    }
    const int note = NoteHeight(cx);
    // The note grows upwards: its lower edge stays at cy - 41, just above the buttons at cy - 40.
    m_noteLabel->setGeometry(kNoteLeft, cy - 41 - note, cx - 2 * kNoteLeft, note);
    m_random->setGeometry(16, cy - 40, 80, 24);
    m_default->setGeometry(cx - 96, cy - 40, 80, 24);
    m_ok->setGeometry(cx - 154, cy - 40, 50, 24);
}

void CDlgEffCustom::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(161, 165, 169));
    p.setBrush(Qt::white);
    // The note label is null until Create has run. Afterwards each unit of note height beyond the
    // first line shortens the frame by as much, keeping the gap between them.
    const int noteLines = m_noteLabel ? NoteHeight(width()) - kNoteLineHeight : 0;
    // The half-unit offsets centre the one-unit pen on whole pixels, which keeps the straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(32.5, 20.5, width() - 65, height() - 96 - noteLines), 5, 5);
}

// Measures at the width Layout gives the label: 380 - 2 * 32 = 316 for the narrowest dialog. The
// lower bound also covers the -1 that Qt's heightForWidth returns when height does not depend on
// width. Needs the label, so it must not be called before Create.
int CDlgEffCustom::NoteHeight(int dialogWidth) const
{
    return std::max(kNoteLineHeight, m_noteLabel->heightForWidth(dialogWidth - 2 * kNoteLeft));
}
