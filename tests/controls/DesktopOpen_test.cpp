#include "controls/DesktopOpen.h"

#include "platform/Shell.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/controls/OpenerStandIn.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using msgboxtest::BoxAnswerer;

// Expected messages are built from these numbers through FormatUiText, so rewording a text leaves
// the tests passing while renumbering one breaks them.
constexpr unsigned kTextAddressRefused = 10762;
constexpr unsigned kTextFileRefused = 10763;
constexpr unsigned kTextFileMissing = 10764;
constexpr unsigned kTextLinkKind = 10765;

// A desktop that records what it is handed and takes it or not; the boxes that follow are
// answered and their texts kept, with whether their text could be selected.
class DesktopOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds this, so it must be uninstalled before the fixture goes; the opener it
        // displaces is kept for TearDown.
        previous = platform::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return desktopTakes;
        });
        // The flags have to be read while the box is still the active modal widget. If something
        // else is active nothing is recorded, and the size checks on selectable fail.
        box.onBox = [this](const QString&) {
            if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                selectable.push_back(shown->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        };
    }
    void TearDown() override { platform::SetUrlOpener(previous); }

    // A file of that name in the temporary folder.
    QString MakeFile(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
        return path;
    }

    // Read at the moment of the call, so a test may change it after SetUp has installed the
    // lambda.
    bool desktopTakes = true;
    std::vector<QUrl> opened;
    std::vector<bool> selectable;
    BoxAnswerer box{IDOK};
    QTemporaryDir dir;
    platform::UrlOpener previous;
};

TEST_F(DesktopOpen, OnlyWebMailAndLocalFilesAreHandedOn)
{
    const QString file = MakeFile(QStringLiteral("video.mpg"));
    const struct {
        QString url;
        bool allowed;
    } cases[] = {
        {QStringLiteral("http://example.org/help?v=3.1"), true},
        {QStringLiteral("HTTPS://example.org/"), true},
        {QStringLiteral("mailto:support@example.org"), true},
        {QUrl::fromLocalFile(file).toString(), true},
        {QStringLiteral("file://server/share/x"), false},
        {QStringLiteral("ftp://example.org/x"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("smb://server/share"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("/home/u/video.mpg"), false}, // a bare path is no link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        box.texts.clear();
        const QUrl url(c.url);
        // desktopTakes is still true here, so a false result can only come from the check of the
        // link itself, not from a refusal.
        EXPECT_EQ(OpenOnDesktop(nullptr, url), c.allowed);
        EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u);
        if (c.allowed) {
            EXPECT_TRUE(box.texts.empty());
        } else {
            // Ends the test before texts[0] would be read from an empty list.
            ASSERT_EQ(box.texts.size(), 1u);
            EXPECT_EQ(box.texts[0], FormatUiText(kTextLinkKind, url.toString()));
        }
    }
}

// What each kind of call hands to the desktop and how a refusal names it.
struct RefusalCase {
    const char* name;
    std::function<bool()> open;
    // The link the opener must receive, also when the call was given a plain path.
    QUrl handed;
    unsigned text;
    // What fills the message: the address for web and mail links, the plain path for files, even
    // when the file was given as a link.
    QString shown;
};

// The lambdas run after this function has returned, so they capture their strings and links by
// value; [=] copies the path behind the reference too.
std::vector<RefusalCase> RefusalCases(const QString& awkward)
{
    const QString web = QStringLiteral("https://example.org/a b?x=\"1\"&y='2'");
    const QUrl mail(QStringLiteral("mailto:help@example.org"));
    const QUrl page = MakeWebPageUrl(QStringLiteral("codecs"));
    return {
        {"web page", [web] { return OpenOnDesktop(nullptr, QUrl(web)); }, QUrl(web), kTextAddressRefused,
         QUrl(web).toString()},
        {"mail address", [mail] { return OpenOnDesktop(nullptr, mail); }, mail, kTextAddressRefused, mail.toString()},
        {"file by link", [=] { return OpenOnDesktop(nullptr, QUrl::fromLocalFile(awkward)); },
         QUrl::fromLocalFile(awkward), kTextFileRefused, awkward},
        {"file by path", [=] { return OpenFileOnDesktop(nullptr, awkward); }, QUrl::fromLocalFile(awkward),
         kTextFileRefused, awkward},
        {"file with its own texts", [=] { return OpenFileOnDesktop(nullptr, awkward, {10761, 10253}); },
         QUrl::fromLocalFile(awkward), 10761, awkward},
        {"program web page", [] { return OpenWebPage(nullptr, QStringLiteral("codecs")); }, page, kTextAddressRefused,
         page.toString()},
    };
}

// Names a person may give files: spaces, a '#', a backslash, quotes, a line break, a
// leading dash, non-ASCII letters.
const QString kAwkwardName = QStringLiteral("-a b#1 \\ \"q\" 'r'\nline é.pdf");

TEST_F(DesktopOpen, RefusalNamesTheAddressOrPathSelectably)
{
    desktopTakes = false;
    // The file must really exist, or the calls that take a path would end with the missing-file
    // text before anything is handed on.
    for (const RefusalCase& c : RefusalCases(MakeFile(kAwkwardName))) {
        SCOPED_TRACE(c.name);
        opened.clear();
        box.texts.clear();
        selectable.clear();
        EXPECT_FALSE(c.open());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], c.handed);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], FormatUiText(c.text, c.shown));
        // Comparing with FormatUiText alone would still pass if the text had no place for the
        // address or path, so its presence is checked separately.
        EXPECT_TRUE(box.texts[0].contains(c.shown)) << box.texts[0].toStdString();
        ASSERT_EQ(selectable.size(), 1u);
        EXPECT_TRUE(selectable[0]);
    }
}

// The desktop's own opener gets the link as its one argument, exactly, and answers after
// the call has returned: its failure is told then, its success not at all.
TEST_F(DesktopOpen, TheOpenersAnswerIsToldWhenItComes)
{
    // An empty opener takes the recording lambda out, so calls go to the desktop's own opener;
    // TearDown still restores the one from before SetUp.
    platform::SetUrlOpener({});
    const QString awkward = MakeFile(kAwkwardName);
    for (const bool refuses : {true, false}) {
        for (const RefusalCase& c : RefusalCases(awkward)) {
            SCOPED_TRACE(std::string(c.name) + (refuses ? ", refused" : ", taken"));
            desktoptest::OpenerStandIn opener(refuses ? "exit 3" : "exit 0");
            box.texts.clear();
            selectable.clear();
            // True even for "exit 3": the call reports only that the opener was started, and no
            // box may be up yet.
            EXPECT_TRUE(c.open());
            EXPECT_TRUE(box.texts.empty());
            desktoptest::OpenerStandIn::Run run;
            ASSERT_TRUE(opener.WaitForOneRunEnded(&run));
            // The encoded form keeps an awkward name in one piece: its space becomes %20 and its
            // '#' becomes %23, and the leading dash stands behind the file scheme.
            EXPECT_EQ(run.arguments, QList<QByteArray>{c.handed.toEncoded()});
            EXPECT_EQ(QUrl::fromEncoded(run.arguments.value(0)), c.handed);
            if (!refuses) {
                // Absence can't be waited for, so the event loop gets 50 ms in which a wrong box
                // could appear.
                QTest::qWait(50);
                EXPECT_TRUE(box.texts.empty());
                continue;
            }
            // The end of the opener's run can be seen here before the program has reacted to it,
            // so the box needs a wait of its own.
            ASSERT_TRUE(testsupport::WaitFor([&] { return !box.texts.empty(); }, 5000));
            EXPECT_EQ(box.texts, std::vector<QString>{FormatUiText(c.text, c.shown)});
            EXPECT_EQ(selectable, std::vector<bool>{true});
        }
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(DesktopOpen, TakenOpensSayNothing)
{
    const QString awkward = MakeFile(QStringLiteral("-a b#1 \\ \"q\"\nline.mpg"));
    EXPECT_TRUE(OpenFileOnDesktop(nullptr, awkward));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("file"));
    // The round trip shows that the '#' stayed part of the path instead of starting a fragment.
    EXPECT_EQ(opened[0].toLocalFile(), awkward);
    EXPECT_TRUE(OpenWebPage(nullptr, QStringLiteral("help/first steps & more")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], MakeWebPageUrl(QStringLiteral("help/first steps & more")));
    // The number is that of a text holding the page's name, so the result must equal opening that
    // loaded text as a page.
    EXPECT_TRUE(OpenWebPageById(nullptr, 10476));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], MakeWebPageUrl(LoadUiText(10476)));
    EXPECT_TRUE(box.texts.empty());
}

TEST_F(DesktopOpen, MissingFilesAndPagesAreNotHandedOn)
{
    const QString gone = dir.path() + QStringLiteral("/gone\nname.htm");
    EXPECT_FALSE(OpenFileOnDesktop(nullptr, gone));
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], FormatUiText(kTextFileMissing, QDir::toNativeSeparators(gone)));
    // No page to open: nothing to tell.
    EXPECT_FALSE(OpenWebPage(nullptr, QString()));
    EXPECT_FALSE(OpenWebPageById(nullptr, 1)); // no text of that number
    EXPECT_TRUE(opened.empty());
    // Still the one box from the missing file: neither page call added another.
    EXPECT_EQ(box.texts.size(), 1u);
}

} // namespace
