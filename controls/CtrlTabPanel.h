#pragma once
// The paged container of dialogs and editors: a white rounded panel whose pages are
// CCtrlTabPanelPg children, with a bottom tab strip along its lower edge.
//
// Every page keeps its logical index; a hidden page loses its tab (the tab index counts
// only pages with tabs) and gets it back at its place when shown. The panel does not own
// its pages.
#include "controls/CtrlTabBtm.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class CCtrlTabPanelPg : public QWidget {
    Q_OBJECT
public:
    // Pages start hidden; the panel shows the page of the selected tab.
    explicit CCtrlTabPanelPg(QWidget* panel = nullptr);

    // The page's tab title.
    virtual QString GetTitle() const { return {}; }
    // Whether the page's tab is to be shown; pages may refresh themselves here.
    virtual bool IsPageShown() { return true; }

    // The window the page reports to: the panel's owner, set when it is inserted.
    QWidget* Owner() const { return m_owner; }
    void SetOwner(QWidget* owner) { m_owner = owner; }

private:
    QPointer<QWidget> m_owner;
};

class CCtrlTabPanel : public QWidget, public ICtrlTabBtmOwner {
    Q_OBJECT
public:
    explicit CCtrlTabPanel(unsigned stripStyle = CCtrlTabBtm::TbsAutoHideButtons, QWidget* parent = nullptr);

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    // The window the pages report to; the parent when none is set.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* OwnerOrParent() const;

    // Inserts a page at a logical index (0 to the page count) with its tab title; the
    // strip's negative codes are returned unchanged (-2 out of range, -7 title too long).
    int InsertPage(int index, const QString& title, QWidget* page);
    // InsertPage with the page's own title.
    int AddPage(int index, CCtrlTabPanelPg* page);

    // Selects the page's tab without notification and shows the page; nothing for a hidden
    // page or an index out of range.
    void SetActivePage(int page);
    int GetActivePage() const;
    // The page window, whether it has a tab or not; null out of range.
    QWidget* GetPage(int page) const;
    CCtrlTabPanelPg* GetPageObject(int page) const;
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    int GetTabCount() const { return m_strip->GetItemCount(); }
    bool IsPageHidden(int page) const;

    // Hides (hide true) or shows a page's tab; nothing out of range.
    void ShowPage(int page, bool hide);
    // Asks every page whether its tab is shown; when the active page goes, SelChange.
    virtual void UpdatePageVisibility();

    int PageToTab(int page) const;
    int TabToPage(int tab) const;

    CCtrlTabBtm* Strip() const { return m_strip; }

    int OnTabBtmNotify(const CCtrlTabBtmNotify& record) override;

signals:
    // The user selected another page, or the active page was hidden (the panel's id).
    void SelChange(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowTabPage(int tab);
    QRect PageRect() const;

    int m_id = -1;
    QPointer<QWidget> m_owner;
    CCtrlTabBtm* m_strip; // child
    struct PageEntry {
        bool hidden = false;
        QPointer<QWidget> window; // the page while it is hidden
        QString title;            // given at insertion
    };
    std::vector<PageEntry> m_pages; // one per logical page, never fewer

};
