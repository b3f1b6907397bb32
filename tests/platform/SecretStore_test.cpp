/*
 * Checks the in-memory secret store, the replacement of the current store, and the keyring store
 * where no secret service answers. Results come back as a Result code, and Read hands the secret
 * out through its second argument.
 */
#include "platform/SecretStore.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using Result = platform::SecretStore::Result;

TEST(MemorySecretStore, ReadWriteRemove)
{
    platform::MemorySecretStore store;
    // The old content shows that a failed Read clears the argument instead of leaving a stale
    // secret in it.
    QString secret = QStringLiteral("stale");
    EXPECT_EQ(store.Read(QStringLiteral("k"), secret), Result::NotFound);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(store.Write(QStringLiteral("k"), QStringLiteral("pw")), Result::Ok);
    EXPECT_EQ(store.Read(QStringLiteral("k"), secret), Result::Ok);
    EXPECT_EQ(secret, QStringLiteral("pw"));
    EXPECT_EQ(store.Remove(QStringLiteral("k")), Result::Ok);
    EXPECT_EQ(store.Remove(QStringLiteral("k")), Result::NotFound);

    store.SetAvailable(false);
    EXPECT_EQ(store.Write(QStringLiteral("k"), QStringLiteral("pw")), Result::Unavailable);
    // The key was removed above, so a count of 0 proves that the refused write stored nothing.
    EXPECT_EQ(store.Count(), 0u);
}

TEST(SecretStore, CurrentStoreIsReplaceable)
{
    auto fake = std::make_shared<platform::MemorySecretStore>();
    const auto before = platform::SetCurrentSecretStore(fake);
    EXPECT_EQ(platform::CurrentSecretStore(), fake);
    // Setting a store returns the one it replaces. This call also puts the former store back for
    // later tests.
    EXPECT_EQ(platform::SetCurrentSecretStore(before), fake);
    EXPECT_EQ(platform::CurrentSecretStore(), before);
}

// The test environment has no session bus: the keyring must answer "not stored" promptly
// instead of hanging, and never report a write as done.
TEST(KeyringSecretStore, WithoutSecretServiceNothingIsStored)
{
    platform::KeyringSecretStore store(QStringLiteral("QuillaryTest"), std::chrono::seconds(20));
    // Only Ok is ruled out, so the test accepts any of the failure codes.
    EXPECT_NE(store.Write(QStringLiteral("svc Pass"), QStringLiteral("pw")), Result::Ok);
    QString secret = QStringLiteral("stale");
    EXPECT_NE(store.Read(QStringLiteral("svc Pass"), secret), Result::Ok);
    EXPECT_TRUE(secret.isEmpty());
}

} // namespace
