#pragma once
// A project of groups and albums with a DVD menu, and the disc folder written from it: the
// albums' cells in VTS_01_1.VOB, one menu cell per page in VIDEO_TS.VOB, the program from
// the menu's navigation and the information files. Titles have at most three chapters.
// Menus are plain clips or, when asked, the pages drawn with their buttons.

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/MenuNavigation.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "output/dvd/DiscProgram.h"
#include "output/dvd/IfoWriter.h"
#include "output/dvd/MenuVob.h"
#include "output/dvd/VobAssembler.h"

#include "tests/output/dvd/DiscFolder.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace discfolder {

struct Shape {
    std::vector<std::vector<int>> slides; // per group, per album
    std::vector<bool> loops;              // per group
    int menuFlags = 3;
};

// A new document's project holding these groups and albums; every slide shows a picture.
class ProjectMaker {
public:
    CProject& Make(const Shape& shape)
    {
        InstallAppModelHooks();
        m_doc = std::make_unique<CMainDoc>(true);
        EXPECT_TRUE(m_doc->OnNewDocument());
        CProject& project = m_doc->GetProject();
        const QString picture = m_dir.filePath(QStringLiteral("p.png"));
        QImage(16, 16, QImage::Format_RGB32).save(picture);
        for (size_t g = 0; g < shape.slides.size(); ++g) {
            CAlbumGrp* group = g == 0 ? project.GetGroup(0) : project.AddNewGroup(QStringLiteral("G%1").arg(g));
            group->SetLoop(g < shape.loops.size() && shape.loops[g]);
            for (size_t a = 0; a < shape.slides[g].size(); ++a) {
                CAlbum* album = a == 0 ? group->GetAlbum(0) : group->AddNewAlbum(QStringLiteral("A%1.%2").arg(g).arg(a));
                for (int s = 0; s < shape.slides[g][a]; ++s) {
                    CSlide slide;
                    slide.AddItem(CAlbumItem(picture));
                    album->AddSlide(slide);
                }
            }
        }
        project.GetMenu()->SetFlags(shape.menuFlags);
        project.GetMenu()->RebuildMenuPages(3);
        project.GetMenu()->RebindMenuItems(3);
        return project;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CMainDoc> m_doc;
};

inline std::array<uint32_t, 16> Palette()
{
    std::array<uint32_t, 16> p{};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint32_t(0x108080 + 0x0E0000 * i);
    return p;
}

// The folder of a disc: VIDEO_TS/ in a temporary folder.
class DiscDir {
public:
    // VIDEO_TS/ in the temporary folder, or in a folder of that name inside it.
    explicit DiscDir(const QString& parent = QString())
        : videoTs(dir.filePath(parent.isEmpty() ? QStringLiteral("VIDEO_TS") : parent + QStringLiteral("/VIDEO_TS")))
    {
        QDir().mkpath(videoTs);
    }

    // Writes VOBs and information files; false with `error` set when the writer refuses.
    bool Write(const CMenuNavigation& nav, const std::vector<bool>& pageLoops)
    {
        layout = dvd::DiscLayout();
        layout.titleAttributes = titleAttributes;
        layout.menuAttributes = menuAttributes;
        std::vector<std::pair<int, int>> titleCells;
        std::vector<dvd::TitleInput> titles;
        for (const CAlbum* album : nav.GetTitles()) {
            dvd::TitleInput in{Clip(kTitleSeconds), {}};
            for (int c = 0; c < std::min(album->GetSlideCount(), kTitleSeconds); ++c)
                in.chapterStarts.push_back(c);
            titles.push_back(in);
        }
        if (!dvd::AssembleTitleVobs(titles, videoTs, layout.titleVobs, titleCells, nullptr, &error))
            return false;
        std::vector<std::array<uint32_t, 16>> menuPalettes(size_t(nav.GetPageCount()),
                                                           realMenus ? dvd::MenuPalette(kSelect, kAction) : Palette());
        if (nav.GetPageCount() > 0) {
            std::vector<QString> menus(size_t(nav.GetPageCount()), Clip(1));
            if (realMenus) {
                for (int k = 0; k < nav.GetPageCount(); ++k) {
                    const auto buttons = nav.GetButtons(k);
                    std::vector<dvd::Command> commands;
                    for (const auto& b : buttons)
                        commands.push_back(dvd::ButtonCommand(nav, k, b));
                    const dvd::MenuVobInput in =
                        dvd::RenderMenuPage(*nav.GetPage(k), buttons, commands, menuAttributes, kSelect, kAction);
                    menus[size_t(k)] = dir.filePath(QStringLiteral("menu%1.mpg").arg(k));
                    if (!dvd::MakeMenuMpeg(in, menus[size_t(k)], nullptr, &error))
                        return false;
                }
            }
            if (!dvd::AssembleMenuVob(menus, videoTs, layout.menuVobs, nullptr, &error))
                return false;
        }
        layout.program = dvd::BuildDiscProgram(nav, pageLoops, titleCells, menuPalettes, Palette());
        return dvd::WriteIfoFiles(layout, videoTs, &error);
    }

    // Sectors of a file of the folder.
    uint32_t Sectors(const char* name) const
    {
        return uint32_t(QFileInfo(videoTs + QLatin1Char('/') + QLatin1String(name)).size() / dvd::kSectorBytes);
    }

    QTemporaryDir dir;
    QString videoTs;
    // Menus drawn from the pages with their buttons, else a plain clip for each page.
    bool realMenus = false;
    static constexpr uint32_t kSelect = 0x0000FF, kAction = 0x00FF00;
    dvd::StreamAttributes titleAttributes;
    dvd::StreamAttributes menuAttributes = [] {
        dvd::StreamAttributes a;
        a.subpicStreams = 1;
        return a;
    }();
    dvd::DiscLayout layout;
    QString error;
};

} // namespace discfolder
