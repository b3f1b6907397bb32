/*
 * Exercises whole albums: the timeline made of slides and transitions, music, menu picture and
 * title, file paths, and the stored form from the current layout back to plain lists of pictures.
 * MakeSlide supplies slides, and Write and Read take an album through its bytes. Read lets the
 * test name the version, so cut or hand-built bytes can be passed off as an older album. An album
 * keeps copies of the slides it is given, which is why tests go on with the pointers that AddSlide
 * returns.
 */
#include "core/Album.h"

#include "core/AlbumItem.h"
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/Slide.h"
#include "tests/core/ArchiveTestClasses.h"
#include "util/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The picture is optional because the timeline depends on the two durations alone. Its path need
// not exist.
CSlide MakeSlide(double display, double transition, const QString& picture = QString())
{
    CSlide slide;
    slide.SetDisplayDuration(display);
    slide.SetTransitionDuration(transition);
    if (!picture.isEmpty())
        slide.AddItem(CImage(picture));
    return slide;
}

QByteArray Write(CAlbum& album)
{
    return StoredBytes(album);
}

// The version is taken from the document, not from the bytes, so the same bytes can be read as
// different versions. A test that wants to see the missing paths passes a document of its own;
// otherwise a local one serves.
void Read(CAlbum& album, const QByteArray& bytes, double version = kProjectVersion,
          FakeArchiveDocument* document = nullptr)
{
    FakeArchiveDocument local;
    FakeArchiveDocument& doc = document ? *document : local;
    doc.version = version;
    CMemFile file(bytes.constData(), std::size_t(bytes.size()));
    CArchive ar(file, CArchive::load, &doc);
    album.Serialize(ar);
}

double Display(const CSlide& slide)
{
    double display = 0.0;
    // Null stands for a duration the caller does not want.
    slide.GetDurations(&display, nullptr, nullptr);
    return display;
}

TEST(AlbumTest, DefaultsComeFromTheSettings)
{
    {
        // An album takes its defaults from the settings when it is made. This one has to come
        // before the writes below, and the second one after them.
        CAlbum album;
        QString effect;
        double duration = 0.0;
        album.GetTransition(&effect, &duration);
        EXPECT_EQ(effect, "Fade Plugin");
        EXPECT_EQ(duration, 2.0);
        EXPECT_EQ(album.GetMusicFade(false), 4);
        EXPECT_EQ(album.GetMusicFade(true), 0);
        EXPECT_EQ(album.GetMusicVolume(), 100);
        EXPECT_EQ(album.GetMusicFlags(), CAlbum::kMusicLoop);
    }
    ASSERT_TRUE(WriteSettingString("Effect", "Other"));
    ASSERT_TRUE(WriteSettingInt("EffDelay", 5));
    ASSERT_TRUE(WriteSettingFloat("AudioFade", 2.75f));
    CAlbum album;
    QString effect;
    double duration = 0.0;
    album.GetTransition(&effect, &duration);
    EXPECT_EQ(effect, "Other");
    EXPECT_EQ(duration, 5.0);
    // The fade is a whole number, so 2.75 is cut to 2 and not rounded to 3.
    EXPECT_EQ(album.GetMusicFade(false), 2);
}

TEST(AlbumTest, TimelineLength)
{
    const struct {
        std::vector<std::pair<double, double>> slides; // display, transition
        double end;
        double duration;
    } cases[] = {
        {{}, 2.0, 0.0},
        {{{2.0, 2.0}}, 2.0, 6.0},
        {{{3.0, 1.0}, {4.0, 2.0}}, 1.5, 11.5},
        {{{0.0, 0.0}}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        CAlbum album;
        album.SetTransition(nullptr, &c.end);
        for (const auto& [display, transition] : c.slides)
            album.AddSlide(MakeSlide(display, transition));
        // The length is the sum of display and transition times plus the end transition: 3 + 1 + 4
        // + 2 + 1.5 = 11.5. An album without slides lasts 0, even with an end transition of 2.
        EXPECT_DOUBLE_EQ(album.GetDuration(), c.duration) << c.slides.size();
    }
}

TEST(AlbumTest, SlidesAreCopiesInItsTimeline)
{
    CAlbum album;
    const double end = 1.5;
    album.SetTransition(nullptr, &end);
    const CSlide a = MakeSlide(3.0, 1.0);
    CSlide* first = album.AddSlide(a);
    CSlide* last = album.AddSlide(MakeSlide(4.0, 2.0), 7);   // past the end: appended
    CSlide* front = album.AddSlide(MakeSlide(5.0, 0.5), 0);  // before the first

    // The album holds a copy, so the slide passed in gets no container and is not found by
    // IndexOf.
    EXPECT_NE(first, &a);
    EXPECT_EQ(a.GetContainer(), nullptr);
    ASSERT_EQ(album.GetCount(), 3);
    EXPECT_EQ(album.GetSlide(0), front);
    EXPECT_EQ(album.GetSlide(2), last);
    EXPECT_EQ(first->GetContainer(), &album);
    EXPECT_EQ(album.IndexOf(&a), -1);

    EXPECT_EQ(album.GetNextTransition(front), 1.0);  // the next slide's own transition
    EXPECT_EQ(album.GetNextTransition(last), 1.5);   // end transition
    EXPECT_EQ(album.GetNextTransition(&a), 1.5);     // not in the album
    EXPECT_EQ(album.GetSlideAfter(front), first);
    EXPECT_EQ(album.GetSlideAfter(last), nullptr);
    double next = 0.0;
    // The slide asks its container what comes next. As the last one it gets the album's end
    // transition.
    last->GetDurations(nullptr, nullptr, &next);
    EXPECT_EQ(next, 1.5);

    std::vector<CSlide*> slides;
    // With true none of these slides is listed; false gives them all, in timeline order.
    album.GetSlides(slides, true);
    EXPECT_TRUE(slides.empty());
    album.GetSlides(slides, false);
    EXPECT_EQ(slides, (std::vector<CSlide*>{front, first, last}));

    int pos = album.GetFirstSlidePos();
    int walked = 0;
    // GetNextSlide moves pos forward itself and returns null after the last slide, which ends the
    // loop.
    while (album.GetNextSlide(pos))
        ++walked;
    EXPECT_EQ(walked, 3);

    CAlbum copy(album);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_NE(copy.GetSlide(0), front);
    // The copied slides must name the copy as their container, or they would take their next
    // transition from the original album.
    EXPECT_EQ(copy.GetSlide(0)->GetContainer(), &copy);
    EXPECT_DOUBLE_EQ(copy.GetDuration(), album.GetDuration());
}

TEST(AlbumTest, MenuPictureAndTitle)
{
    CAlbum album;
    album.SetName("Summer");
    int own = -1;
    EXPECT_TRUE(album.GetMenuPicture(&own).isEmpty());
    EXPECT_EQ(own, 0);
    album.AddSlide(MakeSlide(1.0, 1.0, "/pics/a.jpg"));
    // Without a picture of its own the album borrows one from its slide; own stays 0 to tell the
    // two cases apart.
    EXPECT_EQ(album.GetMenuPicture(&own), "/pics/a.jpg");
    EXPECT_EQ(own, 0);
    album.SetMenuPicture("/pics/menu.png");
    EXPECT_EQ(album.GetMenuPicture(&own), "/pics/menu.png");
    EXPECT_EQ(own, 1);

    EXPECT_EQ(album.GetMenuTitle(&own), "Summer");
    EXPECT_EQ(own, 0);
    const QString title = "Beach days";
    album.SetMenuTitle(&title);
    EXPECT_EQ(album.GetMenuTitle(&own), title);
    EXPECT_EQ(own, 1);
    // Null removes the title, after which the album's name is used again.
    album.SetMenuTitle(nullptr);
    EXPECT_EQ(album.GetMenuTitle(&own), "Summer");
    EXPECT_EQ(own, 0);

    album.SetName("summer holiday 2026!");
    // The short form is in capitals, has an underscore for the space and stops after eight
    // characters.
    EXPECT_EQ(album.GetName(true), "SUMMER_H");
    EXPECT_EQ(album.GetDisplayName(true), "[summer holiday 2026!]");
}

TEST(AlbumTest, MusicListAndFlags)
{
    CAlbum album;
    // An empty path makes silence, whose length comes from its trim alone. The braces matter: with
    // QString() the line would declare a function.
    CMusicFile a(QString{});
    CMusicFile b(QString{});
    a.SetTrim(0.0, 10.0);
    b.SetTrim(0.0, 5.0);
    album.InsertMusic(a);
    album.InsertMusic(b, 0);
    // A position past the end appends, so the order is 5, 10, 10 and the sum is 25.
    album.InsertMusic(a, 9);
    EXPECT_EQ(album.GetMusicCount(), 3);
    EXPECT_DOUBLE_EQ(album.GetMusicDuration(), 25.0);
    EXPECT_DOUBLE_EQ(album.GetMusicList().front().GetLength(), 5.0);

    // The first argument names the bits to set, the second those to clear. Bit 8 is not taken
    // over, and the loop flag a new album has is cleared.
    album.SetMusicFlags(CAlbum::kMusicFade | 8, CAlbum::kMusicLoop);
    EXPECT_EQ(album.GetMusicFlags(), CAlbum::kMusicFade);
    album.RemoveAllMusic();
    EXPECT_EQ(album.GetMusicCount(), 0);
}

TEST(AlbumTest, PathsOfSlidesMusicAndMenu)
{
    CAlbum album;
    album.AddSlide(MakeSlide(1.0, 1.0, "/p/a.jpg"));
    album.AddSlide(MakeSlide(1.0, 1.0, "/p/a.jpg"));
    CMusicFile music(QString{});
    album.InsertMusic(music); // silence has no path
    album.SetMenuPicture("/p/menu.png");

    QMap<QString, int> paths;
    album.CollectPaths(paths);
    // Two slides use the same picture, yet its path appears once.
    EXPECT_EQ(paths.keys(), (QStringList{"/p/a.jpg", "/p/menu.png"}));
    QStringList list;
    album.ListPaths(list);
    EXPECT_EQ(list, (QStringList{"/p/a.jpg", "/p/menu.png"}));

    album.ReplacePaths({{"/p/a.jpg", "/q/a.jpg"}, {"/p/menu.png", "/q/menu.png"}});
    // The second slide is checked because a replacement must reach each use of the path, not just
    // the first.
    EXPECT_EQ(album.GetSlide(1)->GetFilePath(), "/q/a.jpg");
    EXPECT_EQ(album.GetMenuPicture(), "/q/menu.png");
}

TEST(AlbumTest, RoundTripKeepsEveryFieldAndMissingMusic)
{
    CAlbum album;
    album.SetName("Trip");
    const QString effect = "Fade Plugin";
    const double end = 3.25;
    album.SetTransition(&effect, &end);
    CMusicFile missing;
    // The path is kept although no such file opens. The assertion below makes sure of that, as the
    // test is about music that has gone missing.
    missing.SetPath("/gone/song.mp3", true);
    ASSERT_FALSE(missing.IsValid());
    album.InsertMusic(missing);
    album.AddSlide(MakeSlide(4.0, 1.0, "/p/a.jpg"));
    album.AddSlide(MakeSlide(2.5, 0.5));
    album.SetMusicFade(true, 3);
    album.SetMusicFade(false, 6);
    album.SetMusicVolume(70);
    album.SetMusicFlags(CAlbum::kMusicFade, CAlbum::kMusicLoop);
    album.SetMenuPicture("/p/menu.png");
    const QString title = "Trip title";
    album.SetMenuTitle(&title);

    FakeArchiveDocument doc;
    CAlbum read;
    Read(read, Write(album), kProjectVersion, &doc);
    EXPECT_EQ(read.GetName(false), "Trip");
    QString readEffect;
    double readEnd = 0.0;
    read.GetTransition(&readEffect, &readEnd);
    EXPECT_EQ(readEffect, effect);
    EXPECT_EQ(readEnd, end);
    ASSERT_EQ(read.GetMusicCount(), 1); // kept although it does not open
    EXPECT_EQ(read.GetMusicList().front().GetPath(), "/gone/song.mp3");
    EXPECT_TRUE(doc.missing.contains("/gone/song.mp3"));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetSlide(0)->GetContainer(), &read);
    EXPECT_EQ(read.GetSlide(0)->GetFilePath(), "/p/a.jpg");
    EXPECT_EQ(Display(*read.GetSlide(1)), 2.5);
    EXPECT_DOUBLE_EQ(read.GetDuration(), album.GetDuration());
    EXPECT_EQ(read.GetMusicFade(true), 3);
    EXPECT_EQ(read.GetMusicFade(false), 6);
    EXPECT_EQ(read.GetMusicVolume(), 70);
    EXPECT_EQ(read.GetMusicFlags(), CAlbum::kMusicFade);
    int own = 0;
    EXPECT_EQ(read.GetMenuPicture(&own), "/p/menu.png");
    EXPECT_EQ(read.GetMenuTitle(&own), title);
    EXPECT_EQ(own, 1);
    // Comparing the bytes of a second write also catches stored fields that no check above names.
    EXPECT_EQ(Write(read), Write(album));
}

TEST(AlbumTest, ReadingClampsVolumeAndClearsFlagBitOne)
{
    // Volume is held between 0 and 100, and the lowest flag bit is dropped while the others stay:
    // 3 becomes 2, 1 becomes 0, 7 becomes 6.
    const struct {
        int volume;
        int flags;
        int readVolume;
        int readFlags;
    } cases[] = {
        {250, 3, 100, 2},
        {-5, 1, 0, 0},
        {55, 7, 55, 6},
    };
    for (const auto& c : cases) {
        CAlbum album;
        album.SetMusicVolume(c.volume);
        // Clearing the complement removes the default loop flag wherever the row does not ask for
        // it, so exactly the row's bits are written.
        album.SetMusicFlags(c.flags, ~c.flags);
        CAlbum read;
        Read(read, Write(album));
        EXPECT_EQ(read.GetMusicVolume(), c.readVolume) << c.volume;
        EXPECT_EQ(read.GetMusicFlags(), c.readFlags) << c.flags;
    }
}

TEST(AlbumTest, Version16HasNoMenuTitle)
{
    CAlbum album;
    album.SetName("Old");
    const QByteArray current = Write(album);
    // The last fields of the current layout: the title flag (int32) and the empty title.
    CAlbum read;
    // Set beforehand so that the test fails if reading an old album merely leaves the title alone
    // instead of clearing it.
    const QString title = "stale";
    read.SetMenuTitle(&title);
    // The five bytes cut off are four for the flag and one for the length of the empty title.
    // Version 16 tells the reader not to look for them.
    Read(read, current.left(current.size() - 5), 16.0);
    int own = -1;
    EXPECT_EQ(read.GetMenuTitle(&own), "Old");
    EXPECT_EQ(own, 0);
}

TEST(AlbumTest, OldestAlbumsAreListsOfPicturePaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg"), gone = dir.filePath("gone.jpg");
    // Creates a and b as empty files but not gone, since the reader leaves out pictures that are
    // no longer there.
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QByteArray bytes;
    auto str = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // One length byte in front of the UTF-8 text is enough only for short strings, such as
        // these paths.
        bytes += char(utf8.size());
        bytes += utf8;
    };
    str("Old");                      // name
    str(QString());                  // effect, then two old ints
    bytes += QByteArray(8, '\0');
    bytes += QByteArray(4, '\0');    // no music
    bytes += QByteArray("\x03\x00", 2); // three paths, one no longer there
    str(a);
    str(gone);
    str(b);

    CAlbum read;
    Read(read, bytes, 1.0);
    EXPECT_EQ(read.GetName(false), "Old");
    ASSERT_EQ(read.GetSlideCount(), 2);
    EXPECT_EQ(read.GetSlide(0)->GetItem(0)->GetPath(), a);
    EXPECT_EQ(read.GetSlide(1)->GetItem(0)->GetPath(), b);

    // A count the stream cannot hold fails before anything is read.
    bytes.chop(bytes.size() - bytes.indexOf(QByteArray("\x03\x00", 2)));
    // The cut above falls at the path count: the name's length is also 3, but an O follows it, so
    // the first 03 00 is the count. In its place come two bytes of all ones, announcing a
    // four-byte count, and then 0x7FFFFFFF.
    bytes += QByteArray("\xff\xff\xff\xff\xff\x7f", 6);
    CAlbum lying;
    EXPECT_THROW(Read(lying, bytes, 1.0), CArchiveException);
}

TEST(AlbumTest, BadVersionsAndTruncatedStreamsThrow)
{
    CAlbum album;
    album.SetName("Trip");
    album.AddSlide(MakeSlide(4.0, 1.0, "/p/a.jpg"));
    CMusicFile music(QString{});
    album.InsertMusic(music);
    const QByteArray bytes = Write(album);

    for (double version : {0.0, 18.5}) {
        CAlbum read;
        try {
            // The bytes are whole, so the version alone must cause the failure.
            Read(read, bytes, version);
            ADD_FAILURE() << version;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badSchema) << version;
        }
    }
    // The casts give the list a single type; plain 0 and 3 would be int beside the qsizetype
    // sizes.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), bytes.size() / 2, bytes.size() - 1}) {
        CAlbum read;
        try {
            Read(read, bytes.left(cut));
            ADD_FAILURE() << cut;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile) << cut;
        }
    }
}

TEST(AlbumTest, WrapFileInAlbum)
{
    EXPECT_EQ(WrapFileInAlbum(""), nullptr);
    EXPECT_EQ(WrapFileInAlbum("/p/notes.txt"), nullptr);
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"/p/intro.JPG", CAlbumItem::kindImage},
        {"/p/intro.mp4", CAlbumItem::kindVideo},
    };
    for (const auto& c : cases) {
        // Neither file exists, so the kind must come from the extension, and JPG in capitals has
        // to count as well.
        std::unique_ptr<CAlbum> album = WrapFileInAlbum(c.path);
        ASSERT_NE(album, nullptr) << c.path;
        EXPECT_TRUE(album->IsSingleFile());
        ASSERT_EQ(album->GetCount(), 1);
        const CSlide* slide = album->GetFirstSlide();
        ASSERT_NE(slide->GetMainItem(), nullptr);
        EXPECT_EQ(slide->GetMainItem()->GetKind(), c.kind);
        EXPECT_TRUE(slide->GetEffect().isEmpty());
        EXPECT_TRUE(slide->GetMultiEffect().isEmpty());
        double display = 0.0;
        double transition = 0.0;
        slide->GetDurations(&display, &transition, nullptr);
        EXPECT_EQ(display, 2.0);
        EXPECT_EQ(transition, 3.0);
        // The mark of a single-file album must survive copying.
        CAlbum copy(*album);
        EXPECT_TRUE(copy.IsSingleFile());
    }
}

TEST(AlbumTest, ItemSlideTakesOldSlideSettings)
{
    CImage picture("/p/old.jpg");
    // Marks the picture as carrying the settings of an old slide, which AddItemSlide then moves to
    // the slide it makes.
    picture.m_bLegacySlide = 1;
    picture.m_legacyDisplay = 7.0;
    picture.m_legacyTransition = -1.0; // keeps the default
    picture.m_legacyEffect = "Old Effect";
    picture.m_legacyMusicLevel = 40;
    picture.m_legacyMusicFadeUp = 1.5;
    picture.m_legacyMusicFadeDown = 0.5;
    picture.m_legacyBkColor = 0x123456;

    CAlbum album;
    CSlide* slide = album.AddItemSlide(picture);
    // A new slide supplies the expected transition, so the test holds whatever the default is.
    const CSlide fresh;
    double display = 0.0;
    double transition = 0.0;
    double freshTransition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    fresh.GetDurations(nullptr, &freshTransition, nullptr);
    EXPECT_EQ(display, 7.0);
    EXPECT_EQ(transition, freshTransition);
    EXPECT_EQ(slide->GetEffect(), "Old Effect");
    // The old level is a percentage and the slide's is a fraction, so 40 becomes 0.4.
    EXPECT_DOUBLE_EQ(slide->GetMusicLevel(), 0.4);
    EXPECT_EQ(slide->GetMusicFade(true), 1.5);
    EXPECT_EQ(slide->GetMusicFade(false), 0.5);
    EXPECT_EQ(slide->m_bkColor, 0x123456u);
    EXPECT_EQ(slide->GetFilePath(), "/p/old.jpg");

    CAlbumItem empty;
    // An empty item still yields a slide, but one with nothing in it.
    EXPECT_EQ(album.AddItemSlide(empty)->CountItems(), 0);
}

} // namespace

TEST(AlbumTest, EveryAlbumHasASerialOfItsOwn)
{
    CAlbum a;
    CAlbum b;
    const CAlbum copy(a);
    EXPECT_NE(a.GetSerial(), b.GetSerial());
    // Copying must not carry the serial over, or a copy could be taken for its original.
    EXPECT_NE(copy.GetSerial(), a.GetSerial());
    EXPECT_NE(copy.GetSerial(), 0u);
}
