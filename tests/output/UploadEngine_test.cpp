/*
 * Runs upload jobs against a test plugin library and checks how each of its answers ends a job.
 * The fixture copies the library into a temporary folder and opens that folder with a CUploadMgr;
 * a test takes an uploader from the manager, gives it to a CUploadEngine and lets an Owner collect
 * the messages until the final one. What the plugin really received is read from the loaded
 * library itself, so a test can compare the call count before and after a job that must not reach
 * it.
 */
#include "output/UploadEngine.h"
#include "output/UploadMgr.h"

#include "tests/output/JobOwner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using jobtest::Msg;
using jobtest::Owner;

class UploadEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString built = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) +
                              QStringLiteral("/../testplugins/test_uploader_first.so");
        m_library = m_dir.filePath(QStringLiteral("first.so"));
        // The copy has to be in place before the manager is used on the folder: both uploaders
        // counted below come from this one library.
        ASSERT_TRUE(QFile::copy(built, m_library));
        m_mgr = std::make_unique<CUploadMgr>(m_dir.path());
        ASSERT_EQ(m_mgr->GetCount(), 2);
    }

    // The uploader's record of its last call: "library|file|user|password", and the count.
    std::string LastUpload(int* calls) const
    {
        // RTLD_NOLOAD gives a handle only to a library already in the process, so the record comes
        // from the instance the manager uses, not from a second load with fresh state.
        void* handle = ::dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW | RTLD_NOLOAD);
        auto last = reinterpret_cast<const char* (*)(int*)>(::dlsym(handle, "GetLastUpload"));
        // Copied into a string of our own while the handle is still held, as the pointer belongs
        // to the library.
        std::string text = last(calls);
        ::dlclose(handle);
        return text;
    }

    // Runs one upload job to its end; the final message.
    Msg Upload(CUploadEngine& job, const char* user, const char* password = "s3cret-pw")
    {
        job.SetUpload(QStringLiteral("/videos/web.mpg"), QString::fromLatin1(user), QString::fromLatin1(password));
        Owner owner;
        // This function returns a value, so only the EXPECT macros work here; the ASSERT ones need
        // a void function.
        EXPECT_TRUE(job.Start(&owner.sink));
        EXPECT_TRUE(owner.WaitForEnd());
        const std::vector<Msg> finals = owner.Finals();
        EXPECT_EQ(finals.size(), 1u);
        // The default password holds "s3cret", so a password that slips into a status or progress
        // message is caught as well as one in the final text.
        for (const Msg& m : owner.got)
            EXPECT_FALSE(m.text.contains(QLatin1String("s3cret"))) << m.text.toStdString();
        m_percents = owner.Values(CAsyncThread::kCodeProgress);
        return finals.empty() ? Msg{-1, 0, {}} : finals.back();
    }

    // Declared before the manager and so destroyed after it: the folder is removed once the
    // manager is gone.
    QTemporaryDir m_dir;
    QString m_library;
    std::unique_ptr<CUploadMgr> m_mgr;
    std::vector<qint64> m_percents;
};

TEST_F(UploadEngineTest, ADoneUploadReportsProgressAndOffersTheWebAddress)
{
    CUploadEngine job(m_mgr->FindUploader(QStringLiteral("PhotoShare")));
    const Msg end = Upload(job, "anna");
    EXPECT_EQ(end.code, CAsyncThread::kCodeDone);
    int calls = 0;
    EXPECT_EQ(LastUpload(&calls), "first|/videos/web.mpg|anna|s3cret-pw");
    EXPECT_EQ(m_percents, (std::vector<qint64>{50, 100}));
    EXPECT_EQ(job.GetResultUrl(), QStringLiteral("https://photos.example/v/1"));
}

TEST_F(UploadEngineTest, AnswersOtherThanDoneEndAsCancelledOrFailed)
{
    struct Case {
        const char* user;
        qint64 code;
        const char* text;
    };
    // The user name picks the plugin's answer, and "fail" comes back inside the reason, which
    // shows that the plugin's own text is passed on.
    for (const Case& c : {Case{"cancel", CAsyncThread::kCodeCancelled, ""},
                          Case{"fail", CAsyncThread::kCodeFailed, "The service refused fail."}}) {
        SCOPED_TRACE(c.user);
        CUploadEngine job(m_mgr->GetUploader(0));
        const Msg end = Upload(job, c.user);
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(end.text, QString::fromLatin1(c.text));
    }
    CUploadEngine odd(m_mgr->GetUploader(0));
    const Msg end = Upload(odd, "odd");
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    EXPECT_TRUE(end.text.contains(QLatin1String("(7)"))) << end.text.toStdString();
}

TEST_F(UploadEngineTest, AnUploaderThatFailsSilentlyOrHangsEndsTheJobAsFailedWithAText)
{
    CUploadEngine quiet(m_mgr->GetUploader(0));
    Msg end = Upload(quiet, "quiet");
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    EXPECT_TRUE(end.text.contains(QLatin1String("no reason"))) << end.text.toStdString();

    CUploadEngine hang(m_mgr->GetUploader(0));
    // Set before the job starts; it bounds the wait for a call that does not return by itself.
    hang.SetTimeout(std::chrono::milliseconds(300));
    end = Upload(hang, "hang");
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    EXPECT_TRUE(end.text.contains(QLatin1String("did not answer"))) << end.text.toStdString();
    // The abandoned call leaves the library before the library goes.
    void* handle = ::dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    reinterpret_cast<void (*)()>(::dlsym(handle, "EndHang"))();
    ::dlclose(handle);
}

TEST_F(UploadEngineTest, AFileLargerThanTheServiceTakesIsNeverSent)
{
    const QString big = m_dir.filePath(QStringLiteral("big.mpg"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2001, 'x'));
    // Closed before the job starts, so that all 2001 bytes are on disk when the size is looked at.
    file.close();
    int before = 0;
    LastUpload(&before);
    CUploadEngine job(m_mgr->FindUploader(QStringLiteral("ClipHost")));
    job.SetUpload(big, QStringLiteral("anna"), QStringLiteral("pw"));
    Owner owner;
    ASSERT_TRUE(job.Start(&owner.sink));
    ASSERT_TRUE(owner.WaitForEnd());
    const Msg end = owner.Finals().back();
    EXPECT_EQ(end.code, CAsyncThread::kCodeFailed);
    EXPECT_TRUE(end.text.contains(big)) << end.text.toStdString();
    int after = 0;
    LastUpload(&after);
    EXPECT_EQ(after, before);
}

TEST_F(UploadEngineTest, AMissingLoginOrUploaderFailsWithoutCallingIt)
{
    int before = 0;
    LastUpload(&before);
    CUploadEngine noPassword(m_mgr->GetUploader(0));
    EXPECT_EQ(Upload(noPassword, "anna", "").code, CAsyncThread::kCodeFailed);
    CUploadEngine noUser(m_mgr->GetUploader(0));
    EXPECT_EQ(Upload(noUser, "").code, CAsyncThread::kCodeFailed);
    int after = 0;
    LastUpload(&after);
    EXPECT_EQ(after, before);

    // A null uploader is accepted by the constructor and by Start; the failure arrives as an
    // ordinary final message.
    CUploadEngine none(nullptr);
    EXPECT_EQ(Upload(none, "anna").code, CAsyncThread::kCodeFailed);
    EXPECT_EQ(none.GetResultUrl(), QString());
}

TEST_F(UploadEngineTest, OnlyWebAddressesAreOffered)
{
    CUploadEngine job(m_mgr->GetUploader(0));
    // The upload itself still counts as done; just its address is held back.
    EXPECT_EQ(Upload(job, "script").code, CAsyncThread::kCodeDone);
    EXPECT_EQ(job.GetResultUrl(), QString()); // "javascript:..." is not offered
}

} // namespace
