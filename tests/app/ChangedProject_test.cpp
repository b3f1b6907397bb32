// Two programs on one project file: the one that saves later asks through its main window
// before it drops the other's change, and does what the answer says.
#include "AppTestSupport.h"
#include "OtherProgram.h"
#include "app/MainFrame.h"
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "tests/core/ModelTestSupport.h"
#include "util/UiText.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using apptest::BoxAnswerer;
using apptest::OtherProgram;
using apptest::SetLength;

// The display lengths of the slides of the project's first album; empty when unreadable.
std::vector<double> LengthsIn(const QString& path)
{
    CMainDoc document(false);
    if (!document.OnOpenDocument(path))
        return {};
    std::vector<double> lengths;
    const CAlbum* album = document.GetProject().GetAlbum(0);
    for (int i = 0; album && i < album->GetSlideCount(); ++i) {
        double seconds = 0;
        album->GetSlide(i)->GetDurations(&seconds, nullptr, nullptr);
        lengths.push_back(seconds);
    }
    return lengths;
}

class ChangedProject : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(modeltest::WritePicture(picture, 64, 48));
    }
    // A project of two slides of 1 s each.
    QString WriteProject(const QString& name)
    {
        CMainDoc document(false);
        EXPECT_TRUE(document.OnNewDocument());
        for (int i = 0; i < 2; ++i) {
            CSlide slide;
            slide.SetDisplayDuration(1.0);
            slide.AddItem(CImage(picture));
            document.GetProject().GetAlbum(0)->AddSlide(slide);
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(document.OnSaveDocument(path));
        return path;
    }
    void EndProgram()
    {
        TearDown();
        frame = nullptr;
    }

    QTemporaryDir dir;
    QString picture;
};

// The other program saves slide 0 = 11 s; this one, which opened the file earlier, then
// saves slide 1 = 22 s through File > Save.
TEST_F(ChangedProject, TheLaterSaveAsksBeforeDroppingTheOthersChange)
{
    const struct Case {
        const char* label;
        int answer;
        std::vector<double> onDisk;  // the project file afterwards
        const char* savedAs;         // the name given to Save As, null: none asked
        bool modified;               // this program's project still to be saved
    } cases[] = {
        {"cancel", IDCANCEL, {11.0, 1.0}, nullptr, true},
        {"overwrite", IDYES, {1.0, 22.0}, nullptr, false},
        {"save as", IDNO, {11.0, 1.0}, "ours.ovt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A name a person may give: quotes, a backslash, a line break and a leading dash.
        const QString project = WriteProject(QStringLiteral("-show \"%1\"\\\n.ovt").arg(QString::fromLatin1(c.label)));
        OtherProgram other(project);
        StartProgram();
        ASSERT_TRUE(app->OpenDocumentFile(project));
        ASSERT_EQ(other.SaveAndEnd(), 0);
        ASSERT_EQ(LengthsIn(project), (std::vector<double>{11.0, 1.0}));

        SetLength(*app->GetDocument(), 1, 22.0);
        const QString savedAs = c.savedAs ? dir.filePath(QString::fromLatin1(c.savedAs)) : QString();
        if (c.savedAs)
            fileDialog->answers.push_back(savedAs);
        {
            BoxAnswerer boxes(c.answer);
            Choose(ID_FILE_SAVE);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], FormatUiText(10961, QFileInfo(project).fileName()));
        }
        EXPECT_EQ(LengthsIn(project), c.onDisk);
        if (c.savedAs) {
            EXPECT_EQ(LengthsIn(savedAs), (std::vector<double>{1.0, 22.0}));
            EXPECT_EQ(app->GetDocument()->GetPathName(), savedAs);
        } else {
            EXPECT_EQ(app->GetDocument()->GetPathName(), project);
        }
        EXPECT_EQ(app->GetDocument()->IsModified(), c.modified);
        EndProgram();
        fileDialog->answers.clear();
    }
}

// Nobody else wrote the file: saving twice asks nothing.
TEST_F(ChangedProject, AFileOnlyThisProgramWroteIsSavedWithoutAQuestion)
{
    const QString project = WriteProject(QStringLiteral("alone.ovt"));
    StartProgram();
    ASSERT_TRUE(app->OpenDocumentFile(project));
    BoxAnswerer boxes(IDCANCEL);
    for (const double seconds : {5.0, 6.0}) {
        SetLength(*app->GetDocument(), 1, seconds);
        Choose(ID_FILE_SAVE);
        EXPECT_EQ(LengthsIn(project), (std::vector<double>{1.0, seconds}));
    }
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace
