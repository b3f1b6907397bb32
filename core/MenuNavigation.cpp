/*
 * Takes a snapshot of the non-empty albums when constructed and answers later questions by index
 * into it, while page lookups go to the project's menu at each call. Follow turns a button's
 * action and target into a step: it looks the target up first and returns the untouched kNothing
 * step when nothing is found. The NextAfter methods walk the same title list, and Follow builds a
 * group's queue with NextAfterGroupAlbum.
 */
#include "core/MenuNavigation.h"

#include "core/Album.h"
#include "core/ProjMenu.h"
#include "core/Project.h"

#include <algorithm>

CMenuNavigation::CMenuNavigation(const CProject& project) : m_project(project)
{
    for (CAlbum* album = project.GetNextNonEmptyAlbum(nullptr); album; album = project.GetNextNonEmptyAlbum(album))
        m_titles.push_back(album);
}

int CMenuNavigation::GetPageCount() const
{
    const CProjMenu* menu = m_project.GetMenu();
    if (!menu->HasFlags(0))
        return 0;
    return menu->GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
}

const CProjMenuPage* CMenuNavigation::GetPage(int globalIndex) const
{
    if (globalIndex < 0 || globalIndex >= GetPageCount())
        return nullptr;
    return m_project.GetMenu()->GetPageAt(globalIndex);
}

std::vector<CMenuNavigation::Button> CMenuNavigation::GetButtons(int globalIndex) const
{
    std::vector<Button> buttons;
    const CProjMenuPage* page = GetPage(globalIndex);
    if (!page)
        return buttons;
    for (const auto& item : page->GetItems()) {
        Button button;
        item->GetAction(&button.action, &button.target, &button.extra);
        if (item->IsHidden() || button.action == MenuActionNone)
            continue;
        button.item = item.get();
        button.rect = item->GetRect();
        buttons.push_back(button);
    }
    return buttons;
}

int CMenuNavigation::GetTitleIndex(const CAlbum* album) const
{
    // A null album gives -1 too, since the constructor stores no null; Follow and
    // NextAfterGroupAlbum pass on lookup results without a null test of their own.
    const auto it = std::find(m_titles.begin(), m_titles.end(), album);
    return it == m_titles.end() ? -1 : int(it - m_titles.begin());
}

CMenuNavigation::Step CMenuNavigation::Follow(int action, int target) const
{
    Step step;
    switch (action) {
    case MenuActionPlayAlbum: {
        CAlbum* album = m_project.GetAlbum(target);
        const int title = GetTitleIndex(album);
        if (title < 0)
            return step; // a link to an album that is gone or empty
        step.kind = Step::kPlayAlbums;
        step.queue.push_back(album);
        if (const CAlbumGrp* group = album->GetGroup())
            step.loop = group->GetLoop() != 0;
        // The test against the starting album ends the walk in a looping group: started at B of A,
        // B, C, the queue becomes B, C, A and stops when B comes round again.
        for (int next = NextAfterGroupAlbum(title); next >= 0 && m_titles[size_t(next)] != album;
             next = NextAfterGroupAlbum(next))
            step.queue.push_back(m_titles[size_t(next)]);
        return step;
    }
    case MenuActionMainPage:
    case MenuActionChapterPage: {
        const int page = m_project.GetMenu()->ToGlobalPageIndex(
            action == MenuActionMainPage ? CProjMenuPage::MainPage : CProjMenuPage::ChapterPage, target);
        // GetPage does the range check, so a page number that maps outside the menu leaves the
        // step at kNothing.
        if (!GetPage(page))
            return step;
        step.kind = Step::kShowPage;
        step.page = page;
        return step;
    }
    case MenuActionPlayAll:
        if (m_titles.empty())
            return step;
        step.kind = Step::kPlayAlbums;
        step.playAll = true;
        step.queue = m_titles;
        return step;
    default: return step;
    }
}

int CMenuNavigation::NextAfterGroupAlbum(int title) const
{
    if (title < 0 || title >= int(m_titles.size()))
        return -1;
    const CAlbumGrp* group = m_titles[size_t(title)]->GetGroup();
    if (!group)
        return -1;
    return GetTitleIndex(group->GetNextNonEmptyAlbum(m_titles[size_t(title)], group->GetLoop() != 0));
}

int CMenuNavigation::NextAfterPlayAll(int title) const
{
    if (title < 0 || title + 1 >= int(m_titles.size()))
        return -1;
    return title + 1;
}
