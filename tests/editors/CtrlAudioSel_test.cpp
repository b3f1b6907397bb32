/*
 * Checks the sound selection control through its commands, with fake trim, threshold and browse
 * dialogs, so no window waits for a user. A command may edit the attached CMusicFile, and the
 * control then notifies its owner, which the fixture counts. The tests compare the file, the shown
 * widgets and that running count after each step. The fakes are installed globally, so they have
 * to be removed again when a test is done with them.
 */
#include "editors/CtrlAudioSel.h"
#include "editors/SoundDialogs.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "core/ControlServices.h"
#include "core/MusicFile.h"
#include "tests/controls/QStringPrint.h"
#include "tests/media/AudioTestSources.h"
#include "util/TimeText.h"
#include "util/UiText.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr unsigned kChanged = 3001;

// Stands in for the modal dialogs and logs which one was opened. RunTrim fills `result` even when
// `ok` is false, so the return value alone marks a cancelled dialog.
struct FakeDialogs : ISoundDialogs {
    bool ok = true;
    Trim answer;
    std::vector<std::string> calls;
    bool RunTrim(QWidget*, const CMusicFile&, Trim& result) override
    {
        calls.push_back("trim");
        result = answer;
        return ok;
    }
    void RunSilenceThreshold(QWidget*) override { calls.push_back("threshold"); }
};

struct Fixture {
    QTemporaryDir dir;
    QString wav;
    QString other;
    FakeDialogs* dialogs = nullptr;
    int changes = 0;
    // Counts only the change message with both parameters 0; a notification with other values
    // would be missed and fail the expected count.
    platform::MessageSink owner{[this](const platform::MessageEvent& e) {
        if (e.Message() == kChanged && e.WParam() == 0 && e.LParam() == 0)
            ++changes;
    }};
    // Declared after `owner` and so destroyed before it, which keeps the sink alive as long as the
    // control points to it.
    CCtrlAudioSel sel{nullptr, kChanged};
    Fixture()
    {
        wav = dir.filePath(QStringLiteral("song.wav"));
        other = dir.filePath(QStringLiteral("other.wav"));
        // 75 s long, so its duration runs past one minute; the other file lasts 3 s.
        EXPECT_TRUE(audiotest::WriteWav(wav, 8000, 1, 16, std::vector<int>(8000 * 75, 5000)));
        EXPECT_TRUE(audiotest::WriteWav(other, 8000, 1, 16, std::vector<int>(8000 * 3, 5000)));
        auto fake = std::make_unique<FakeDialogs>();
        // Taken before the move, because `fake` is null afterwards. The tests steer the dialogs
        // through this pointer until the destructor uninstalls them.
        dialogs = fake.get();
        SetSoundDialogs(std::move(fake));
        sel.SetOwner(&owner);
        sel.resize(600, 32);
    }
    ~Fixture() { SetSoundDialogs(nullptr); }
    // Handles pending events first, so that a notification still in the queue is counted.
    int Changes()
    {
        QCoreApplication::processEvents();
        return changes;
    }
};

} // namespace

TEST(CtrlAudioSel, ShowsEmptyBrokenAndTrimmedFiles)
{
    Fixture fx;
    const QString zero = FormatLocaleTime(0.0, 7) + QStringLiteral(" s");
    CMusicFile empty;
    empty.SetPath(QString(), true);
    QFile junk(fx.dir.filePath(QStringLiteral("junk.mp3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(3000, '\x5a'));
    junk.close();
    CMusicFile broken(junk.fileName());
    // The two differ in one point: the path box stays enabled for the empty file but not for the
    // broken one.
    for (CMusicFile* music : {&empty, &broken}) {
        fx.sel.SetMusicFile(music);
        fx.sel.Refresh();
        EXPECT_EQ(fx.sel.DurationLabel().GetText(), zero);
        // a file that cannot be read now keeps its path, greyed
        EXPECT_EQ(fx.sel.PathEdit().text(), music->GetPath());
        EXPECT_EQ(fx.sel.PathEdit().isEnabled(), music->IsEmpty());
        EXPECT_FALSE(fx.sel.PlayButton().isEnabled());
        EXPECT_FALSE(fx.sel.ClearButton().isEnabled());
        EXPECT_FALSE(fx.sel.MenuButton().isEnabled());
    }
    CMusicFile music(fx.wav);
    fx.sel.SetMusicFile(&music);
    fx.sel.Refresh();
    EXPECT_EQ(fx.sel.PathEdit().text(), fx.wav);
    EXPECT_EQ(fx.sel.DurationLabel().GetText(), FormatLocaleTime(75.0, 7) + QStringLiteral(" s"));
    EXPECT_TRUE(fx.sel.PlayButton().isEnabled());
    EXPECT_TRUE(fx.sel.MenuButton().isEnabled());
    music.SetTrim(5.0, 20.0);
    fx.sel.Refresh();
    // The label gives the trimmed length, 20 s, not the full 75 s or the end point at 25 s, and a
    // second line in parentheses marks the trim.
    EXPECT_EQ(fx.sel.DurationLabel().GetText(),
              FormatLocaleTime(20.0, 7) + QStringLiteral(" s \r\n") + LoadUiText(10262, UiTextParens));
    // a broken file's commands do nothing
    fx.sel.SetMusicFile(&broken);
    fx.sel.OnCommand(CCtrlAudioSel::kCmdTrim);
    // The command gives up before any dialog opens.
    EXPECT_TRUE(fx.dialogs->calls.empty());
    EXPECT_EQ(fx.Changes(), 0);
}

TEST(CtrlAudioSel, BrowseClearTrimAndCommit)
{
    Fixture fx;
    CMusicFile music(fx.wav);
    // Trim and fade are set beforehand so that their reset by a newly chosen file can be seen.
    music.SetTrim(2.0, 3.0);
    music.SetFade(true, 1.0);
    fx.sel.SetMusicFile(&music);
    fx.sel.Refresh();

    // a cancelled dialog changes nothing
    struct Browse : ISideBarServices {
        // Empty stands for a cancelled dialog, which returns an empty list.
        QString choose;
        QStringList BrowseFiles(const QString&, const QStringList&, const QStringList&) override
        {
            return choose.isEmpty() ? QStringList() : QStringList{choose};
        }
    };
    auto owned = std::make_unique<Browse>();
    // Moving the unique_ptr leaves the object where it is, so this reference can still change the
    // answer later, until the services are replaced.
    QString& choose = owned->choose;
    SetSideBarServices(std::move(owned));
    fx.sel.OnCommand(CCtrlAudioSel::kIdBrowse);
    EXPECT_EQ(music.GetPath(), fx.wav);
    EXPECT_TRUE(music.IsTrimmed());
    EXPECT_EQ(fx.Changes(), 0);
    // a new file starts untrimmed, without fades
    choose = fx.other;
    fx.sel.OnCommand(CCtrlAudioSel::kIdBrowse);
    EXPECT_EQ(music.GetPath(), fx.other);
    EXPECT_FALSE(music.IsTrimmed());
    EXPECT_EQ(music.GetFade(true), 0.0);
    EXPECT_EQ(fx.sel.PathEdit().text(), fx.other);
    EXPECT_EQ(fx.Changes(), 1);
    SetSideBarServices(nullptr);

    // trim: fades, then the trim
    fx.dialogs->answer = {0.5, 1.5, 0.25, 0.5};
    fx.sel.OnCommand(CCtrlAudioSel::kCmdTrim);
    double start = 0;
    double length = 0;
    music.GetTrim(&start, &length);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(length, 1.5);
    EXPECT_EQ(music.GetFade(true), 0.25);
    EXPECT_EQ(music.GetFade(false), 0.5);
    EXPECT_EQ(fx.Changes(), 2);
    fx.dialogs->ok = false;
    fx.sel.OnCommand(CCtrlAudioSel::kCmdTrim);
    EXPECT_EQ(fx.Changes(), 2);
    // OK without an edit is no change
    fx.dialogs->ok = true;
    // The fake hands back the four values that the file already holds, so accepting them sends no
    // notification.
    fx.sel.OnCommand(CCtrlAudioSel::kCmdTrim);
    EXPECT_EQ(fx.Changes(), 2);
    fx.sel.OnCommand(CCtrlAudioSel::kCmdThreshold);
    // The dialog opened all three times, accepted, cancelled and unedited, yet only the first
    // raised the count.
    EXPECT_EQ(fx.dialogs->calls, (std::vector<std::string>{"trim", "trim", "trim", "threshold"}));

    // commit puts the shown path into another file, untrimmed
    CMusicFile target(fx.wav);
    // Given its own path and trim, so that Commit has to replace both. The trim of `music`, 0.5 s
    // and 1.5 s, is not carried over either.
    target.SetTrim(1.0, 1.0);
    fx.sel.Commit(&target);
    EXPECT_EQ(target.GetPath(), fx.other);
    EXPECT_FALSE(target.IsTrimmed());

    // clear: silence
    fx.sel.OnCommand(CCtrlAudioSel::kIdClear);
    EXPECT_TRUE(music.IsEmpty());
    EXPECT_EQ(fx.sel.PathEdit().text(), QString());
    // Up by one from 2 across the threshold dialog, Commit and the clear command.
    EXPECT_EQ(fx.Changes(), 3);
}
