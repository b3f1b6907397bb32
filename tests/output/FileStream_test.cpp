/*
 * Tests the output streams behind the bufstream function table: files split into numbered parts,
 * navigation data recorded while writing and filled into the packs at the end, and pipes backed by
 * FIFO nodes. A test creates a stream, drives it through its function pointers and SendInfo codes,
 * ends it with FinishAndRelease and then judges the bytes on disk or at the reader. That order
 * matters, because data may sit in the stream's buffer until it is flushed or finished. Pipe tests
 * also need a reader on a second thread, started first, since creating a pipe stream waits for
 * one.
 */
#include "output/BufStream.h"
#include "output/FileStreamState.h"
#include "output/NavPack.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string Path(const QTemporaryDir& dir, const char* name)
{
    return QFile::encodeName(dir.path()).toStdString() + "/" + name;
}

// The "<missing>" text keeps a file that cannot be opened apart from one that is merely empty.
QByteArray ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The cast is unchecked, so pass only streams made by CreateFileStream.
FileStreamState* StateOf(bufstream* bs)
{
    return static_cast<FileStreamState*>(bs->state);
}

// Sends the text without its terminating zero. A failed ASSERT here leaves only this helper; the
// calling test carries on.
void WriteText(bufstream* bs, const char* text)
{
    const unsigned n = static_cast<unsigned>(strlen(text));
    ASSERT_EQ(bs->Write(bs, reinterpret_cast<const uint8_t*>(text), n), n);
}

// The result of SendInfo is not looked at: if the query fills nothing in, the -1 set beforehand
// comes back.
int PartIndex(bufstream* bs)
{
    int index = -1;
    bs->SendInfo(bs, 0, bsinfo::kPartIndex, &index, 4);
    return index;
}

// A refused query gives an empty string, which never equals a path built by Path().
std::string CurrentPath(bufstream* bs)
{
    char buf[4096];
    return bs->SendInfo(bs, 0, bsinfo::kPartPath, buf, sizeof buf) == 0 ? std::string(buf) : std::string();
}

// The first file keeps its plain name as part 0, so after two switches the index is 2 and the name
// carries 002. The number goes in front of the extension of the last path component, or at the end
// if there is none.
TEST(FileStream, PartsAreNumberedAfterTheFileNameOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a.b")));
    const struct {
        const char* name;
        const char* second;
        const char* third;
    } cases[] = {
        {"movie.mpg", "movie001.mpg", "movie002.mpg"},
        {"movie", "movie001", "movie002"},
        // A '.' in a folder name is no extension: the parts stay in that folder.
        {"a.b/movie", "a.b/movie001", "a.b/movie002"},
        {"a.b/clip.x.vob", "a.b/clip.x001.vob", "a.b/clip.x002.vob"},
    };
    for (const auto& c : cases) {
        bufstream* bs = CreateFileStream(Path(dir, c.name).c_str(), 65536);
        ASSERT_NE(bs, nullptr) << c.name;
        WriteText(bs, "one");
        EXPECT_EQ(bs->NextPart(bs), 0);
        WriteText(bs, "two");
        EXPECT_EQ(bs->NextPart(bs), 0);
        WriteText(bs, "three");
        EXPECT_EQ(PartIndex(bs), 2);
        EXPECT_EQ(CurrentPath(bs), Path(dir, c.third));
        FinishAndRelease(&bs, 0);
        EXPECT_EQ(bs, nullptr);
        EXPECT_EQ(ReadAll(Path(dir, c.name)), "one") << c.name;
        EXPECT_EQ(ReadAll(Path(dir, c.second)), "two") << c.name;
        EXPECT_EQ(ReadAll(Path(dir, c.third)), "three") << c.name;
    }
}

TEST(FileStream, ThousandthPartHasFourDigits)
{
    QTemporaryDir dir;
    bufstream* bs = CreateFileStream(Path(dir, "movie.mpg").c_str(), 4096);
    ASSERT_NE(bs, nullptr);
    // Starting from part 0, 1000 switches end at index 1000. Three digits are a minimum width, so
    // movie999.mpg is followed by movie1000.mpg.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(bs->SendInfo(bs, 0, bsinfo::kNextPart, nullptr, 0), 0);
    EXPECT_EQ(PartIndex(bs), 1000);
    EXPECT_EQ(CurrentPath(bs), Path(dir, "movie1000.mpg"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path(dir, "movie999.mpg"))));
    FinishAndRelease(&bs, 0);
}

TEST(FileStream, PathQueryNeedsRoomForTheZero)
{
    QTemporaryDir dir;
    const std::string path = Path(dir, "m.mpg");
    bufstream* bs = CreateFileStream(path.c_str(), 4096);
    ASSERT_NE(bs, nullptr);
    // Filled with 'x' so that the terminating zero has to come from the query itself.
    std::vector<char> buf(path.size() + 1, 'x');
    // One byte short: the query is refused outright instead of handing back a truncated path.
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kPartPath, buf.data(), static_cast<unsigned>(path.size())), -1);
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kPartPath, nullptr, 100), -1);
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kPartPath, buf.data(), static_cast<unsigned>(buf.size())), 0);
    EXPECT_EQ(std::string(buf.data()), path);
    FinishAndRelease(&bs, 0);
}

TEST(FileStream, ReserveCommitWriteAndByteCount)
{
    QTemporaryDir dir;
    const std::string path = Path(dir, "out.bin");
    bufstream* bs = CreateFileStream(path.c_str(), 16);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->GetBlockSize(bs), 16u);
    EXPECT_EQ(bs->FreeSpace(bs), 16u);
    // More than the buffer holds cannot be reserved.
    EXPECT_EQ(bs->Reserve(bs, 17), nullptr);

    // 10 of the 16 bytes are taken and 6 stay free, so the next span of 8 cannot follow them in
    // the buffer.
    uint8_t* p = bs->Reserve(bs, 10);
    ASSERT_NE(p, nullptr);
    memcpy(p, "0123456789", 10);
    EXPECT_EQ(bs->Commit(bs, 10), 10u);
    EXPECT_EQ(bs->FreeSpace(bs), 6u);
    // Does not fit behind the buffered bytes: they go out first and the span starts over.
    p = bs->Reserve(bs, 8);
    ASSERT_NE(p, nullptr);
    // All 16 bytes count as free again although 8 are reserved: a reservation uses up no space
    // until Commit.
    EXPECT_EQ(bs->FreeSpace(bs), 16u);
    memcpy(p, "abcdefgh", 8);
    bs->Commit(bs, 8);
    WriteText(bs, "XYZ");
    uint64_t count = 0;
    bs->SendInfo(bs, 0, bsinfo::kByteCount, &count, 8);
    // 10 + 8 + 3 bytes. The count is asked for before the flush, so it must include bytes that
    // have not reached the file yet.
    EXPECT_EQ(count, 21u);
    EXPECT_TRUE(FlushStream(bs));
    EXPECT_EQ(ReadAll(path), "0123456789abcdefghXYZ");
    FinishAndRelease(&bs, 0);
    // Finishing after a flush must not write the same bytes a second time.
    EXPECT_EQ(ReadAll(path), "0123456789abcdefghXYZ");
}

// The error callback receives nothing but the text, so what it collects has to live in a global;
// the test that uses it clears it first.
std::vector<std::string> g_errors;
void KeepError(const char* text)
{
    g_errors.emplace_back(text);
}

TEST(FileStream, FailuresAreReported)
{
    g_errors.clear();
    EXPECT_EQ(CreateFileStream("/nonexistent-folder/x/movie.mpg", 65536, KeepError), nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "BUFSTRM:Unable to open file for writing");

    // A full disk: the buffer cannot be written out.
    bufstream* bs = CreateFileStream("/dev/full", 16);
    if (!bs)
        GTEST_SKIP() << "no /dev/full";
    uint8_t* p = bs->Reserve(bs, 16);
    ASSERT_NE(p, nullptr);
    // The buffer is now exactly full. The failure shows at the next Reserve, which has to write
    // these 16 bytes out before it can offer room.
    bs->Commit(bs, 16);
    EXPECT_EQ(bs->Reserve(bs, 4), nullptr);
    EXPECT_EQ(GetStreamError(bs), ENOSPC);
    const uint8_t data[4] = {1, 2, 3, 4};
    // The error sticks: later writes take nothing, even though 4 bytes would fit in an empty
    // buffer.
    EXPECT_EQ(bs->Write(bs, data, 4), 0u);
    FinishAndRelease(&bs, 0);
}

TEST(FileStream, NextPartThatCannotBeCreatedFails)
{
    QTemporaryDir dir;
    // A folder in the way of the next part's name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("movie001.mpg")));
    bufstream* bs = CreateFileStream(Path(dir, "movie.mpg").c_str(), 4096);
    ASSERT_NE(bs, nullptr);
    WriteText(bs, "first");
    // The first part is already complete when the switch fails, so its contents survive, but the
    // stream accepts no more data afterwards.
    EXPECT_EQ(bs->NextPart(bs), -1);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(bs->Write(bs, data, 4), 0u);
    EXPECT_NE(GetStreamError(bs), 0);
    FinishAndRelease(&bs, 0);
    EXPECT_EQ(ReadAll(Path(dir, "movie.mpg")), "first");
}

TEST(FileStream, RecordingLimits)
{
    QTemporaryDir dir;
    bufstream* bs = CreateFileStream(Path(dir, "nav.vob").c_str(), 4096);
    ASSERT_NE(bs, nullptr);
    FileStreamState* s = StateOf(bs);
    // Navigation codes before recording starts are ignored.
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kAudioTable, nullptr, 0), 0);
    int vobu[3] = {0, 45000, 1};
    bs->SendInfo(bs, 0, bsinfo::kNavVobu, vobu, sizeof vobu);
    EXPECT_FALSE(s->recording);
    EXPECT_EQ(s->nav.VobuCount(), 0);

    bs->SendInfo(bs, 0, bsinfo::kNavStart, nullptr, 0);
    ASSERT_TRUE(s->recording);
    // While recording, the code answers with the index of the new table, and with -1 once the
    // limit is reached.
    for (int i = 0; i < kMaxAudioTables; ++i)
        EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kAudioTable, nullptr, 0), i);
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kAudioTable, nullptr, 0), -1);
    for (int i = 0; i < kMaxSubpicTables; ++i)
        EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kSubpicTable, nullptr, 0), i);
    EXPECT_EQ(bs->SendInfo(bs, 0, bsinfo::kSubpicTable, nullptr, 0), -1);

    // One more than the limit. The surplus VOBU is dropped, and the count kept for the part has to
    // stop together with the overall one, or the two would disagree when the packs are completed.
    for (int i = 0; i < kMaxVobus + 1; ++i) {
        vobu[0] = i;
        bs->SendInfo(bs, 0, bsinfo::kNavVobu, vobu, sizeof vobu);
    }
    EXPECT_EQ(s->nav.VobuCount(), kMaxVobus);
    EXPECT_EQ(s->nav.parts.back().vobuCount, kMaxVobus);
    for (int i = 0; i < kMaxCells + 1; ++i)
        bs->SendInfo(bs, 0, bsinfo::kCellStart, nullptr, 0);
    EXPECT_EQ(s->nav.cellStart.size(), static_cast<size_t>(kMaxCells));

    // A table index and the value to append to that table. Of the three messages sent, only this
    // one may leave a trace, so table 3 ends up holding just -5.
    int entry[2] = {3, -5};
    bs->SendInfo(bs, 0, bsinfo::kAudioEntry, entry, sizeof entry);
    entry[0] = 8; // no such table
    bs->SendInfo(bs, 0, bsinfo::kAudioEntry, entry, sizeof entry);
    bs->SendInfo(bs, 0, bsinfo::kAudioEntry, entry, 4); // wrong size
    EXPECT_EQ(s->nav.audio[3], std::vector<int>{-5});
    bs->SendInfo(bs, 0, bsinfo::kNoRewrite, nullptr, 0); // the empty file has no packs
    FinishAndRelease(&bs, 0);
}

// A part file of zeroed sectors with three VOBUs recorded through the stream.
class NavStream : public ::testing::Test {
protected:
    // Writes three sectors of 2048 bytes and records one VOBU for each, at sectors 0, 1 and 2. A
    // fatal failure in here keeps the test body from running.
    void SetUp() override
    {
        path = Path(dir, "nav.vob");
        bs = CreateFileStream(path.c_str(), 65536);
        ASSERT_NE(bs, nullptr);
        bs->SendInfo(bs, 0, bsinfo::kNavStart, nullptr, 0);
        std::vector<uint8_t> zero(3 * 2048, 0);
        ASSERT_EQ(bs->Write(bs, zero.data(), static_cast<unsigned>(zero.size())), zero.size());
        for (int i = 0; i < 3; ++i) {
            int vobu[3] = {i, 45000, 1};
            bs->SendInfo(bs, 0, bsinfo::kNavVobu, vobu, sizeof vobu);
        }
        // Four different bytes, so that a mix-up of the byte order shows when the value is read
        // back.
        int end = 0x01020304;
        bs->SendInfo(bs, 0, bsinfo::kNavEnd, &end, 4);
    }
    QTemporaryDir dir;
    std::string path;
    // There is no TearDown: each test has to call FinishAndRelease itself, before it reads the
    // file.
    bufstream* bs = nullptr;
};

// The second argument of 1 marks the finish as cancelled. The middle VOBU is checked because it
// has a neighbour on both sides, each one sector away: distance 1 with the top bit set gives
// 0x80000001.
TEST_F(NavStream, CancelledFinishStillCompletesThePacks)
{
    FinishAndRelease(&bs, 1);
    const QByteArray f = ReadAll(path);
    ASSERT_EQ(f.size(), 3 * 2048);
    const auto* p = reinterpret_cast<const uint8_t*>(f.constData());
    EXPECT_EQ(navpack::Get32(p + 2048 + navpack::kDsiVobVideoEnd), 0x01020304u);
    EXPECT_EQ(navpack::Get32(p + 2048 + navpack::kNext), 0x80000001u);
    EXPECT_EQ(navpack::Get32(p + 2048 + navpack::kPrevious), 0x80000001u);
}

TEST_F(NavStream, NoRewriteLeavesTheFileAsWritten)
{
    bs->SendInfo(bs, 0, bsinfo::kNoRewrite, nullptr, 0);
    FinishAndRelease(&bs, 0);
    // The packs were written as zeros, so a single completed field would break the comparison.
    EXPECT_EQ(ReadAll(path), QByteArray(3 * 2048, '\0'));
}

TEST_F(NavStream, EachPartIsCompletedInItsOwnFile)
{
    ASSERT_EQ(bs->NextPart(bs), 0);
    std::vector<uint8_t> zero(2 * 2048, 0);
    bs->Write(bs, zero.data(), static_cast<unsigned>(zero.size()));
    // Sector numbers start again at 0, as they count within the part's own file.
    for (int i = 0; i < 2; ++i) {
        int vobu[3] = {i, 45000, 1};
        bs->SendInfo(bs, 0, bsinfo::kNavVobu, vobu, sizeof vobu);
    }
    FileStreamState* s = StateOf(bs);
    ASSERT_EQ(s->nav.parts.size(), 2u);
    // The VOBU list runs on across parts: the first part holds entries 0 to 2, so the second
    // begins at 3, with a count of its own.
    EXPECT_EQ(s->nav.parts[1].firstVobu, 3);
    EXPECT_EQ(s->nav.parts[1].vobuCount, 2);
    FinishAndRelease(&bs, 0);
    const QByteArray second = ReadAll(Path(dir, "nav001.vob"));
    ASSERT_EQ(second.size(), 2 * 2048);
    const auto* p = reinterpret_cast<const uint8_t*>(second.constData());
    // The last VOBU of the part has no successor, whatever the whole stream holds.
    EXPECT_EQ(navpack::Get32(p + 2048 + navpack::kNext), navpack::kBeyondCell);
    EXPECT_EQ(navpack::Get32(p + navpack::kNext), 0x80000001u);
}

TEST(PipeStream, NodePathsStayInThePrivateFolder)
{
    const QString node = PipeNodePath(QStringLiteral("\\\\.\\pipe\\movie"));
    ASSERT_FALSE(node.isEmpty());
    EXPECT_TRUE(node.endsWith(QStringLiteral("/quillary-pipes/movie")));
    // Forward slashes and a different case of "pipe" lead to the same node.
    EXPECT_EQ(PipeNodePath(QStringLiteral("//./PIPE/movie")), node);
    // Refused are an empty name, "..", names with further separators, and paths outside the pipe
    // namespace. An empty result stands for refusal.
    for (const char* bad : {"\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a\\..\\..\\x", "//./pipe/a/b",
                            "C:\\movie.mpg", "/tmp/movie"})
        EXPECT_TRUE(PipeNodePath(QString::fromLatin1(bad)).isEmpty()) << bad;
}

// Reads everything from the FIFO node once it appears; its result is what came through.
std::future<std::string> StartReader(const std::string& node, size_t stopAfter = SIZE_MAX)
{
    // The async policy is required: a deferred task would not run until get(), and the stream
    // would wait for a reader that never opens the node.
    return std::async(std::launch::async, [node, stopAfter] {
        int fd = -1;
        // Opening fails until the node exists, so this retries for about ten seconds (1000 times
        // 10 ms).
        for (int i = 0; i < 1000 && fd < 0; ++i) {
            fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(10ms);
        }
        std::string got;
        if (fd < 0)
            return std::string("<no pipe>");
        char buf[4096];
        // The limit is checked between reads only, so one read may bring more than stopAfter
        // bytes.
        while (got.size() < stopAfter) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // Zero means that the writer has closed its end, the normal way for the loop to
            // finish.
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return got;
    });
}

// Gives up waiting for a reader after a few seconds so that no test can hang.
PipeWaitFn WaitAtMost(int tries)
{
    // Held by shared_ptr so that copies of the function share one count. With 100 tries it returns
    // true 99 times and false on the hundredth call.
    auto left = std::make_shared<int>(tries);
    return [left] { return --*left > 0; };
}

TEST(PipeStream, WritesReachTheReaderAndTheNodeGoes)
{
    const char* name = "\\\\.\\pipe\\quillary-test-pipe";
    const std::string node = QFile::encodeName(PipeNodePath(QString::fromLatin1(name))).toStdString();
    auto reader = StartReader(node);
    bufstream* bs = new bufstream{};
    ASSERT_EQ(CreatePipeStream(name, 65536, bs, WaitAtMost(100)), 0);
    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The node may be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    WriteText(bs, "hello ");
    uint8_t* p = bs->Reserve(bs, 5);
    memcpy(p, "world", 5);
    bs->Commit(bs, 5);
    // A pipe has no numbered parts and is never read back for completion.
    bs->SendInfo(bs, 0, bsinfo::kNavStart, nullptr, 0);
    // The refused switch must leave the stream usable: the "!" written next still has to arrive.
    EXPECT_EQ(bs->NextPart(bs), -1);
    WriteText(bs, "!");
    FinishAndRelease(&bs, 0);
    // The reader ends only when the write end closes, so its result is asked for after
    // FinishAndRelease.
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "hello world!");
    EXPECT_NE(::access(node.c_str(), F_OK), 0);
    EXPECT_NE(::access((node.substr(0, node.size()) + "001").c_str(), F_OK), 0);
}

TEST(PipeStream, ReaderThatGoesAwayFailsTheWrite)
{
    const char* name = "\\\\.\\pipe\\quillary-test-gone";
    const std::string node = QFile::encodeName(PipeNodePath(QString::fromLatin1(name))).toStdString();
    auto reader = StartReader(node, 1);
    bufstream* bs = new bufstream{};
    ASSERT_EQ(CreatePipeStream(name, 4096, bs, WaitAtMost(100)), 0);
    WriteText(bs, "x");
    // The reader takes one read and leaves; the writer then fails instead of being killed.
    std::vector<uint8_t> block(65536, 7);
    // Starts at 1 to enter the loop. Several tries are needed because buffer and pipe may still
    // accept data before the reader has closed its end.
    unsigned written = 1;
    for (int i = 0; i < 10 && written != 0; ++i)
        written = bs->Write(bs, block.data(), static_cast<unsigned>(block.size()));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetStreamError(bs), EPIPE);
    FinishAndRelease(&bs, 0);
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    // Only the first byte is compared, as the single read may also have caught some of the block.
    EXPECT_EQ(reader.get().substr(0, 1), "x");
}

TEST(PipeStream, GivingUpWithoutAReader)
{
    // Can live on the stack because creation fails and there is nothing to finish or release.
    bufstream bs{};
    int calls = 0;
    // Returns true on calls 1 and 2 and false on call 3, so exactly three calls show that the wait
    // ends at the first false.
    EXPECT_EQ(CreatePipeStream("\\\\.\\pipe\\nobody", 4096, &bs, [&] { return ++calls < 3; }), -1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(CreatePipeStream("\\\\.\\pipe\\..", 4096, &bs), -1);
    CPipeBS wrapper([] { return false; });
    EXPECT_FALSE(wrapper.Open("\\\\.\\pipe\\nobody", 65536));
    // After a failed Open the wrapper must not hand out a half-made stream.
    EXPECT_EQ(wrapper.Get(), nullptr);
}

} // namespace
