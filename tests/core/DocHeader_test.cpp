/*
 * Pins down the header at the front of a document file: the exact bytes written, how version texts
 * parse, and what the reader does with bad, cut-off or old input. Header builds raw bytes by hand
 * and Read runs them through a loading archive, folding the parsed header or the exception's cause
 * into a ReadResult, so tests can compare plain values. The fixture replaces the real dialogs with
 * fakes that record questions and give a preset answer.
 */
#include "core/DocHeader.h"

#include "core/Archive.h"
#include "core/MemFile2.h"
#include "tests/core/FakeDialogs.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Magic, version text, and from version 15 an empty saving folder and the flag.
QByteArray Header(const char* versionText, bool withFolder = true)
{
    QByteArray bytes = Hex("babeface");
    bytes += char(std::strlen(versionText));
    bytes += versionText;
    // The first group is length 3 and the letters "Z:\", the second a 32-bit 1 with the low byte
    // first. With "18.00" the header is 4 + 1 + 5 + 4 + 4 = 18 bytes long.
    if (withFolder)
        bytes += Hex("035a3a5c") + Hex("01000000");
    return bytes;
}

struct ReadResult {
    // Stays at -1 when nothing is thrown. That must differ from CArchiveException::none, which is
    // the cause after the user declines an old file.
    int cause = -1;
    CDocHeader header;
    bool loadAccepted = true;
};

ReadResult Read(const QByteArray& bytes)
{
    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load);
    ReadResult result;
    try {
        // If this throws, the assignment does not happen and header keeps its defaults, so only
        // cause and loadAccepted tell about the failure.
        result.header = ReadDocHeader(ar, &result.loadAccepted);
    } catch (const CArchiveException& e) {
        result.cause = e.GetCause();
    }
    return result;
}

class DocHeaderTest : public ::testing::Test {
protected:
    // The remembered answer lives in the profile, outside the fixture; left there, it would
    // silence the question in a later test.
    void TearDown() override { DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("WarnOldOVT")); }
    ScopedFakeDialogs dialogs;
};

TEST_F(DocHeaderTest, WrittenBytes)
{
    struct Case {
        bool memFile2;
        bool packaged;
        QByteArray expected;
    };
    const Case cases[] = {
        {true, false, Hex("babeface05") + "18.00" + Hex("03") + "Z:\\" + Hex("00000000")},
        {true, true, Hex("babeface05") + "18.00" + Hex("03") + "Z:\\" + Hex("01000000")},
        // Undo snapshots: a memory file without a path has no saving folder.
        {false, false, Hex("babeface05") + "18.00" + Hex("00") + Hex("00000000")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMemFile> file = c.memFile2 ? std::make_unique<CMemFile2>() : std::make_unique<CMemFile>();
        CArchive ar(*file, CArchive::store);
        WriteDocHeader(ar, c.packaged);
        // The archive is still open here, so the bytes must have reached the file by the time
        // WriteDocHeader returns.
        EXPECT_EQ(file->Data().toHex(), c.expected.toHex());
    }
}

TEST_F(DocHeaderTest, VersionTexts)
{
    // Comma and middle dot count as decimal separators. Text that is no number gives 0.0, which
    // the reader then rejects like "0.00". The literal is split because "\xb700" would be read as
    // one long hex escape.
    const std::pair<const char*, double> cases[] = {
        {"18.00", 18.0}, {"18,00", 18.0}, {"17.00", 17.0}, {"9.5", 9.5}, {"15", 15.0},
        {"18\xc2\xb7" "00", 18.0}, {"", 0.0}, {"abc", 0.0},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(ParseVersionText(QString::fromUtf8(text)), version) << text;
    EXPECT_EQ(FormatVersionText(18.0), QStringLiteral("18.00"));
    EXPECT_EQ(SavingFolderOf(QStringLiteral("/home/u/show.ovt")), QStringLiteral("/home/u/"));
    EXPECT_EQ(SavingFolderOf(QStringLiteral("Z:\\1.ovt")), QStringLiteral("Z:\\"));
    EXPECT_EQ(SavingFolderOf(QStringLiteral("show.ovt")), QString());
}

TEST_F(DocHeaderTest, ReadsCurrentAndCommaVersions)
{
    for (const char* text : {"18.00", "18,00", "15.00"}) {
        const ReadResult result = Read(Header(text));
        ASSERT_EQ(result.cause, -1) << text;
        EXPECT_EQ(result.header.savedFolder, QStringLiteral("Z:\\"));
        EXPECT_TRUE(result.header.packaged);
    }
    EXPECT_TRUE(dialogs->questions.empty());
}

TEST_F(DocHeaderTest, RejectsWrongMagicAndVersions)
{
    QByteArray wrongMagic = Header("18.00");
    wrongMagic[0] = char(0xBB);
    EXPECT_EQ(Read(wrongMagic).cause, CArchiveException::badIndex);
    for (const char* text : {"19.00", "18.01", "0.00", "", "x"})
        EXPECT_EQ(Read(Header(text)).cause, CArchiveException::badSchema) << text;
    EXPECT_TRUE(dialogs->questions.empty());
    const QByteArray whole = Header("18.00");
    // Cuts the 18-byte header at lengths 0 to 17. Even a cut inside the magic must report the end
    // of the file, not a wrong magic.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(Read(whole.left(cut)).cause, CArchiveException::endOfFile) << cut;
}

TEST_F(DocHeaderTest, OldVersionAsksFirst)
{
    dialogs->answer = kIdYes;
    // Version 14 has no folder or flag behind its text. A reader that looked for them would run
    // into the end of the file here.
    ReadResult result = Read(Header("14.00", false));
    EXPECT_EQ(result.cause, -1);
    EXPECT_EQ(result.header.version, 14.0);
    EXPECT_TRUE(result.header.savedFolder.isEmpty());
    EXPECT_FALSE(result.header.packaged);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].key, QStringLiteral("WarnOldOVT"));
    EXPECT_EQ(dialogs->questions[0].text, LoadUiText(10274));
    EXPECT_FALSE(dialogs->questions[0].text.isEmpty());
    EXPECT_TRUE(dialogs->questions[0].twoButtons);

    dialogs->answer = kIdNo;
    result = Read(Header("14.00", false));
    EXPECT_EQ(result.cause, CArchiveException::none);
    EXPECT_FALSE(result.loadAccepted);

    // A remembered answer opens without asking.
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("WarnOldOVT"), 0));
    result = Read(Header("9.00", false));
    EXPECT_EQ(result.cause, -1);
    EXPECT_TRUE(result.loadAccepted);
    // Still the two questions from the yes and no rounds above.
    EXPECT_EQ(dialogs->questions.size(), 2u);
}

} // namespace
