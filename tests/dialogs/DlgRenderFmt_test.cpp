/*
 * Checks the two format pages of the render wizard: one for MPEG and AVI files, and one that
 * builds its controls from an exporter's options. The tests set lists and fields as a user would,
 * ask the page for an engine, and then look at the engine and at what was asked of the video and
 * sound sources. A fake exporter and a codec chooser record the calls they get, so no real
 * encoding or codec dialog is needed. Settings and the chooser are global, and small scope objects
 * put them back for the next test.
 */
#include "dialogs/DlgRenderFmt.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgYesNo.h"
#include "output/AviEngine.h"
#include "output/Exporter.h"
#include "output/Mcl.h"
#include "output/MpgEngine.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/RenderTestSources.h"
#include "util/Settings.h"

#include <QTest>
#include <gtest/gtest.h>

#include <limits>

#include <string>

namespace {

using dlgtest::BarsVideoSrc;
using dlgtest::ToneAudioSrc;

// Sets a settings value for one test and removes it afterwards.
class SettingScope {
public:
    SettingScope(const QString& key, int value)
        : m_key(key)
    {
        WriteSettingInt(key, value);
    }
    // Deletes the key instead of restoring an earlier value. That also clears what a page has
    // written to the same key in the meantime, as the TV list does with PAL.
    ~SettingScope() { DeleteProfileValue(QStringLiteral("Settings"), m_key); }

private:
    QString m_key;
};

// Chooses the first codec offered, or cancels.
class FirstCodecChooser : public mcl::ICodecChooser {
public:
    explicit FirstCodecChooser(bool accept)
        : m_accept(accept)
    {
        // Registers itself for the whole program. The destructor sets the chooser back to null, so
        // no dangling pointer stays behind, and only one chooser should be alive at a time.
        mcl::SetCodecChooser(this);
    }
    ~FirstCodecChooser() override { mcl::SetCodecChooser(nullptr); }
    bool Choose(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t& id, int&) override
    {
        (video ? videoAsked : audioAsked) = true;
        // The request is noted before the refusal, so a cancelled choice still counts as asked.
        // The ID is filled in only when the answer is true.
        if (!m_accept || codecs.empty())
            return false;
        id = codecs.front().id;
        return true;
    }
    bool videoAsked = false;
    bool audioAsked = false;

private:
    bool m_accept;
};

// Setting the text alone does not finish the input; Enter does, and only then does the page fit
// the value to a size it allows.
void TypeAndEnter(CCtrlEditInteger* field, int value)
{
    field->SetWindowText(QString::number(value));
    QTest::keyClick(field, Qt::Key_Return);
}

// An exporter with options given by the test; its engine reports what it was made with.
class FakeExporter : public IExporter {
public:
    // Does no encoding; it exists to carry the title to the test.
    class Engine : public IEncodeEngine {
    public:
        explicit Engine(std::string title) : title(std::move(title)) {}
        int Encode(IVideoSrc*, IAudioSrc*, ISubpicSrc*, const char*, IProgress*) override { return kEncodeDone; }
        const char* GetErrorText() override { return nullptr; }
        std::string title;
    };

    explicit FakeExporter(int count, int warning = 0) : options(static_cast<size_t>(count)), m_warning(warning) {}
    // Does nothing, because the test holds the exporter on its stack.
    void Release() override {}
    void GetName(char* buffer, int size) override { std::snprintf(buffer, static_cast<size_t>(size), "Web Clip"); }
    int GetFormatCount() override { return 1; }
    void GetFormatDescription(int, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), "Web clip");
    }
    void GetFormatExtension(int, char* buffer, int size) override
    {
        std::snprintf(buffer, static_cast<size_t>(size), "wcl");
    }
    CEffectSetting* GetOptions(int* count) override
    {
        *count = static_cast<int>(options.size());
        // Hands out the vector's own storage. The page writes the chosen values into it, where the
        // tests read them, so the vector must not be resized while a page is using it.
        return options.data();
    }
    int GetResolutionWarning() override { return m_warning; }
    IEncodeEngine* CreateEngine(IVideoSrc* video, IAudioSrc* audio, const char* reserved, const char* title) override
    {
        seenVideo = video;
        seenAudio = audio;
        seenReserved = reserved;
        // The caller owns the new engine. A null title becomes an empty string, since a
        // std::string cannot be made from null.
        return new Engine(title ? title : "");
    }

    std::vector<CEffectSetting> options;
    IVideoSrc* seenVideo = nullptr;
    IAudioSrc* seenAudio = nullptr;
    // The starting text differs from null, so the test can tell a null that was passed from a call
    // that never came.
    const char* seenReserved = "unset";

private:
    int m_warning;
};

} // namespace

// Kinds 0 to 2 fix the size by the TV system and ignore the 1000 by 700 passed in. Kind 3 hands
// that size through and is the only editable one.
TEST(DlgRenderMpgAvi, KindRuleSizesAndTypedSizes)
{
    struct Kind {
        int kind;
        bool pal;
        int width, height;
        bool editable;
    };
    for (const Kind k : {Kind{0, true, 720, 576, false}, Kind{0, false, 720, 480, false}, Kind{1, true, 480, 576, false},
                         Kind{1, false, 480, 480, false}, Kind{2, true, 352, 288, false}, Kind{2, false, 352, 240, false},
                         Kind{3, true, 1000, 700, true}, Kind{3, false, 1000, 700, true}}) {
        const auto size = CDlgRenderMpgAvi::KindRule(k.kind, k.pal, 1000, 700);
        EXPECT_EQ(size.width, k.width) << k.kind << k.pal;
        EXPECT_EQ(size.height, k.height) << k.kind << k.pal;
        EXPECT_EQ(size.editable, k.editable) << k.kind;
    }
    struct Typed {
        int width, height, fitWidth, fitHeight;
    };
    // Typed sizes are rounded down, never up: 1001 becomes 1000 and 207 becomes 200. They are also
    // held between 200 by 200 and 1920 by 1440.
    for (const Typed t : {Typed{1000, 700, 1000, 700}, Typed{1001, 701, 1000, 700}, Typed{100, 100, 200, 200},
                          Typed{4000, 4000, 1920, 1440}, Typed{207, 203, 200, 200}}) {
        EXPECT_EQ(CDlgRenderMpgAvi::FitWidth(t.width), t.fitWidth) << t.width;
        EXPECT_EQ(CDlgRenderMpgAvi::FitHeight(t.height), t.fitHeight) << t.height;
    }
    // The pixel aspect is the picture's aspect divided by width over height. For 720 by 576 that
    // ratio is 1.25, so 16:9 gives 1.4222 and 4:3 gives 1.0667.
    EXPECT_NEAR(CDlgRenderMpgAvi::PixelAspect(720, 576, true), 1.4222, 1e-4);
    EXPECT_NEAR(CDlgRenderMpgAvi::PixelAspect(720, 576, false), 1.0667, 1e-4);
}

// Follows one page through changes of TV system and kind, and checks the size, whether it can be
// typed, and what is stored for the next page.
TEST(DlgRenderMpgAvi, ListsAndFieldsFollowTheKindRule)
{
    // Must be set before the page is made, since the page picks its TV system when it is built.
    SettingScope pal(QStringLiteral("PAL"), 1);
    CDlgRenderMpgAvi page;
    page.resize(600, 200);
    page.show();
    EXPECT_EQ(page.GetTvList()->currentIndex(), 1) << "PAL from the setting";
    EXPECT_EQ(page.GetKindList()->currentIndex(), 0);
    EXPECT_EQ(page.GetWidthField()->GetValueInt(), 720);
    EXPECT_EQ(page.GetHeightField()->GetValueInt(), 576);
    EXPECT_FALSE(page.GetWidthField()->isEnabled());
    dlgtest::SaveReview(page, QStringLiteral("format-mpeg"));

    // The DVD kind stays chosen, so only the height changes, from 576 to 480.
    page.GetTvList()->setCurrentIndex(0);
    EXPECT_EQ(page.GetHeightField()->GetValueInt(), 480);
    // The user's TV system is the one the next page opens with.
    EXPECT_EQ(GetSettingInt(QStringLiteral("PAL"), -1), 0);
    EXPECT_EQ(CDlgRenderMpgAvi().GetTvList()->currentIndex(), 0);
    page.GetTvList()->setCurrentIndex(1);
    EXPECT_EQ(GetSettingInt(QStringLiteral("PAL"), -1), 1);
    EXPECT_EQ(CDlgRenderMpgAvi().GetTvList()->currentIndex(), 1);
    page.GetTvList()->setCurrentIndex(0);

    // Only the custom kind unlocks the two size fields.
    page.GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kCustom);
    EXPECT_TRUE(page.GetWidthField()->isEnabled());
    EXPECT_TRUE(page.GetHeightField()->isEnabled());
    TypeAndEnter(page.GetWidthField(), 1001);
    TypeAndEnter(page.GetHeightField(), 701);
    EXPECT_EQ(page.GetWidthField()->GetValueInt(), 1000);
    EXPECT_EQ(page.GetHeightField()->GetValueInt(), 700);
    // The custom kind keeps its size whatever the TV system.
    page.GetTvList()->setCurrentIndex(1);
    EXPECT_EQ(page.GetHeightField()->GetValueInt(), 700);

    page.EnableControls(false);
    // The search also goes through nested children. A widget counts as disabled when its parent
    // is, so this covers the inner parts of the lists and fields as well.
    for (QWidget* w : page.findChildren<QWidget*>())
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    page.EnableControls(true);
    EXPECT_TRUE(page.GetWidthField()->isEnabled()) << "the custom size can be typed again";
    // Enabling the page again must not simply switch everything on: with a fixed size the fields
    // have to stay locked while the lists come back.
    page.GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kVcd);
    page.EnableControls(false);
    page.EnableControls(true);
    EXPECT_FALSE(page.GetWidthField()->isEnabled());
    EXPECT_TRUE(page.GetKindList()->isEnabled());
}

// Asks for an engine for each kind and checks that type, TV system, aspect, sound rate and picture
// size all agree with what was chosen on the page.
TEST(DlgRenderMpgAvi, EnginesForTheChosenFormat)
{
    struct Case {
        const char* name;
        int kind;
        int tv;
        bool wide;
        int width, height;
        int type;
        int audioRate;
        double fps;
    };
    // TV index 1 is PAL with 25 frames a second, and 0 is NTSC with 29.97. DVD sound runs at
    // 48000, the other kinds use 44100.
    const Case cases[] = {
        {"dvd-pal", 0, 1, false, 720, 576, CMpgEncodeEngine::kOutDvd, 48000, 25.0},
        {"dvd-ntsc-wide", 0, 0, true, 720, 480, CMpgEncodeEngine::kOutDvd, 48000, 29.97},
        {"svcd-pal", 1, 1, false, 480, 576, CMpgEncodeEngine::kOutSvcd, 44100, 25.0},
        {"vcd-ntsc", 2, 0, false, 352, 240, CMpgEncodeEngine::kOutVcd, 44100, 29.97},
        {"custom", 3, 1, false, 640, 360, CMpgEncodeEngine::kOutMpeg2Custom, 44100, 25.0},
    };
    for (const Case& c : cases) {
        // Set before the page is made and removed at the end of each round, so one case cannot
        // leave its aspect to the next.
        SettingScope aspect(QStringLiteral("AspRatio"), c.wide ? 1 : 0);
        CDlgRenderMpgAvi page;
        page.GetKindList()->setCurrentIndex(c.kind);
        page.GetTvList()->setCurrentIndex(c.tv);
        // The other kinds bring their own size and keep the fields locked, so sizes are typed for
        // this one only.
        if (c.kind == CDlgRenderMpgAvi::kCustom) {
            TypeAndEnter(page.GetWidthField(), c.width);
            TypeAndEnter(page.GetHeightField(), c.height);
        }
        BarsVideoSrc video(10);
        ToneAudioSrc audio(1.0);
        // Any extension but ".avi" makes MPEG, also none.
        const QString path = QString::fromLatin1(c.kind == 2 ? "/tmp/album" : "/tmp/album.MPG");
        std::unique_ptr<IEncodeEngine> engine = page.CreateEngine(&video, &audio, path, QStringLiteral("Album"));
        // The cast fails for any other engine, so it also proves that the path led to MPEG.
        auto* mpeg = dynamic_cast<CMpgEngine*>(engine.get());
        ASSERT_NE(mpeg, nullptr) << c.name;
        EXPECT_EQ(mpeg->GetOutputType(), c.type) << c.name;
        EXPECT_EQ(mpeg->GetTvSystem(), c.tv) << c.name;
        EXPECT_EQ(mpeg->GetWide(), c.wide ? 1 : 0) << c.name;
        EXPECT_EQ(mpeg->GetAudioKind(), CMpgEncodeEngine::kAudioMpeg);
        EXPECT_EQ(mpeg->GetQuality(), 31);
        if (c.type == CMpgEncodeEngine::kOutMpeg2Custom) {
            EXPECT_EQ(mpeg->GetWidth(), c.width);
            EXPECT_EQ(mpeg->GetHeight(), c.height);
        }
        // The page sets the sound format exactly once and leaves the opening to others, while it
        // opens the video source itself.
        ASSERT_EQ(audio.formats.size(), 1u) << c.name;
        EXPECT_EQ(audio.formats[0], c.audioRate) << c.name;
        EXPECT_EQ(audio.opens, 0) << "the wizard opens the sound, not the page";
        EXPECT_EQ(video.opens, 1);
        EXPECT_EQ(video.openedWidth, c.width) << c.name;
        EXPECT_EQ(video.openedHeight, c.height) << c.name;
        EXPECT_DOUBLE_EQ(video.GetFrameRate(), c.fps) << c.name;
        // The source gets the pixel aspect for the chosen size: 4/3 * 576 / 720 = 1.0667 for
        // dvd-pal, 16/9 * 480 / 720 = 1.1852 for dvd-ntsc-wide, and 4/3 * 360 / 640 = 0.75 for
        // custom.
        EXPECT_NEAR(video.openedAspect, (c.wide ? 16.0 / 9 : 4.0 / 3) * c.height / c.width, 1e-9) << c.name;
        EXPECT_EQ(video.openedFlags, 1u);
    }

    // A frame source that refuses the size gives no engine.
    CDlgRenderMpgAvi page;
    BarsVideoSrc refusing(10);
    refusing.refuse = true;
    // The refusal has to come back as null, so that a caller never gets an engine whose source is
    // not open.
    EXPECT_EQ(page.CreateEngine(&refusing, nullptr, QStringLiteral("/tmp/a.mpg"), QString()), nullptr);
}

// The AVI path depends on the registered chooser. Each block has its own, which is unregistered at
// the end of the block before the next one registers.
TEST(DlgRenderMpgAvi, AviEngineAsksForItsCodecs)
{
    CDlgRenderMpgAvi page;
    {
        FirstCodecChooser chooser(true);
        BarsVideoSrc video(10);
        ToneAudioSrc audio(1.0);
        // The extension is in capitals here and small in the blocks below; both must lead to the
        // AVI engine.
        auto engine = page.CreateEngine(&video, &audio, QStringLiteral("/tmp/album.AVI"), QString());
        const auto* avi = dynamic_cast<CAviEngine*>(engine.get());
        ASSERT_NE(avi, nullptr);
        // The file tells players the pixel aspect the album is rendered for.
        EXPECT_GT(video.openedAspect, 0.0);
        EXPECT_DOUBLE_EQ(avi->GetPixelAspect(), video.openedAspect);
        EXPECT_TRUE(chooser.videoAsked);
        EXPECT_TRUE(chooser.audioAsked);
        EXPECT_EQ(audio.formats, std::vector<int>{44100});
    }
    {
        // Without sound the sound codec is not asked for.
        FirstCodecChooser chooser(true);
        BarsVideoSrc video(10);
        auto engine = page.CreateEngine(&video, nullptr, QStringLiteral("/tmp/album.avi"), QString());
        EXPECT_NE(engine, nullptr);
        EXPECT_FALSE(chooser.audioAsked);
    }
    {
        // Cancelling the video codec ends the start without an engine, the source unopened.
        FirstCodecChooser chooser(false);
        BarsVideoSrc video(10);
        EXPECT_EQ(page.CreateEngine(&video, nullptr, QStringLiteral("/tmp/album.avi"), QString()), nullptr);
        // The codec is chosen before the source is opened, so after a cancel there is nothing to
        // undo.
        EXPECT_EQ(video.opens, 0);
    }
}

// Covers the three option types in one page: fixed choices, a number range and keyframes. It
// checks the controls made for them, their places in the grid, and how the selections get back
// into the exporter's options.
TEST(DlgRenderExport, OptionsBecomeListsLaidOutInAGrid)
{
    FakeExporter exporter(5);
    exporter.options[0].SetNames("Quality", "quality");
    exporter.options[0].SetOptions({"Low", "Medium", "High"}, 1);
    exporter.options[1].SetNames("Frame rate", "fps");
    // The arguments are low, high and default, so the list runs from 5 to 10 and has 6 entries.
    exporter.options[1].SetRange(5, 10, 6);
    exporter.options[2].SetNames("Motion", "motion");
    exporter.options[2].SetKeyframes(nullptr, 0);
    exporter.options[3].SetNames("Sound", "sound");
    exporter.options[3].SetOptions({"Off", "On"}, 0);
    exporter.options[4].SetNames("Size", "size");
    exporter.options[4].SetOptions({"Small", "Large"}, 1);

    CDlgRenderExport page(&exporter);
    page.resize(600, 120);
    page.show();
    ASSERT_EQ(page.GetOptionCount(), 5);
    EXPECT_EQ(page.GetLabel(0)->GetText(), QStringLiteral("Quality:"));
    EXPECT_EQ(page.GetList(0)->count(), 3);
    EXPECT_EQ(page.GetList(0)->currentIndex(), 1) << "the default is selected";
    EXPECT_EQ(page.GetList(1)->count(), 6);
    EXPECT_EQ(page.GetList(1)->itemText(0), QStringLiteral("5"));
    EXPECT_EQ(page.GetList(1)->currentIndex(), -1) << "a range starts with no selection";
    EXPECT_EQ(page.GetList(2), nullptr) << "keyframe options get a label only";
    // IDs are handed out one after another, not two per option. Options 0 and 1 take a label and a
    // list each (offsets 0 to 3), the keyframe option only a label (4), so the label of option 3
    // gets offset 5.
    EXPECT_EQ(page.GetLabel(3)->GetDlgCtrlID(), CDlgRenderExport::kFirstControlId + 5);

    // Five options: three columns, two rows, the last cell empty.
    for (int i = 0; i < 5; ++i) {
        // A page of 600 by 120 split into 3 columns and 2 rows gives cells of 200 by 60. Option 4
        // falls in column 1 of row 1, at (200, 60).
        const QRect cell = CDlgRenderExport::OptionCell(i, 5, page.size());
        EXPECT_EQ(cell.size(), QSize(200, 60)) << i;
        EXPECT_EQ(cell.topLeft(), QPoint(200 * (i % 3), 60 * (i / 3))) << i;
        const QRect label = page.GetLabel(i)->geometry();
        EXPECT_EQ(label.left(), cell.left() + (cell.width() - label.width()) / 2) << i;
        // Label and list sit around the middle line of the cell, 30 below its top: the label
        // starts 22 above that line and the list 2 below it.
        EXPECT_EQ(page.GetLabel(i)->y(), cell.top() + 30 - 22) << i;
        if (CCtrlComboBox* list = page.GetList(i)) {
            EXPECT_EQ(list->width(), 150) << i;
            EXPECT_EQ(list->y(), cell.top() + 30 + 2) << i;
        }
    }
    // A single option gets the whole page, and three options share one row, so the third starts at
    // x = 400.
    EXPECT_EQ(CDlgRenderExport::OptionCell(0, 1, QSize(600, 120)), QRect(0, 0, 600, 120));
    EXPECT_EQ(CDlgRenderExport::OptionCell(2, 3, QSize(600, 120)), QRect(400, 0, 200, 120));
    dlgtest::SaveReview(page, QStringLiteral("format-exporter"));

    // A range stores the number shown, a fixed list the index of the entry. Choosing "7" must
    // store 7, although it is entry 2, while entry 2 of the quality list stores 2.
    page.GetList(1)->setCurrentIndex(page.GetList(1)->findText(QStringLiteral("7")));
    page.GetList(0)->setCurrentIndex(2);
    // Clears the selection to check that the option then keeps the value it had.
    page.GetList(3)->setCurrentIndex(-1);
    BarsVideoSrc video(10);
    ToneAudioSrc audio(1.0);
    // The page hands over ownership, so the engine goes into a unique_ptr at once.
    std::unique_ptr<IEncodeEngine> engine =
        page.CreateEngine(&video, &audio, QStringLiteral("/tmp/x.wcl"), QStringLiteral("Summer Trip"));
    ASSERT_NE(engine, nullptr);
    // The cast needs no check, because the fake exporter makes engines of this one type only.
    EXPECT_EQ(static_cast<FakeExporter::Engine*>(engine.get())->title, "Summer Trip");
    EXPECT_EQ(exporter.options[1].m_value, 7);
    EXPECT_EQ(exporter.options[0].m_value, 2);
    EXPECT_EQ(exporter.options[3].m_value, 0) << "no selection leaves the value";
    EXPECT_EQ(exporter.seenVideo, &video);
    EXPECT_EQ(exporter.seenAudio, &audio);
    EXPECT_EQ(exporter.seenReserved, nullptr);
    EXPECT_EQ(video.opens, 0) << "the exporter's engine opens the source itself";
    EXPECT_TRUE(audio.formats.empty());

    // Disabling must also reach the option that has a label and no list.
    page.EnableControls(false);
    EXPECT_FALSE(page.GetLabel(2)->isEnabled());
    EXPECT_FALSE(page.GetList(4)->isEnabled());
}

// A range option lists at most about a thousand values, in order, with the range's ends and
// the exporter's default among them; the value chosen is the one the entry shows.
TEST(DlgRenderExport, AWideRangeListsValuesAtAStep)
{
    // Entries of -1 mean that only the upper limit is checked. The second row spans 4294967295
    // values, more than a signed 32-bit number can hold, so the step has to be worked out in a
    // wider type. The last row has equal ends and must still give one entry.
    const struct {
        std::int32_t low, high, def;
        int entries; // every value when the range is narrow; at most ~1000 otherwise
    } table[] = {
        {0, 2000000, 7, -1},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 12345, -1},
        {1, 1000, 3, 1000},
        {-5, -5, -5, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.high);
        FakeExporter exporter(1);
        exporter.options[0].SetNames("Bit rate", "rate");
        exporter.options[0].SetRange(row.low, row.high, row.def);
        CDlgRenderExport page(&exporter);
        CCtrlComboBox* list = page.GetList(0);
        ASSERT_NE(list, nullptr);
        if (row.entries > 0) {
            EXPECT_EQ(list->count(), row.entries);
        }
        ASSERT_GE(list->count(), 1);
        // The limit leaves a little room beyond a thousand for values that miss the step, such as
        // the default. With at most 1002 entries up to 2000000, an even step from 0 cannot land on
        // 7, so 7 has to be added in its place.
        ASSERT_LE(list->count(), 1002);
        EXPECT_EQ(list->itemText(0), QString::number(row.low));
        EXPECT_EQ(list->itemText(list->count() - 1), QString::number(row.high));
        // Comparing neighbours as numbers finds both a value out of order and a duplicate, for
        // example when the default or the upper end already lies on a step.
        for (int i = 1; i < list->count(); ++i)
            ASSERT_LT(list->itemText(i - 1).toLongLong(), list->itemText(i).toLongLong()) << i;
        const int def = list->findText(QString::number(row.def));
        ASSERT_GE(def, 0) << "the default is listed";

        BarsVideoSrc video(10);
        // Takes the last entry, the default and the first. In a stepped list the value no longer
        // follows from low plus index, so the stored value is compared with the text shown.
        for (const int chosen : {list->count() - 1, def, 0}) {
            list->setCurrentIndex(chosen);
            // The engine is dropped at once; the chosen value stays in the exporter's option,
            // where the next line reads it.
            ASSERT_NE(page.CreateEngine(&video, nullptr, QString(), QStringLiteral("x")), nullptr);
            EXPECT_EQ(QString::number(exporter.options[0].m_value), list->itemText(chosen));
        }
    }
}

// ConfirmStart returns 1 to go on and 0 to stay. It asks only if the exporter reports a warning
// and the setting does not silence it.
TEST(DlgRenderExport, TheResolutionWarningAsksOnceUnlessSilenced)
{
    FakeExporter quiet(0, 0);
    // This exporter has no warning, so the answer comes back without a box.
    EXPECT_EQ(CDlgRenderExport(&quiet).ConfirmStart(), 1);

    FakeExporter warning(0, 1);
    CDlgRenderExport page(&warning);
    struct Case {
        int button;
        int result;
    };
    // The first button goes on and the second turns the start down. The page is the same in both
    // rounds, so an earlier answer must not be remembered.
    for (const Case c : {Case{CDlgYesNo::kIdSecond, 0}, Case{CDlgYesNo::kIdFirst, 1}}) {
        dlgtest::ModalAnswer<CDlgYesNo> answer([&](CDlgYesNo& box) {
            EXPECT_EQ(box.GetTextLabel()->GetText(),
                      QStringLiteral("This frame size may be too large for the exporter's format. Make the video "
                                     "all the same?"));
            (c.button == CDlgYesNo::kIdFirst ? box.GetFirstButton() : box.GetSecondButton())->click();
        });
        EXPECT_EQ(page.ConfirmStart(), c.result);
        EXPECT_TRUE(answer.used);
    }
    // No answer object is alive any more, so a box shown here would have nobody to press its
    // button.
    SettingScope silenced(QStringLiteral("WarnExportVresHigh"), 0);
    EXPECT_EQ(page.ConfirmStart(), 1);
}
