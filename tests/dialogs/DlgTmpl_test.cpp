// The clip-show template wizard on a clip show written by the program's own writer: two of
// its pictures replaced, the rest extracted into the target folder (two of the same file
// name from different folders into two files), the multi-picture slide rendered and
// relinked; the target folder's numbering and the names package entries may take.

#include "controls/CtrlEdit.h"
#include "controls/CtrlSlider.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/ClipShow.h"
#include "core/ProjPackage.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgTmpl.h"
#include "dialogs/FileDialogTmpl.h"
#include "dialogs/ProjTmplThumbCache.h"
#include "editors/CtrlPreviewAlbum.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/core/PackageTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/LargePictures.h"
#include "tests/support/FilePermissions.h"
#include "tests/support/TestSupport.h"
#include "controls/CtrlComboBox.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Wizard = dlgtest::ModalAnswer<CDlgTmpl>;

// Runs the wizard and clicks Finish, which must refuse with a message box and render nothing;
// the wizard is then closed. The texts of the boxes shown from Finish on, each answered OK.
QStringList RefusedFinish(CDlgTmpl& wizard)
{
    QStringList messages;
    // Declared outside the lambda so that it lives until exec has returned. It is made just before
    // Finish, so it does not take part in anything shown earlier.
    std::unique_ptr<dlgtest::ModalAnswer<CCtrlMsgBox>> finishing;
    Wizard run([&](CDlgTmpl& w) {
        finishing = std::make_unique<dlgtest::ModalAnswer<CCtrlMsgBox>>([&](CCtrlMsgBox& box) {
            messages << box.text();
            box.done(IDOK);
        });
        w.GetButton(CDlgWizard::kIdFinish)->click();
        // Waits for the box to be answered, since it need not appear within the click itself.
        ASSERT_TRUE(testsupport::WaitFor([&] { return finishing->used; }));
        EXPECT_FALSE(w.IsRendering());
        // A refused Finish leaves the wizard open, so it has to be closed here for exec to return.
        static_cast<QDialog&>(w).reject();
    });
    wizard.exec();
    return messages;
}

// A file that cannot be read gives an invalid colour, which equals none of the colours the tests
// expect.
QColor CentreOf(const QString& path)
{
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

class TemplateTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite builds any slides.
    static void SetUpTestSuite() { InstallAppModelHooks(); }

    // Each test gets its own folder with the same six pictures, one plain colour each, so a
    // picture can be known by its colour wherever it ends up. The two files called same.png differ
    // in folder and colour. "media" goes into the package, "mine" plays the user's own pictures,
    // and "out" is the base of the target folder.
    TemplateTest()
    {
        QDir(dir.path()).mkpath(QStringLiteral("media/a"));
        QDir(dir.path()).mkpath(QStringLiteral("media/b"));
        QDir(dir.path()).mkpath(QStringLiteral("mine"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        Write("media/red.png", Qt::red);
        Write("media/green.png", Qt::green);
        Write("media/a/same.png", Qt::blue);
        Write("media/b/same.png", Qt::yellow);
        Write("mine/one.png", Qt::cyan);
        Write("mine/two.png", Qt::magenta);
    }
    // One-bit pictures with a palette, as small PNG files often are.
    void Write(const char* name, const QColor& colour)
    {
        QImage image(320, 240, QImage::Format_Mono);
        // Both palette entries hold the same colour, so the whole picture shows it whatever index
        // a pixel has.
        image.setColorTable({colour.rgb(), colour.rgb()});
        image.fill(0);
        image.save(Path(name));
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Four picture slides and a slide of two pictures (with two pairs: one more, of the two
    // pictures named alike), as the package "Trip".
    QString WriteTrip(int pairs = 1)
    {
        // Owns the slides until the package is written; the list handed to the writer holds plain
        // pointers into it.
        std::vector<std::unique_ptr<CSlide>> slides;
        for (const char* name : {"media/red.png", "media/green.png", "media/a/same.png", "media/b/same.png"}) {
            auto slide = std::make_unique<CSlide>();
            slide->SetDisplayDuration(1.0);
            slide->AddItem(CImage(Path(name)));
            slides.push_back(std::move(slide));
        }
        const std::pair<const char*, const char*> pictures[] = {{"media/red.png", "media/green.png"},
                                                                {"media/a/same.png", "media/b/same.png"}};
        // At most two pairs exist, so a larger number adds no more. The pairs follow the four
        // single slides: slide 4 with one pair, slides 4 and 5 with two.
        for (int p = 0; p < pairs && p < 2; ++p) {
            auto pair = std::make_unique<CSlide>();
            pair->SetDisplayDuration(1.0);
            pair->SetTransitionDuration(0.0);
            pair->AddItem(CImage(Path(pictures[p].first)));
            pair->AddItem(CImage(Path(pictures[p].second)));
            slides.push_back(std::move(pair));
        }
        std::vector<const CSlide*> list;
        for (const auto& slide : slides)
            list.push_back(slide.get());
        // The package's name returns in the tests as the folder "Trip" and the videos "Trip1.mpg"
        // and "Trip2.mpg".
        const QString package = Path("Trip.ovk");
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
        EXPECT_TRUE(CProjTmpl::WriteClipShow(list, package));
        return package;
    }

    QTemporaryDir dir;
};

TEST(TemplateNames, EntryNamesNeverLeaveTheTargetFolder)
{
    // Both kinds of slash split the path on any platform, and the last part is the name. A last
    // part that is empty, "." or ".." gives an empty name, so callers have to expect one.
    const struct {
        const char* entry;
        const char* name;
    } rows[] = {{"pics/a/c.png", "c.png"}, {"..\\..\\evil.png", "evil.png"}, {"/etc/passwd", "passwd"},
                {"C:\\x\\y.png", "y.png"},  {"dir/", ""},                     {"..", ""},
                {"a\\..", ""},             {"a/.", ""},                      {"", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(SafeEntryFileName(QString::fromLatin1(r.entry)), QString::fromLatin1(r.name)) << r.entry;

    // Entries of one run named alike, in any folder and case, get files of their own.
    QSet<QString> taken;
    // The set carries the names already given from one call to the next. "b/x.png" meets x.png and
    // becomes x_2.png; "X.PNG" collides too, as case does not count, and becomes X_3.PNG with its
    // own spelling kept. An entry without a file name stays empty and uses up no number.
    const char* entries[] = {"a/x.png", "b/x.png", "c\\X.PNG", "../x.png", "d/"};
    const char* files[] = {"x.png", "x_2.png", "X_3.PNG", "x_4.png", ""};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TargetFileName(QString::fromLatin1(entries[i]), taken), QString::fromLatin1(files[i])) << entries[i];
}

TEST_F(TemplateTest, TargetFolderIsNumberedPastExistingOnes)
{
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(WriteTrip()));
    CDlgTmplMainDir page;
    page.SetTemplate(&trip);
    const QString base = Path("out");
    // The returned path ends in a slash, so other tests append a file name to it directly. The
    // first choice has no number, and counting starts at 1 once "Trip" exists.
    EXPECT_EQ(page.MakeTargetFolder(base), base + QStringLiteral("/Trip/"));
    QDir(base).mkpath(QStringLiteral("Trip"));
    EXPECT_EQ(page.MakeTargetFolder(base), base + QStringLiteral("/Trip1/"));
    QDir(base).mkpath(QStringLiteral("Trip1"));
    EXPECT_EQ(page.MakeTargetFolder(base), base + QStringLiteral("/Trip2/"));
}

TEST_F(TemplateTest, ReplacedPicturesExtractedMediaAndTheRenderedSlideLandInTheAlbum)
{
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(WriteTrip()));
    CDlgTmpl wizard;
    wizard.SetTemplate(&trip);
    CDlgTmplMainPic* pictures = wizard.GetMainPage()->PicturePage();
    // Five slides but four slots: the slide of two pictures reuses red and green, which already
    // have a slot each.
    ASSERT_EQ(pictures->List()->GetItemCount(), 4);
    wizard.GetMainPage()->FolderPage()->SetFolderFrom(Path("out"));
    const QString target = wizard.GetMainPage()->FolderPage()->GetFolder();
    EXPECT_EQ(target, Path("out") + QStringLiteral("/Trip/"));

    Wizard answer([&](CDlgTmpl& w) {
        // The first two slots take the user's pictures.
        pictures->List()->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
        // Both slots stay selected, since setting the state of one item leaves the other alone.
        pictures->List()->SetItemState(1, CListCtrl::StateSelected, CListCtrl::StateSelected);
        // Stands in for the file dialog and returns the number of files. It offers three for two
        // selected slots: they are taken in order, and the third goes nowhere.
        pictures->SetChooser([&](QStringList& files) {
            files << Path("mine/one.png") << Path("mine/two.png") << Path("media/red.png");
            return 3;
        });
        // A real click, so the button's connection to the replacing code is covered too.
        QTest::mouseClick(pictures->ReplaceButton(), Qt::LeftButton);
        EXPECT_EQ(pictures->SlotPath(0), Path("mine/one.png"));
        EXPECT_EQ(pictures->SlotPath(1), Path("mine/two.png"));
        dlgtest::SaveReview(w, QStringLiteral("clipshow_wizard"));
        auto* format = static_cast<CDlgRenderMpgAvi*>(w.GetOutputPage()->GetFormatPage());
        format->GetTvList()->setCurrentIndex(1);
        format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
        // The slide of two pictures is rendered from here on, and exec returns once the wizard has
        // finished.
        w.GetButton(CDlgWizard::kIdFinish)->click();
    });
    EXPECT_EQ(wizard.exec(), kWizardFinished);
    EXPECT_TRUE(answer.used);

    // Only the media still used were written: the two pictures named alike as two files.
    const QStringList written = QDir(target).entryList(QDir::Files, QDir::Name);
    // The three are the rendered video and the two files named alike. Red and green are absent,
    // because the user's pictures replaced them on the slide of two pictures as well.
    ASSERT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    // Sorting by QDir::Name respects case, so the capital T comes ahead of the small s.
    EXPECT_EQ(written[0], QStringLiteral("Trip1.mpg"));

    CAlbum album;
    trip.CopyAlbumTo(album, false);
    ASSERT_EQ(album.GetSlideCount(), 5);
    EXPECT_EQ(album.GetSlide(0)->GetMainItem()->GetPath(), Path("mine/one.png"));
    EXPECT_EQ(album.GetSlide(1)->GetMainItem()->GetPath(), Path("mine/two.png"));
    // The exact file names are left open; the folder and the colour at the centre tell which
    // picture each slide got.
    const QString third = album.GetSlide(2)->GetMainItem()->GetPath();
    const QString fourth = album.GetSlide(3)->GetMainItem()->GetPath();
    EXPECT_TRUE(third.startsWith(target)) << third.toStdString();
    EXPECT_TRUE(fourth.startsWith(target)) << fourth.toStdString();
    EXPECT_EQ(CentreOf(third), QColor(Qt::blue));
    EXPECT_EQ(CentreOf(fourth), QColor(Qt::yellow));
    // The slide of two pictures shows its rendered video, made of the user's pictures.
    EXPECT_EQ(album.GetSlide(4)->GetRenderedVideoPath(), target + QStringLiteral("Trip1.mpg"));
    // The rendered video does not stand in for the slide's items: these are pointed at the user's
    // files too.
    EXPECT_EQ(album.GetSlide(4)->GetItem(0)->GetPath(), Path("mine/one.png"));
}

// Sounds that would take more than a clip show may unpack: the wizard says so when it opens
// (nothing is extracted for the preview) and at Finish, where nothing is written.
TEST_F(TemplateTest, MediaThatDoNotFitAreNeitherExtractedNorWritten)
{
    if (!packagetest::HavePython())
        GTEST_SKIP() << "python3 is needed to build the archive";
    std::vector<std::unique_ptr<CSlide>> slides;
    std::vector<const CSlide*> list;
    // All five slides show the same picture but have a sound file of their own, so the package
    // holds five separate sounds.
    for (int k = 0; k < 5; ++k) {
        const QString wav = dir.filePath(QStringLiteral("media/s%1.wav").arg(k));
        ASSERT_TRUE(packagetest::WriteFile(wav, QByteArray("RIFF")));
        auto slide = std::make_unique<CSlide>();
        slide->AddItem(CImage(Path("media/red.png")));
        slide->GetOwnSound().SetPath(wav, true);
        // The plain pointer stays valid after the move, which hands over ownership but leaves the
        // slide where it is.
        list.push_back(slide.get());
        slides.push_back(std::move(slide));
    }
    ASSERT_TRUE(CProjTmpl::WriteClipShow(list, Path("Sounds.ovk")));
    // The package is unpacked to get at its project file, which the larger package is then built
    // around.
    ASSERT_TRUE(packagetest::UnpackZip(Path("Sounds.ovk"), Path("unpacked")));
    const QString project = Path("unpacked/") + LoadUiText(kTextUntitled) + QStringLiteral(".ovt");
    ASSERT_TRUE(packagetest::WriteHostilePackage(Path("Large.ovk"), project, "large", 5));

    CProjTmpl large;
    ASSERT_TRUE(large.Open(Path("Large.ovk")));
    QStringList messages;
    auto answer = [&](CCtrlMsgBox& box) {
        messages << box.text();
        box.done(IDOK);
    };
    // Has to exist before SetTemplate, because the first message belongs to opening the template.
    dlgtest::ModalAnswer<CCtrlMsgBox> opening(answer);
    CDlgTmpl wizard;
    wizard.SetTemplate(&large);
    wizard.GetMainPage()->FolderPage()->SetFolderFrom(Path("out"));
    const QString target = wizard.GetMainPage()->FolderPage()->GetFolder();
    messages += RefusedFinish(wizard);
    // One message from opening and one from Finish. Both use the same text and differ in the
    // folder named: first the temporary folder, then the target.
    ASSERT_EQ(messages.size(), 2) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages[0], FormatUiText(10870, QDir::toNativeSeparators(QDir::tempPath())));
    EXPECT_EQ(messages[1], FormatUiText(10870, QDir::toNativeSeparators(target)));
    EXPECT_TRUE(large.GetTempFolder().isEmpty());
    // The refusal comes before the target folder is made, so not even an empty one is left.
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A target folder that cannot be written is named as one, not as one without room: one the
// user may not write into, and a read-only place whose disc claims no room either.
TEST_F(TemplateTest, AFolderThatCannotBeWrittenIsSaidToBeSo)
{
    // The mode set below proves something only if this process is bound by it, so the test stops
    // if that cannot be arranged.
    ASSERT_TRUE(testsupport::HoldFilePermissions());
    const QString locked = Path("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // The folder may be listed and entered, but nothing can be created in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    for (const QString& base : {locked, QStringLiteral("/proc/self")}) {
        CProjTmpl trip;
        ASSERT_TRUE(trip.Open(WriteTrip()));
        CDlgTmpl wizard;
        wizard.SetTemplate(&trip);
        wizard.GetMainPage()->FolderPage()->SetFolderFrom(base);
        const QString target = wizard.GetMainPage()->FolderPage()->GetFolder();
        const QStringList messages = RefusedFinish(wizard);
        // Comparing the joined texts also checks the count: a second message would add a bar and
        // more text.
        EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(),
                  FormatUiText(10876, QDir::toNativeSeparators(target)).toStdString());
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TemplateTest, AClipShowNamedWithALineBreakIsRefusedBeforeAnythingIsWritten)
{
    // The folder and the videos take the package's name; a person may name the file so.
    const QString package = Path("Trip'\r\nJOB.Video.Width = 16.ovk");
    // An ordinary package is copied, so its name is the only unusual thing about it.
    ASSERT_TRUE(QFile::copy(WriteTrip(), package));
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(package));
    CDlgTmpl wizard;
    wizard.SetTemplate(&trip);
    wizard.GetMainPage()->FolderPage()->SetFolderFrom(Path("out"));
    const QString target = wizard.GetMainPage()->FolderPage()->GetFolder();
    // The folder page passes the line break on unchanged, which leaves the refusal to Finish.
    ASSERT_TRUE(target.contains(QLatin1Char('\n')));
    const QStringList messages = RefusedFinish(wizard);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("line break or another control character")))
        << messages[0].toStdString();
    // The message must not repeat the break from the name it complains about.
    EXPECT_FALSE(messages[0].contains(QLatin1Char('\n')));
    // Hidden entries are listed too, so an empty result means that not even the target folder was
    // made.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(TemplateTest, ThumbnailsShowThePackagesPictures)
{
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(WriteTrip()));
    CDlgTmplMainPic page;
    page.SetTemplate(&trip);
    CCtrlPicList& list = *page.List();
    // Thumbnails arrive one by one. Each slot shows the loading image until its own is there, so a
    // single such slot means there is more to wait for.
    const auto made = [&] {
        for (int k = 0; k < list.GetItemCount(); ++k)
            if (list.GetItemImage(k) == CCtrlPicList::kImageLoading)
                return false;
        return true;
    };
    // Waiting this way keeps events running, and it gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(made, 10000));
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int k = 0; k < 4; ++k) {
        // The item holds an index into the worker's image list, not the image itself.
        const QImage thumb = list.Worker().GetImageList().Image(list.GetItemImage(k));
        EXPECT_EQ(thumb.pixelColor(48, 48), expected[k]) << k;
    }
    page.resize(600, 220);
    dlgtest::SaveReview(page, QStringLiteral("clipshow_pictures"));
}

TEST_F(TemplateTest, ThumbnailsAreReadAsTheSlidesAreRead)
{
    // A picture of a kind only the program's own decoders read: an uncompressed 24-bit TGA.
    const QString path = Path("media/orange.tga");
    // Starts as 18 zero bytes, the length of a TGA header. Then come type 2 for uncompressed true
    // colour, the low bytes of width 40 and height 30, and 24 bits per pixel.
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = 40;
    tga[14] = 30;
    tga[16] = 24;
    tga[17] = 0x20; // top row first
    // 40 * 30 = 1200 pixels of three bytes each. The length is passed along because the first byte
    // is zero and would otherwise end the string at once.
    for (int i = 0; i < 40 * 30; ++i)
        tga.append("\x00\x80\xFF", 3); // blue, green, red
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tga);
    file.close();
    CSlide slide;
    slide.SetDisplayDuration(1.0);
    slide.AddItem(CImage(path));
    const QString package = Path("Orange.ovk");
    ASSERT_TRUE(CProjTmpl::WriteClipShow({&slide}, package));
    CProjTmpl clipShow;
    ASSERT_TRUE(clipShow.Open(package));
    CDlgTmplMainPic page;
    page.SetTemplate(&clipShow);
    CCtrlPicList& list = *page.List();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.GetItemImage(0) != CCtrlPicList::kImageLoading; }, 10000));
    const QImage thumb = list.Worker().GetImageList().Image(list.GetItemImage(0));
    // The stored bytes 00 80 FF run blue, green, red, which makes red 255, green 128 and blue 0.
    // Swapped channels would fail here.
    EXPECT_EQ(thumb.pixelColor(48, 48), QColor(255, 128, 0));
}

// A package of a few KB whose pictures claim many megapixels: each thumbnail is decoded at
// its own size, never at the picture's, and those the data cannot fill are refused.
TEST_F(TemplateTest, ThumbnailsOfPicturesOfManyMegapixelsHoldLittle)
{
    const std::vector<largepictures::NamedPicture> pictures = largepictures::ManyMegapixelPictures();
    // Those whose data fills the picture get a thumbnail.
    const std::set<std::string> made{"screen.gif", "one_bit.png"};
    std::vector<std::unique_ptr<CSlide>> slides;
    std::vector<const CSlide*> list;
    for (const auto& picture : pictures) {
        const QString path = Path(("media/" + std::string(picture.name)).c_str());
        // The bytes are written as they are, without an image writer that would produce a file of
        // its own making.
        ASSERT_TRUE(packagetest::WriteFile(path, QByteArray(reinterpret_cast<const char*>(picture.bytes.data()),
                                                            qsizetype(picture.bytes.size()))));
        auto slide = std::make_unique<CSlide>();
        slide->AddItem(CImage(path));
        list.push_back(slide.get());
        slides.push_back(std::move(slide));
    }
    ASSERT_TRUE(CProjTmpl::WriteClipShow(list, Path("Large.ovk")));
    CProjTmpl clipShow;
    ASSERT_TRUE(clipShow.Open(Path("Large.ovk")));
    QStringList own;
    ListPictureFiles(clipShow, own, false);
    // The names have to come in the order of the slides, as the loop below pairs own[k] with
    // pictures[k].
    ASSERT_EQ(own.size(), 5);
    CProjTmplThumbCache cache;
    cache.SetTemplate(&clipShow);
    for (int k = 0; k < 5; ++k) {
        // Made by a direct call, without a list in between, so the result is there at once.
        const QImage thumb = cache.MakeThumb(own[k]);
        // Checks both ways: a picture in the set must give a thumbnail, and one outside it must
        // give a null image.
        EXPECT_EQ(!thumb.isNull(), made.count(pictures[k].name) == 1) << pictures[k].name;
    }
    // The peak covers all five pictures, as they went through the same cache. The bound is 1 << 20
    // = 1,048,576.
    EXPECT_LT(cache.DecodeBudget().Peak(), std::int64_t(1) << 20);
}

TEST_F(TemplateTest, RestoreAndReorderMoveTheReplacementsBetweenSlots)
{
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(WriteTrip()));
    CDlgTmpl wizard;
    wizard.SetTemplate(&trip);
    CDlgTmplMainPic* pictures = wizard.GetMainPage()->PicturePage();
    // The names of the package's own pictures. Each serves as the key of a slot, and GetEntryName
    // returns what that slot shows instead, or an empty string when nothing replaces it.
    QStringList own;
    ListPictureFiles(trip, own, false);
    ASSERT_EQ(own.size(), 4);
    pictures->List()->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    pictures->SetChooser([&](QStringList& files) {
        files << Path("mine/one.png");
        return 1;
    });
    pictures->OnReplace();
    EXPECT_EQ(trip.GetEntryName(own[0]), Path("mine/one.png"));
    // Dragged to the third place: slot 0 shows the template's second picture, slot 2 the user's.
    pictures->List()->setGeometry(0, 0, 500, 300);
    // The slots showed one.png, own[1], own[2], own[3]. Moving the first to the third place gives
    // own[1], own[2], one.png, own[3]. The keys stay with their slots, so own[0] now leads to
    // own[1] and own[2] to the user's picture.
    listtest::DragInList(*pictures->List(), 0, 2);
    EXPECT_EQ(trip.GetEntryName(own[2]), Path("mine/one.png"));
    EXPECT_EQ(trip.GetEntryName(own[0]), own[1]);
    // Restored: the slot's record goes.
    pictures->List()->SetItemState(-1, 0, CListCtrl::StateSelected);
    // Slot 2 is selected alone after the index -1 has cleared the selection of all items, so that
    // restoring concerns this slot.
    pictures->List()->SetItemState(2, CListCtrl::StateSelected, CListCtrl::StateSelected);
    pictures->OnRestore();
    // An empty name means that the record is gone and the slot shows the package's own picture
    // again.
    EXPECT_TRUE(trip.GetEntryName(own[2]).isEmpty());
}

TEST_F(TemplateTest, ScrubbingShowsTheMomentTheThumbIsDraggedTo)
{
    CProjTmpl trip;
    ASSERT_TRUE(trip.Open(WriteTrip()));
    CDlgTmpl wizard;
    wizard.SetTemplate(&trip);
    wizard.show();
    // Lets the layout settle, so that the thumb's rectangle read below is the one on screen.
    QApplication::processEvents();
    CDlgTmplMain* main = wizard.GetMainPage();
    CCtrlSlider* slider = main->Slider();
    CCtrlPreviewAlbum* preview = main->Preview();
    // With a single frame each position would give frame 0, and the comparison would prove
    // nothing.
    ASSERT_GT(preview->GetFrameCount(), 1);
    const QPoint grab = slider->ThumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grab);
    // The button stays down through both moves, so the preview has to follow during the drag and
    // not just on release.
    for (int dx : {40, 80}) {
        QTest::mouseMove(slider, grab + QPoint(dx, 0));
        ASSERT_GT(slider->sliderPosition(), 0);
        const double fraction = slider->PosToFraction(slider->sliderPosition());
        // Adding 0.5 before cutting off the fraction rounds to the nearest frame. With 101 frames
        // and a fraction of 0.256 this gives 25.6 + 0.5 = 26.1, so frame 26; the last frame is
        // 100.
        EXPECT_EQ(preview->GetCurrentFrame(),
                  static_cast<int>(std::trunc((preview->GetFrameCount() - 1) * fraction + 0.5)))
            << dx;
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(80, 0));
}

// The second multi-picture slide's video cannot be written (a folder of its name is in the
// way): the chain ends with one message, nothing is handed to the album, and the wizard takes
// Cancel, or Finish again once the folder is gone.
TEST_F(TemplateTest, ARenderThatFailsEndsTheChainAndLeavesTheWizardUsable)
{
    // Each row is a way to go on after the failure, with the code exec should return and the
    // number of slides that end up with a video.
    const struct Row {
        const char* then;
        int result;
        int rendered;
    } rows[] = {{"cancel", CDlgWizard::kIdCancel, 0}, {"folder removed", kWizardFinished, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.then);
        // Without this, the folder left by the first row would push the second row's target on to
        // "Trip1".
        QDir(Path("out")).removeRecursively();
        CProjTmpl trip;
        ASSERT_TRUE(trip.Open(WriteTrip(2)));
        CDlgTmpl wizard;
        wizard.SetTemplate(&trip);
        wizard.GetMainPage()->FolderPage()->SetFolderFrom(Path("out"));
        // Videos are numbered from 1, so this is the name of the second one. The target is asked
        // for before the folder is made, since making it brings the target folder into being as
        // well.
        const QString blocker = QDir(wizard.GetMainPage()->FolderPage()->GetFolder()).filePath("Trip2.mpg");
        ASSERT_TRUE(QDir().mkpath(blocker));
        // Serves the whole row, so its list of texts also shows whether the second Finish brought
        // another box.
        msgboxtest::BoxAnswerer boxes(IDOK);
        Wizard answer([&](CDlgTmpl& w) {
            auto* format = static_cast<CDlgRenderMpgAvi*>(w.GetOutputPage()->GetFormatPage());
            format->GetTvList()->setCurrentIndex(1);
            format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
            w.GetButton(CDlgWizard::kIdFinish)->click();
            // Waits for both signs, as the message and the end of rendering need not come at the
            // same moment.
            const bool settled = QTest::qWaitFor([&] { return !boxes.texts.empty() && !w.IsRendering(); }, 30000);
            EXPECT_TRUE(settled) << boxes.texts.size() << " boxes, rendering " << w.IsRendering();
            if (!settled) {
                // Closes the wizard with a code that neither row expects, so that exec returns and
                // the row fails instead of hanging.
                w.done(-1);
                return;
            }
            // Gives a second message the time to appear before the boxes are counted.
            QTest::qWait(50);
            EXPECT_EQ(boxes.texts.size(), 1u);
            // The first video was written and is remembered, though the album checked below must
            // not show it yet.
            EXPECT_EQ(w.RenderedPaths().size(), 1);
            EXPECT_TRUE(w.GetButton(CDlgWizard::kIdFinish)->isEnabled());
            EXPECT_TRUE(w.GetButton(CDlgWizard::kIdCancel)->isEnabled());
            EXPECT_TRUE(w.GetMainPage()->Tabs()->isEnabled());
            CAlbum album;
            trip.CopyAlbumTo(album, false);
            EXPECT_TRUE(album.GetSlide(4)->GetRenderedVideoPath().isEmpty());
            EXPECT_TRUE(album.GetSlide(5)->GetRenderedVideoPath().isEmpty());
            if (r.result == kWizardFinished) {
                // With the obstacle gone, the same wizard has to get through on its second Finish.
                ASSERT_TRUE(QDir(blocker).removeRecursively());
                w.GetButton(CDlgWizard::kIdFinish)->click();
            } else {
                w.GetButton(CDlgWizard::kIdCancel)->click();
            }
        });
        EXPECT_EQ(wizard.exec(), r.result);
        EXPECT_TRUE(answer.used);
        // Still the one message of the failure: neither Cancel nor the second Finish adds one.
        EXPECT_EQ(boxes.texts.size(), 1u);
        CAlbum album;
        trip.CopyAlbumTo(album, false);
        ASSERT_EQ(album.GetSlideCount(), 6);
        // Counts the two slides of two pictures that carry a video: both or neither, never just
        // the first.
        int rendered = 0;
        for (int i = 4; i < 6; ++i)
            rendered += album.GetSlide(i)->GetRenderedVideoPath().isEmpty() ? 0 : 1;
        EXPECT_EQ(rendered, r.rendered);
    }
}

TEST(ClipShowOpenDialog, InstalledClipShowsOpenFromTheLibraryMenu)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("Beach.ovk"));
    // An empty file is enough, because in this test it only has to exist.
    QFile(first).open(QIODevice::WriteOnly);
    // Installed clip shows are profile entries that lead from a name to a path. The second entry
    // written here names a file that is never created.
    ASSERT_TRUE(WriteProfileString(QStringLiteral("ClipShows"), QStringLiteral("Beach"), first));
    ASSERT_TRUE(WriteProfileString(QStringLiteral("ClipShows"), QStringLiteral("Gone"), dir.filePath("gone.ovk")));
    {
        CFileDialogTmpl dialog(QStringLiteral("Quillary Clip Shows (*.ovk)|*.ovk||"));
        // The filter arrives as text and pattern divided by bars; the text becomes the name filter
        // and the pattern after the bar is not shown again.
        EXPECT_EQ(dialog.Dialog().nameFilters(), QStringList{QStringLiteral("Quillary Clip Shows (*.ovk)")});
        ASSERT_NE(dialog.LibraryButton(), nullptr);
        // The entry whose file is missing is listed as well; it is turned down when chosen, not
        // when the names are read.
        ASSERT_EQ(dialog.Names().size(), 2);
        const auto menu = dialog.BuildMenu();
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->data().toInt(), CFileDialogTmpl::kFirstCommand);
        // The position is looked up by name, so the test does not depend on the order in which
        // entries are read.
        const int gone = static_cast<int>(dialog.Names().indexOf(QStringLiteral("Gone")));
        EXPECT_FALSE(dialog.ChooseEntry(gone)); // its file is not there: the dialog stays
        EXPECT_TRUE(dialog.GetPathName().isEmpty());
        EXPECT_TRUE(dialog.ChooseEntry(static_cast<int>(dialog.Names().indexOf(QStringLiteral("Beach")))));
        EXPECT_EQ(dialog.GetPathName(), first);
        // Choosing an entry from the menu ends the file dialog as if the file had been picked in
        // it.
        EXPECT_EQ(dialog.Dialog().result(), QDialog::Accepted);
    }
    // Clears the entries for the empty case below and for the tests that follow.
    for (const char* name : {"Beach", "Gone"})
        DeleteProfileValue(QStringLiteral("ClipShows"), QString::fromLatin1(name));
    // Built after the entries are gone, so it finds none.
    CFileDialogTmpl empty(QStringLiteral("Quillary Clip Shows (*.ovk)|*.ovk||"));
    const auto menu = empty.BuildMenu();
    // An empty library still gives a menu with one entry, which cannot be chosen.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

} // namespace
