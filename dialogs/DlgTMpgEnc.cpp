/*
 * Lets the user give each of six disc kinds its own .mcf file. The constructor loads all six paths
 * from the settings into m_paths, and the index of the kind list picks the one that is shown,
 * browsed for or cleared. Edits stay in m_paths until accept writes them back, so closing the
 * dialog any other way leaves the settings as they were.
 */
#include "dialogs/DlgTMpgEnc.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "dialogs/WhiteBackground.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QStyle>

namespace {

constexpr unsigned kTextTitle = 10498;
constexpr unsigned kTextHeader = 10496;
constexpr unsigned kTextCaption = 10497;
constexpr unsigned kTextFileType = 10499;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;
constexpr int kFamilyVerdana = 0;

// Both tables are indexed by the kind number that KindFor computes, so their order must stay in
// step: disc type first, then NTSC before PAL.
const char* const kKindTexts[CDlgTMpgEnc::kKindCount] = {"VCD (NTSC)",  "VCD (PAL)", "SVCD (NTSC)",
                                                         "SVCD (PAL)", "DVD (NTSC)", "DVD (PAL)"};
const char* const kKindKeys[CDlgTMpgEnc::kKindCount] = {"TMpgEncVcdNTSC",  "TMpgEncVcdPAL", "TMpgEncSvcdNTSC",
                                                        "TMpgEncSvcdPAL", "TMpgEncDvdNTSC", "TMpgEncDvdPAL"};

} // namespace

QString CDlgTMpgEnc::KindKey(int kind)
{
    // A kind outside 0 to 5 gives a null string rather than reading past the table.
    return kind >= 0 && kind < kKindCount ? QString::fromLatin1(kKindKeys[kind]) : QString();
}

int CDlgTMpgEnc::KindFor(int discType, int pal)
{
    if (discType < 0 || discType > 2)
        return -1;
    // Disc type 1 with a nonzero pal gives 1 * 2 + 1 = 3, which is "SVCD (PAL)" in the tables.
    return discType * 2 + (pal != 0 ? 1 : 0);
}

CDlgTMpgEnc::CDlgTMpgEnc(QWidget* parent)
    : QDialog(parent)
{
    OnCtlColorWhite(*this);
    setWindowTitle(LoadUiText(kTextTitle));
    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    m_header = new CCtrlLabel(this);
    m_header->SetFont(small);
    // resizeEvent measures the header text with font(), so the widget's own font has to match the
    // one given to the label.
    m_header->setFont(small);
    m_header->SetBkColor(Qt::white);
    m_header->SetText(LoadUiText(kTextHeader));
    m_kinds = new CCtrlComboBox(this);
    for (const char* text : kKindTexts)
        m_kinds->addItem(QString::fromLatin1(text));
    m_caption = new CCtrlLabel(this);
    m_caption->SetBkColor(Qt::white);
    m_caption->SetText(LoadUiText(kTextCaption, UiTextColon));
    m_path = new QLineEdit(this);
    // Read-only, so a path can only change through OnBrowse and OnClear.
    m_path->setReadOnly(true);
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    m_clear = new CCtrlBtnMac(this);
    m_clear->SetDlgCtrlID(kIdClear);
    m_clear->SetIcon(style()->standardIcon(QStyle::SP_LineEditClearButton).pixmap(16, 16));
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    connect(m_browse, &QAbstractButton::clicked, this, &CDlgTMpgEnc::OnBrowse);
    connect(m_clear, &QAbstractButton::clicked, this, &CDlgTMpgEnc::OnClear);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgTMpgEnc::accept);
    SetDefaultButton(*this, m_ok);
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgTMpgEnc::reject);

    for (int kind = 0; kind < kKindCount; ++kind)
        m_paths[std::size_t(kind)] = GetSettingString(KindKey(kind));
    // KindFor may return -1, which leaves the list with no selection; ShowSelected then shows an
    // empty path.
    m_kinds->setCurrentIndex(
        KindFor(GetSettingInt(QStringLiteral("DiscType"), 0), GetSettingInt(QStringLiteral("PAL"), 0)));
    ShowSelected();
    // activated fires only for a choice made by the user, not for setCurrentIndex, hence the
    // direct call to ShowSelected before it.
    connect(m_kinds, &QComboBox::activated, this, [this](int) { ShowSelected(); });
    resize(462, 340);
}

CDlgTMpgEnc::~CDlgTMpgEnc() = default;

void CDlgTMpgEnc::ShowSelected()
{
    const int kind = m_kinds->currentIndex();
    m_path->setText(kind >= 0 && kind < kKindCount ? m_paths[std::size_t(kind)] : QString());
}

void CDlgTMpgEnc::OnBrowse()
{
    const QString path = AskOpenFileOfType(QStringLiteral("mcf"), LoadUiText(kTextFileType));
    // A cancelled dialog or a file that is not there keeps the previous path.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const int kind = m_kinds->currentIndex();
    if (kind >= 0 && kind < kKindCount)
        m_paths[std::size_t(kind)] = path;
    m_path->setText(path);
}

void CDlgTMpgEnc::OnClear()
{
    const int kind = m_kinds->currentIndex();
    if (kind < 0 || kind >= kKindCount)
        return;
    m_paths[std::size_t(kind)].clear();
    m_path->clear();
}

void CDlgTMpgEnc::accept()
{
    // Cleared kinds are written too, as empty strings, so that they replace a path saved earlier.
    for (int kind = 0; kind < kKindCount; ++kind)
        WriteSettingString(KindKey(kind), m_paths[std::size_t(kind)]);
    QDialog::accept();
}

void CDlgTMpgEnc::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QRect r = rect().adjusted(20, 20, -20, -20);
    const int l = r.left();
    const int t = r.top();
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the outer edge.
    // At 462 by 340 this gives right = 442, b = 320 and m = 170.
    const int right = r.right() + 1;
    const int b = r.bottom() + 1;
    const int m = (t + b) / 2;
    const int headerWidth = QFontMetrics(m_header->font()).horizontalAdvance(m_header->GetText()) + 8;
    m_header->setGeometry((l + right - headerWidth) / 2, t, headerWidth, 20);
    m_kinds->setGeometry((l + right) / 2 - 100, m - 40, 200, 22);
    m_caption->setGeometry(l, m + 25, right - l, 22);
    // The 56 pixels kept free hold the two square buttons: with right = 442 the field ends at 386,
    // browse starts at 391 and clear at 419.
    m_path->setGeometry(l, m + 50, right - l - 56, 22);
    m_browse->setGeometry(right - 51, m + 50, 23, 23);
    m_clear->setGeometry(right - 23, m + 50, 23, 23);
    m_cancel->setGeometry(right - 80, b - 24, 80, 24);
    m_ok->setGeometry(right - 180, b - 24, 80, 24);
}
