#pragma once
// The whole making of a DVD-Video from a project: every album with slides encoded as one
// title (a chapter at each slide, or as many as a title holds spread evenly over them, its
// slides' subtitles as its sub-picture stream) by the DVD pipeline the video output wizard
// uses, every menu page made a menu, the VOB and information files assembled, then the
// folder, the image or the disc written.
//
// Everything is built in a work folder beside the target (a temporary folder for a disc)
// that goes at the end, whatever the outcome: a folder target receives VIDEO_TS/ and
// AUDIO_TS/ only once they are whole, an image replaces an older one of its name only once
// it is whole, and a stopped or failed run leaves nothing behind.
#include <QString>
#include <QStringList>

#include "output/dvd/MenuVob.h"

#include <memory>
#include <vector>

class CProject;
class IProgress;

namespace dvd {

struct MakerOptions {
    enum class Target { kFolder, kImage, kDisc };
    Target target = Target::kFolder;
    // The folder that receives VIDEO_TS/ and AUDIO_TS/, the image file, or the drive.
    QString output;
    // The disc's name (A-Z 0-9 _, at most 32); empty: CDvdMaker::DiscVolumeId().
    QString volumeId;
    // The room the disc has, in 2048-byte units (a single-layer DVD by default).
    int discUnits = 2441600;
    // Make the disc even when the project's estimate is larger than discUnits.
    bool force = false;
};

class CDvdMaker {
public:
    // The project is read while Make runs and must not change meanwhile.
    CDvdMaker(const CProject& project, MakerOptions options);
    ~CDvdMaker();
    CDvdMaker(const CDvdMaker&) = delete;
    CDvdMaker& operator=(const CDvdMaker&) = delete;

    // The media files the disc is made of that cannot be read, each once, in project order.
    QStringList FindMissingMedia() const;
    // What the project holds beyond what a DVD can (titles, buttons of a page, menu pages),
    // one text for each, in the project's terms; empty when the disc can hold it all.
    QStringList FindLimitsPassed() const;
    // One line for each album with more slides than its title can hold chapters: its
    // chapters are spread evenly over its slides.
    QStringList ChapterNotes() const;
    // The project's estimate of the disc's size, in 2048-byte units.
    int EstimateUnits() const;
    bool FitsDisc() const { return EstimateUnits() <= m_options.discUnits; }

    // The menu pages of the disc, in the order Make makes them (0 without menus).
    int GetMenuPageCount() const;
    int GetDrawnMenuCount() const { return int(m_drawnMenus.size()); }
    // Draws the next menu page not drawn yet, now, on the calling thread, for the next Make
    // to use: the page items' pictures are shared with the windows that show them, so a
    // Make on a worker has its menus drawn first on the windows' thread, a page a call so
    // that the window goes on (and can stop) between pages. Make draws the pages not drawn
    // beforehand itself. False when the page could not be drawn (GetError says why).
    bool DrawNextMenu();

    // Makes the disc, reporting percent and a status text naming the album or menu being
    // made. False when it was stopped (Progress returned 0: GetError is empty) or failed
    // (GetError says why). Refuses, before anything is written, a project without albums
    // with slides, one a DVD cannot hold, one with missing media, and one that does not fit
    // without force.
    bool Make(IProgress* progress);

    const QString& GetError() const { return m_error; }
    bool WasStopped() const { return m_stopped; }
    // The last Make refused a project larger than the disc (force would have made it).
    bool WasTooBig() const { return m_tooBig; }

    // The volume name made from a file or folder name: upper case, A-Z 0-9 _ only, at most
    // 32 characters, "DVD" when nothing is left.
    static QString VolumeIdFor(const QString& name);
    // The disc's volume name wherever a disc is made: the volume label of the preferences'
    // Output page, else the open project's name, else "DVD"; each made as VolumeIdFor
    // makes it. Read on the thread that owns the document.
    static QString DiscVolumeId();

private:
    class CRun;

    const CProject& m_project;
    MakerOptions m_options;
    std::vector<MenuVobInput> m_drawnMenus;
    std::unique_ptr<CRun> m_drawing; // the settings and navigation the drawn pages follow
    QString m_error;
    bool m_stopped = false;
    bool m_tooBig = false;
};

} // namespace dvd
