// The web panel over the test uploaders and an in-memory secret store: the service list,
// the logins kept per service, forgetting them, and the service's page link.
#include "app/PanelWeb.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "output/UploadMgr.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"
#include "util/AppContext.h"
#include "util/ServiceLogin.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the web bar: it is a real widget so that it can be registered as a window in the
// application context, and it only counts the label updates asked of it.
class Labels : public QWidget, public IWebServiceLabels {
public:
    void UpdateServiceLabels() override { ++updates; }
    int updates = 0;
};

class PanelWebTest : public ::testing::Test {
protected:
    // A failed copy ends the set-up here, because ASSERT_TRUE returns from the function; the
    // manager would then not exist and the context slot would not be set.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) +
                                    QStringLiteral("/../testplugins/test_uploader_first.so"),
                                folder.filePath(QStringLiteral("first.so"))));
        // The plugin is copied in before the manager is given the folder, as no test tells the
        // manager to look again later.
        uploaders = std::make_unique<CUploadMgr>(folder.path());
        platform::SetCurrentSecretStore(store);
        // Records each address and reports success, so no browser starts. The lambda captures the
        // fixture, which is why TearDown has to put the previous opener back before the fixture
        // goes.
        previousOpener = platform::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString());
            return true;
        });
        GetAppContext().SetWindow(CAppContext::kSlotBarWeb, &bar, 1);
    }
    void TearDown() override
    {
        // The bar is a member of the fixture, so a slot left set would point to a destroyed widget
        // in the next test.
        GetAppContext().SetWindow(CAppContext::kSlotBarWeb, nullptr, 0);
        platform::SetUrlOpener(previousOpener);
        platform::SetCurrentSecretStore(nullptr);
    }
    // Calls the handler itself after moving the selection. The switching test expects exactly one
    // label update per call, so changing the index from code must not run the handler a second
    // time.
    static void Choose(CPanelWeb& panel, int index)
    {
        panel.GetServiceList()->setCurrentIndex(index);
        panel.OnServiceChanged();
    }
    // Fills the fields without saving; the text reaches the store only through a later switch of
    // service or SaveLogin.
    static void Type(CPanelWeb& panel, const QString& user, const QString& password)
    {
        panel.GetUserEdit()->setText(user);
        panel.GetPasswordEdit()->setText(password);
    }

    // Declared before the manager and so destroyed after it: the directory is removed only once
    // the manager built on it is gone.
    QTemporaryDir folder;
    std::unique_ptr<CUploadMgr> uploaders;
    // GoogleTest builds a new fixture for each test, so every store starts empty and the counts
    // below are absolute. The fixture keeps its own reference to count entries and to make the
    // store unavailable.
    std::shared_ptr<platform::MemorySecretStore> store = std::make_shared<platform::MemorySecretStore>();
    platform::UrlOpener previousOpener;
    std::vector<QString> opened;
    Labels bar;
};

TEST_F(PanelWebTest, ListsTheUploadersAndTakesContextSlotTwo)
{
    SaveServiceLogin(QStringLiteral("PhotoShare"), QStringLiteral("anna"), QStringLiteral("s3cret"));
    CPanelWeb panel(nullptr, uploaders.get());
    EXPECT_EQ(GetAppContext().GetWindow(CAppContext::kSlotPanelWeb), &panel);
    EXPECT_EQ(GetAppContext().GetRouteFlag(CAppContext::kSlotPanelWeb), 0);
    ASSERT_EQ(panel.GetServiceList()->count(), 2);
    EXPECT_EQ(panel.GetServiceList()->itemText(1), QStringLiteral("ClipHost"));
    EXPECT_EQ(panel.GetPasswordEdit()->echoMode(), QLineEdit::Password);
    // The stored login is read when the panel first shows.
    EXPECT_EQ(panel.GetUserEdit()->text(), QString());
    panel.resize(700, 400);
    panel.show();
    QString user;
    QString password;
    EXPECT_EQ(panel.GetLogin(&user, &password), QStringLiteral("PhotoShare"));
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_TRUE(review::Save(review::Grab(panel), QStringLiteral("web-panel"), QStringLiteral("app")));
    panel.EnableControls(false);
    EXPECT_FALSE(panel.GetPasswordEdit()->isEnabled());

    QTemporaryDir empty;
    CUploadMgr none(empty.path());
    CPanelWeb bare(nullptr, &none);
    // Without uploaders the list says so, and that note is no service.
    ASSERT_EQ(bare.GetServiceList()->count(), 1);
    EXPECT_EQ(bare.GetServiceList()->currentText(), LoadUiText(10880));
    EXPECT_FALSE(LoadUiText(10880).isEmpty());
    bare.EnableControls(true);
    // Enabling the controls must not enable a list that holds nothing but the note, though the
    // login fields do become usable.
    EXPECT_FALSE(bare.GetServiceList()->isEnabled());
    EXPECT_TRUE(bare.GetUserEdit()->isEnabled());
    // Both output pointers may be null; the empty result means that no service is selected, even
    // though the list shows text.
    EXPECT_EQ(bare.GetLogin(nullptr, nullptr), QString());
    bare.OnLinkClicked();
    EXPECT_TRUE(opened.empty());
    bare.resize(700, 400);
    bare.show();
    EXPECT_TRUE(review::Save(review::Grab(bare), QStringLiteral("web-panel-no-service"), QStringLiteral("app")));
}

TEST_F(PanelWebTest, SwitchingServicesKeepsEachLoginOnlyWhenRemembered)
{
    struct Case {
        bool remember;
        QString storedForFirst; // the password stored for the first service after the switch
    };
    for (const Case& c : {Case{true, QStringLiteral("pw-photo")}, Case{false, QString()}}) {
        SCOPED_TRACE(c.remember);
        // Clears what the previous pass stored. Without it, the second pass would still find
        // "anna" and "pw-photo" from the first and fail.
        SaveServiceLogin(QStringLiteral("PhotoShare"), QString(), QString());
        SaveServiceLogin(QStringLiteral("ClipHost"), QStringLiteral("bob"), QStringLiteral("pw-clip"));
        WriteSettingInt(QStringLiteral("RemUsrPass"), c.remember ? 1 : 0);
        CPanelWeb panel(nullptr, uploaders.get());
        EXPECT_EQ(panel.GetRememberCheck()->GetCheck(), c.remember ? 1 : 0);
        Type(panel, QStringLiteral("anna"), QStringLiteral("pw-photo"));
        // Drops any updates made while the panel was built, so the next check counts the switch
        // alone.
        bar.updates = 0;
        // Leaving PhotoShare saves its fields before ClipHost's login replaces them. With remember
        // on, "pw-photo" is stored and "anna" returns on the way back; with it off, both the
        // stored password and the user field come back empty.
        Choose(panel, 1);
        EXPECT_EQ(bar.updates, 1);
        EXPECT_EQ(panel.GetUserEdit()->text(), QStringLiteral("bob"));
        EXPECT_EQ(panel.GetPasswordEdit()->text(), QStringLiteral("pw-clip"));
        QString password;
        LoadServiceLogin(QStringLiteral("PhotoShare"), nullptr, &password);
        EXPECT_EQ(password, c.storedForFirst);
        Choose(panel, 0);
        EXPECT_EQ(panel.GetUserEdit()->text(), c.remember ? QStringLiteral("anna") : QString());
    }
    // Passwords live in the secret store only.
    QFile profile(platform::SettingsStore::ProfilePath());
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    const QByteArray text = profile.readAll();
    EXPECT_FALSE(text.contains("pw-photo"));
    EXPECT_FALSE(text.contains("pw-clip"));
}

TEST_F(PanelWebTest, UncheckingRememberForgetsEveryListedLogin)
{
    WriteSettingInt(QStringLiteral("RemUsrPass"), 1);
    SaveServiceLogin(QStringLiteral("PhotoShare"), QStringLiteral("anna"), QStringLiteral("a"));
    SaveServiceLogin(QStringLiteral("ClipHost"), QStringLiteral("bob"), QStringLiteral("b"));
    CPanelWeb panel(nullptr, uploaders.get());
    panel.show();
    QTest::mouseClick(panel.GetRememberCheck(), Qt::LeftButton);
    // The fallback of 1 differs from the expected 0, so a setting that was never written would
    // fail here.
    EXPECT_EQ(GetSettingInt(QStringLiteral("RemUsrPass"), 1), 0);
    EXPECT_EQ(store->Count(), 0u);
    EXPECT_FALSE(LoadServiceLogin(QStringLiteral("ClipHost"), nullptr, nullptr));
    // Checking it again stores nothing until the next switch or upload.
    QTest::mouseClick(panel.GetRememberCheck(), Qt::LeftButton);
    EXPECT_EQ(store->Count(), 0u);
    panel.SaveLogin();
    // One entry, not two: SaveLogin stores the selected service's login from the fields, and the
    // other service stays forgotten.
    EXPECT_EQ(store->Count(), 1u);
}

// Without a store that takes the password, the panel says once per service that it was not
// remembered; the password remembered earlier stays, and forgetting asks nothing.
TEST_F(PanelWebTest, APasswordNoStoreTookIsSaidOncePerService)
{
    SaveServiceLogin(QStringLiteral("PhotoShare"), QStringLiteral("anna"), QStringLiteral("earlier"));
    WriteSettingInt(QStringLiteral("RemUsrPass"), 1);
    CPanelWeb panel(nullptr, uploaders.get());
    panel.show();
    // Switched off only after "earlier" was stored and the panel shown, so the failures below come
    // from saving and not from reading.
    store->SetAvailable(false);
    msgboxtest::BoxAnswerer boxes(IDOK);
    Type(panel, QStringLiteral("anna"), QStringLiteral("typed-now"));
    panel.SaveLogin();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], FormatUiText(10962, QStringLiteral("PhotoShare")));
    EXPECT_FALSE(boxes.texts[0].contains(QStringLiteral("typed-now")));
    panel.SaveLogin();
    Choose(panel, 1); // the switch stores the first service's login again
    // Three attempts for PhotoShare, two direct and one by the switch, still give one box.
    // ClipHost's first failure below then brings the count to two, as the notice is tracked for
    // each service.
    EXPECT_EQ(boxes.texts.size(), 1u);
    Type(panel, QStringLiteral("bob"), QStringLiteral("clip-pw"));
    panel.SaveLogin();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("ClipHost")));

    // The store has to be readable again to show that the failed saves left the old password in
    // place.
    store->SetAvailable(true);
    QString password;
    EXPECT_TRUE(LoadServiceLogin(QStringLiteral("PhotoShare"), nullptr, &password));
    EXPECT_EQ(password, QStringLiteral("earlier"));
    // Off once more, so that forgetting also meets a store that cannot be reached; the count must
    // stay at two.
    store->SetAvailable(false);
    QTest::mouseClick(panel.GetRememberCheck(), Qt::LeftButton);
    EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST_F(PanelWebTest, TheLinkOpensTheServicesWebPage)
{
    CPanelWeb panel(nullptr, uploaders.get());
    panel.OnLinkClicked();
    // Comparing the whole list also catches a second opening from the same click.
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://photos.example/")}));
}

} // namespace
