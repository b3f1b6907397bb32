/*
 * Shows one dialog either as a two-button question or as a one-button notice, and lets its tick
 * silence later asking. Ask returns early for a silenced key and otherwise goes on to Show, which
 * stores the texts, resets the tick, lays everything out and runs the box modally. Closing goes
 * through accept or reject, which decide whether the tick is saved and end the box with its result
 * code.
 */
#include "dialogs/DlgYesNo.h"

#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "dialogs/WhiteBackground.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QStyle>

#include <algorithm>

namespace {

constexpr unsigned kTextTitle = 10180;
constexpr unsigned kTextYes = 10271;
constexpr unsigned kTextNo = 10213;
constexpr unsigned kTextOk = 10217;

constexpr int kMargin = 20;
constexpr int kIconGap = 10;
constexpr int kMinTextWidth = 200;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;

} // namespace

CDlgYesNo::CDlgYesNo(QWidget* parent)
    : QDialog(parent)
    , m_title(LoadUiText(kTextTitle))
{
    OnCtlColorWhite(*this);
    const QFont& font = GetFontMgr().GetFont(0, 8, false, false);
    m_first = new CCtrlBtnMac(this);
    m_first->SetDlgCtrlID(kIdFirst);
    m_first->setFont(font);
    m_second = new CCtrlBtnMac(LoadUiText(kTextNo), this);
    m_second->SetDlgCtrlID(kIdSecond);
    m_second->setFont(font);
    m_check = new CCtrlCheckBoxMac(this);
    m_check->SetDlgCtrlID(kIdCheck);
    m_check->setFont(font);
    m_icon = new QLabel(this);
    m_label = new CCtrlLabel(this);
    m_label->SetFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_label->SetBkColor(Qt::white);
    connect(m_first, &QAbstractButton::clicked, this, &CDlgYesNo::accept);
    connect(m_second, &QAbstractButton::clicked, this, &CDlgYesNo::reject);
    SetDefaultButton(*this, m_first);
}

CDlgYesNo::~CDlgYesNo() = default;

int CDlgYesNo::Ask(const QString& key, const QString& text, const QString& checkText, const QString& title,
                   bool twoButtons)
{
    // Gives 1, not the first button's 6, so callers have to take both as consent.
    if (IsQuestionSilenced(key))
        return kSkipped;
    return Show(key, text, QuestionCheckText(checkText),
                title.isEmpty() ? m_title : title, twoButtons);
}

int CDlgYesNo::Show(const QString& key, const QString& text, const QString& checkText, const QString& title,
                    bool twoButtons)
{
    m_key = key;
    m_text = text;
    m_checkText = checkText;
    m_title = title;
    m_twoButtons = twoButtons;
    // Clears the tick of an earlier run, as the same box can be shown again.
    m_checked = 0;
    Layout();
    return GetAppContext().RunModalPaused(*this);
}

void CDlgYesNo::Layout()
{
    m_first->setText(LoadUiText(m_twoButtons ? kTextYes : kTextOk));
    m_second->setVisible(m_twoButtons);
    m_check->setText(m_checkText);
    m_check->SetCheck(0);
    const QIcon icon =
        style()->standardIcon(m_twoButtons ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation);
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(icon.pixmap(extent, extent));
    m_icon->resize(extent, extent);
    m_label->SetText(m_text);
    m_label->SizeToText();

    const int iw = m_icon->width();
    const int ih = m_icon->height();
    // With a 32 by 32 icon and a 150 by 40 label, the text width rises to 200 and the client area
    // becomes 282 by 154; its 74 holds two gaps, the check box and the button.
    const int tw = std::max(kMinTextWidth, m_label->width());
    const int th = m_label->height();
    // The window's own frame and caption lie outside the client area here.
    setFixedSize(iw + tw + kIconGap + 2 * kMargin, std::max(ih, th) + 74 + 2 * kMargin);
    const QRect content = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    m_icon->move(content.topLeft());
    const int textX = content.left() + iw + kIconGap;
    m_label->setGeometry(textX, content.top(), tw, th);
    m_check->setGeometry(textX, content.top() + th + 20, tw, 20);
    // QRect's bottom and right are inclusive, hence the + 1. In that example the button row starts
    // at y 110, with the buttons at x 82 and 182.
    const int buttonY = content.bottom() + 1 - kButtonHeight;
    const int rightX = content.right() + 1 - kButtonWidth;
    m_second->setGeometry(rightX, buttonY, kButtonWidth, kButtonHeight);
    // A notice shows only this button, so it takes the right-hand place.
    m_first->setGeometry(m_twoButtons ? rightX - 100 : rightX, buttonY, kButtonWidth, kButtonHeight);
    setWindowTitle(m_title);
}

void CDlgYesNo::Remember()
{
    // Only a ticked box writes; an unticked one leaves the stored value alone, and an empty key is
    // never written.
    if (!m_key.isEmpty() && m_check->GetCheck() != 0)
        WriteSettingInt(m_key, 0);
}

void CDlgYesNo::accept()
{
    // Read only here, so GetChecked stays 0 after reject.
    m_checked = m_check->GetCheck();
    Remember();
    done(kFirstButton);
}

void CDlgYesNo::reject()
{
    // A notice has nothing to refuse: its tick counts however it is closed.
    if (!m_twoButtons)
        Remember();
    // A notice closed with Escape also ends with 2, although it shows no second button.
    done(kSecondButton);
}
