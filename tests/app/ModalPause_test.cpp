// Every modal window of the program pauses a playing preview while it is up.
#include "app/UpdateCheck.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "core/DialogServices.h"
#include "dialogs/DialogRegistration.h"
#include "editors/CtrlPreviewAlbum.h"
#include "tests/editors/PreviewTestSupport.h"
#include "util/AppContext.h"
#include "util/MsgBoxService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// While alive, closes the first modal window that shows and notes whether the preview
// was playing then.
class ClosingWatch {
public:
    // The timer fires in the event loop that an open modal window runs, so the check happens while
    // the call that opened the window is still blocked. The preview is held by reference and must
    // outlive the watch.
    explicit ClosingWatch(const CCtrlPreview& preview)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &preview] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible())
                return;
            // Stopped before the window closes: one watch closes one window and keeps the note
            // taken for it. A second window in the same road would stay open.
            m_timer.stop();
            // Read before reject(), since closing the window may let the preview go on.
            playingInside = preview.IsPlaying();
            modal->reject();
        });
        m_timer.start();
    }
    // Empty until a modal window was seen, which tells "none came up" from "came up while paused".
    std::optional<bool> playingInside;

private:
    QTimer m_timer;
};

} // namespace

TEST(ModalPause, APlayingPreviewIsPausedWhileAnyModalWindowIsUp)
{
    RegisterMsgBoxService();
    RegisterDialogServices();
    QTemporaryDir dir;
    auto album = previewtest::ColourAlbum(dir, 2, 0.5, 2.0, false);
    CCtrlPreviewAlbum preview(true);
    preview.Create(nullptr, QRect(0, 0, 80, 60), 0, 1, 0, 0);
    preview.SetAlbum(album.get(), nullptr);

    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"the update check's question", [] {
             AskToOpenDownloadPage(QStringLiteral("A newer version is available."), QStringLiteral("Quillary"),
                                   QString());
         }},
        {"a message box", [] { MsgBox(nullptr, QStringLiteral("Text"), QStringLiteral("Caption"), MB_OK); }},
        {"the application's message box", [] { AfxMsgBox(QStringLiteral("Text"), kMbOk, 0); }},
        {"the question with memory", [] { AskYesNo(QString(), QStringLiteral("Go on?")); }},
    };
    for (const Road& road : roads) {
        // Without a preview that really plays, the check for a pause below would pass for nothing.
        ASSERT_TRUE(preview.Play()) << road.name;
        ASSERT_TRUE(preview.IsPlaying());
        ClosingWatch watch(preview);
        road.run();
        // A road that blocks has its note by now; one that returns before its window shows gets
        // time for it here.
        testsupport::WaitFor([&] { return watch.playingInside.has_value(); }, 10000);
        ASSERT_TRUE(watch.playingInside.has_value()) << road.name << ": no modal window came up";
        EXPECT_FALSE(*watch.playingInside) << road.name;
        EXPECT_EQ(GetAppContext().GetModalDepth(), 0);
        preview.Stop(true, 0);
    }

    // A file dialog, also when a hook stands in for its modal loop.
    ASSERT_TRUE(preview.Play());
    std::optional<bool> playingInside;
    // The hook opens no window, so a ClosingWatch would see nothing; the state is read inside the
    // hook itself.
    const controls::FileDialogExec before = controls::SetFileDialogExec([&](QFileDialog&) {
        playingInside = preview.IsPlaying();
        return int(QDialog::Rejected);
    });
    AskOpenFileOfType(QStringLiteral("jpg"), QStringLiteral("Pictures"));
    // Put back before the assertions, which can leave the test while the hook still refers to its
    // locals.
    controls::SetFileDialogExec(before);
    ASSERT_TRUE(playingInside.has_value());
    EXPECT_FALSE(*playingInside);
}
