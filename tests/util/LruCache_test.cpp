/*
 * Tests the least-recently-used cache and the file keys it can be used with. Small subclasses
 * supply the key and create the value, and count creations and releases, so eviction, replacement
 * and failure can be read off from numbers. Values are shared pointers, so one that a caller still
 * holds lives on after the cache has dropped it. The second half shows that a file's key changes
 * whenever its content is replaced, even if the modification second stays the same, and then joins
 * both parts in a cache keyed by file.
 */
#include "util/LruCache.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <vector>

namespace {

// Adds one to the shared counter when it is destroyed, so the moment a value is really released
// can be checked.
struct Tracked {
    Tracked(QString name, std::atomic<int>& freed) : name(std::move(name)), freed(freed) {}
    ~Tracked() { ++freed; }
    QString name;
    std::atomic<int>& freed;
};

// Keys are the inputs' numbers ("7" has key 7); inputs starting with '!' have no key, and
// inputs starting with '?' cannot be created.
class TestCache : public CLruCache<Tracked> {
public:
    explicit TestCache(int capacity) : CLruCache(capacity) {}

    std::atomic<int> created{0};
    std::atomic<int> freed{0};

    ValuePtr Make(const QString& name) { return std::make_shared<Tracked>(name, freed); }

protected:
    // Skips a leading '?' before reading the number, so "?4" has key 4 and fails only later, in
    // Create.
    std::optional<std::uint32_t> MakeKey(const QString& input) override
    {
        if (input.startsWith(QLatin1Char('!')))
            return std::nullopt;
        return input.mid(input.startsWith(QLatin1Char('?')) ? 1 : 0).toUInt();
    }
    ValuePtr Create(const QString& input) override
    {
        // Counted before the outcome is known, so failed attempts show up too.
        ++created;
        return input.startsWith(QLatin1Char('?')) ? nullptr : Make(input);
    }
};

TEST(LruCache, EvictsTheLeastRecentlyUsed)
{
    TestCache cache(2);
    cache.Insert("1", cache.Make("a"));
    cache.Insert("2", cache.Make("b"));
    // The order is now 2, 1 from oldest to newest, so inserting 3 into the two places pushes out
    // 2.
    ASSERT_EQ(cache.Get("1")->name, "a"); // a becomes the newest
    cache.Insert("3", cache.Make("c"));

    EXPECT_EQ(cache.freed, 1); // b
    EXPECT_EQ(cache.Find("2"), nullptr);
    EXPECT_EQ(cache.Find("1")->name, "a");
    EXPECT_EQ(cache.Find("3")->name, "c");
    EXPECT_EQ(cache.Count(), 2);
    // Insert stores the given value directly and does not go through Create.
    EXPECT_EQ(cache.created, 0);
}

TEST(LruCache, GetCreatesOnceAndFindNeverCreates)
{
    TestCache cache(3);
    EXPECT_EQ(cache.Find("5"), nullptr);
    const auto first = cache.Get("5");
    const auto second = cache.Get("5");
    // Compares the pointers: the second Get must return the very same object.
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.created, 1);
}

TEST(LruCache, CapacityBelowOneHoldsOne)
{
    TestCache cache(0);
    // A capacity of 0 is raised to 1, so the value just fetched can always be kept.
    EXPECT_EQ(cache.Capacity(), 1);
    cache.Get("1");
    cache.Get("2");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_NE(cache.Find("2"), nullptr);
}

TEST(LruCache, FailedCreateIsNotCachedAndIsTriedAgain)
{
    TestCache cache(2);
    EXPECT_EQ(cache.Get("?4"), nullptr);
    EXPECT_EQ(cache.Get("?4"), nullptr);
    // A null result is not remembered, so the second Get asks Create again.
    EXPECT_EQ(cache.created, 2);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(LruCache, InputWithoutKeyIsNeitherCreatedNorKept)
{
    TestCache cache(2);
    EXPECT_EQ(cache.Get("!x"), nullptr);
    EXPECT_EQ(cache.created, 0);
    // The cache does not take the value, and the temporary was its only holder, so it is freed at
    // once.
    cache.Insert("!x", cache.Make("dropped"));
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.freed, 1);
}

TEST(LruCache, InsertUnderAHeldKeyReplacesWithoutUsingCapacity)
{
    TestCache cache(2);
    cache.Insert("1", cache.Make("old"));
    cache.Insert("2", cache.Make("b"));
    // Takes over the place of "old", which is freed, and evicts nothing: the count stays at 2 and
    // "b" is still held.
    cache.Insert("1", cache.Make("new"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.freed, 1);
    EXPECT_EQ(cache.Find("1")->name, "new");
    // The replacement is the newest, so 2 goes first.
    cache.Insert("3", cache.Make("c"));
    EXPECT_EQ(cache.Find("2"), nullptr);
    EXPECT_NE(cache.Find("1"), nullptr);
}

TEST(LruCache, RemoveAllFreesEachValueOnceAndRefills)
{
    TestCache cache(3);
    for (const char* key : {"1", "2", "3"})
        cache.Get(key);
    cache.RemoveAll();
    EXPECT_EQ(cache.freed, 3);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Find("1"), nullptr);

    // Four values for three places: 4 is evicted, which brings the freed count from 3 to 4.
    for (const char* key : {"4", "5", "6", "7"})
        cache.Get(key);
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.freed, 4);
}

TEST(LruCache, HeldValueOutlivesItsEviction)
{
    TestCache cache(1);
    // A second owner beside the cache. Eviction drops only the cache's share, so nothing is freed
    // until reset.
    auto held = cache.Get("1");
    cache.Get("2");
    EXPECT_EQ(cache.Find("1"), nullptr);
    EXPECT_EQ(cache.freed, 0);
    EXPECT_EQ(held->name, "1");
    held.reset();
    EXPECT_EQ(cache.freed, 1);
}

// Many threads getting overlapping keys from a small cache: every value handed out stays
// readable while its holder uses it (the sanitizer build catches a use after free), and every
// value is freed exactly once.
TEST(LruCache, ValuesStayValidForHoldersAcrossThreads)
{
    std::atomic<int> mismatches{0};
    int created = 0, freed = 0;
    {
        TestCache cache(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&cache, &mismatches, t] {
                for (int i = 0; i < 2000; ++i) {
                    // Keys 0 to 12 are fetched by all threads, while the inserts below use 100 to
                    // 108. The ranges do not meet, so a fetched value must carry its own key as
                    // its name and not "x".
                    const QString key = QString::number((i * 7 + t) % 13);
                    const auto value = cache.Get(key);
                    // With only four places, three inserts a round keep pushing values out while
                    // other threads still hold them.
                    for (int k = 0; k < 3; ++k)
                        cache.Insert(QString::number(100 + (i + k + t) % 9), cache.Make("x"));
                    if (!value || value->name != key)
                        ++mismatches;
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_LE(cache.Count(), 4);
        // Releases what is still cached, so that the freed count is complete before it is read.
        // The threads are joined by then and hold nothing.
        cache.RemoveAll();
        created = cache.created;
        freed = cache.freed;
    }
    EXPECT_EQ(mismatches, 0);
    // The 8 * 2000 * 3 = 48000 inserted values came from Make, which does not count them as
    // created, so they are added here.
    EXPECT_EQ(freed, created + 8 * 2000 * 3);
}

// Keys of 16 bytes: the input's first character is the key's first byte, its second the last
// one, so "ab" and "ac" share all but the last byte.
class WideKeyCache : public CLruCache<Tracked, CFileKey, CFileKeyHash> {
public:
    explicit WideKeyCache(int capacity) : CLruCache(capacity) {}
    std::atomic<int> freed{0};

protected:
    std::optional<CFileKey> MakeKey(const QString& input) override
    {
        // Zeroes all 16 bytes, so the 14 in the middle are equal for all inputs. The input needs
        // at least two characters.
        CFileKey key{};
        key[0] = static_cast<std::uint8_t>(input.at(0).unicode());
        key[15] = static_cast<std::uint8_t>(input.at(1).unicode());
        return key;
    }
    ValuePtr Create(const QString& input) override { return std::make_shared<Tracked>(input, freed); }
};

// Two files whose keys differ only past the first 32 bits never share a value.
TEST(LruCache, KeysDifferingPastTheirFirstWordsKeepTheirOwnValues)
{
    WideKeyCache cache(4);
    EXPECT_EQ(cache.Get(QStringLiteral("ab"))->name, QStringLiteral("ab"));
    EXPECT_EQ(cache.Get(QStringLiteral("ac"))->name, QStringLiteral("ac"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find(QStringLiteral("ab"))->name, QStringLiteral("ab"));
    EXPECT_EQ(cache.Find(QStringLiteral("ac"))->name, QStringLiteral("ac"));
    // Matches the others in the first 15 bytes, so a lookup that compared less than the whole key
    // would find one of them.
    EXPECT_EQ(cache.Find(QStringLiteral("ad")), nullptr);
}

class FileKey : public ::testing::Test {
protected:
    // Creates the file or overwrites its one byte in place, so that a second call with the same
    // name changes the time but neither size nor content.
    QString Touch(const QString& name, const QDateTime& when)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("x");
        // The byte must reach the file before the time is set; written out later, on closing, it
        // would replace that time with the current one.
        file.flush();
        EXPECT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(FileKey, FollowsPathAndModificationTime)
{
    const QDateTime when(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
    const QString path = Touch("photo.jpg", when);
    const auto key = MakeFileKey(path);
    ASSERT_TRUE(key);
    EXPECT_EQ(MakeFileKey(path), key);
    // The short key is derived from the full one, not worked out separately.
    EXPECT_EQ(MakeFileKey32(path), KeyFromDigest(*key));

    // Same content and same time, so the path alone has to make the difference.
    const QString other = Touch("other.jpg", when);
    EXPECT_NE(MakeFileKey(other), key);

    Touch("photo.jpg", when.addSecs(1));
    EXPECT_NE(MakeFileKey(path), key);
}

// Writes the bytes to the file (made anew when missing, else rewritten in place).
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Sets the file's modification time to the second and nanosecond.
bool SetModified(const QString& path, std::int64_t seconds, long nanoseconds)
{
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Gives the exit code, or -1 when the program does not start, crashes or takes more than 30
// seconds. The arguments go over as a list with no shell between, so quotes and line breaks in
// names need no escaping.
int RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Another content under the same path and the same modification second never keeps the key,
// however it came there.
TEST_F(FileKey, ReplacedContentKeepingItsTimeGetsANewKey)
{
    constexpr std::int64_t kSecond = 1709294400; // 2024-03-01 12:00:00 UTC
    // The replace step returns false when one of its preparations fails, which stops the test
    // instead of passing for a changed key.
    struct Case {
        const char* label;
        std::function<bool(const QString& path, const QString& scratch)> replace;
    };
    const Case cases[] = {
        {"copied over with cp -p from a larger file of the same time",
         [](const QString& path, const QString& scratch) {
             // The new content has 16 bytes against the 1 byte before, and cp -p brings the
             // scratch file's time along.
             return WriteBytes(scratch, "a larger picture") && SetModified(scratch, kSecond, 0) &&
                    RunTool(QStringLiteral("cp"), {QStringLiteral("-p"), QStringLiteral("--"), scratch, path}) == 0;
         }},
        {"rewritten at another size, then its time put back with touch -r",
         [](const QString& path, const QString& scratch) {
             // The scratch copy serves only to keep the old time while the file is rewritten with
             // 3 bytes; touch -r then copies that time back.
             return RunTool(QStringLiteral("cp"), {QStringLiteral("-p"), QStringLiteral("--"), path, scratch}) == 0 &&
                    WriteBytes(path, "xyz") &&
                    RunTool(QStringLiteral("touch"), {QStringLiteral("-r"), scratch, QStringLiteral("--"), path}) == 0;
         }},
        {"renamed over by a file of the same size and time",
         [](const QString& path, const QString& scratch) {
             // Size and modification time equal the old ones, so a key made from path, size and
             // time alone would not change here.
             return WriteBytes(scratch, "y") && SetModified(scratch, kSecond, 0) &&
                    ::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) == 0;
         }},
        {"written again later within the same second",
         [](const QString& path, const QString&) {
             // 600000000 ns is 0.6 s: the second is the same and so is the size, and only the
             // fraction differs.
             return WriteBytes(path, "z") && SetModified(path, kSecond, 600000000);
         }},
    };
    for (const Case& c : cases) {
        // Names a person may give: a leading dash, quotes, a backslash and a line break.
        const QString path = m_dir.filePath(QStringLiteral("-photo \"1\"\\\n.jpg"));
        const QString scratch = m_dir.filePath(QStringLiteral("scratch.jpg"));
        // Removes what an earlier case left behind, so each one starts without a scratch file.
        QFile::remove(scratch);
        ASSERT_TRUE(WriteBytes(path, "x") && SetModified(path, kSecond, 0)) << c.label;
        const auto before = MakeFileKey(path);
        ASSERT_TRUE(before) << c.label;
        // Without a change the key must be stable, or the inequality below would prove nothing.
        ASSERT_EQ(MakeFileKey(path), before) << c.label;

        ASSERT_TRUE(c.replace(path, scratch)) << c.label;
        // Confirms the premise of the case: the file was replaced, yet its modification second is
        // still the old one.
        ASSERT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), kSecond) << c.label;
        EXPECT_NE(MakeFileKey(path), before) << c.label;
        EXPECT_NE(MakeFileKey32(path), KeyFromDigest(*before)) << c.label;
    }
}

TEST_F(FileKey, MissingFileHasNoKey)
{
    EXPECT_FALSE(MakeFileKey(m_dir.filePath("gone.jpg")));
    // An empty path is treated like a missing file and gives no key.
    EXPECT_FALSE(MakeFileKey32(QString()));
}

// A file cache keyed by file: touching the file makes Get build a new value.
class FileCache : public CLruCache<QString> {
public:
    using CLruCache::CLruCache;
    int created = 0;

protected:
    // A missing file yields no key, so Get returns null without calling Create.
    std::optional<std::uint32_t> MakeKey(const QString& input) override { return MakeFileKey32(input); }
    ValuePtr Create(const QString& input) override
    {
        ++created;
        return std::make_shared<QString>(input);
    }
};

TEST_F(FileKey, TouchedFileIsBuiltAgainByAFileCache)
{
    const QDateTime when(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
    const QString path = Touch("clip.mov", when);
    FileCache cache(8);
    cache.Get(path);
    cache.Get(path);
    EXPECT_EQ(cache.created, 1);
    // The new time gives a new key, so the next Get misses. The old value is not removed by this;
    // it stays under its former key until evicted.
    Touch("clip.mov", when.addSecs(60));
    cache.Get(path);
    EXPECT_EQ(cache.created, 2);
    EXPECT_EQ(cache.Get(m_dir.filePath("missing")), nullptr);
    // Still 2: the missing file did not reach Create.
    EXPECT_EQ(cache.created, 2);
}

} // namespace
