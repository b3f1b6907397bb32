/*
 * Drives the video render wizard through its real modal loop and checks what the user would see
 * and what ends up on disk. A test installs its answers first, because exec() returns only once
 * the wizard has closed; the answer then sets formats, clicks buttons and waits. Rendering goes on
 * after the Finish click returns, so the helpers keep the event loop turning until a condition
 * holds. Counters in the fake sources and exporter show how far a try got, the captured message
 * boxes show what was said, and the probe reads the finished files back. Process-wide hooks and
 * encoder settings are put back after use.
 */
#include "dialogs/DlgRenderVid.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgRenderFmt.h"
#include "output/Exporter.h"
#include "platform/PostMessage.h"
#include "platform/Shell.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/RenderTestSources.h"
#include "tests/output/ProcessState.h"
#include "tests/output/Probe.h"
#include "util/AsyncThread.h"
#include "util/Progress.h"
#include "util/Settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <random>

namespace {

using dlgtest::BarsVideoSrc;
using dlgtest::ToneAudioSrc;
using Wizard = dlgtest::ModalAnswer<CDlgRenderVid>;
using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;

// Answers the next message box with its first button and keeps its text and caption.
struct BoxSeen {
    // Stays empty until a box has been answered, so a test can also wait on it to learn that the
    // message came.
    QString text;
    QString caption;
};

// The returned function writes through `seen` when the box appears, so the BoxSeen has to outlive
// the answer made from it. Text and caption are copied before the click, while the box is still
// up.
Box::Answer Acknowledge(BoxSeen* seen)
{
    return [seen](CCtrlMsgBox& box) {
        seen->text = box.text();
        seen->caption = box.windowTitle();
        box.Buttons().front()->click();
    };
}

// Answers the save dialog with a file name typed into it.
class SaveDialogAnswer {
public:
    // The hook keeps `this` and fills the fields below when the dialog runs, so the object must
    // stay in scope over the click on Browse. An empty path turns the dialog down, but only after
    // the three fields are filled, which lets a test look at the suggestion without choosing
    // anything.
    explicit SaveDialogAnswer(QString path)
    {
        m_previous = controls::SetFileDialogExec([this, path](QFileDialog& dialog) {
            // Read before selectFile(), which would replace the suggested name and could move the
            // dialog to another folder.
            filters = dialog.nameFilters();
            folder = dialog.directory().absolutePath();
            // Without a suggestion the dialog reports its folder.
            const QFileInfo selected(dialog.selectedFiles().value(0));
            suggested = selected.isDir() ? QString() : selected.fileName();
            if (path.isEmpty())
                return int(QDialog::Rejected);
            dialog.selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    // Puts back the hook that was there before, so answers can follow one another in scopes of
    // their own.
    ~SaveDialogAnswer() { controls::SetFileDialogExec(m_previous); }

    QStringList filters;
    QString folder;
    // File name only, without its folder; empty when the dialog suggested none.
    QString suggested;

private:
    controls::FileDialogExec m_previous;
};

// Polls the condition while qWait() lets events through. Sleeping without events would not do: the
// wizard hears of its job by posted messages and shows its boxes from the event loop.
bool WaitFor(const std::function<bool()>& condition, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    // Asked once more after the loop, so a condition that came true during the last wait counts
    // although the deadline has passed.
    return condition();
}

void ClickFinish(CDlgRenderVid& wizard)
{
    wizard.GetButton(CDlgWizard::kIdFinish)->click();
}

// Runs the wizard on the video with `path` as its file (none when empty): Finish must refuse
// to render, and Escape then ends the wizard. What the box of the refusal said.
BoxSeen FinishRefused(BarsVideoSrc& video, const QString& path)
{
    BoxSeen seen;
    // Set up before the wizard exists, since exec() below blocks until this answer has ended the
    // wizard. It holds references to the locals, all of which outlive the exec() call.
    Wizard answering([&](CDlgRenderVid& wizard) {
        Box box(Acknowledge(&seen));
        ClickFinish(wizard);
        // The click returns only after the box is answered, so a refusal leaves the wizard idle at
        // this point. Escape is then taken as a cancel of an idle wizard, and exec() gives
        // kIdCancel.
        EXPECT_FALSE(wizard.IsRendering());
        QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetVideoSource(&video);
    if (!path.isEmpty())
        wizard.SetOutputPath(path);
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdCancel);
    return seen;
}

// A folder no file can be written into: a read-only temporary folder, or, where the
// permission is not enforced (root), a folder of the kernel's read-only file system.
QString UnwritableFolder(const QTemporaryDir& dir)
{
    const QString locked = dir.path() + QStringLiteral("/locked");
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    // Mode 0500 lets the owner list and enter the folder but not create in it. Root is not held
    // back by those bits, so a trial file tells whether the lock works for the user running the
    // tests.
    QFile probe(locked + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return locked;
    // The trial file did open, so it is removed again before the other folder is handed out.
    probe.remove();
    return QStringLiteral("/sys");
}

// An exporter whose engine fails without a text.
class SilentFailExporter : public IExporter {
public:
    class Engine : public IEncodeEngine {
    public:
        // Reports 10 percent and then fails, so the wizard sees a job that started and moved
        // before it broke off. The sources and the path are left alone: no file appears, whatever
        // path a test gives.
        int Encode(IVideoSrc*, IAudioSrc*, ISubpicSrc*, const char*, IProgress* progress) override
        {
            progress->Progress(10);
            return kEncodeFailed;
        }
        // Null rather than an empty text; the wizard has to put its own words, "an unknown error",
        // in its place.
        const char* GetErrorText() override { return nullptr; }
    };
    // Frees nothing, because the tests keep the exporter as a local variable.
    void Release() override {}
    void GetName(char* buffer, int size) override { std::snprintf(buffer, static_cast<size_t>(size), "Clip Maker"); }
    int GetFormatCount() override { return 2; }
    // Index 0 is the first format and the other index the second. The extension below splits the
    // same way, so "Clip" goes with "clp" and "Small clip" with "sclp".
    void GetFormatDescription(int i, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), i == 0 ? "Clip" : "Small clip");
    }
    void GetFormatExtension(int i, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), i == 0 ? "clp" : "sclp");
    }
    // No options: the count is set to 0 along with the null result, so a caller looping over the
    // count never touches the pointer.
    CEffectSetting* GetOptions(int* count) override
    {
        *count = 0;
        return nullptr;
    }
    int GetResolutionWarning() override { return 0; }
    // Gives a new engine per call and keeps no pointer to it. The count goes up before the refusal
    // is looked at, so a refused request counts as well.
    IEncodeEngine* CreateEngine(IVideoSrc*, IAudioSrc*, const char*, const char*) override
    {
        ++engines;
        return refuse ? nullptr : new Engine;
    }
    int engines = 0;
    bool refuse = false; // no engine at all
};

} // namespace

// Walks one wizard through idle, expanded, rendering and collapsed states without running a job.
// SetRendering() and a hand-posted progress message stand in for the work, so no source is needed.
TEST(DlgRenderVid, ThePageAndItsFormatsLookRight)
{
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetPageText(QStringLiteral("Choose the file for the video of this album and press Finish."));
    wizard.SetOutputPath(QStringLiteral("/home/ann/Videos/Summer.mpg"));
    wizard.show();
    EXPECT_EQ(wizard.size(), QSize(744, 630));
    EXPECT_FALSE(wizard.windowFlags() & Qt::WindowCloseButtonHint);
    CDlgRenderVidOut* page = wizard.GetOutputPage();
    EXPECT_EQ(page->GetPathField()->text(), QStringLiteral("/home/ann/Videos/Summer.mpg"));
    EXPECT_TRUE(page->GetPathField()->isReadOnly());
    // ... and looks it: not the white of a field that takes typing.
    EXPECT_NE(page->GetPathField()->palette().color(QPalette::Base), QColor(Qt::white));
    // isHidden() asks whether the button itself was hidden, whatever its parents do, while
    // isVisible() would also depend on the window being shown. With a single page there is nowhere
    // to go back or on to.
    EXPECT_TRUE(wizard.GetButton(CDlgWizard::kIdBack)->isHidden());
    EXPECT_TRUE(wizard.GetButton(CDlgWizard::kIdNext)->isHidden());
    EXPECT_FALSE(wizard.GetButton(CDlgWizard::kIdFinish)->isHidden());
    EXPECT_TRUE(wizard.GetProgressBar()->isHidden());
    // The bar's top is 30 above the bottom edge: 630 - 30 = 600.
    EXPECT_EQ(wizard.GetProgressBar()->geometry(), QRect(20, 630 - 30, 220, 12));
    EXPECT_TRUE(page->GetFormatPage()->isHidden());
    dlgtest::SaveReview(wizard, QStringLiteral("render-wizard"));

    CCtrlBtnMacMore* more = page->GetMoreButton();
    QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_TRUE(more->IsExpanded());
    EXPECT_FALSE(page->GetFormatPage()->isHidden());
    const int cy = page->height();
    // A QRect made from two points includes both, hence the - 1 on the right and bottom. Across it
    // runs from 70 to 673, which is 604 wide and leaves 70 free on either side of the 744; below
    // it 13 stay free.
    EXPECT_EQ(page->GetFormatPage()->geometry(), QRect(QPoint(70, cy / 2 + 110), QPoint(744 - 70 - 1, cy - 13 - 1)));
    QTest::qWait(80);
    dlgtest::SaveReview(wizard, QStringLiteral("render-wizard-more"));

    wizard.SetRendering(true);
    // Posted in the form a running job reports in, so it is handled only when the event loop
    // turns; the wait after it gives the loop that chance before the bar is read.
    platform::PostMessage(&wizard, CDlgRenderVid::kJobMessage, CAsyncThread::kCodeProgress, 40);
    QTest::qWait(20);
    EXPECT_EQ(wizard.GetProgressBar()->GetPos(), 40);
    EXPECT_FALSE(wizard.GetPercentLabel()->isHidden());
    EXPECT_EQ(wizard.GetPercentLabel()->GetText(), QStringLiteral("40%"));
    EXPECT_FALSE(page->GetBrowseButton()->isEnabled());
    // The cast holds for a wizard made with a title, which shows the built-in formats on this
    // page.
    EXPECT_FALSE(static_cast<CDlgRenderMpgAvi*>(page->GetFormatPage())->GetKindList()->isEnabled());
    EXPECT_FALSE(wizard.GetButton(CDlgWizard::kIdFinish)->isEnabled());
    // Cancel has to stay usable while the other controls are locked, as it is the way to stop a
    // running job.
    EXPECT_TRUE(wizard.GetButton(CDlgWizard::kIdCancel)->isEnabled());
    EXPECT_FALSE(wizard.GetProgressBar()->isHidden());
    dlgtest::SaveReview(wizard, QStringLiteral("render-wizard-rendering"));
    wizard.SetRendering(false);

    QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_TRUE(page->GetFormatPage()->isHidden());
}

// Follows a chosen name from the save dialog into the wizard's path, for the built-in types and
// then for those of an exporter.
TEST(DlgRenderVid, BrowseOffersTheTypesAndAddsTheExtension)
{
    QTemporaryDir dir;
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetOutputPath(dir.path() + QStringLiteral("/old.mpg"));
    wizard.show();
    {
        SaveDialogAnswer answer(dir.path() + QStringLiteral("/Summer Trip"));
        wizard.GetOutputPage()->GetBrowseButton()->click();
        // The dialog starts in the folder of the path set before, here that of old.mpg.
        EXPECT_EQ(answer.folder, dir.path());
        // ASSERT, since the next lines index the list and must not run on a shorter one.
        ASSERT_GE(answer.filters.size(), 2);
        EXPECT_TRUE(answer.filters[0].startsWith(QStringLiteral("MPEG Video (*.mpg"))) << answer.filters[0].toStdString();
        EXPECT_TRUE(answer.filters[1].startsWith(QStringLiteral("AVI Video (*.avi"))) << answer.filters[1].toStdString();
    }
    // The typed name has no extension, so that of the first type is added: "Summer Trip" becomes
    // "Summer Trip.mpg". The field on the page shows the same full path.
    EXPECT_EQ(wizard.GetOutputPath(), dir.path() + QStringLiteral("/Summer Trip.mpg"));
    EXPECT_EQ(wizard.GetOutputPage()->GetPathField()->text(), wizard.GetOutputPath());
    {
        // Cancelling the dialog keeps the path.
        SaveDialogAnswer answer{QString()};
        wizard.GetOutputPage()->GetBrowseButton()->click();
    }
    EXPECT_EQ(wizard.GetOutputPath(), dir.path() + QStringLiteral("/Summer Trip.mpg"));

    SilentFailExporter exporter;
    CDlgRenderVid exporting(&exporter, nullptr, 0);
    exporting.show();
    // An exporter's wizard takes its title from GetName() instead of from the caller.
    EXPECT_EQ(exporting.windowTitle(), QStringLiteral("Clip Maker"));
    SaveDialogAnswer answer(dir.path() + QStringLiteral("/clip"));
    exporting.GetOutputPage()->GetBrowseButton()->click();
    ASSERT_GE(answer.filters.size(), 2);
    EXPECT_TRUE(answer.filters[0].startsWith(QStringLiteral("Clip (*.clp"))) << answer.filters[0].toStdString();
    EXPECT_EQ(exporting.GetOutputPath(), dir.path() + QStringLiteral("/clip.clp"));
}

// Checks where the suggested name comes from: the album while no file is set, otherwise the file
// set last.
TEST(DlgRenderVid, BrowseSuggestsTheAlbumsNameUntilAFileIsChosen)
{
    struct Case {
        const char* album;
        const char* suggested;
    };
    // Characters unfit for a file name become underscores one for one: in "Paris/London: day 2?"
    // the slash, the colon and the question mark change and the spaces stay. Spaces and dots at
    // the ends are dropped, so " .hidden. " gives "hidden". An empty album name gives no
    // suggestion at all, not a bare ".mpg".
    const Case cases[] = {
        {"Summer Trip", "Summer Trip.mpg"},
        {"Paris/London: day 2?", "Paris_London_ day 2_.mpg"},
        {" .hidden. ", "hidden.mpg"},
        {"", ""},
    };
    for (const Case& c : cases) {
        CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
        wizard.SetDefaultName(QString::fromUtf8(c.album));
        wizard.show();
        // Braces are needed here: with parentheses the line would declare a function named
        // `answer`. The empty path cancels the dialog, so the suggestion is seen and nothing is
        // chosen.
        SaveDialogAnswer answer{QString()};
        wizard.GetOutputPage()->GetBrowseButton()->click();
        EXPECT_EQ(answer.suggested, QString::fromUtf8(c.suggested)) << c.album;
    }
    // A file chosen before is suggested again; an exporter's wizard takes its first type.
    QTemporaryDir dir;
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetDefaultName(QStringLiteral("Summer Trip"));
    // Both a default name and a path are set, and the path wins, extension included: "kept.avi",
    // not "Summer Trip.mpg".
    wizard.SetOutputPath(dir.path() + QStringLiteral("/kept.avi"));
    wizard.show();
    {
        SaveDialogAnswer answer{QString()};
        wizard.GetOutputPage()->GetBrowseButton()->click();
        EXPECT_EQ(answer.suggested, QStringLiteral("kept.avi"));
    }
    // A '\' is a character of the name, not a folder.
    wizard.SetOutputPath(dir.path() + QStringLiteral("/x\\kept.avi"));
    {
        SaveDialogAnswer answer{QString()};
        wizard.GetOutputPage()->GetBrowseButton()->click();
        EXPECT_EQ(answer.suggested, QStringLiteral("x\\kept.avi"));
        // The folder shows that the name was split at the slash alone; the backslash stayed within
        // the last part.
        EXPECT_EQ(answer.folder, dir.path());
    }
    SilentFailExporter exporter;
    CDlgRenderVid exporting(&exporter, nullptr, 0);
    exporting.SetDefaultName(QStringLiteral("Summer Trip"));
    exporting.show();
    SaveDialogAnswer answer{QString()};
    exporting.GetOutputPage()->GetBrowseButton()->click();
    EXPECT_EQ(answer.suggested, QStringLiteral("Summer Trip.clp"));
}

TEST(DlgRenderVid, FinishWithoutAFileWarnsAndCancelEndsTheIdleWizard)
{
    BarsVideoSrc video(25);
    const BoxSeen seen = FinishRefused(video, QString());
    EXPECT_EQ(seen.text, QStringLiteral("Please choose the file for the video first."));
    EXPECT_EQ(seen.caption, QStringLiteral("No Video File"));
    // The refusal comes before the source is opened, so a missing file name costs no preparation
    // of the album.
    EXPECT_EQ(video.opens, 0);
}

// Makes a real file and compares three views of it: what the source was asked for, what the wizard
// showed, and what the probe finds in the result.
TEST(DlgRenderVid, RendersADvdPalFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Summer.mpg");
    BarsVideoSrc video(50);
    ToneAudioSrc audio(2.0);
    // A list rather than a single number, so comparing it with {100} also proves that the wizard
    // finished exactly once. It is filled from the `finished` signal, connected in the answer
    // below.
    std::vector<int> positions;
    Wizard answering([&](CDlgRenderVid& wizard) {
        auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
        // Entry 1 is the TV standard with 576 lines and 25 frames per second that the checks at
        // the end expect.
        format->GetTvList()->setCurrentIndex(1);
        format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
        // The bar reaches 100 before the wizard closes.
        QObject::connect(&wizard, &QDialog::finished, [&] { positions.push_back(wizard.GetProgressBar()->GetPos()); });
        ClickFinish(wizard);
        // The click only starts the job. The answer returns here and the wizard's own loop carries
        // on until the job is done, which closes the wizard with kIdFinish and without another
        // click.
        EXPECT_TRUE(wizard.IsRendering());
    });
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetVideoSource(&video);
    wizard.SetAudioSource(&audio);
    wizard.SetOutputPath(path);
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdFinish);
    EXPECT_EQ(positions, std::vector<int>{100});
    EXPECT_EQ(audio.opens, 1);
    // One close for one open: the audio source is given back once the job is over.
    EXPECT_EQ(audio.closes, 1);
    EXPECT_EQ(video.openedWidth, 720);
    EXPECT_EQ(video.openedHeight, 576);

    const probe::Result file = probe::Open(path.toStdString());
    ASSERT_TRUE(file.ok);
    const probe::Stream* v = file.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_NEAR(v->fps, 25.0, 0.01);
    // One packet per frame, none lost or repeated: 50 frames at 25 per second are 2 seconds, the
    // length of the tone.
    EXPECT_EQ(v->packets, 50);
    const probe::Stream* a = file.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rate, 48000);
}

// Cancel is a request: the wizard stays open until the job has really ended, says what became of
// the file, and goes back to idle. A second Cancel then closes it.
TEST(DlgRenderVid, CancelWhileRenderingWaitsForTheJob)
{
    // Without a file there the stopped video stays, playing up to where it stopped; a file that
    // was there is kept as it was, and the message says which.
    const struct {
        bool fileThere;
        const char* text;
    } cases[] = {
        {false, "Making the video was stopped. The video file is not complete."},
        {true, "Making the video was stopped. The video file that was there before is kept as it was."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileThere);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/long.mpg");
        // Written to the target beforehand and compared byte by byte at the end, which would show
        // a partial overwrite as well as a lost file.
        const QByteArray before("an earlier video");
        if (c.fileThere) {
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(before);
        }
        BarsVideoSrc video(2000);
        // 2000 frames at 5 ms each take at least 10 seconds, so a cancel after a dozen or so reads
        // lands well inside the job.
        video.delayPerFrameMs = 5;
        BoxSeen seen;
        bool stayedOpen = false;
        Wizard answering([&](CDlgRenderVid& wizard) {
            ClickFinish(wizard);
            // Waits until frames are really being read, so that the cancel meets a working job and
            // not one still starting. A failed ASSERT in here leaves the lambda only, not the
            // test.
            ASSERT_TRUE(WaitFor([&] { return video.frameReads > 10; }));
            {
                Box box(Acknowledge(&seen));
                wizard.GetButton(CDlgWizard::kIdCancel)->click();
                // Switched off at once, so a second click cannot reach the wizard while the job is
                // winding down.
                EXPECT_FALSE(wizard.GetButton(CDlgWizard::kIdCancel)->isEnabled());
                EXPECT_TRUE(wizard.isVisible());
                ASSERT_TRUE(WaitFor([&] { return !wizard.IsRendering(); }));
                // Noted here and checked after exec(), because the wizard is closed by then and
                // its visibility would tell nothing.
                stayedOpen = wizard.isVisible();
            }
            EXPECT_TRUE(wizard.GetButton(CDlgWizard::kIdCancel)->isEnabled());
            EXPECT_TRUE(wizard.GetButton(CDlgWizard::kIdFinish)->isEnabled());
            EXPECT_TRUE(wizard.GetProgressBar()->isHidden());
            // The same button on an idle wizard ends it, and this is what gives exec() its
            // kIdCancel.
            wizard.GetButton(CDlgWizard::kIdCancel)->click();
        });
        CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
        wizard.SetVideoSource(&video);
        wizard.SetOutputPath(path);
        EXPECT_EQ(wizard.exec(), CDlgWizard::kIdCancel);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(seen.text, QString::fromLatin1(c.text));
        EXPECT_EQ(seen.caption, QStringLiteral("Video Stopped"));
        // Fewer reads than frames prove that the job broke off instead of running to its end
        // behind the message.
        EXPECT_LT(video.frameReads, 2000);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (c.fileThere)
            EXPECT_EQ(file.readAll(), before);
        else
            EXPECT_GT(file.size(), 0);
    }
}

// The first try aims at a folder that takes no files, the second at a good one, in the same
// wizard. Ending with kIdFinish shows that nothing of the failure was carried over.
TEST(DlgRenderVid, AFailureIsShownAndTheNextTryStartsAfresh)
{
    QTemporaryDir dir;
    const QString locked = UnwritableFolder(dir);
    BarsVideoSrc video(10);
    BoxSeen seen;
    bool idleAfterFailure = false;
    Wizard answering([&](CDlgRenderVid& wizard) {
        {
            Box box(Acknowledge(&seen));
            ClickFinish(wizard);
            // The box opens from the event loop some time after the click, so the answer object
            // has to stay in scope until the text has arrived.
            ASSERT_TRUE(WaitFor([&] { return !seen.text.isEmpty(); }));
        }
        idleAfterFailure = !wizard.IsRendering() && wizard.GetButton(CDlgWizard::kIdFinish)->isEnabled();
        wizard.SetOutputPath(dir.path() + QStringLiteral("/second.mpg"));
        ClickFinish(wizard);
    });
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetVideoSource(&video);
    wizard.SetOutputPath(locked + QStringLiteral("/first.mpg"));
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdFinish);
    ::chmod(QFile::encodeName(dir.path() + QStringLiteral("/locked")).constData(), 0700);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("The video could not be made: "))) << seen.text.toStdString();
    // Longer than the bare opening words, so a reason does follow. Its wording is not fixed here,
    // as it depends on which folder was used.
    EXPECT_GT(seen.text.size(), QStringLiteral("The video could not be made: ").size());
    EXPECT_EQ(seen.caption, QStringLiteral("Video Not Made"));
    EXPECT_TRUE(idleAfterFailure);
    EXPECT_EQ(video.opens, 2) << "each try opens the source for a fresh engine";
    EXPECT_FALSE(QFileInfo::exists(locked + QStringLiteral("/first.mpg")));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/second.mpg")).size() > 0);
}

TEST(DlgRenderVid, AFailureWithoutTextSaysSo)
{
    SilentFailExporter exporter;
    BarsVideoSrc video(10);
    BoxSeen seen;
    Wizard answering([&](CDlgRenderVid& wizard) {
        // Two failures in a row with one wizard. Together with the engine count of 2 at the end
        // this shows that each Finish asks the exporter for a new engine.
        for (int i = 0; i < 2; ++i) {
            Box box(Acknowledge(&seen));
            ClickFinish(wizard);
            ASSERT_TRUE(WaitFor([&] { return !wizard.IsRendering(); }));
        }
        QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    CDlgRenderVid wizard(&exporter, nullptr, 0);
    wizard.SetVideoSource(&video);
    wizard.SetOutputPath(QStringLiteral("/tmp/never.clp"));
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdCancel);
    EXPECT_EQ(seen.text, QStringLiteral("The video could not be made: an unknown error."));
    EXPECT_EQ(exporter.engines, 2);
}

// Covers the reasons that stop a render before a job exists. Each has its own text under the same
// caption, and the wizard must be usable again afterwards.
TEST(DlgRenderVid, AFinishThatCannotStartSaysWhy)
{
    struct Case {
        // Shown by SCOPED_TRACE to tell the cases apart. The three flags after it are set one at a
        // time, so a message can have one cause only.
        const char* name;
        bool exporterRefuses;
        bool sourceRefuses;
        bool noSource;
        QString text;
    };
    const Case cases[] = {
        {"a frame source that refuses the format", false, true, false,
         QStringLiteral("The video cannot be made: the album could not be prepared for a video of 720 x 576 pixels.")},
        {"an exporter that gives no engine", true, false, false,
         QStringLiteral("The video cannot be made: the exporter Clip Maker could not start it.")},
        {"no frame source", false, false, true, QStringLiteral("There is nothing to make a video from.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentFailExporter exporter;
        exporter.refuse = c.exporterRefuses;
        BarsVideoSrc video(10);
        video.refuse = c.sourceRefuses;
        BoxSeen seen;
        bool idle = false;
        Wizard answering([&](CDlgRenderVid& wizard) {
            // A checked cast, since the exporter's wizard need not have the built-in format page.
            // Where it does, the choice of DVD with TV entry 1 leads to the 720 x 576 named in the
            // first message.
            if (auto* format = dynamic_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage())) {
                format->GetTvList()->setCurrentIndex(1);
                format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
            }
            {
                Box box(Acknowledge(&seen));
                // No wait is needed: these refusals are shown during the click itself, so the box
                // can go out of scope right after it.
                ClickFinish(wizard);
            }
            idle = !wizard.IsRendering() && wizard.GetButton(CDlgWizard::kIdFinish)->isEnabled();
            QTest::keyClick(&wizard, Qt::Key_Escape);
        });
        // The two constructors choose between exporter and built-in formats, so the wizard is held
        // by pointer. The exporter is used only in the case where it refuses.
        std::unique_ptr<CDlgRenderVid> wizard =
            c.exporterRefuses ? std::make_unique<CDlgRenderVid>(&exporter, nullptr, 0)
                              : std::make_unique<CDlgRenderVid>(QStringLiteral("Make a Video"), nullptr, 0);
        if (!c.noSource)
            wizard->SetVideoSource(&video);
        wizard->SetOutputPath(QStringLiteral("/tmp/never.mpg"));
        EXPECT_EQ(wizard->exec(), CDlgWizard::kIdCancel);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.caption, QStringLiteral("Video Not Made"));
        EXPECT_TRUE(idle);
    }
}

// Checks the question asked after a render: yes opens the file, no does not, and something that is
// not a regular file brings up no question. The opener is replaced, so no program is started.
TEST(DlgRenderVid, TheFinishedVideoIsOfferedAsALocalFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/done.mpg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QString fifo = dir.path() + QStringLiteral("/pipe.mpg");
    // A pipe has a path and a video's extension but is no regular file; opening one to read could
    // block until something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    std::vector<QUrl> opened;
    platform::UrlOpener previous = platform::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        // True stands for a program having taken the file, which makes OfferToOpenVideo() return
        // true.
        return true;
    });
    {
        BoxSeen seen;
        Box yes(Acknowledge(&seen));
        EXPECT_TRUE(OfferToOpenVideo(nullptr, file));
        EXPECT_EQ(seen.text, QStringLiteral("The video is ready. Do you want to watch it now?"));
    }
    {
        Box no([](CCtrlMsgBox& box) { box.Buttons().back()->click(); });
        EXPECT_FALSE(OfferToOpenVideo(nullptr, file));
    }
    {
        Box never([](CCtrlMsgBox& box) { box.Buttons().front()->click(); });
        EXPECT_FALSE(OfferToOpenVideo(nullptr, fifo));
        // The answer was not called, so the pipe was turned down without asking.
        EXPECT_FALSE(never.used);
    }
    // One entry after three offers: neither the "no" nor the pipe reached the opener. ASSERT keeps
    // the index below within range.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));

    // No program on the desktop plays it: the user is told, and where the video is.
    platform::SetUrlOpener([](const QUrl&) { return false; });
    {
        // Yes to the question, then OK to what follows.
        std::vector<BoxSeen> boxes;
        // One call brings up two boxes in turn, so a repeating timer answers whichever is open. It
        // also fires inside the modal loops of the boxes; a tick that finds no visible box does
        // nothing.
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto* box = qobject_cast<CCtrlMsgBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Recorded before the click, so the order in the list is the order of appearance: the
            // question first, then the notice.
            boxes.push_back({box->text(), box->windowTitle()});
            box->Buttons().front()->click();
        });
        answering.start(5);
        EXPECT_FALSE(OfferToOpenVideo(nullptr, file));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("No program to play the video was found")))
            << boxes[1].text.toStdString();
        // The path comes last in the notice, so the user can find the video without a player.
        EXPECT_TRUE(boxes[1].text.endsWith(file)) << boxes[1].text.toStdString();
        EXPECT_EQ(boxes[1].caption, QStringLiteral("Video Finished"));
    }
    platform::SetUrlOpener(previous);
}

// The same names arrive by both ways a path can reach the wizard, the save box and
// SetOutputPath(). The first is refused at the choice, the second at Finish.
TEST(DlgRenderVid, NamesWithControlCharactersAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString earlier = dir.path() + QStringLiteral("/earlier.mpg");
    // The first name holds a quote and a line break, so in a job file written line by line it
    // would end its own line and begin one that reads like another setting. The second has a tab,
    // which breaks no line but is a control character too.
    const QString names[] = {
        QStringLiteral("Trip'\r\nJOB.Video.Width = 16.mpg"),
        QStringLiteral("tab\there.mpg"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString chosen = dir.path() + QLatin1Char('/') + name;
        // Chosen in the save box: refused there, the earlier choice stays.
        {
            CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
            wizard.SetOutputPath(earlier);
            wizard.show();
            BoxSeen seen;
            {
                Box box(Acknowledge(&seen));
                SaveDialogAnswer answer(chosen);
                wizard.GetOutputPage()->GetBrowseButton()->click();
            }
            EXPECT_TRUE(seen.text.contains(QStringLiteral("line break or another control character")))
                << seen.text.toStdString();
            // The message keeps to one line, so the line break of the name is not passed on into
            // it.
            EXPECT_FALSE(seen.text.contains(QLatin1Char('\n')));
            EXPECT_EQ(wizard.GetOutputPath(), earlier);
        }
        // Given by the caller: Finish refuses it and renders nothing.
        BarsVideoSrc video(25);
        const BoxSeen seen = FinishRefused(video, chosen);
        EXPECT_TRUE(seen.text.contains(QStringLiteral("line break or another control character")))
            << seen.text.toStdString();
        EXPECT_EQ(video.opens, 0);
        // Nothing was created in the folder, hidden files included, which also covers a name cut
        // short at the control character.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// An encoder that runs but never asks for frames would leave a job waiting for it without end.
// Cancel has to end both the job and the process.
TEST(DlgRenderVid, CancelEndsAnExternalEncoderThatNeverConnects)
{
    QTemporaryDir dir;
    // The encoder chosen in the preferences starts and never opens the channel.
    const QString encoder = dir.path() + QStringLiteral("/encoder.sh");
    const QString pidFile = dir.path() + QStringLiteral("/encoder.pid");
    {
        QFile script(encoder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The shell writes its own process number first, which the test uses as the sign that the
        // encoder is running, and then loops until it is ended from outside.
        script.write("#!/bin/sh\necho $$ > \"" + QFile::encodeName(pidFile) + "\"\nwhile :; do sleep 1; done\n");
    }
    QFile::setPermissions(encoder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int encoderBefore = GetSettingInt(QStringLiteral("Encoder"), 0);
    const QString pathBefore = GetSettingString(QStringLiteral("TMpgEnc"));
    WriteSettingInt(QStringLiteral("Encoder"), 1);
    WriteSettingString(QStringLiteral("TMpgEnc"), encoder);

    // A folder of its own for the target, so the script and its pid file do not show up in the
    // check for leftovers.
    const QString target = dir.path() + QStringLiteral("/out/Summer.mpg");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/out")));
    // 500 frames at 25 per second match the 20 seconds of tone.
    BarsVideoSrc video(500);
    ToneAudioSrc audio(20.0);
    BoxSeen seen;
    bool stopped = false;
    Wizard answering([&](CDlgRenderVid& wizard) {
        auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
        format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
        ClickFinish(wizard);
        // Cancelling earlier could stop the job before the encoder was started, and the case in
        // question would not be met.
        ASSERT_TRUE(WaitFor([&] { return testsupport::PidFrom(pidFile) > 0; }, 20000));
        Box box(Acknowledge(&seen));
        wizard.GetButton(CDlgWizard::kIdCancel)->click();
        stopped = WaitFor([&] { return !wizard.IsRendering(); }, 20000);
        // Should the cancel not end the encoder, it is killed here so that the job can come to its
        // end and the test can report a failure. `stopped` keeps the result from before this help.
        if (!stopped)
            testsupport::KillLeftOver(testsupport::PidFrom(pidFile));
        WaitFor([&] { return !wizard.IsRendering(); }, 20000);
        wizard.GetButton(CDlgWizard::kIdCancel)->click();
    });
    CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
    wizard.SetVideoSource(&video);
    wizard.SetAudioSource(&audio);
    wizard.SetOutputPath(target);
    EXPECT_EQ(wizard.exec(), CDlgWizard::kIdCancel);
    // Put back before the checks; up to here nothing in the test body returns early once the
    // settings have been changed.
    WriteSettingInt(QStringLiteral("Encoder"), encoderBefore);
    WriteSettingString(QStringLiteral("TMpgEnc"), pathBefore);

    EXPECT_TRUE(stopped);
    EXPECT_EQ(seen.caption, QStringLiteral("Video Stopped"));
    // Not the text about an incomplete file that a stopped built-in encode leaves: here nothing
    // reached the target.
    EXPECT_EQ(seen.text, QStringLiteral("Making the video was stopped. No video file was written."));
    EXPECT_TRUE(testsupport::ProcessGone(testsupport::PidFrom(pidFile)));
    // Nothing half-written at the target, and none of the encode's work files.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// The path is built from the environment of the test run. If the variable is unset it points
// nowhere useful, so the test using it first asserts that the program is executable.
QString FakeEncoder()
{
    return QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins/fake_mpeg_encoder");
}

// An encoder program as a person may have one: a script that is called with the job file
// and runs `body` with $out the file the job tells it to write.
QString WriteEncoderScript(const QString& path, const QByteArray& body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // The job file is the third argument. sed prints only what stands between the quotes of the
    // output line: JOB.Output.File = '/tmp/a.mpg' gives /tmp/a.mpg. The dot after the closing
    // quote takes one more character before the line's end, such as the CR of a CR LF; a line
    // ending right at the quote would not match and $out would be empty.
    script.write("#!/bin/sh\nout=$(sed -n \"s/^JOB\\.Output\\.File = '\\(.*\\)'.$/\\1/p\" \"$3\")\n" + body + "\n");
    // Closed before it is made executable and used, so the whole text is on disk when the encoder
    // is started.
    script.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Gives the path back only when the file opened and took every byte, otherwise an empty string;
// callers check for that instead of a separate flag.
QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// For use in a shell script: within single quotes blanks and other special characters are taken as
// they are. The path must not contain a single quote, which would end the quoting.
QByteArray Quoted(const QString& path)
{
    return "'" + QFile::encodeName(path) + "'";
}

// Settings of one test, put back at its end.
class EncoderChoice {
public:
    // The old values are read in the initialiser list, before the body overwrites the first of
    // them. From then on the external encoder is chosen, and Use() names the program.
    EncoderChoice()
        : m_encoder(GetSettingInt(QStringLiteral("Encoder"), 0)), m_path(GetSettingString(QStringLiteral("TMpgEnc")))
    {
        WriteSettingInt(QStringLiteral("Encoder"), 1);
    }
    // Runs on a failed ASSERT as well, which returns from the test early, so later tests find the
    // settings as they were.
    ~EncoderChoice()
    {
        WriteSettingInt(QStringLiteral("Encoder"), m_encoder);
        WriteSettingString(QStringLiteral("TMpgEnc"), m_path);
    }
    void Use(const QString& program) { WriteSettingString(QStringLiteral("TMpgEnc"), program); }

private:
    int m_encoder;
    QString m_path;
};

} // namespace

// An encoder can exit without an error and still leave something useless. Four such results and
// one good one go through the same wizard, once for DVD and once for VCD, and the message must
// name what was found in the file.
TEST(DlgRenderVid, WhatTheExternalEncoderWroteIsReadBeforeItIsCalledAVideo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFileInfo(FakeEncoder()).isExecutable());
    const QString tools = dir.path() + QStringLiteral("/encoders");
    const QString out = dir.path() + QStringLiteral("/Videos");
    ASSERT_TRUE(QDir().mkpath(tools) && QDir().mkpath(out));

    // A sequence header of 720 x 576 at 25 frames and its MPEG-2 extension, and nothing after.
    const QByteArray header = QByteArray::fromHex("000001b32d024023ffffe018000001b5148a000100000000");
    QByteArray noise(4096, '\0');
    // A fixed seed gives the same 4096 bytes on each run, so the verdict on them does not change
    // from run to run.
    std::mt19937 random(58);
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    const QString headerFile = WriteBytes(tools + QStringLiteral("/header.bin"), header);
    const QString noiseFile = WriteBytes(tools + QStringLiteral("/noise.bin"), noise);
    ASSERT_FALSE(headerFile.isEmpty() || noiseFile.isEmpty());

    struct Case {
        const char* name;
        QString encoder;
        // Put into a regular expression as it stands, so brackets meant literally are escaped in
        // the table.
        QString said; // a pattern of what the message says it wrote; empty: the video is made
    };
    // The text and the header are both 24 bytes long (23 characters and a line feed for the text),
    // so they are told apart by content and not by size. For the halved file the pattern takes any
    // count from 0 to 24 but not 25, as the exact number depends on where the cut falls. The good
    // case has to be last, because a finished video closes the wizard.
    const std::vector<Case> cases = {
        {"text", WriteEncoderScript(tools + QStringLiteral("/says done.sh"), "printf 'encoder finished fine:)\\n' > \"$out\""),
         QStringLiteral("24 bytes that are no MPEG video")},
        {"header", WriteEncoderScript(tools + QStringLiteral("/header only.sh"), "cat " + Quoted(headerFile) + " > \"$out\""),
         QStringLiteral("a sequence header without pictures \\(24 bytes\\)")},
        {"noise", WriteEncoderScript(tools + QStringLiteral("/noise.sh"), "cat " + Quoted(noiseFile) + " > \"$out\""),
         QStringLiteral("4096 bytes that are no MPEG video")},
        // A real encoder that stops half-way through its file.
        {"short", WriteEncoderScript(tools + QStringLiteral("/stops early.sh"),
                                     Quoted(FakeEncoder()) + " \"$@\" || exit $?\n"
                                                             "size=$(wc -c < \"$out\")\n"
                                                             "head -c $((size / 2)) \"$out\" > \"$out.part\"\n"
                                                             "mv \"$out.part\" \"$out\""),
         QStringLiteral("(1?[0-9]|2[0-4]) of the 25 pictures")},
        {"good", FakeEncoder(), QString()},
    };
    // The scripts were written while the table was built; an empty path here means that one could
    // not be created.
    for (const Case& c : cases)
        ASSERT_FALSE(c.encoder.isEmpty()) << c.name;

    EncoderChoice choice;
    // The DVD road hands the encoder's video to the multiplexer; the VCD road keeps the file.
    for (const int kind : {int(CDlgRenderMpgAvi::kDvd), int(CDlgRenderMpgAvi::kVcd)}) {
        SCOPED_TRACE(kind == CDlgRenderMpgAvi::kDvd ? "DVD" : "VCD");
        const QString name = kind == CDlgRenderMpgAvi::kDvd ? QStringLiteral("dvd") : QStringLiteral("vcd");
        BarsVideoSrc video(25);
        ToneAudioSrc audio(1.0);
        // One entry per case, sized beforehand so that the pointers given to the answers stay
        // valid. The last one stays empty, as the good case shows no failure.
        std::vector<BoxSeen> seen(cases.size());
        Wizard answering([&](CDlgRenderVid& wizard) {
            auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
            format->GetTvList()->setCurrentIndex(1);
            format->GetKindList()->setCurrentIndex(kind);
            for (size_t i = 0; i < cases.size(); ++i) {
                // Changed while the wizard is open, so the setting has to be read anew at each
                // Finish.
                choice.Use(cases[i].encoder);
                // Gives names such as "dvd text.mpg"; the first word tells the two rounds apart in
                // the shared folder.
                wizard.SetOutputPath(out + QStringLiteral("/%1 %2.mpg").arg(name, QLatin1String(cases[i].name)));
                if (cases[i].said.isEmpty()) {
                    ClickFinish(wizard);
                    return; // a finished video ends the wizard
                }
                Box box(Acknowledge(&seen[i]));
                ClickFinish(wizard);
                // Both conditions are needed: the text is set while the box is still open, and the
                // next Finish must not come before the job has ended.
                ASSERT_TRUE(WaitFor([&] { return !seen[i].text.isEmpty() && !wizard.IsRendering(); })) << cases[i].name;
            }
        });
        CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
        wizard.SetVideoSource(&video);
        wizard.SetAudioSource(&audio);
        EXPECT_EQ(wizard.exec(), CDlgWizard::kIdFinish);

        // Stops before the last case, which made a video and has no message to compare.
        for (size_t i = 0; i + 1 < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(seen[i].caption, QStringLiteral("Video Not Made"));
            // The encoder's path is escaped because its dots would otherwise match any character.
            // The anchor and the fixed sentences around `said` leave room for the described
            // finding only.
            const QString expected = QStringLiteral("^The video could not be made: The external MPEG encoder \"") +
                                     QRegularExpression::escape(cases[i].encoder) +
                                     QStringLiteral("\" wrote no video that can be used: ") + cases[i].said +
                                     QStringLiteral("\\. No video file was written\\.");
            EXPECT_TRUE(QRegularExpression(expected).match(seen[i].text).hasMatch()) << seen[i].text.toStdString();
        }
        // Only the video that was made, and none of the encoder's work files.
        const QString good = name + QStringLiteral(" good.mpg");
        // Filtered by the round's word, since the DVD of the first round is still in the folder
        // during the second.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).filter(name), QStringList{good});
        const probe::Result file = probe::Open((out + QLatin1Char('/') + good).toStdString());
        ASSERT_TRUE(file.ok);
        const probe::Stream* v = file.Find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        // Shows that the choice of kind reached the external encoder: MPEG-2 for DVD, MPEG-1 for
        // VCD.
        EXPECT_EQ(v->codec, kind == CDlgRenderMpgAvi::kDvd ? "mpeg2video" : "mpeg1video");
        // All 25 pictures of the one-second source arrived, the count from which the halved file
        // fell short.
        EXPECT_EQ(v->packets, 25);
        EXPECT_NE(file.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    }
}
