/*
 * Checks the music strip of the time line grid: how it divides the album's music into coloured
 * segments, how it paints a fade, and how it takes dropped files. The fixture builds a document
 * and a shown grid of known cell widths and durations, then gives the strip the document's album,
 * so a time can be turned into an x position with the grid's own TimeToX. It also registers itself
 * as a view of the document and records the updates sent, which lets the drop test see what was
 * announced and by whom.
 */
#include "app/MusicTimeline.h"

#include "app/MainView.h"
#include "app/TimeLineGrid.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/MusicFile.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A short tone in the format of the name's extension, made by the ffmpeg tool.
bool WriteTone(const QString& path, double seconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Without ffmpeg the tone is not made, and the test that needs it fails at its assertion.
    if (ffmpeg.isEmpty())
        return false;
    QProcess process;
    // With -nostdin and -y ffmpeg neither reads the terminal nor asks before overwriting, so it
    // cannot sit waiting for an answer. A length of 2.0 gives "duration=2".
    process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), path});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The path leads to no file and the length is set by hand, so the segment tests need no sound to
// be decoded.
CMusicFile Music(const QString& name, double seconds)
{
    CMusicFile music;
    music.SetPath(QStringLiteral("/nonexistent/") + name, true);
    music.SetLength(seconds);
    return music;
}

// The whole album in view: three slides of 10 s transition and 30 s picture, an end cell
// of no length: 120 s over four cells.
class MusicTest : public ::testing::Test, public IDocumentView {
protected:
    void SetUp() override
    {
        InstallAppModelHooks();
        document.OnNewDocument();
        album = document.GetProject().GetAlbum(0);
        document.GetProject().SetCurrentAlbum(album);
        // Registered after the new document is set up, so updates sent during OnNewDocument are
        // not recorded.
        document.AddView(this);
        grid = std::make_unique<CTimeLineGrid>(nullptr, nullptr);
        // Fixed metrics keep the cell width at 141 whatever the machine's fonts; the resize below
        // counts on it to fit all four cells.
        CellMetrics m;
        m.icon = QSize(36, 36);
        m.textHeight = 14;
        m.defaultWidth = 141;
        grid->SetMetrics(m);
        for (int i = 0; i < 3; ++i) {
            CGridCellImage* cell = grid->InsertCell(-1);
            cell->SetTransitionDuration(10.0);
            cell->SetDisplayDuration(30.0);
        }
        // The grid supplies this fourth cell itself. With its transition at zero the album lasts 3
        // * (10 + 30) = 120 s.
        grid->Cell(3)->SetTransitionDuration(0.0);
        grid->resize(4 * 141 + 20, 126 + CTimeLineGrid::kBandHeight + 30);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        strip = grid->MusicStrip();
        strip->SetAlbum(album);
    }
    // The document holds a pointer to this view, so it is taken out before the fixture goes.
    void TearDown() override { document.RemoveView(this); }
    void OnDocumentUpdate(IDocumentView*, int hint, void* sender) override
    {
        hints.push_back(hint);
        senders.push_back(sender);
    }

    CMainDoc document{true};
    CAlbum* album = nullptr;
    // Declared after the document, so the grid and its strip are destroyed first, while the album
    // the strip points to still exists.
    std::unique_ptr<CTimeLineGrid> grid;
    CMusicTimeline* strip = nullptr;
    std::vector<int> hints;
    std::vector<void*> senders;
};

} // namespace

TEST_F(MusicTest, WithoutMusicOnlyTheMarkerAtTheStart)
{
    // Starts at -1 so that the 0 expected below proves the strip wrote it.
    int endX = -1;
    EXPECT_TRUE(strip->Segments(&endX).empty());
    EXPECT_EQ(endX, 0);
}

TEST_F(MusicTest, LoopingMusicRepeatsInPaleColoursUntilTheAlbumEnds)
{
    // One pass lasts 30 + 20 = 50 s, so passes start at 0, 50 and 100 s. The third has 20 s left:
    // the first file is cut from 30 to 20 s and the second does not start again, which makes five
    // segments.
    album->InsertMusic(Music(QStringLiteral("one.mp3"), 30.0));
    album->InsertMusic(Music(QStringLiteral("two.mp3"), 20.0));
    strip->SetFades(0.0, 0.0, true);
    int endX = 0;
    const std::vector<MusicSegment> segments = strip->Segments(&endX);
    // 0-30, 30-50 | 50-80, 80-100 | 100-120 (cut at the album's end)
    ASSERT_EQ(segments.size(), 5u);
    const int passes[] = {0, 0, 1, 1, 2};
    const int files[] = {0, 1, 0, 1, 0};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].pass, passes[i]) << i;
        EXPECT_EQ(segments[i].file, files[i]) << i;
        EXPECT_EQ(segments[i].colour, CMusicTimeline::SegmentColour(files[i], passes[i]));
    }
    // The loop above compares with the same function that gives the colours, so it would not
    // notice two passes looking alike.
    EXPECT_NE(CMusicTimeline::SegmentColour(0, 0), CMusicTimeline::SegmentColour(0, 1));
    EXPECT_EQ(segments[0].name, QStringLiteral("one.mp3"));
    EXPECT_TRUE(segments[4].clippedRight);
    EXPECT_EQ(segments[4].x1, grid->TimeToX(120.0, true));
    EXPECT_EQ(endX, grid->TimeToX(120.0, true));
    EXPECT_EQ(segments[2].x0, grid->TimeToX(50.0, true));

    // Music of no length with the loop on draws nothing and ends.
    album->RemoveAllMusic();
    // The loop is still on from SetFades above. A pass of 0 s never moves the time forward, so
    // repeating until 120 s would not end.
    album->InsertMusic(Music(QStringLiteral("silent.mp3"), 0.0));
    EXPECT_TRUE(strip->Segments().empty());
}

TEST_F(MusicTest, FadeInRampsOverTheFirstFileIntoTheSecond)
{
    // The 4 s fade is longer than this 3 s file, so its last second falls on the start of the next
    // one.
    album->InsertMusic(Music(QStringLiteral("short.mp3"), 3.0));
    album->InsertMusic(Music(QStringLiteral("long.mp3"), 200.0));
    strip->SetFades(4.0, 0.0, false);
    strip->update();
    QTest::qWait(20);
    const QImage picture = review::Grab(*strip);
    review::Save(review::Grab(*grid), QStringLiteral("timeline_music"), QStringLiteral("app"));
    const int y = picture.height() - 4;
    const int start = grid->TimeToX(0.0, true);
    const int fadeEnd = grid->TimeToX(4.0, true);
    const int secondStart = grid->TimeToX(3.0, true);
    const QColor second = CMusicTimeline::SegmentColour(1, 0);
    // Nearly white at the start, between white and the colour in the second file's faded
    // part, its own colour after the fade.
    EXPECT_GT(qGray(picture.pixel(start + 1, y)), qGray(second.rgb()));
    // Halfway between 3 s, where the second file starts, and 4 s, where the fade ends.
    const QColor mid = picture.pixelColor((secondStart + fadeEnd) / 2, y);
    EXPECT_GT(qGray(mid.rgb()), qGray(second.rgb()));
    EXPECT_EQ(picture.pixelColor(fadeEnd + 30, y), second);
}

TEST_F(MusicTest, DroppedAudioIsAppendedThroughTheDocument)
{
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(WriteTone(mp3, 2.0));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // The temporary object closes the file at once, leaving an empty one on disk.
    QFile(text).open(QIODevice::WriteOnly);
    const QString fakeMp3 = dir.filePath(QStringLiteral("fake.mp3"));
    {
        // The inner block closes the file, so its text is written out before the strip reads it.
        QFile f(fakeMp3);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not sound");
    }
    // Cleared so that the flag seen later can only come from the drops.
    document.SetModifiedFlag(false);
    {
        // The folder and the text file are no music; the sound file that does not play is
        // named.
        msgboxtest::BoxAnswerer box(IDOK);
        // Three paths are given, none is added and a single box appears, for the false sound file
        // alone. The answerer closes that box, which would otherwise hold up the call.
        EXPECT_EQ(strip->DropFiles({dir.path(), text, fakeMp3}), 0);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_TRUE(box.texts[0].contains(fakeMp3));
    }
    EXPECT_TRUE(hints.empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(album->GetMusicCount(), 0);

    // Dropped from the file manager onto the strip.
    const int undo = document.GetUndoCount();
    // The events keep only a pointer to this data, so it has to outlive both. sendEvent delivers
    // at once, and the result can be checked without waiting.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(mp3)});
    const QPoint at = strip->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &drop);
    ASSERT_EQ(album->GetMusicCount(), 1);
    EXPECT_EQ(album->GetMusicList().front().GetPath(), mp3);
    EXPECT_TRUE(document.IsModified());
    // The drop is a single undo step and sends a single update, with the strip as its sender.
    EXPECT_EQ(document.GetUndoCount(), undo + 1);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], kHintSlidesInPlace);
    EXPECT_EQ(senders[0], strip);
}
