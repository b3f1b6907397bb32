/*
 * Checks how a tip is wrapped into lines and how the box moves through a tips file from one run to
 * the next. The box keeps its place and the start-up choice in profile values, so building a new
 * box stands for starting the program again. The fixture clears those values before each test that
 * uses a file. Such a test then writes the file with a chosen age, because the modification time
 * decides whether the stored place still counts.
 */
#include "dialogs/DlgStartupTip.h"

#include "controls/CtrlComboBox.h"
#include "controls/OwnerDrawButton.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSection = QStringLiteral("Tip");

class TipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values left by an earlier test would make the first box start in the middle of the file
        // or with another start-up choice.
        for (const char* key : {"StartUp", "FilePos", "TimeStamp"})
            DeleteProfileValue(kSection, QString::fromLatin1(key));
        path = dir.filePath(QStringLiteral("tips.txt"));
    }
    void Write(const QByteArray& bytes, qint64 secondsAgo = 0)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The time is set after the writing handle is closed, so no later write can replace it.
        // ReadWrite is used because WriteOnly alone would empty the file again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                     QFileDevice::FileModificationTime));
    }
    // The tips shown by successive runs of the box, each run pressing Next the given times.
    QStringList Runs(std::initializer_list<int> nexts)
    {
        // Each run gives its opening tip and one more per click, so {1, 0, 1} yields 2 + 1 + 2 = 5
        // tips.
        QStringList shown;
        for (int next : nexts) {
            // The box goes out of scope at the end of the pass without Close being clicked, so the
            // place has to be kept without it.
            CDlgStartupTip box(nullptr, path);
            shown << box.GetTip();
            for (int i = 0; i < next; ++i) {
                box.GetNextButton()->click();
                shown << box.GetTip();
            }
        }
        return shown;
    }
    QTemporaryDir dir;
    QString path;
};

TEST(StartupTip, WordsWrapBelowFiftyCharactersIntoAtMostTenLines)
{
    const QString w49(49, QLatin1Char('a'));
    const QString w120(120, QLatin1Char('b'));
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("word ");
    // A word counts with the space after it. 45 letters make 46, "dd " makes 49 and stays, "ee "
    // would make 52 and starts a new line. 49 letters make 50, which is not below fifty, so they
    // break even from an empty line and leave it empty in front. A word of 120 letters is cut to
    // 99. Runs of spaces shrink to one, and spaces alone give no line.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("Drag  pictures onto the list."), {QStringLiteral("Drag pictures onto the list. ")}},
        {w49 + QStringLiteral(" b"), {QString(), w49 + QLatin1Char(' '), QStringLiteral("b ")}},
        {QString(45, QLatin1Char('c')) + QStringLiteral(" dd ee"),
         {QString(45, QLatin1Char('c')) + QStringLiteral(" dd "), QStringLiteral("ee ")}},
        {w120, {QString(), QString(99, QLatin1Char('b')) + QLatin1Char(' ')}},
        {QStringLiteral("   "), {}},
    };
    // One object takes all the texts, so each SetTip has to drop the lines of the one before.
    CStartupTip tip;
    for (const auto& c : cases) {
        tip.SetTip(c.text);
        EXPECT_EQ(tip.Lines(), c.lines) << c.text.left(60).toStdString();
    }
    tip.SetTip(many);
    // Nine words of five characters make 45 and a tenth would reach 50, so 200 words need 23 lines
    // and the limit has to cut them.
    EXPECT_EQ(tip.Lines().size(), CStartupTip::kMaxLines);
    for (const QString& line : tip.Lines())
        EXPECT_LT(line.size(), CStartupTip::kMaxLineChars);
}

TEST_F(TipsTest, EveryRunContinuesAfterTheLastTipAndWrapsAtTheEnd)
{
    // The age of 100 seconds keeps this file's time apart from that of the one written later. The
    // mixed line ends must not show up in the tips.
    Write("first\nsecond\r\nthird\n", 100);
    // The first run shows tips one and two, the second opens on three, and the third wraps to one
    // and steps to two.
    EXPECT_EQ(Runs({1, 0, 1}), (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                            QStringLiteral("third"), QStringLiteral("first"),
                                            QStringLiteral("second")}));
    // A new file (a new modification time) starts again from the top.
    Write("new one\nnew two\n");
    EXPECT_EQ(Runs({0}), QStringList{QStringLiteral("new one")});
}

TEST_F(TipsTest, MissingEmptyShortenedAndEndlessFilesShowNoTipOrTheFirst)
{
    {
        CDlgStartupTip box(nullptr, path); // no file
        EXPECT_FALSE(box.HasTips());
        // The box has a text to show even when there are no tips.
        EXPECT_FALSE(box.GetTip().isEmpty());
    }
    Write("", 100);
    {
        CDlgStartupTip box(nullptr, path);
        EXPECT_FALSE(box.HasTips());
    }
    // A file cut shorter under the same time stamp: the stored position is past its end.
    Write("one tip\n", 100);
    // This run stores the file's time stamp, so the position written next is read as belonging to
    // this very file of 8 bytes.
    Runs({0});
    WriteProfileInt(kSection, QStringLiteral("FilePos"), 5000);
    {
        CDlgStartupTip box(nullptr, path);
        EXPECT_FALSE(box.HasTips());
    }
    // Megabytes without a line end: the first tip is cut, and the next one wraps to it.
    DeleteProfileValue(kSection, QStringLiteral("FilePos"));
    // 3 << 20 is 3,145,728 bytes. The different age makes it a new file to the box.
    Write(QByteArray(3 << 20, 'x'), 50);
    const QStringList shown = Runs({1});
    // Both entries are read by index below.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_LE(shown[0].size(), 4096);
    EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(TipsTest, ClosingStoresTheStartUpChoice)
{
    Write("a tip to read at every start of the program, wrapped over two lines\n", 100);
    // Choice 1 comes first, so that the second pass has to turn a stored 0 back into 1. A missing
    // value would also read as 1 through the default given below.
    for (int choice : {1, 0}) {
        CDlgStartupTip box(nullptr, path);
        box.show();
        box.GetStartUpList()->setCurrentIndex(choice);
        if (choice == 1)
            dlgtest::SaveReview(box, QStringLiteral("startup-tips"));
        box.GetCloseButton()->click();
        // List index and stored value run opposite ways: index 0 stores 1 and index 1 stores 0.
        EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("StartUp"), 1), choice == 0 ? 1 : 0);
        // A second box shows that the choice is read back and not just written.
        CDlgStartupTip again(nullptr, path);
        EXPECT_EQ(again.GetShowAtStartup(), choice == 0);
    }
}

} // namespace
