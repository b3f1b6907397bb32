#pragma once
// Project files for the tests of the DVD maker: groups of albums of short picture slides, a
// colour per album, the DVD menu on; and the built program run on them as a child process.
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "tests/media/AudioTestSources.h"
#include "tests/output/ChildProcess.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace makertest {

struct Shape {
    std::vector<std::vector<int>> slides; // per group, per album: the slide count
    double seconds = 1.0;                 // each slide's display time
    double transition = 0.5;
    bool menus = true;
};

// A picture of one colour with the slide's number as a band, saved in the folder.
inline QString MakePicture(const QDir& folder, const QString& name, QColor colour, int band)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(QRect(0, 20 * band, 320, 20), Qt::white);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// Writes the project file at path, its pictures beside it; the picture paths in `pictures`.
inline void WriteProject(const QString& path, const Shape& shape, QStringList* pictures = nullptr)
{
    InstallAppModelHooks();
    const QDir folder = QFileInfo(path).absoluteDir();
    CMainDoc document(false);
    ASSERT_TRUE(document.OnNewDocument());
    CProject& project = document.GetProject();
    int albumNumber = 0;
    for (size_t g = 0; g < shape.slides.size(); ++g) {
        CAlbumGrp* group = g == 0 ? project.GetGroup(0) : project.AddNewGroup(QStringLiteral("Group %1").arg(g + 1));
        ASSERT_NE(group, nullptr);
        for (size_t a = 0; a < shape.slides[g].size(); ++a, ++albumNumber) {
            CAlbum* album =
                a == 0 ? group->GetAlbum(0) : group->AddNewAlbum(QStringLiteral("Album %1.%2").arg(g + 1).arg(a + 1));
            ASSERT_NE(album, nullptr);
            const QColor colour = QColor::fromHsv((albumNumber * 97) % 360, 200, 220);
            for (int s = 0; s < shape.slides[g][a]; ++s) {
                const QString picture =
                    MakePicture(folder, QStringLiteral("a%1-s%2.png").arg(albumNumber).arg(s), colour, s);
                if (pictures)
                    pictures->push_back(picture);
                CSlide slide;
                slide.AddItem(CAlbumItem(picture));
                slide.SetDisplayDuration(shape.seconds);
                slide.SetTransitionDuration(shape.transition);
                album->AddSlide(slide);
            }
        }
    }
    project.GetMenu()->SetFlags(shape.menus ? 3 : 0);
    if (shape.menus) {
        project.GetMenu()->RebuildMenuPages(3);
        project.GetMenu()->RebindMenuItems(3);
    }
    ASSERT_TRUE(document.OnSaveDocument(path));
}

// Opens the project file, lets `edit` change the project and saves it again.
inline void EditProject(const QString& path, const std::function<void(CProject&)>& edit)
{
    InstallAppModelHooks();
    CMainDoc document(false);
    ASSERT_TRUE(document.OnOpenDocument(path));
    edit(document.GetProject());
    ASSERT_TRUE(document.OnSaveDocument(path));
}

// Writes a second of a tone as the WAV file `music` and makes it the music of the project
// file's last menu page.
inline void AddMenuMusic(const QString& path, const QString& music)
{
    std::vector<int> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int(4000 * std::sin(2 * M_PI * 440.0 * double(i) / 48000));
    ASSERT_TRUE(audiotest::WriteWav(music, 48000, 1, 16, samples));
    EditProject(path, [&](CProject& project) {
        CProjMenu& menu = *project.GetMenu();
        const int pages = menu.GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
        CProjMenuPage* page = menu.GetPageAt(pages - 1);
        ASSERT_NE(page, nullptr);
        page->GetMusic().SetPath(music, true);
        ASSERT_TRUE(page->GetMusic().IsValid());
    });
}

// A slide of the first album with a DVD subtitle.
struct SubtitleSpec {
    int slide;
    const char* text;
    const char* face;
    uint32_t size, style;
    int outline;
};

// Two groups of one album of pictures each (a colour per slide, its number as a band); the
// first album's slides carry `subtitles` in the project's subtitle colours (0x00BBGGRR).
struct SubtitledShape {
    int slides[2];
    std::vector<SubtitleSpec> subtitles;
    uint32_t colour, outline;
    double seconds = 2.0, transition = 0.5;
    bool menus = false;
};

inline void WriteSubtitledProject(const QString& path, const SubtitledShape& shape)
{
    InstallAppModelHooks();
    const QDir folder = QFileInfo(path).absoluteDir();
    CMainDoc document(true);
    ASSERT_TRUE(document.OnNewDocument());
    CProject& project = document.GetProject();
    project.SetSubtitleColor(shape.colour);
    project.SetSubtitleOutlineColor(shape.outline);
    CAlbum* albums[2] = {project.GetGroup(0)->GetAlbum(0), project.AddNewGroup(QStringLiteral("More"))->GetAlbum(0)};
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < shape.slides[a]; ++k) {
            const QColor colour = QColor::fromHsv((a * 3 + k) * 50 % 360, 160, 200);
            CSlide slide;
            const QString name = QStringLiteral("a%1-s%2.png").arg(a).arg(k);
            slide.AddItem(CImage(MakePicture(folder, name, colour, k)));
            slide.SetDisplayDuration(shape.seconds);
            slide.SetTransitionDuration(shape.transition);
            albums[a]->AddSlide(slide);
        }
    for (const SubtitleSpec& s : shape.subtitles) {
        CSlide::CSubtitle& subtitle = albums[0]->GetSlide(s.slide)->GetSubtitle();
        subtitle.SetText(QString::fromUtf8(s.text));
        subtitle.SetFace(QString::fromUtf8(s.face));
        subtitle.SetSize(s.size);
        subtitle.SetStyle(s.style);
        subtitle.SetOutlineWidth(s.outline);
    }
    project.GetMenu()->SetFlags(shape.menus ? 3 : 0);
    if (shape.menus) {
        project.GetMenu()->RebuildMenuPages(3);
        project.GetMenu()->RebindMenuItems(3);
    }
    ASSERT_TRUE(document.OnSaveDocument(path));
}

// The built program.
inline std::string Program()
{
    return qEnvironmentVariable("QUILLARY_BIN_DIR").toStdString() + "/quillary";
}

// The built program with these arguments, its stderr into a file; fileLimit (bytes, 0: none)
// limits the size of every file it writes; withoutOverride runs it without the super-user's
// power to pass over permissions.
class Run {
public:
    Run(const std::vector<std::string>& arguments, const QString& errors, rlim_t fileLimit = 0,
        bool withoutOverride = false)
        : m_errors(errors), m_child([&] {
              const std::string path = QFile::encodeName(errors).toStdString();
              const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
              if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                  return 126;
              if (fileLimit > 0) {
                  const rlimit limit{fileLimit, fileLimit};
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                      return 125;
              }
              if (withoutOverride)
                  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                      ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
              const std::string exe = Program();
              std::vector<char*> argv{const_cast<char*>(exe.c_str())};
              for (const std::string& argument : arguments)
                  argv.push_back(const_cast<char*>(argument.c_str()));
              argv.push_back(nullptr);
              ::execv(argv[0], argv.data());
              return 127;
          })
    {
    }
    pid_t Pid() const { return m_child.Pid(); }
    int Wait(std::chrono::milliseconds limit = std::chrono::minutes(5)) { return m_child.Wait(limit); }
    QString Errors() const
    {
        QFile file(m_errors);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_errors;
    testsupport::ChildProcess m_child;
};

// Every entry below the folder (hidden ones too), as paths relative to it.
inline QStringList Entries(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        found.push_back(info.fileName());
        if (info.isDir() && !info.isSymLink())
            for (const QString& inner : Entries(info.absoluteFilePath()))
                found.push_back(info.fileName() + QLatin1Char('/') + inner);
    }
    found.sort();
    return found;
}

} // namespace makertest
