#pragma once
// Where the DVD menu leads: the pages in the order a player shows them, the buttons of each
// page and what a button, or the end of an album, does next. The menu preview follows it
// and the disc is written from it, so the two cannot disagree.

#include "core/ProjMenuLayout.h"

#include <vector>

class CAlbum;
class CProject;
class CProjMenuPage;
class CProjMenuPageItem;

class CMenuNavigation {
public:
    struct Button {
        const CProjMenuPageItem* item = nullptr;
        MenuRect rect;   // in the 800 x 600 design space
        int action = 0;  // MenuAction
        int target = 0;
        int extra = 0;
    };

    // What following a button does.
    struct Step {
        enum Kind { kNothing, kShowPage, kPlayAlbums };
        Kind kind = kNothing;
        int page = -1;                 // global page index, for kShowPage
        std::vector<CAlbum*> queue;    // for kPlayAlbums, in playing order
        bool loop = false;             // restart the queue after its last album
        bool playAll = false;          // the queue is every album of the project
    };

    // Reads the project as it is now; keep no navigation across edits of the project.
    explicit CMenuNavigation(const CProject& project);

    // Pages in global order (main pages, then chapter pages); 0 without menus.
    int GetPageCount() const;
    const CProjMenuPage* GetPage(int globalIndex) const;
    // The visible items of the page that have an action, in the page's order.
    std::vector<Button> GetButtons(int globalIndex) const;

    // The albums that have slides, in project order: the titles of the disc.
    const std::vector<CAlbum*>& GetTitles() const { return m_titles; }
    // Index in GetTitles, or -1.
    int GetTitleIndex(const CAlbum* album) const;

    // What a button's action and target lead to (the menu preview's message 1025). Any
    // values are taken, as a project file may hold them: an action, page or album that
    // the project does not have leads nowhere (kNothing), in the preview as on the disc.
    Step Follow(int action, int target) const;

    // What plays after an album (a title index) that a button of a page started: the next
    // title index, or -1 when the menu page it was chosen from comes back.
    int NextAfterGroupAlbum(int title) const;
    // The same for an album played by "play all": every title in turn, then -1.
    int NextAfterPlayAll(int title) const;

private:
    const CProject& m_project;
    std::vector<CAlbum*> m_titles;
};
