#include "util/SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool AllZero(const QChar* text, qsizetype size)
{
    return std::all_of(text, text + size, [](QChar c) { return c.isNull(); });
}

} // namespace

TEST(SecretText, HoldsItsOwnBufferAndZerosThatOne)
{
    // The caller's string stays shared with another copy, as a password read from the
    // store and kept by a dialog would be.
    const QString caller = QStringLiteral("s3cret-pw");
    const QString elsewhere = caller;
    CSecretText secret;
    secret.Set(caller);
    const QChar* held = secret.View().data();
    ASSERT_NE(held, caller.constData()) << "the held text shares the caller's buffer";
    EXPECT_EQ(secret.View(), caller);
    EXPECT_EQ(secret.ToUtf8(), QByteArrayLiteral("s3cret-pw"));
    secret.Wipe();
    EXPECT_TRUE(secret.IsEmpty());
    ASSERT_EQ(secret.View().data(), held) << "the buffer was let go with the text in it";
    EXPECT_TRUE(AllZero(held, caller.size()));
    // The caller's own copies are theirs: untouched.
    EXPECT_EQ(caller, QStringLiteral("s3cret-pw"));
    EXPECT_EQ(elsewhere, QStringLiteral("s3cret-pw"));
    secret.Set(QStringLiteral("next"));
    EXPECT_EQ(secret.View(), QStringLiteral("next"));
}

TEST(SecretText, WipeBytesZerosOnlyABufferOfItsOwn)
{
    QByteArray own = QByteArrayLiteral("s3cret-pw");
    own.detach();
    const char* buffer = own.constData();
    const qsizetype size = own.size();
    WipeBytes(own);
    EXPECT_TRUE(own.isEmpty());
    ASSERT_EQ(own.constData(), buffer);
    EXPECT_TRUE(std::all_of(buffer, buffer + size, [](char c) { return c == '\0'; }));

    // A shared buffer is let go, not written over under its other owner.
    const QByteArray other = QByteArray("shared-pw");
    QByteArray copy = other;
    WipeBytes(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(other, QByteArrayLiteral("shared-pw"));
}
