/*
 * Offers a list of file names and keeps the one picked. AddNames only collects names; the first
 * show event moves them into the list, so they must be added before the dialog runs. Accepting
 * copies the selected entry's text before closing, and each resize lays the controls out again
 * from the window's size.
 */
#include "dialogs/DlgVideoSelect.h"

#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QListWidget>
#include <QPainter>

namespace {

constexpr unsigned kTextTitle = 10242;
constexpr unsigned kTextPrompt = 10065;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;

constexpr int kFamilyArial = 2;
constexpr int kFamilyVerdana = 0;

} // namespace

CDlgVideoSelect::CDlgVideoSelect(QWidget* parent)
    : QDialog(parent)
{
    OnCtlColorWhite(*this);
    CFontMgr& fonts = GetFontMgr();
    const QFont& small = fonts.GetFont(kFamilyVerdana, 8, false, false);
    setWindowTitle(LoadUiText(kTextTitle));

    m_prompt = new CCtrlLabel(this);
    m_prompt->SetDlgCtrlID(kIdPrompt);
    m_prompt->SetFont(fonts.GetFont(kFamilyArial, 9, false, false));
    m_prompt->SetBkColor(Qt::white);
    m_prompt->SetTextColor(QColor(64, 64, 64));
    m_prompt->SetText(LoadUiText(kTextPrompt));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(small);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgVideoSelect::accept);
    SetDefaultButton(*this, m_ok);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(small);
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgVideoSelect::reject);

    // Comes last because a resize leads to Layout, which uses all four controls.
    resize(400, 250);
}

CDlgVideoSelect::~CDlgVideoSelect() = default;

void CDlgVideoSelect::AddNames(const QStringList& names)
{
    m_names += names;
}

void CDlgVideoSelect::showEvent(QShowEvent* event)
{
    // A repeated show, for example after a hide, would otherwise append the same names a second
    // time.
    if (!m_filled) {
        m_filled = true;
        m_list->addItems(m_names);
    }
    QDialog::showEvent(event);
}

void CDlgVideoSelect::accept()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // Without a selection the dialog stays open, so accepting it needs an entry to take.
    if (selected.isEmpty())
        return;
    m_chosen = selected.first()->text();
    QDialog::accept();
}

void CDlgVideoSelect::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgVideoSelect::Layout()
{
    // At 400 by 250 the list spans x 25 to 375 and y 50 to 200, OK spans x 238 to 298 and Cancel
    // 308 to 380.
    const int cx = width();
    const int cy = height();
    m_prompt->setGeometry(20, 10, cx - 40, 30);
    m_list->setGeometry(25, 50, cx - 50, cy - 100);
    m_ok->setGeometry(cx - 162, cy - 35, 60, 24);
    m_cancel->setGeometry(cx - 92, cy - 35, 72, 24);
}

void CDlgVideoSelect::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(161, 165, 169), 1));
    painter.setBrush(Qt::NoBrush);
    // Half coordinates centre the one-pixel pen on whole pixels, so the straight edges stay sharp
    // under antialiasing.
    painter.drawRoundedRect(QRectF(20.5, 45.5, width() - 41, height() - 96), 5, 5);
}

