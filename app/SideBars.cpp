/*
 * Connects the side bars to the main window through small adapter objects. InstallSideBars
 * registers a maker; when the shell runs it, the new bar manager receives a host holding the
 * adapters. They keep no list of their own: CurrentList looks the main panel up for each call, so
 * a changed or missing panel is noticed. Without a list they answer with empty, false, 0 or -1.
 */
#include "app/SideBars.h"

#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/MakeDvdWindow.h"
#include "app/PanelMgr.h"
#include "app/ShellServices.h"
#include "bars/BarMgr.h"
#include "bars/BarMusic.h"
#include "bars/CtrlShell.h"
#include "bars/SideBarHost.h"
#include "core/Album.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "dialogs/DlgPreview.h"
#include "util/AppContext.h"

namespace {

// Whether the menu has a page to show, as the menu editor shows it: switching the menu off
// deletes its pages.
bool HasMenuPages(const CProjMenu& menu)
{
    return menu.GetPageAt(0) != nullptr;
}

// The main panel's current slide list, looked up at each use.
CPanelMainList* CurrentList()
{
    // Null when the slot is empty, holds another kind of window, or the panel has no current list;
    // callers check for it.
    auto* panel = dynamic_cast<CPanelMain*>(GetAppContext().GetWindow(CAppContext::kSlotPanelMain));
    return panel ? panel->GetCurrentList() : nullptr;
}

class CMusicSlides : public IMusicSlideList {
public:
    std::vector<CSlide*> GetSlides() override
    {
        std::vector<CSlide*> slides;
        if (CPanelMainList* list = CurrentList())
            list->GetSlides(slides, false);
        return slides;
    }
    bool IsSelected(int index) override
    {
        CPanelMainList* list = CurrentList();
        return list && list->IsSelected(index);
    }
    bool GetEndTransition(QString* name, double* seconds) override
    {
        CPanelMainList* list = CurrentList();
        return list && list->GetEndTransition(name, seconds);
    }
    bool SetEndTransition(const QString& name, double seconds) override
    {
        CPanelMainList* list = CurrentList();
        return list && list->SetEndTransition(name, seconds);
    }
    void SlidesChanged() override
    {
        if (CPanelMainList* list = CurrentList()) {
            list->Commit();
            list->UpdateItems(true);
        }
    }
};

class CSlideTarget : public IShellSlideTarget {
public:
    int AddFiles(const QStringList& paths) override
    {
        CPanelMainList* list = CurrentList();
        const int added = list ? list->AddUserFiles(paths, -1) : 0;
        if (added > 0)
            list->RefreshThumbnails(true, false);
        return added;
    }
};

class CSlideContainer : public ISlideContainer {
public:
    double GetNextTransition(const CSlide* slide) override
    {
        CPanelMainList* list = CurrentList();
        return list ? list->GetNextTransition(slide) : 0.0;
    }
    void GetSlides(std::vector<CSlide*>& slides, bool selectedOnly) override
    {
        if (CPanelMainList* list = CurrentList())
            list->GetSlides(slides, selectedOnly);
    }
    int IndexOf(const CSlide* slide) override
    {
        CPanelMainList* list = CurrentList();
        return list ? list->IndexOf(slide) : -1;
    }
    int GetCount() override
    {
        CPanelMainList* list = CurrentList();
        return list ? list->GetCount() : 0;
    }
    bool IsEndSelected() override
    {
        CPanelMainList* list = CurrentList();
        return list && list->IsEndSelected();
    }
};

class CSideBarHost : public ISideBarHost {
public:
    void ShowPanel(int which) override
    {
        // The slot's window is checked by type, so the request is dropped when no panel manager is
        // there.
        if (auto* panels = dynamic_cast<CPanelMgr*>(GetAppContext().GetWindow(CAppContext::kSlotPanelMgr)))
            panels->ShowPanel(which);
    }
    IMusicSlideList* GetMusicSlideList() override { return &m_music; }
    // Null here tells the caller there is nowhere to add files. The other two adapters are handed
    // out without this check and answer neutrally when no list exists.
    IShellSlideTarget* GetSlideTarget() override { return CurrentList() ? &m_target : nullptr; }
    ISlideContainer* GetSlideContainer() override { return &m_slides; }
    bool CanPreviewAlbum() const override { return true; }
    // A project whose DVD menu is on shows that menu, as the disc will. Otherwise the current
    // album, copied into a project of its own without DVD menus, plays in the menu preview;
    // without a current album there is nothing to play.
    bool PreviewAlbum(QWidget* parent) override
    {
        if (CProject* own = GetAppContext().GetProject(); own && HasMenuPages(*own->GetMenu())) {
            CDlgPreview preview(own, parent);
            GetAppContext().RunModalPaused(preview);
            return true;
        }
        const CAlbum* current = GetCurrentAlbum();
        if (!current)
            return false;
        // The temporary project lives on the stack and is declared before the dialog, so it is
        // still there while the modal preview runs and is destroyed after the dialog.
        CProject project;
        project.GetMenu()->SetFlags(0);
        CAlbum* album = project.AddNewGroupAlbum();
        if (!album)
            return false;
        // The group is read before CopyFrom and put back after it; otherwise the copy could end up
        // pointing at the source album's group.
        CAlbumGrp* group = album->GetGroup();
        album->CopyFrom(*current);
        album->SetGroup(group); // the copy belongs to the temporary project
        CDlgPreview preview(&project, parent);
        GetAppContext().RunModalPaused(preview);
        return true;
    }

    bool MakeDvd(QWidget* parent) override { return MakeDvdInWindow(parent); }

private:
    CMusicSlides m_music;
    CSlideTarget m_target;
    CSlideContainer m_slides;
};

} // namespace

void InstallSideBars()
{
    // Stores a maker, not a bar manager: nothing is built until the shell has a view. Each call
    // makes a new host, which is handed over to the bar manager, and a manager for that view.
    GetShellServices().createBarManager = [](QWidget* view) -> IBarManager* {
        return new CBarMgr(std::make_unique<CSideBarHost>(), view);
    };
}
