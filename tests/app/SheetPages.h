#pragma once
// Pages of the slide settings as a person reaches them: a sub-page found by its type, and a
// tab clicked with the mouse.
#include "controls/CtrlTabBtm.h"
#include "controls/CtrlTabPanel.h"
#include "dialogs/DlgPicConfPage.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstddef>

namespace apptest {

// Clicks the tab of the page; the page is shown then.
inline void ClickTab(CCtrlTabPanel& tabs, int page)
{
    const CCtrlTabBtm::Item* tab = tabs.Strip()->GetItem(tabs.PageToTab(page));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tabs.Strip(), Qt::LeftButton, {}, tab->tabRect.ToQRect().center());
    ASSERT_EQ(tabs.GetActivePage(), page);
}

// The sub-page of type T of the page, and its index; null when there is none.
template <class T>
T* SubPageOf(CDlgPicConfPage& main, int* index)
{
    const auto& pages = main.GetSubPages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (auto* page = dynamic_cast<T*>(pages[i])) {
            *index = int(i);
            return page;
        }
    return nullptr;
}

// The sub-page of type T of the page, shown by a click on its tab; null when there is none.
template <class T>
T* ShowSubPage(CDlgPicConfPage& main)
{
    int tab = -1;
    T* page = SubPageOf<T>(main, &tab);
    if (page)
        ClickTab(*main.GetTabPanel(), tab);
    return page;
}

} // namespace apptest
