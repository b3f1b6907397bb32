#pragma once
// What the side-bar band needs of the windows above it: the panel that belongs to each bar,
// the main panel's slide list for the bars that add or fit slides, and the DVD menu preview
// (of the project's menu or of the current album). The shell implements it; tests fake it.
#include <memory>

class CBarMusic;
class IMusicSlideList;
class IShellSlideTarget;
class ISlideContainer;
class QWidget;

class ISideBarHost {
public:
    virtual ~ISideBarHost() = default;
    // Shows panel 0 (main slide panel), 2 (DVD menu page editor) or 3 (web panel).
    virtual void ShowPanel(int which) = 0;
    // The main panel's current slide list as the music bar fits it, and as the file browser
    // adds to it (each follows whichever list is current when it is used).
    virtual IMusicSlideList* GetMusicSlideList() = 0;
    virtual IShellSlideTarget* GetSlideTarget() = 0;
    // The same list as the effects bar follows its selection.
    virtual ISlideContainer* GetSlideContainer() = 0;
    // Whether the DVD menu preview exists, and running it with previews paused: on the
    // project's DVD menu when it is on, else on the current album (copied into a project of
    // its own); false when there is neither.
    virtual bool CanPreviewAlbum() const = 0;
    virtual bool PreviewAlbum(QWidget* parent) = 0;
    // The "Make DVD" dialog on the project; false when there is none to run.
    virtual bool MakeDvd(QWidget* parent)
    {
        (void)parent;
        return false;
    }
};
