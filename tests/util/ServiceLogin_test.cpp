/*
 * Checks how a service's user name and password are saved, loaded, forgotten and moved out of the
 * older settings format. The user name lives in the settings, the password in the current secret
 * store; an older password may still sit in the settings in rotated form and moves to the store on
 * load. Most tests swap in a memory store through the fixture and then look at three places: the
 * load result, the settings, and the raw profile file. Several make the store fail, to show that
 * an older password is not lost.
 */
#include "util/ServiceLogin.h"

#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "util/Settings.h"

#include <QFile>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("Video Share");
// Both keys must match what the login functions derive from the service name, since the tests use
// them to plant and inspect values directly.
const QString kUserKey = QStringLiteral("Video Share User");
const QString kPassKey = QStringLiteral("Video Share Pass");

class ServiceLogins : public ::testing::Test {
protected:
    // The store that was current is kept, so that TearDown can put it back for tests outside this
    // fixture.
    void SetUp() override { previous = platform::SetCurrentSecretStore(store); }
    void TearDown() override
    {
        platform::SetCurrentSecretStore(previous);
        // Settings live in the profile file and outlast the test, so a leftover login would be
        // found by the next one.
        DeleteProfileValue(QStringLiteral("Settings"), kUserKey);
        DeleteProfileValue(QStringLiteral("Settings"), kPassKey);
    }
    // Reads the file itself, so a password would be found under whatever key it was written. An
    // unopenable file gives an empty array, in which a search for a secret finds nothing.
    static QByteArray ProfileBytes()
    {
        QFile f(platform::SettingsStore::ProfilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::shared_ptr<platform::MemorySecretStore> store = std::make_shared<platform::MemorySecretStore>();
    std::shared_ptr<platform::SecretStore> previous;
};

TEST_F(ServiceLogins, NothingStored)
{
    // The outputs start non-empty to show that a failed load clears them. Null outputs are
    // accepted too.
    QString user = QStringLiteral("x"), password = QStringLiteral("y");
    EXPECT_FALSE(LoadServiceLogin(kService, &user, &password));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
    EXPECT_FALSE(LoadServiceLogin(kService, nullptr, nullptr));
}

TEST_F(ServiceLogins, SavedLoginReadsBackAndPasswordStaysOutOfSettings)
{
    const QString secret = QStringLiteral("s3cr\u00e9t pw!");
    EXPECT_TRUE(SaveServiceLogin(kService, QStringLiteral("ann"), secret));

    QString user, password;
    EXPECT_TRUE(LoadServiceLogin(kService, &user, &password));
    EXPECT_EQ(user, QStringLiteral("ann"));
    EXPECT_EQ(password, secret);

    EXPECT_EQ(GetSettingString(kUserKey), QStringLiteral("ann"));
    EXPECT_TRUE(GetSettingString(kPassKey).isEmpty());
    const QByteArray profile = ProfileBytes();
    // Without this check the two searches below would also pass on an unreadable profile.
    EXPECT_FALSE(profile.isEmpty());
    // Only the ASCII start of the password is searched for, so the encoding of the accented letter
    // does not matter.
    EXPECT_FALSE(profile.contains("s3cr"));
    EXPECT_FALSE(profile.contains(RotateLegacyPassword(secret).toUtf8()));
}

TEST_F(ServiceLogins, EmptyValuesForgetTheLogin)
{
    ASSERT_TRUE(SaveServiceLogin(kService, QStringLiteral("ann"), QStringLiteral("pw")));
    // Saving empty values counts as success and removes the entry from the store.
    EXPECT_TRUE(SaveServiceLogin(kService, QString(), QString()));
    EXPECT_EQ(store->Count(), 0u);
    QString user, password;
    EXPECT_FALSE(LoadServiceLogin(kService, &user, &password));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());

    // A user name alone is not a login.
    EXPECT_TRUE(SaveServiceLogin(kService, QStringLiteral("ann"), QString()));
    EXPECT_FALSE(LoadServiceLogin(kService, &user, &password));
    // The user name is still filled in although the load reports that there is no login.
    EXPECT_EQ(user, QStringLiteral("ann"));
}

TEST_F(ServiceLogins, LegacyRotatedPasswordMovesIntoStore)
{
    const QString secret = QStringLiteral("Pa55 w0rd~!");
    ASSERT_TRUE(WriteSettingString(kUserKey, QStringLiteral("bob")));
    // Plants the password as the older format kept it: rotated, in the settings.
    ASSERT_TRUE(WriteSettingString(kPassKey, RotateLegacyPassword(secret)));

    QString user, password;
    EXPECT_TRUE(LoadServiceLogin(kService, &user, &password));
    EXPECT_EQ(user, QStringLiteral("bob"));
    EXPECT_EQ(password, secret);

    // Loading has a side effect: the password is now in the store and the settings value is
    // deleted, not just blanked.
    EXPECT_TRUE(store->Contains(kPassKey));
    EXPECT_FALSE(platform::SettingsStore::Read(QStringLiteral("Settings"), kPassKey).has_value());
    EXPECT_FALSE(ProfileBytes().contains(RotateLegacyPassword(secret).toUtf8()));

    password.clear();
    EXPECT_TRUE(LoadServiceLogin(kService, nullptr, &password)); // now from the store
    EXPECT_EQ(password, secret);
}

TEST_F(ServiceLogins, LegacyValueKeptWhenNoStoreAnswers)
{
    store->SetAvailable(false);
    const QString rotated = RotateLegacyPassword(QStringLiteral("hunter2"));
    ASSERT_TRUE(WriteSettingString(kUserKey, QStringLiteral("bob")));
    ASSERT_TRUE(WriteSettingString(kPassKey, rotated));

    QString password;
    // With no store to move to, the rotated value is decoded and returned but stays in the
    // settings.
    EXPECT_TRUE(LoadServiceLogin(kService, nullptr, &password));
    EXPECT_EQ(password, QStringLiteral("hunter2"));
    EXPECT_EQ(GetSettingString(kPassKey), rotated); // not lost

    // Saving without a store reports that nothing was remembered and keeps the old value.
    EXPECT_FALSE(SaveServiceLogin(kService, QStringLiteral("bob"), QStringLiteral("new")));
    EXPECT_EQ(GetSettingString(kPassKey), rotated);
    EXPECT_FALSE(ProfileBytes().contains("new"));
    EXPECT_TRUE(LoadServiceLogin(kService, nullptr, &password));
    EXPECT_EQ(password, QStringLiteral("hunter2"));
}

// A store that answers but refuses every change.
class RefusingStore final : public platform::SecretStore {
public:
    // NotFound makes a load fall back to the older settings value, while the failing writes keep
    // that value from being moved.
    Result Read(const QString&, QString&) override { return Result::NotFound; }
    Result Write(const QString&, const QString&) override { return Result::Failed; }
    Result Remove(const QString&) override { return Result::Failed; }
};

// Every message the program logs while alive.
class LogCapture {
public:
    // The handler is a plain function, so it finds its list through a static pointer, set before
    // the handler is installed. There is one such pointer, so captures must not overlap.
    LogCapture() { s_lines = &lines; m_previous = qInstallMessageHandler(&Handle); }
    ~LogCapture()
    {
        // The old handler goes back first, so no new message is routed here once the pointer is
        // cleared.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    // Messages are recorded and not passed on to the previous handler.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

// A new password that no store takes leaves the older stored password where it was, says
// that nothing was remembered, and is written to neither the settings nor the log.
TEST_F(ServiceLogins, PasswordNoStoreTookLeavesTheOlderOneInPlace)
{
    // Three ways in which a password is not taken: no store at all, one that is unavailable, and
    // one that answers but fails the write.
    const struct Case {
        const char* label;
        std::shared_ptr<platform::SecretStore> store;
    } cases[] = {
        {"no store installed", nullptr},
        {"the store does not answer", std::make_shared<platform::MemorySecretStore>(false)},
        {"the store refuses the password", std::make_shared<RefusingStore>()},
    };
    const QString older = RotateLegacyPassword(QStringLiteral("old-pass"));
    const QString fresh = QStringLiteral("n3w-Secr3t");
    for (const Case& c : cases) {
        platform::SetCurrentSecretStore(c.store);
        ASSERT_TRUE(WriteSettingString(kUserKey, QStringLiteral("bob"))) << c.label;
        ASSERT_TRUE(WriteSettingString(kPassKey, older)) << c.label;

        LogCapture log;
        EXPECT_FALSE(SaveServiceLogin(kService, QStringLiteral("carol"), fresh)) << c.label;
        EXPECT_EQ(GetSettingString(kPassKey), older) << c.label;
        // The user name is updated even though the password was not, so "carol" now goes with the
        // older password.
        EXPECT_EQ(GetSettingString(kUserKey), QStringLiteral("carol")) << c.label;
        const QByteArray profile = ProfileBytes();
        EXPECT_FALSE(profile.contains(fresh.toUtf8())) << c.label;
        // The rotated form is searched for as well, since falling back to the older format would
        // hide the password from a plain search.
        EXPECT_FALSE(profile.contains(RotateLegacyPassword(fresh).toUtf8())) << c.label;
        EXPECT_FALSE(log.lines.join(QLatin1Char('\n')).contains(fresh)) << c.label;

        // The older password still reads back: nothing was lost.
        QString password;
        EXPECT_TRUE(LoadServiceLogin(kService, nullptr, &password)) << c.label;
        EXPECT_EQ(password, QStringLiteral("old-pass")) << c.label;
    }

    // Once a store takes the new password, the older value goes.
    platform::SetCurrentSecretStore(store);
    ASSERT_TRUE(WriteSettingString(kPassKey, older));
    EXPECT_TRUE(SaveServiceLogin(kService, QStringLiteral("carol"), fresh));
    EXPECT_FALSE(platform::SettingsStore::Read(QStringLiteral("Settings"), kPassKey).has_value());
    QString password;
    EXPECT_TRUE(LoadServiceLogin(kService, nullptr, &password));
    EXPECT_EQ(password, fresh);
}

// Forgetting a login removes the older stored value even when no store answers.
TEST_F(ServiceLogins, ForgettingWithoutAStoreStillDropsTheOlderValue)
{
    store->SetAvailable(false);
    ASSERT_TRUE(WriteSettingString(kUserKey, QStringLiteral("bob")));
    ASSERT_TRUE(WriteSettingString(kPassKey, RotateLegacyPassword(QStringLiteral("old-pass"))));
    // The result is false because the store could not confirm the removal, yet the settings value
    // is gone, so a later load finds nothing.
    EXPECT_FALSE(SaveServiceLogin(kService, QString(), QString()));
    EXPECT_TRUE(GetSettingString(kPassKey).isEmpty());
    EXPECT_FALSE(LoadServiceLogin(kService, nullptr, nullptr));
}

TEST_F(ServiceLogins, NoStoreInstalled)
{
    platform::SetCurrentSecretStore(nullptr);
    EXPECT_FALSE(SaveServiceLogin(kService, QStringLiteral("ann"), QStringLiteral("pw")));
    EXPECT_FALSE(LoadServiceLogin(kService, nullptr, nullptr));
}

TEST(LegacyRotation, Table)
{
    // The 94 characters from '!' to '~' are rotated by 47, half their number, so applying it twice
    // restores the text. 'O' is 79 and becomes 126, '~'; 'a' is 97, and 97 + 47 passes the end, so
    // it wraps to 50, '2'.
    const struct {
        const char* plain;
        const char* rotated;
    } cases[] = {
        {"!", "P"}, {"O", "~"}, {"P", "!"}, {"~", "O"}, {"abc", "234"}, {"Hello World", "w6==@ (@C=5"},
        {" \t", " \t"}, // outside '!'..'~': unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RotateLegacyPassword(QString::fromUtf8(c.plain)), QString::fromUtf8(c.rotated)) << c.plain;
        EXPECT_EQ(RotateLegacyPassword(QString::fromUtf8(c.rotated)), QString::fromUtf8(c.plain)) << c.rotated;
    }
    const QString outside = QStringLiteral("\u00e9\u00fc \u4e2d");
    EXPECT_EQ(RotateLegacyPassword(outside), outside);
}

} // namespace
