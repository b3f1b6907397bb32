/*
 * Keeps a list of logical pages in step with a tab strip that knows just the pages with tabs.
 * PageToTab and TabToPage convert between the two numberings by counting hidden entries, so they
 * depend on the hidden flags matching the strip's items. A user's selection comes back through
 * OnTabBtmNotify, which shows the page and emits SelChange; selections made by code show the page
 * directly. A page's window is held by its strip item while it has a tab and by its PageEntry
 * while hidden.
 */
#include "controls/CtrlTabPanel.h"

#include <QPainter>

// ---- CCtrlTabPanelPg ----

CCtrlTabPanelPg::CCtrlTabPanelPg(QWidget* panel) : QWidget(panel)
{
    // An explicit hide keeps Qt from showing the page along with its parent panel.
    hide();
}

// ---- CCtrlTabPanel ----

CCtrlTabPanel::CCtrlTabPanel(unsigned stripStyle, QWidget* parent)
    : QWidget(parent), m_strip(new CCtrlTabBtm(stripStyle, this))
{
    m_strip->SetDlgCtrlID(-1);
    m_strip->SetFaceColor(QColor(255, 255, 255));
    m_strip->setGeometry(0, 0, 0, 0);
}

QWidget* CCtrlTabPanel::OwnerOrParent() const
{
    return m_owner ? m_owner.data() : parentWidget();
}

int CCtrlTabPanel::PageToTab(int page) const
{
    if (page < 0 || page >= GetPageCount() || m_pages[std::size_t(page)].hidden)
        return -1;
    int tab = page;
    // With page 1 of three hidden, page 2 gives 2 - 1 = tab 1.
    for (int i = 0; i < page; ++i)
        tab -= m_pages[std::size_t(i)].hidden ? 1 : 0;
    return tab;
}

int CCtrlTabPanel::TabToPage(int tab) const
{
    if (tab < 0)
        return -1;
    int seen = -1;
    // The count advances on pages with tabs alone, since && skips the increment for hidden ones.
    for (int i = 0; i < GetPageCount(); ++i)
        if (!m_pages[std::size_t(i)].hidden && ++seen == tab)
            return i;
    return -1;
}

bool CCtrlTabPanel::IsPageHidden(int page) const
{
    return page >= 0 && page < GetPageCount() && m_pages[std::size_t(page)].hidden;
}

int CCtrlTabPanel::InsertPage(int index, const QString& title, QWidget* page)
{
    if (index < 0 || index > GetPageCount())
        return CCtrlTabBtm::ErrRange;
    // the strip counts only the pages with tabs before the place
    int tab = index;
    for (int i = 0; i < index; ++i)
        tab -= m_pages[std::size_t(i)].hidden ? 1 : 0;
    // The strip goes first: if it refuses the title or place, m_pages is still untouched.
    const int result = m_strip->InsertItem(tab, title, page);
    if (result < 0)
        return result;
    // The owner is passed on once, here; a later SetOwner on the panel does not reach pages
    // already inserted.
    if (auto* pg = qobject_cast<CCtrlTabPanelPg*>(page))
        pg->SetOwner(OwnerOrParent());
    if (page) {
        page->hide();
        page->setGeometry(PageRect());
    }
    m_pages.insert(m_pages.begin() + index, PageEntry{false, nullptr, title});
    return index;
}

int CCtrlTabPanel::AddPage(int index, CCtrlTabPanelPg* page)
{
    return InsertPage(index, page ? page->GetTitle() : QString(), page);
}

void CCtrlTabPanel::SetActivePage(int page)
{
    const int tab = PageToTab(page);
    if (tab >= 0 && m_strip->SetCurSel(tab, false) == 0)
        ShowTabPage(tab);
}

int CCtrlTabPanel::GetActivePage() const
{
    return TabToPage(m_strip->GetCurSel());
}

QWidget* CCtrlTabPanel::GetPage(int page) const
{
    if (page < 0 || page >= GetPageCount())
        return nullptr;
    if (m_pages[std::size_t(page)].hidden)
        return m_pages[std::size_t(page)].window;
    const CCtrlTabBtm::Item* item = m_strip->GetItem(PageToTab(page));
    return item ? item->window.data() : nullptr;
}

CCtrlTabPanelPg* CCtrlTabPanel::GetPageObject(int page) const
{
    return qobject_cast<CCtrlTabPanelPg*>(GetPage(page));
}

void CCtrlTabPanel::ShowTabPage(int tab)
{
    // Hidden pages have no strip item and are not touched here; ShowPage has already hidden their
    // windows.
    for (int t = 0; t < m_strip->GetItemCount(); ++t)
        if (QWidget* window = m_strip->GetItem(t)->window)
            window->setVisible(t == tab);
}

void CCtrlTabPanel::ShowPage(int page, bool hide)
{
    if (page < 0 || page >= GetPageCount())
        return;
    PageEntry& entry = m_pages[std::size_t(page)];
    if (hide && !entry.hidden) {
        // Must be read before the hidden flag is set, because PageToTab returns -1 for a hidden
        // page.
        const int tab = PageToTab(page);
        QWidget* window = m_strip->GetItem(tab)->window;
        entry.hidden = true;
        entry.window = window;
        if (window)
            window->hide();
        const bool wasSelected = tab == m_strip->GetCurSel();
        m_strip->DeleteItem(tab);
        // Negative when no tab is left to select; then no page is shown.
        const int now = m_strip->GetCurSel();
        if (wasSelected && now >= 0) {
            m_strip->SetCurSel(now, false);
            ShowTabPage(now);
        }
    } else if (!hide && entry.hidden) {
        QWidget* window = entry.window;
        // Cleared before PageToTab, which then yields the place where the tab returns.
        entry.hidden = false;
        entry.window = nullptr;
        const int tab = PageToTab(page);
        const int selected = m_strip->GetCurSel();
        m_strip->InsertItem(tab, entry.title, window);
        // A tab inserted at or before the selected one pushes it right: with tab 2 selected and an
        // insertion at 1, the same page is now tab 3.
        if (selected >= tab && selected >= 0)
            m_strip->SetCurSel(selected + 1, false);
    }
}

void CCtrlTabPanel::UpdatePageVisibility()
{
    if (m_pages.empty())
        return;
    // A logical index stays valid through the loop, as hiding removes a tab but no entry.
    const int active = GetActivePage();
    for (int i = 0; i < GetPageCount(); ++i)
        if (CCtrlTabPanelPg* page = GetPageObject(i))
            ShowPage(i, !page->IsPageShown());
    if (active >= 0 && m_pages[std::size_t(active)].hidden)
        emit SelChange(m_id);
}

int CCtrlTabPanel::OnTabBtmNotify(const CCtrlTabBtmNotify& record)
{
    if (record.code == CCtrlTabBtm::NotifySelected) {
        ShowTabPage(m_strip->GetCurSel());
        emit SelChange(m_id);
    }
    return 0;
}

QRect CCtrlTabPanel::PageRect() const
{
    // At height 200 the page spans 6 to 174, the outline ends at 179.5 and the strip covers 179 to
    // 199.
    return QRect(6, 6, width() - 12, height() - 32);
}

void CCtrlTabPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() <= 0 || height() <= 0)
        return;
    m_strip->setGeometry(6, height() - 21, width() - 12, 20);
    for (int i = 0; i < GetPageCount(); ++i)
        if (QWidget* page = GetPage(i))
            page->setGeometry(PageRect());
}

void CCtrlTabPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // The half-pixel offset centres the one-pixel pen on pixels, keeping straight edges sharp
    // under antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 20 - 1), 5, 5);
}
