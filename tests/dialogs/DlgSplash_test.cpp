/*
 * Checks the size, closing and contents of the splash and about windows. Expected sizes are worked
 * out from the language pack's splash picture plus fixed extras, so they follow the picture if it
 * changes. Both windows are configured first, then built, and measured after that. Timers started
 * before exec press the keys, because exec holds the test until the window closes.
 */
#include "dialogs/DlgAbout.h"
#include "dialogs/DlgSplash.h"
#include "dialogs/ShellDialogRegistration.h"

#include "controls/CtrlLabel.h"
#include "platform/LangPack.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"
#include "util/UiText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QSize PictureSize()
{
    return platform::LangPack::Instance().Picture(CDlgSplash::kPicture).size();
}

QImage Logo()
{
    // The height of 40 matters: it is the 40 in the expected size of the branded splash.
    QImage logo(200, 40, QImage::Format_RGB32);
    logo.fill(QColor(200, 40, 40));
    return logo;
}

} // namespace

TEST(DlgSplash, SizeFollowsTheLook)
{
    const QSize picture = PictureSize();
    // An empty picture would leave the comparisons below with nothing but the extras.
    ASSERT_FALSE(picture.isEmpty());
    // The extra height is 35, except when branded mode and a logo come together: 35 + 40 - 20 =
    // 55. Either one alone changes nothing.
    const struct {
        int mode;
        bool logo;
        int extra;
    } cases[] = {{0, false, 35}, {0, true, 35}, {CDlgSplash::kModeBranded, false, 35},
                 {CDlgSplash::kModeBranded, true, 35 + 40 - 20}};
    for (const auto& c : cases) {
        CDlgSplash splash;
        splash.SetMode(c.mode);
        if (c.logo)
            splash.SetLogo(Logo());
        // Mode and logo are set before Build, and the size is read after it.
        splash.Build();
        EXPECT_EQ(splash.size(), QSize(picture.width(), picture.height() + c.extra)) << c.mode << c.logo;
    }
}

TEST(DlgSplash, EnterDoesNotCloseItTheTimerDoes)
{
    auto dialogs = CreateShellDialogs();
    std::unique_ptr<QDialog> dialog = dialogs->CreateSplash(QImage());
    auto* splash = dynamic_cast<CDlgSplash*>(dialog.get());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsAutoClose());
    // Shortens the wait for the test, yet leaves the key press at 50 ms well ahead of the closing.
    splash->SetCloseAfter(300);
    bool enterPressed = false;
    // Fires inside the event loop that exec runs below.
    QTimer::singleShot(50, [&] {
        QTest::keyClick(splash, Qt::Key_Return);
        enterPressed = true;
        const QImage shown = review::Grab(*splash);
        review::Save(shown, "splash", "dialogs");
        // The picture shows (it is no blank window).
        EXPECT_NE(shown.pixel(shown.width() / 2, 100), shown.pixel(shown.width() / 2, shown.height() - 5));
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(splash->exec(), QDialog::Rejected);
    EXPECT_TRUE(enterPressed);
    // Had Enter closed the window, exec would have returned after about 50 ms. The limit lies 50
    // ms under the 300 set above, since a coarse timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 250);
    // The default is checked apart, because this run replaced it with 300.
    EXPECT_EQ(CDlgSplash::kCloseAfterMs, 3000);
}

TEST(DlgAbout, TitleVersionLinksAndBrandedLook)
{
    EXPECT_EQ(CDlgAbout::VersionText(), "3.1.7 (Rev1782)");
    const QSize picture = PictureSize();
    {
        auto dialogs = CreateShellDialogs();
        std::unique_ptr<QDialog> dialog = dialogs->CreateAbout(nullptr, QImage());
        auto* about = dynamic_cast<CDlgAbout*>(dialog.get());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->GetTitleText(), "Quillary 3.1.7 (Rev1782)");
        // A window of its own with a title bar that names it, closed like any other.
        EXPECT_FALSE(about->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(about->windowFlags() & Qt::WindowTitleHint);
        EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(about->windowTitle(), LoadUiText(10940));
        about->Build();
        EXPECT_EQ(about->size(), QSize(picture.width(), picture.height() + 70));
        const std::vector<CCtrlLabel*> labels = about->Labels();
        // Stops the test here if the count differs, as the loop below reads up to index 3.
        ASSERT_EQ(labels.size(), 4u);
        // Labels come in pairs of caption and link: 0 and 1, then 2 and 3. That is why i - 1 below
        // is the caption of link i.
        for (size_t i : {1u, 3u}) {
            EXPECT_TRUE(labels[i]->IsLinkMode());
            EXPECT_EQ(QUrl(labels[i]->GetText()).scheme(), "https");
            // Each link follows its caption on the same line.
            EXPECT_EQ(labels[i]->geometry().left(), labels[i - 1]->geometry().right() + 1 + 18);
            EXPECT_EQ(labels[i]->geometry().top(), labels[i - 1]->geometry().top());
        }
        EXPECT_FALSE(labels[0]->IsLinkMode());
        about->show();
        review::Save(review::Grab(*about), "about", "dialogs");
        // Runs as soon as exec starts its loop. Unlike on the splash window, Enter closes this
        // one, and as accepted.
        QTimer::singleShot(0, [about] { QTest::keyClick(about, Qt::Key_Return); });
        EXPECT_EQ(about->exec(), QDialog::Accepted);
    }
    // Branded without a logo: neither links nor logo.
    CDlgAbout branded(true);
    branded.Build();
    EXPECT_TRUE(branded.Labels().empty());
    // The height is the same as for the plain window, so a missing logo neither adds nor removes
    // room.
    EXPECT_EQ(branded.size(), QSize(picture.width(), picture.height() + 70));
}
