/*
 * Drives the preferences dialog, its pages and the encoder template dialog through their own
 * widgets, then checks the stored profile, the hints the document sends and the state of the
 * project. The fixture gives each case an empty profile and a new document with a recording view.
 * Pages read the settings when they are built and write them on Save, so a case stores its
 * settings first, then builds the page, edits it, saves it and reads the profile back. File
 * dialogs, the colour picker and the side bar and dialog services are replaced by process-wide
 * hooks, which have to be put back because they often refer to locals of a test.
 */
#include "core/ControlServices.h"
#include "core/DialogServices.h"
#include "core/ProjPath.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgPrefBurn.h"
#include "dialogs/DlgPrefGen.h"
#include "dialogs/DlgPrefVid.h"
#include "dialogs/DlgTMpgEnc.h"
#include "editors/ColourChooser.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlTabPanel.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/BurnInfo.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "output/BurnMgr.h"
#include "platform/SettingsStore.h"
#include "tests/controls/LayoutChecks.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Hints = std::vector<int>;

// Records the hints the open document sends.
class HintView : public IDocumentView {
public:
    void OnDocumentUpdate(IDocumentView*, int hint, void*) override { hints.push_back(hint); }
    Hints hints;
};

// A fresh profile for every case; the document is the application's, so the pages reach it.
class PrefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile goes before the document is made, so the document and the pages start from
        // the built-in defaults.
        QFile::remove(platform::SettingsStore::ProfilePath());
        document = std::make_unique<CMainDoc>(true);
        document->OnNewDocument();
        document->AddView(&view);
    }
    void TearDown() override
    {
        // The view is detached while the document still exists, so the document is not left with a
        // pointer to it.
        document->RemoveView(&view);
        document.reset();
        // The handlers installed by tests capture locals by reference, so none may stay in place
        // once the test body has ended.
        controls::SetFileDialogExec({});
        QFile::remove(platform::SettingsStore::ProfilePath());
    }
    // Replaces the profile with hand-written text.
    static void WriteProfile(const QByteArray& text)
    {
        const QString path = platform::SettingsStore::ProfilePath();
        // The folder may not exist yet when no earlier case has stored a setting, and opening the
        // file would not create it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion leaves only this helper, not the test that called it, so the caller
        // checks a value it wrote before going on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // An empty list shows that nothing at all was stored, which reading single keys with fallbacks
    // could not prove.
    static QStringList Keys() { return GetProfileValueNames(QStringLiteral("Settings")); }
    // Enters text with real key events, so the field's own filtering applies. The old text is
    // deleted first, because typing an empty string sends no keys and would otherwise leave it
    // standing. The signal at the end stands for leaving the field, which is when the page accepts
    // or refuses the value.
    static void Type(CCtrlEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        emit edit->EditNotify(0, edit->GetDlgCtrlID()); // left the field
    }

    // Declared before the document and so destroyed after it, which keeps the view alive as long
    // as the document may refer to it.
    HintView view;
    std::unique_ptr<CMainDoc> document;
};

// Gives null when page 0 is of another class; the first test asserts that it is not.
CDlgPrefGen* General(CDlgPref& dialog)
{
    return qobject_cast<CDlgPrefGen*>(dialog.GetPage(0));
}

TEST_F(PrefTest, CancelWritesNothingOkWritesEveryPageDefaultsResetOnlyTheCurrentPage)
{
    {
        // The dialog lives in its own block so that the profile is checked after its destruction,
        // which would also reveal a write made while closing.
        CDlgPref dialog(nullptr, CDlgPref::kPageGeneral);
        dialog.show();
        CDlgPrefGen* gen = General(dialog);
        ASSERT_NE(gen, nullptr);
        EXPECT_EQ(gen->GetTvSafeEdit()->GetValueInt(), 90);
        EXPECT_EQ(gen->GetPicDelayEdit()->GetValueInt(), 2);
        EXPECT_EQ(gen->GetAudioFadeEdit()->GetValueInt(), 4);
        EXPECT_EQ(gen->GetRndEffCheck()->GetCheck(), 1);
        Type(gen->GetPicDelayEdit(), QStringLiteral("7"));
        dialog.GetCancelButton()->click();
    }
    EXPECT_TRUE(Keys().isEmpty()) << Keys().join(u',').toStdString();
    EXPECT_TRUE(view.hints.empty());

    CDlgPref dialog(nullptr, CDlgPref::kPageVideo);
    dialog.show();
    EXPECT_EQ(dialog.GetTabPanel()->GetActivePage(), CDlgPref::kPageVideo);
    CDlgPrefGen* gen = General(dialog);
    // The General page is edited while the Video tab is active. Its 7 must survive the Defaults
    // button, which acts on the active tab only.
    Type(gen->GetPicDelayEdit(), QStringLiteral("7"));
    auto* vid = qobject_cast<CDlgPrefVid*>(dialog.GetPage(1));
    // The corner and the sound format are moved off their defaults first, otherwise the reset
    // would have nothing to show.
    vid->GetCornerList()->setCurrentIndex(3);
    vid->OnCornerChanged();
    vid->GetAudioPcm()->click();
    // Defaults on the Video tab puts back the video values only.
    dialog.GetDefaultsButton()->click();
    EXPECT_EQ(vid->GetCornerList()->currentIndex(), 0);
    EXPECT_EQ(vid->GetAudioMp2()->GetCheck(), 1);
    EXPECT_EQ(gen->GetPicDelayEdit()->GetValueInt(), 7);
    EXPECT_TRUE(Keys().isEmpty()) << "Defaults writes nothing";
    // Corner 2 differs from both the default 0 and the discarded 3, so the stored value can only
    // come from this last choice.
    vid->GetCornerList()->setCurrentIndex(2);
    vid->OnCornerChanged();
    dialog.GetOkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Each read passes a fallback unlike the expected value, so a missing key cannot pass for a
    // stored one.
    EXPECT_EQ(GetSettingInt(QStringLiteral("PicDelay"), 0), 7);
    EXPECT_EQ(GetSettingInt(QStringLiteral("WmStdPos"), -1), 2);
    EXPECT_EQ(GetSettingInt(QStringLiteral("DVDAudioMp2"), -1), 1);
    // Nobody touched this field, yet it is stored: Save writes a page's unchanged values as well.
    EXPECT_EQ(GetSettingInt(QStringLiteral("TVSafe"), 0), 90);
    // Pages save in tab order; the logo change asks for slides drawn anew.
    EXPECT_EQ(view.hints, (Hints{kHintPrefSettings, kHintPrefSlides, kHintPrefSettings}));
    // A new slide takes the new default duration at once.
    double display = 0.0;
    // Durations that are not wanted are passed as null.
    CSlide().GetDurations(&display, nullptr, nullptr);
    EXPECT_EQ(display, 7.0);
}

TEST_F(PrefTest, FieldsPutBackTheLastAcceptedValue)
{
    CDlgPrefGen page;
    struct Case {
        CCtrlEditInteger* edit;
        const char* typed;
        int shown;
    };
    // The rows run in order on one page, so each expected value depends on the rows before it. For
    // the first field 65 is refused and 90 returns, 70 is accepted, 101 is refused and now brings
    // back 70, and 100 is accepted. This pins both ends of the range, 70 to 100.
    const Case cases[] = {
        {page.GetTvSafeEdit(), "65", 90},      {page.GetTvSafeEdit(), "70", 70},
        {page.GetTvSafeEdit(), "101", 70},     {page.GetTvSafeEdit(), "100", 100},
        {page.GetPicDelayEdit(), "0", 2},      {page.GetPicDelayEdit(), "", 2},
        {page.GetPicDelayEdit(), "100000", 2}, {page.GetPicDelayEdit(), "5", 5},
        {page.GetEffDelayEdit(), "0", 2},      {page.GetEffDelayEdit(), "100000", 2},
        {page.GetAudioFadeEdit(), "0", 4},     {page.GetAudioFadeEdit(), "3", 3},
        {page.GetAudioFadeEdit(), "100000", 3},
    };
    for (const Case& c : cases) {
        Type(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->GetValueInt(), c.shown) << c.typed;
    }
    // Save stores the last accepted values: 100, 5 and 3 were taken, while the effect delay
    // refused both entries and keeps its 2.
    page.Save();
    EXPECT_EQ(GetSettingInt(QStringLiteral("TVSafe"), 0), 100);
    EXPECT_EQ(GetSettingInt(QStringLiteral("PicDelay"), 0), 5);
    EXPECT_EQ(GetSettingInt(QStringLiteral("EffDelay"), 0), 2);
    EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioFade"), 0.0f), 3.0f);
}

TEST_F(PrefTest, AFractionalFadeSurvivesAnOkThatDidNotTouchIt)
{
    // The field holds whole numbers, so 2.5 shows as 2. Storing what is shown would cut the fade
    // to 2.0 on a plain OK, so Save must keep the loaded fraction unless the field was edited.
    WriteSettingFloat(QStringLiteral("AudioFade"), 2.5f);
    {
        CDlgPrefGen page;
        EXPECT_EQ(page.GetAudioFadeEdit()->GetValueInt(), 2);
        page.Save();
    }
    EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioFade"), 0.0f), 2.5f);
    CDlgPrefGen page;
    // Once the user types a value, it replaces the fraction.
    Type(page.GetAudioFadeEdit(), QStringLiteral("6"));
    page.Save();
    EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioFade"), 0.0f), 6.0f);
}

TEST_F(PrefTest, AHandEditedProfileLoadsDefaultsForBadValuesAndSavesCleanly)
{
    // The bad values cover several kinds: out of range, not a number, negative, too large for 32
    // bits, and list positions that do not exist. AspRatio=1 is valid and must come through
    // unchanged.
    WriteProfile("[Settings]\n"
                 "TVSafe=65\nPicDelay=abc\nEffDelay=-3\nAudioFade=nonsense\nAspRatio=1\n"
                 "ImgBkColor=99999999999\nRndEffConf=x\nVolLabel=\"a/b~cdefghijk\"\n"
                 "DVDAudioMp2=zz\nMenuClrSel=-5\nSubClr=16777216\nWmStdPos=9\nWmWidePos=two\nEncoder=5\n");
    // Confirms that the settings are read from the text just written; otherwise the defaults seen
    // below would prove nothing.
    ASSERT_EQ(GetSettingString(QStringLiteral("TVSafe")), QStringLiteral("65"));
    {
        CDlgPref dialog;
        CDlgPrefGen* gen = General(dialog);
        EXPECT_EQ(gen->GetTvSafeEdit()->GetValueInt(), 90);
        EXPECT_EQ(gen->GetPicDelayEdit()->GetValueInt(), 2);
        EXPECT_EQ(gen->GetEffDelayEdit()->GetValueInt(), 2);
        EXPECT_EQ(gen->GetAudioFadeEdit()->GetValueInt(), 4);
        EXPECT_EQ(gen->GetRadio169()->GetCheck(), 1);
        auto* burn = qobject_cast<CDlgPrefBurn*>(dialog.GetPage(2));
        // The label loses the slash and the tilde, becomes upper case and is cut to eight
        // characters: a/b~cdefghijk gives ABCDEFGH.
        EXPECT_EQ(burn->GetVolLabelEdit()->text(), QStringLiteral("ABCDEFGH"));
        // Accepting saves all the pages, which also checks the values that have no widget
        // assertion above.
        dialog.accept();
    }
    // The colours are stored as decimal numbers. 1184468 is 0x1212D4, the menu colour that the
    // picker test meets as a default, and 16777215 is 0xFFFFFF, where the profile held one more
    // than that.
    const std::pair<const char*, const char*> written[] = {
        {"TVSafe", "90"},     {"PicDelay", "2"},      {"EffDelay", "2"},     {"AspRatio", "1"},
        {"ImgBkColor", "0"},  {"RndEffConf", "1"},    {"VolLabel", "ABCDEFGH"}, {"DVDAudioMp2", "1"},
        {"MenuClrSel", "1184468"}, {"SubClr", "16777215"}, {"WmStdPos", "0"}, {"WmWidePos", "0"},
        {"Encoder", "0"},
    };
    // The comparison is on text, so it shows that the bad entries themselves were replaced and not
    // merely read as defaults.
    for (const auto& [key, value] : written)
        EXPECT_EQ(GetSettingString(QString::fromLatin1(key)), QString::fromLatin1(value)) << key;
    // The fade is compared as a number because its text form is not what matters here.
    EXPECT_FLOAT_EQ(GetSettingFloat(QStringLiteral("AudioFade"), 0.0f), 4.0f);
}

TEST_F(PrefTest, TheOutputPageOffersTheWebVideoFormat)
{
    // The setting starts as 1, the opposite of the default, so the page must load it and the
    // Defaults button has something to change.
    WriteSettingInt(QStringLiteral("UseMpegOnly"), 1);
    CDlgPref dialog(nullptr, CDlgPref::kPageOutput);
    dialog.show();
    EXPECT_EQ(dialog.GetPageCount(), 3);
    auto* burn = qobject_cast<CDlgPrefBurn*>(dialog.GetPage(CDlgPref::kPageOutput));
    ASSERT_NE(burn, nullptr);
    EXPECT_EQ(burn->GetMpegOnlyOn()->GetCheck(), 1);
    EXPECT_EQ(burn->GetMpegOnlyOff()->GetCheck(), 0);
    EXPECT_TRUE(burn->GetMpegOnlyOn()->isVisible());
    dialog.GetDefaultsButton()->click();
    EXPECT_EQ(burn->GetMpegOnlyOff()->GetCheck(), 1);
    EXPECT_EQ(burn->GetMpegOnlyOn()->GetCheck(), 0);
    EXPECT_EQ(GetSettingInt(QStringLiteral("UseMpegOnly"), 0), 1) << "Defaults writes nothing";
    // Both radio buttons are clicked in turn, so the last choice, off, is the one OK has to store
    // over the 1 still in the profile.
    QTest::mouseClick(burn->GetMpegOnlyOn(), Qt::LeftButton);
    EXPECT_EQ(burn->GetMpegOnlyOff()->GetCheck(), 0) << "the two choices are one group";
    QTest::mouseClick(burn->GetMpegOnlyOff(), Qt::LeftButton);
    dialog.GetOkButton()->click();
    EXPECT_EQ(GetSettingInt(QStringLiteral("UseMpegOnly"), 1), 0);
}

TEST_F(PrefTest, ReviewPicturesOfEveryPage)
{
    CDlgPref dialog;
    dialog.show();
    const char* names[] = {"preferences-general", "preferences-video", "preferences-output"};
    for (int page = 0; page < 3; ++page) {
        dialog.GetTabPanel()->SetActivePage(page);
        // The page change and its layout must be processed before the picture is taken, or it
        // could show the previous state.
        QApplication::processEvents();
        EXPECT_TRUE(dlgtest::SaveReview(dialog, QString::fromLatin1(names[page])));
    }
    CDlgTMpgEnc templates;
    templates.show();
    EXPECT_TRUE(dlgtest::SaveReview(templates, QStringLiteral("encoder-templates")));
}

// Every caption of every page shows whole, and no field covers a caption.
TEST_F(PrefTest, EveryCaptionShowsWhole)
{
    CDlgPref dialog;
    dialog.show();
    for (int page = 0; page < dialog.GetPageCount(); ++page) {
        // A page is measured only while it is the active one and its events have run, since hidden
        // pages may not have their final geometry.
        dialog.GetTabPanel()->SetActivePage(page);
        QApplication::processEvents();
        EXPECT_EQ(layoutcheck::ClippedLabels(*dialog.GetPage(page)), QStringList()) << page;
    }
    CDlgPrefGen* general = General(dialog);
    // geometry() is relative to the parent widget, so the overlap check has meaning for labels and
    // fields that share a parent.
    const std::vector<QWidget*> fields{general->GetPicDelayEdit(), general->GetEffDelayEdit(),
                                       general->GetAudioFadeEdit()};
    for (const CCtrlLabel* label : general->findChildren<CCtrlLabel*>())
        for (const QWidget* field : fields)
            EXPECT_FALSE(label->geometry().intersects(field->geometry())) << label->GetText().toStdString();
}

TEST_F(PrefTest, BurnDriversAreTheBuiltInOneAndTheLoadersAndTheDefaultWritesNothing)
{
    QTemporaryDir empty;
    // An empty folder offers no loadable driver, which leaves the built-in one as the only entry.
    CBurnMgr none(empty.path());
    {
        CDlgPrefBurn page(nullptr, &none);
        EXPECT_TRUE(page.GetDriverList()->isEnabled());
        ASSERT_EQ(page.GetDriverList()->count(), 1);
        EXPECT_EQ(page.GetDriverList()->itemText(0), QStringLiteral("Native"));
        page.Save();
    }
    // The built-in driver is what a missing key stands for, so saving it adds no key and sends no
    // driver hint.
    EXPECT_FALSE(Keys().contains(QStringLiteral("BurnDriver")));
    EXPECT_EQ(view.hints, (Hints{kHintPrefSettings}));

    QTemporaryDir folder;
    const QString plugins = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../testplugins");
    // One plugin is copied into a folder of its own, so the number of drivers does not depend on
    // what else lies beside the original. If the environment variable is not set, the path is
    // wrong and the copy fails here.
    ASSERT_TRUE(QFile::copy(plugins + QStringLiteral("/test_burn_both.so"), folder.filePath(QStringLiteral("a.so"))));
    CBurnMgr drivers(folder.path());
    ASSERT_EQ(drivers.GetCount(), 1);
    const QString name = drivers.GetDriverName(0);
    // The name is stored in lower case, which the page must still match to the driver's own
    // spelling when it selects the list entry.
    WriteSettingString(QStringLiteral("BurnDriver"), name.toLower());
    view.hints.clear();
    {
        CDlgPrefBurn page(nullptr, &drivers);
        EXPECT_TRUE(page.GetDriverList()->isEnabled());
        ASSERT_EQ(page.GetDriverList()->count(), 2);
        EXPECT_EQ(page.GetDriverList()->itemText(0), QStringLiteral("Native"));
        EXPECT_EQ(page.GetDriverList()->currentText(), name);
        page.Save(); // the same driver, ignoring case
    }
    EXPECT_EQ(view.hints, (Hints{kHintPrefSettings}));
    // A driver that has gone gives way to the built-in one.
    WriteSettingString(QStringLiteral("BurnDriver"), QStringLiteral("Gone"));
    // Only the hints of the next Save may count. The change of driver is announced first and the
    // general hint follows.
    view.hints.clear();
    CDlgPrefBurn page(nullptr, &drivers);
    page.Save();
    EXPECT_EQ(GetSettingString(QStringLiteral("BurnDriver")), QStringLiteral("Native"));
    EXPECT_EQ(view.hints, (Hints{kHintPrefBurnDriver, kHintPrefSettings}));
}

TEST_F(PrefTest, TheVolumeLabelRefusesListedCharactersAndShowsUpperCase)
{
    CDlgPrefBurn page;
    page.show();
    CCtrlEditAlphanumeric* edit = page.GetVolLabelEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // The listed signs are dropped as they are typed, which leaves mytrip2024xyz. In upper case
    // and cut to eight characters that is MYTRIP20.
    QTest::keyClicks(edit, QStringLiteral("my~!@#$%^&*()+`-=\\[]|{};':\",./<>?trip2024xyz"));
    EXPECT_EQ(edit->text(), QStringLiteral("MYTRIP20"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // The field may be empty while the user is typing, so the label returns only when the field is
    // left.
    emit edit->EditNotify(0, CDlgPrefBurn::kIdVolLabel);
    EXPECT_EQ(edit->text(), QStringLiteral("ORVANTEX")) << "an empty label comes back";
}

TEST_F(PrefTest, MovingTheOutputFolderMovesTheProjectsFolderThatUsedIt)
{
    QTemporaryDir dir;
    // The folders end in a separator because the page shows and stores them that way, and the
    // checks compare the text exactly.
    const QString old = EnsureTrailingBackslash(dir.filePath(QStringLiteral("old")));
    const QString moved = EnsureTrailingBackslash(dir.filePath(QStringLiteral("new")));
    const QString other = EnsureTrailingBackslash(dir.filePath(QStringLiteral("other")));
    QDir().mkpath(old);
    QDir().mkpath(moved);
    CBurnInfo* info = document->GetProject().GetBurnInfo();
    struct Case {
        QString projectFolder; // empty: the default
        QString expected;      // empty: the default below the new user folder
    };
    // The three rows are a project on the default folder, which follows the move; one that names
    // the old folder itself, which is moved along; and one with a folder elsewhere, which stays.
    const Case cases[] = {{QString(), QString()}, {old, moved}, {other, other}};
    for (const Case& c : cases) {
        // The Save of the previous round moved the user folder, so it is put back before each
        // case.
        SetUserFolder(kUserOutput, old);
        info->SetOutputFolder(c.projectFolder);
        // Setting up the folder may mark the project as changed. The flag is cleared afterwards,
        // so it reflects only what Save does.
        document->SetModifiedFlag(false);
        CDlgPrefBurn page;
        EXPECT_EQ(page.GetFolderEdit()->text(), old);
        // Stands in for the user, choosing the new folder and confirming. The cast is needed
        // because accept() is public in QDialog but protected in QFileDialog.
        controls::SetFileDialogExec([&](QFileDialog& d) {
            d.selectFile(QDir::cleanPath(moved));
            static_cast<QDialog&>(d).accept();
            return d.result();
        });
        page.OnBrowse();
        EXPECT_EQ(page.GetFolderEdit()->text(), moved);
        page.Save();
        QString now;
        GetUserFolder(kUserOutput, now, true);
        EXPECT_EQ(now, moved);
        int isDefault = 0;
        // isDefault tells a project without a folder of its own from one that names the same
        // place, which the path alone could not.
        const QString folder = info->GetOutputFolder(&isDefault);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(isDefault, 1);
            EXPECT_TRUE(folder.startsWith(moved)) << folder.toStdString();
        } else {
            EXPECT_EQ(folder, c.expected);
            // The project counts as modified only when its own folder was rewritten: true for old
            // to new, false for the folder elsewhere.
            EXPECT_EQ(document->IsModified(), c.expected != c.projectFolder);
        }
    }
}

TEST_F(PrefTest, OkWithoutAChangeLeavesTheProjectUnmodifiedWithNothingToUndo)
{
    // The project keeps its video in the user's output folder, named as its own.
    QTemporaryDir dir;
    const QString folder = EnsureTrailingBackslash(dir.filePath(QStringLiteral("out")));
    QDir().mkpath(folder);
    SetUserFolder(kUserOutput, folder);
    // The project names the same folder as the user setting, the one case in which saving the page
    // could rewrite it.
    document->GetProject().GetBurnInfo()->SetOutputFolder(folder);
    document->ClearAll();
    document->Checkpoint();
    document->SetModifiedFlag(false);
    // The count is taken after the checkpoint, so any step added by OK would make a difference.
    const int steps = document->GetUndoCount();
    // The second round starts from the profile that the first OK wrote, so values that were stored
    // and loaded again must count as unchanged too.
    for (int page : {CDlgPref::kPageGeneral, CDlgPref::kPageOutput}) {
        CDlgPref dialog(nullptr, page);
        dialog.show();
        dialog.GetOkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->GetUndoCount(), steps);
    EXPECT_EQ(document->GetProject().GetBurnInfo()->GetOutputFolder(), folder);
}

TEST_F(PrefTest, VideoPageKeepsEachLogoKindAndTellsWhetherTheLogoChanged)
{
    // The two logo kinds have their own path and corner. Only the wide one gets a corner here, so
    // the other must show 0 and switching must bring up 4.
    WriteSettingString(QStringLiteral("WmStd"), QStringLiteral("/pics/std.png"));
    WriteSettingString(QStringLiteral("WmWide"), QStringLiteral("/pics/wide.png"));
    WriteSettingInt(QStringLiteral("WmWidePos"), 4);
    {
        CDlgPrefVid page;
        EXPECT_EQ(page.GetLogoPathEdit()->text(), QStringLiteral("/pics/std.png"));
        EXPECT_EQ(page.GetCornerList()->currentIndex(), 0);
        // Looking at the other kind swaps the values shown, but it must not count as a change of
        // logo.
        page.GetLogoKindList()->setCurrentIndex(1);
        page.OnLogoKindChanged();
        EXPECT_EQ(page.GetLogoPathEdit()->text(), QStringLiteral("/pics/wide.png"));
        EXPECT_EQ(page.GetCornerList()->currentIndex(), 4);
        page.Save();
    }
    EXPECT_EQ(view.hints, (Hints{kHintPrefSettings})) << "no logo change";
    view.hints.clear();
    {
        CDlgPrefVid page;
        page.GetLogoKindList()->setCurrentIndex(1);
        page.OnLogoKindChanged();
        // The wide logo is cleared and then hidden by switching back, so Save has to notice a
        // change in the kind that is not on show.
        page.OnLogoClear();
        page.GetLogoKindList()->setCurrentIndex(0);
        page.OnLogoKindChanged();
        EXPECT_EQ(page.GetLogoPathEdit()->text(), QStringLiteral("/pics/std.png"));
        page.Save();
    }
    EXPECT_EQ(GetSettingString(QStringLiteral("WmWide")), QString());
    EXPECT_EQ(GetSettingString(QStringLiteral("WmStd")), QStringLiteral("/pics/std.png"));
    // With a changed logo the page sends the slide hint in place of the settings hint, not in
    // addition to it.
    EXPECT_EQ(view.hints, (Hints{kHintPrefSlides}));
}

TEST_F(PrefTest, ColourButtonsOpenThePickerAndTheSubtitleColoursAskFirst)
{
    std::vector<std::uint32_t> offered;
    // Records the colour the page offers, then answers as a user who picks 0x3366CC.
    SetColourChooser([&](std::uint32_t& colour, QWidget*) {
        offered.push_back(colour);
        colour = 0x3366CC;
        return true;
    });
    {
        CDlgPrefGen page;
        page.GetColorButton()->click();
        page.Save();
    }
    EXPECT_EQ(GetSettingInt(QStringLiteral("ImgBkColor"), -1), 0x3366CC);
    // The subtitle colour: No leaves it, Yes opens the picker; the menu colours never ask.
    int questions = 0;
    // Answers the warning question and counts how often it is asked. The counter is a reference to
    // a local of the test, so it can still be read after the services are replaced.
    struct Answers : IDialogServices {
        int& questions;
        int answer = kIdNo;
        explicit Answers(int& q) : questions(q) {}
        int ShowQuestion(const QString& key, const QString&, const QString&, const QString&, bool,
                         QWidget*) override
        {
            EXPECT_EQ(key, QStringLiteral("WarnSubClr"));
            ++questions;
            return answer;
        }
        std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString&, const QString&, QWidget*, bool) override
        {
            return nullptr;
        }
        int RunMissingSearch(CReplaceMap&, QWidget*) override { return kIdCancel; }
    };
    auto answers = std::make_unique<Answers>(questions);
    // Ownership goes to the services, and this pointer is kept to change the answer between cases.
    // It must not be used after the services are reset.
    Answers* script = answers.get();
    SetDialogServices(std::move(answers));
    offered.clear();
    {
        CDlgPrefVid page;
        // Kind 0 is a menu colour: the scripted answer is No, so the picker can open only if no
        // question was asked. Kinds 2 and 3 are subtitle colours, where No keeps the picker shut
        // and Yes opens it.
        const struct {
            int kind, answer;
            bool picked;
        } cases[] = {{0, kIdNo, true}, {2, kIdNo, false}, {3, kIdYes, true}};
        for (const auto& c : cases) {
            script->answer = c.answer;
            page.GetColorKindList()->setCurrentIndex(c.kind);
            page.OnColorKindChanged();
            // The list grows over the cases, so the difference shows whether this click opened the
            // picker.
            const std::size_t before = offered.size();
            page.GetColorButton()->click();
            EXPECT_EQ(offered.size() - before, c.picked ? 1u : 0u) << c.kind;
        }
        page.Save();
    }
    // One question for each of the two subtitle kinds. The picker was offered two colours, the
    // menu default and 0, since the refused kind did not reach it.
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{0x1212D4, 0}));
    EXPECT_EQ(GetSettingInt(QStringLiteral("MenuClrSel"), -1), 0x3366CC);
    // The refused colour keeps its default, while the other two hold the picked one.
    EXPECT_EQ(GetSettingInt(QStringLiteral("SubClr"), -1), 0xFFFFFF);
    EXPECT_EQ(GetSettingInt(QStringLiteral("SubOutClr"), -1), 0x3366CC);
    // Both hooks refer to locals of this test and are taken out before those go.
    SetDialogServices(nullptr);
    SetColourChooser({});
}

TEST_F(PrefTest, ChoosingTheExternalEncoderWithoutAPathBrowsesAndCancelFallsBack)
{
    int browsed = 0;
    // Plays a user who cancels, and counts the dialogs to show that one was opened.
    controls::SetFileDialogExec([&](QFileDialog&) {
        ++browsed;
        return int(QDialog::Rejected);
    });
    CDlgPrefVid page;
    page.show();
    EXPECT_EQ(page.GetBuiltInRadio()->GetCheck(), 1);
    EXPECT_FALSE(page.GetEncoderPathEdit()->isEnabled());
    // Without a path the external encoder cannot be used, so the click itself opens the browser.
    // The cancel moves the choice back to the built-in encoder and leaves the path field disabled.
    QTest::mouseClick(page.GetExternalRadio(), Qt::LeftButton);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(page.GetBuiltInRadio()->GetCheck(), 1);
    EXPECT_EQ(page.GetExternalRadio()->GetCheck(), 0);
    EXPECT_FALSE(page.GetEncoderPathEdit()->isEnabled());
}

TEST_F(PrefTest, TheLogoComesFromThePictureFolderAndTheEncoderMayBeAnyProgram)
{
    // The logo is chosen where pictures were last chosen, and its folder is remembered.
    QTemporaryDir dir;
    const QString pictures = EnsureTrailingBackslash(dir.filePath(QStringLiteral("pictures")));
    // This file is not created: the page takes the path that the browser returns.
    const QString logo = dir.filePath(QStringLiteral("logos/mark.png"));
    SetUserFolder(kUserPictures, pictures);
    struct Browser : ISideBarServices {
        QString logo;
        QStringList startFolders;
        QStringList BrowseFiles(const QString& startFolder, const QStringList&, const QStringList&) override
        {
            startFolders << startFolder;
            return {logo};
        }
    };
    auto browser = std::make_unique<Browser>();
    browser->logo = logo;
    // Kept to read the recorded start folders after the services have taken ownership.
    Browser* seen = browser.get();
    SetSideBarServices(std::move(browser));
    controls::SetFileDialogExec([](QFileDialog&) { return int(QDialog::Rejected); }); // no other dialog
    {
        CDlgPrefVid page;
        page.OnLogoBrowse();
        EXPECT_EQ(page.GetLogoPathEdit()->text(), logo);
    }
    EXPECT_EQ(seen->startFolders, QStringList{pictures});
    QString remembered;
    GetUserFolder(kUserPictures, remembered, true);
    // The user's picture folder has moved from pictures to logos, the folder of the chosen file,
    // so the next browse would start there.
    EXPECT_EQ(remembered, EnsureTrailingBackslash(dir.filePath(QStringLiteral("logos"))));
    SetSideBarServices(nullptr);

    // The encoder's browser lists programs whatever their names, and takes only a program.
    const QString program = dir.filePath(QStringLiteral("mpeg-encoder"));
    const QString notes = dir.filePath(QStringLiteral("notes"));
    for (const QString& path : {program, notes}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Both files are empty and have no extension. The execute permission is the only thing that
    // tells them apart.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        QString chosen;
        QString shown;
    } cases[] = {{program, program}, {notes, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        controls::SetFileDialogExec([&](QFileDialog& d) {
            // The folder shows the program, whatever its name, and not the other file.
            d.setDirectory(dir.path());
            const auto* shown = d.proxyModel();
            const auto* files = shown ? qobject_cast<const QFileSystemModel*>(shown->sourceModel()) : nullptr;
            // This is an expectation followed by a test for null, because an assertion returns
            // without a value and this handler has to return one.
            EXPECT_NE(files, nullptr);
            if (files) {
                // The file model fills in the background. Waiting for both rows makes sure that
                // the missing notes file was filtered out and not just loaded late.
                EXPECT_TRUE(testsupport::WaitFor([&] { return files->rowCount(files->index(dir.path())) >= 2; }));
                EXPECT_TRUE(shown->mapFromSource(files->index(program)).isValid());
                EXPECT_FALSE(shown->mapFromSource(files->index(notes)).isValid());
            }
            d.selectFile(c.chosen);
            // Accepting the plain file must not get it through: the path stays empty and the
            // external encoder stays unselected.
            static_cast<QDialog&>(d).accept();
            return d.result();
        });
        CDlgPrefVid page;
        page.OnEncoderBrowse();
        EXPECT_EQ(page.GetEncoderPathEdit()->text(), c.shown);
        EXPECT_EQ(page.GetExternalRadio()->GetCheck(), c.shown.isEmpty() ? 0 : 1);
    }
}

TEST_F(PrefTest, EncoderTemplatesOpenOnTheDiscKindAndWriteOnlyOnOk)
{
    // These two settings together pick entry 3 of the kind list as the one the dialog opens on.
    WriteSettingInt(QStringLiteral("DiscType"), 1);
    WriteSettingInt(QStringLiteral("PAL"), 1);
    // Each kind gets a path with its own number, so a mix-up between kinds would show in the text.
    for (int kind = 0; kind < CDlgTMpgEnc::kKindCount; ++kind)
        WriteSettingString(CDlgTMpgEnc::KindKey(kind), QStringLiteral("/t/%1.mcf").arg(kind));
    {
        CDlgTMpgEnc dialog;
        EXPECT_EQ(dialog.GetKindList()->currentIndex(), 3);
        EXPECT_EQ(dialog.GetPathEdit()->text(), QStringLiteral("/t/3.mcf"));
        // The path is cleared before the cancel, so the profile check has a discarded change to
        // look for.
        dialog.OnClear();
        dialog.reject();
    }
    EXPECT_EQ(GetSettingString(CDlgTMpgEnc::KindKey(3)), QStringLiteral("/t/3.mcf")) << "Cancel writes nothing";

    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone.mcf"));
    // The file goes between the choice and its use.
    controls::SetFileDialogExec([&](QFileDialog& d) {
        // The file is created so that the file dialog accepts the name, and it is removed before
        // the page gets to use it.
        QFile(gone).open(QIODevice::WriteOnly);
        d.selectFile(gone);
        static_cast<QDialog&>(d).accept();
        QFile::remove(gone);
        return d.result();
    });
    CDlgTMpgEnc dialog;
    dialog.OnBrowse(); // a file that does not exist changes nothing
    EXPECT_EQ(dialog.GetPath(3), QStringLiteral("/t/3.mcf"));
    dialog.OnClear();
    dialog.accept();
    // Only kind 3 was cleared, so all the others must keep their paths through the OK.
    for (int kind = 0; kind < CDlgTMpgEnc::kKindCount; ++kind)
        EXPECT_EQ(GetSettingString(CDlgTMpgEnc::KindKey(kind)),
                  kind == 3 ? QString() : QStringLiteral("/t/%1.mcf").arg(kind));
    // No kind belongs to this value, so nothing is selected and the path stays empty.
    WriteSettingInt(QStringLiteral("DiscType"), 7);
    CDlgTMpgEnc none;
    EXPECT_EQ(none.GetKindList()->currentIndex(), -1);
    EXPECT_EQ(none.GetPathEdit()->text(), QString());
}

} // namespace
