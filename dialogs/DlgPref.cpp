/*
 * Builds the preferences dialog as a tab panel of three pages above OK, Cancel and Defaults
 * buttons. The pages hold the settings logic, while the dialog only passes commands on. OK calls
 * Save on the pages and then closes, Cancel closes without calling Save, and Defaults reaches just
 * the active page. A free function also lets preference code send a hint to the document's views.
 */
#include "dialogs/DlgPref.h"

#include "controls/CtrlTabPanel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "core/DialogServices.h"
#include "core/MainDoc.h"
#include "dialogs/DlgPrefBurn.h"
#include "dialogs/DlgPrefGen.h"
#include "dialogs/DlgPrefVid.h"
#include "dialogs/WhiteBackground.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;
constexpr unsigned kTextDefaults = 10187;
constexpr unsigned kTextTitle = 10228;
constexpr int kFamilyVerdana = 0;

} // namespace

void SendPrefHint(int hint)
{
    // With no document open the hint is dropped.
    if (CMainDoc* document = GetAppContext().GetDocument())
        document->UpdateAllViews(nullptr, hint);
}

CDlgPrefPage::CDlgPrefPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    setWindowTitle(title);
    // A plain child widget doesn't paint its palette's window colour unless auto-fill is on, so
    // the white set below depends on this.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

CDlgPref::CDlgPref(QWidget* parent, int startPage)
    : QDialog(parent), m_startPage(startPage)
{
    OnCtlColorWhite(*this);
    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->SetDlgCtrlID(kIdOk);
    m_ok->setFont(small);
    // QRect built from two points includes both corners: 437 to 511 gives a width of 75, 494 to
    // 516 a height of 23.
    m_ok->setGeometry(QRect(QPoint(437, 494), QPoint(511, 516)));
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgPref::accept);
    SetDefaultButton(*this, m_ok);
    m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(small);
    m_cancel->setGeometry(QRect(QPoint(525, 494), QPoint(599, 516)));
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgPref::reject);
    m_defaults = new CCtrlBtnMac(LoadUiText(kTextDefaults), this);
    m_defaults->SetDlgCtrlID(kIdDefaults);
    m_defaults->setFont(small);
    m_defaults->setGeometry(QRect(QPoint(40, 494), QPoint(114, 516)));
    connect(m_defaults, &QAbstractButton::clicked, this, &CDlgPref::OnDefaults);
    m_panel = new CCtrlTabPanel(CCtrlTabBtm::TbsAutoHideButtons, this);
    AddPage(new CDlgPrefGen(m_panel));
    AddPage(new CDlgPrefVid(m_panel));
    AddPage(new CDlgPrefBurn(m_panel));
    m_panel->setGeometry(40, 30, 560, 420);
    // Must follow the AddPage calls, since the start page has to exist before it can be activated.
    m_panel->SetActivePage(m_startPage);
    resize(640, 560);
    setWindowTitle(LoadUiText(kTextTitle));
}

CDlgPref::~CDlgPref() = default;

void CDlgPref::AddPage(CDlgPrefPage* page)
{
    m_panel->InsertPage(m_panel->GetPageCount(), page->GetTitle(), page);
}

int CDlgPref::GetPageCount() const
{
    return m_panel->GetTabCount();
}

CDlgPrefPage* CDlgPref::GetPage(int tab) const
{
    // Takes a tab position, which TabToPage turns into the panel's page index; the result is null
    // if the widget isn't a CDlgPrefPage.
    return qobject_cast<CDlgPrefPage*>(m_panel->GetPage(m_panel->TabToPage(tab)));
}

void CDlgPref::accept()
{
    for (int tab = 0; tab < GetPageCount(); ++tab) {
        if (CDlgPrefPage* page = GetPage(tab))
            page->Save();
    }
    QDialog::accept();
}

void CDlgPref::OnDefaults()
{
    // This is already a page index, so it goes to the panel directly and not through GetPage,
    // which expects a tab.
    const int page = m_panel->GetActivePage();
    if (page < 0)
        return;
    if (auto* prefPage = qobject_cast<CDlgPrefPage*>(m_panel->GetPage(page)))
        prefPage->SetDefaults();
}
