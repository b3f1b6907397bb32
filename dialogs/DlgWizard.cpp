/*
 * Runs a sequence of pages in one dialog. The first show sizes the sheet and activates the start
 * page; after that the buttons, Escape and Enter lead to OnCommand, which asks the active page
 * before moving and then calls SetActivePage. That sets the active index, prepares the page on its
 * first visit and lets it accept or refuse; the base page sets the buttons from its index. The
 * sheet holds raw page pointers, with ownership left to Qt's parent-child tree.
 */
#include "dialogs/DlgWizard.h"

#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/FontMgr.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kButtonMargin = 11;
constexpr int kButtonGap = 8;

} // namespace

CDlgWizardPage::CDlgWizardPage(QWidget* parent)
    : QWidget(parent)
{
    OnCtlColorWhite(*this);
}

bool CDlgWizardPage::OnSetActive()
{
    CDlgWizard* sheet = m_sheet;
    if (!sheet)
        return true;
    // SetActivePage has already stored this page's index. With three pages, index 0 gives Next, 1
    // gives Back and Next, and 2 gives Back and Finish.
    const int active = sheet->GetActiveIndex();
    const int count = sheet->GetPageCount();
    unsigned flags = 0;
    if (active > 0)
        flags |= CDlgWizard::kWizBack;
    if (active < count - 1)
        flags |= CDlgWizard::kWizNext;
    if (count == active + 1)
        flags |= CDlgWizard::kWizFinish;
    sheet->SetWizardButtons(flags);
    if (count == 1) {
        sheet->GetButton(CDlgWizard::kIdBack)->hide();
        sheet->GetButton(CDlgWizard::kIdNext)->hide();
    }
    sheet->setWindowTitle(sheet->GetCaption());
    return true;
}

CDlgWizard::CDlgWizard(const QString& caption, QWidget* parent, int startPage)
    : QDialog(parent)
    , m_caption(caption)
    , m_startPage(startPage)
{
    setWindowTitle(caption);
    OnCtlColorWhite(*this);
    m_back = MakeButton(QCoreApplication::translate("CDlgWizard", "< &Back"), kIdBack);
    m_next = MakeButton(QCoreApplication::translate("CDlgWizard", "&Next >"), kIdNext);
    m_finish = MakeButton(QCoreApplication::translate("CDlgWizard", "Finish"), kIdFinish);
    m_cancel = MakeButton(QCoreApplication::translate("CDlgWizard", "Cancel"), kIdCancel);
    m_finish->hide();
}

CDlgWizard::~CDlgWizard() = default;

CCtrlBtnMac* CDlgWizard::MakeButton(const QString& text, int id)
{
    auto* button = new CCtrlBtnMac(text, this);
    button->SetDlgCtrlID(id);
    button->setFont(GetFontMgr().GetFont(0, 8, false, false));
    connect(button, &CCtrlBtnMac::BnClicked, this, [this](int controlId, CCtrlBtnMac*) { OnCommand(controlId); });
    return button;
}

CDlgWizardPage* CDlgWizard::AddPage(std::unique_ptr<CDlgWizardPage> page)
{
    CDlgWizardPage* added = page.release();
    added->setParent(this);
    // An explicitly hidden child stays hidden when the sheet is shown; otherwise the pages would
    // appear together.
    added->hide();
    added->m_sheet = this;
    m_pages.push_back(added);
    return added;
}

std::unique_ptr<CDlgWizardPage> CDlgWizard::RemovePage(int index)
{
    CDlgWizardPage* page = GetPage(index);
    if (!page || index == m_active)
        return nullptr;
    m_pages.erase(m_pages.begin() + index);
    // Keeps the index on the same page: with page 2 active, removing page 0 makes it page 1.
    if (m_active > index)
        --m_active;
    page->hide();
    // Detaching from the sheet is what lets the caller own the page; otherwise both would delete
    // it.
    page->setParent(nullptr);
    page->m_sheet = nullptr;
    return std::unique_ptr<CDlgWizardPage>(page);
}

CDlgWizardPage* CDlgWizard::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

bool CDlgWizard::SetActivePage(int index)
{
    CDlgWizardPage* page = GetPage(index);
    if (!page)
        return false;
    const int previous = m_active;
    // Set before the page's hooks run, because OnSetActive reads it to choose the buttons; a
    // refusal puts the old index back and leaves the old page showing.
    m_active = index;
    if (!page->m_initialised) {
        page->m_initialised = true;
        page->setGeometry(m_pageRect);
        page->OnInitDialog();
    }
    if (!page->OnSetActive()) {
        m_active = previous;
        return false;
    }
    if (CDlgWizardPage* old = GetPage(previous); old && old != page)
        old->hide();
    page->setGeometry(m_pageRect);
    page->show();
    return true;
}

void CDlgWizard::SetWizardButtons(unsigned flags)
{
    m_back->setEnabled((flags & kWizBack) != 0);
    // Finish wins over Next when both flags are set; with neither, Next shows but is disabled.
    if (flags & kWizFinish) {
        m_next->hide();
        m_finish->setEnabled(true);
        m_finish->show();
    } else {
        m_finish->hide();
        m_next->setEnabled((flags & kWizNext) != 0);
        m_next->show();
    }
}

void CDlgWizard::SetFixedSize(int width, int height)
{
    // Only stored here: OnInitDialog reads it once, so it has to be set before the first show.
    m_fixedWidth = width;
    m_fixedHeight = height;
}

CCtrlBtnMac* CDlgWizard::GetButton(int id) const
{
    switch (id) {
    case kIdBack: return m_back;
    case kIdNext: return m_next;
    case kIdFinish: return m_finish;
    case kIdCancel: return m_cancel;
    default: return nullptr;
    }
}

QSize CDlgWizard::NaturalSize() const
{
    QSize page(CDlgWizardPage::kTemplateWidth, CDlgWizardPage::kTemplateHeight);
    for (const CDlgWizardPage* p : m_pages)
        page = page.expandedTo(p->sizeHint());
    return QSize(page.width(), page.height() + kButtonRowHeight);
}

void CDlgWizard::setVisible(bool visible)
{
    // Done here rather than in the constructor, so that the virtual OnInitDialog reaches a derived
    // sheet and pages can be added first.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CDlgWizard::OnInitDialog()
{
    QSize size = NaturalSize();
    // A fixed size only shrinks the sheet.
    if (m_fixedWidth > 0 && m_fixedWidth < size.width())
        size.setWidth(m_fixedWidth);
    if (m_fixedHeight > 0 && m_fixedHeight < size.height())
        size.setHeight(m_fixedHeight);
    setFixedSize(size);
    // A hidden window gets its resize event only when shown, and the activation below already
    // needs the page rectangle.
    LayoutChildren();
    // Without pages the index clamps to 0 and the activation fails, which leaves Back and Next
    // disabled.
    if (!SetActivePage(std::clamp(m_startPage, 0, std::max(0, GetPageCount() - 1))))
        SetWizardButtons(0);
}

void CDlgWizard::LayoutChildren()
{
    const int w = width();
    const int h = height();
    // On a 760 by 648 sheet the buttons sit at y 612, with Cancel at x 669, Next or Finish at 581
    // and Back at 501, touching Next.
    m_pageRect = QRect(0, 0, w, std::max(0, h - kButtonRowHeight));
    const int y = h - kButtonRowHeight + (kButtonRowHeight - kButtonHeight) / 2;
    const int cancelX = w - kButtonMargin - kButtonWidth;
    const int nextX = cancelX - kButtonGap - kButtonWidth;
    m_cancel->setGeometry(cancelX, y, kButtonWidth, kButtonHeight);
    m_next->setGeometry(nextX, y, kButtonWidth, kButtonHeight);
    m_finish->setGeometry(nextX, y, kButtonWidth, kButtonHeight);
    m_back->setGeometry(nextX - kButtonWidth, y, kButtonWidth, kButtonHeight);
    if (CDlgWizardPage* page = GetActivePage())
        page->setGeometry(m_pageRect);
}

void CDlgWizard::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutChildren();
}

void CDlgWizard::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The etched line between the pages and the button row.
    QPainter p(this);
    const int y = m_pageRect.bottom() + 1;
    p.setPen(QColor(160, 160, 160));
    p.drawLine(kButtonMargin, y, width() - kButtonMargin - 1, y);
    p.setPen(Qt::white);
    p.drawLine(kButtonMargin, y + 1, width() - kButtonMargin - 1, y + 1);
}

void CDlgWizard::OnCommand(int id)
{
    CDlgWizardPage* page = GetActivePage();
    switch (id) {
    case kIdBack:
        if (page && page->OnWizardBack() == 0)
            SetActivePage(m_active - 1);
        break;
    case kIdNext:
        if (page && page->OnWizardNext() == 0)
            SetActivePage(m_active + 1);
        break;
    case kIdFinish:
        // Neither this nor Cancel asks the page or calls ControlsToData; a derived sheet that
        // needs either does it in its override.
        done(kIdFinish);
        break;
    case kIdCancel:
        done(kIdCancel);
        break;
    default:
        break;
    }
}

void CDlgWizard::reject()
{
    // QDialog's own reject would end with 0 instead of 2 and bypass an override of OnCommand.
    OnCommand(kIdCancel);
}

void CDlgWizard::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        for (CCtrlBtnMac* button : {m_finish, m_next}) {
            if (!button->isHidden() && button->isEnabled()) {
                OnCommand(button->GetDlgCtrlID());
                break;
            }
        }
        // Swallowed even when neither button can act, so that QDialog does not press a default
        // button instead.
        return;
    }
    QDialog::keyPressEvent(event);
}
