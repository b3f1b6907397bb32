// An encode's output goes to a passing name beside its target, split into parts as a file
// stream splits it, and takes the target's place only when committed.
#include "output/StagedOutput.h"

#include "output/BufStream.h"
#include "output/EncodeEngine.h"
#include "tests/support/ChosenNames.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the texts through a file stream on the path, one part each.
void Encode(const QString& path, const std::vector<const char*>& parts)
{
    bufstream* bs = CreateFileStream(QFile::encodeName(path).constData(), 4096);
    ASSERT_NE(bs, nullptr);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            ASSERT_EQ(bs->NextPart(bs), 0);
        }
        const unsigned n = static_cast<unsigned>(std::strlen(parts[i]));
        ASSERT_EQ(bs->Write(bs, reinterpret_cast<const uint8_t*>(parts[i]), n), n);
    }
    FinishAndRelease(&bs, 0);
}

} // namespace

TEST(StagedOutput, OnlyACommittedOutputTakesTheTargetsPlacePartsIncluded)
{
    for (const bool commit : {true, false}) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("movie.mpg"));
        Write(target, "old");
        Write(dir.filePath(QStringLiteral("movie001.mpg")), "old1");
        {
            CStagedOutput output(target);
            const QString written = output.GetWritePath();
            ASSERT_NE(written, target);
            EXPECT_EQ(QFileInfo(written).absolutePath(), dir.path()) << "written beside the target";
            EXPECT_TRUE(written.endsWith(QStringLiteral(".mpg")));
            Encode(written, {"new", "new1", "new2"});
            EXPECT_EQ(Read(target), "old") << "in place only once complete";
            if (commit) {
                EXPECT_TRUE(output.Commit());
            }
        }
        const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        if (commit) {
            EXPECT_EQ(files, (QStringList{"movie.mpg", "movie001.mpg", "movie002.mpg"}));
            EXPECT_EQ(Read(target), "new");
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("movie001.mpg"))), "new1");
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("movie002.mpg"))), "new2");
        } else {
            EXPECT_EQ(files, (QStringList{"movie.mpg", "movie001.mpg"}));
            EXPECT_EQ(Read(target), "old");
            EXPECT_EQ(Read(dir.filePath(QStringLiteral("movie001.mpg"))), "old1");
        }
    }
}

TEST(StagedOutput, PipesAndDevicesNeedNoMoveAnOutputNeverWrittenIsNoVideo)
{
    QTemporaryDir dir;
    for (const QString& target : {QStringLiteral("\\\\.\\pipe\\quillary"), QStringLiteral("/dev/null")}) {
        CStagedOutput output(target);
        EXPECT_EQ(output.GetWritePath(), target);
        EXPECT_TRUE(output.Commit()) << target.toStdString();
    }
    // An engine that reports its work done but wrote nothing under the name it was given
    // made no video: saying "finished" would leave the person without one.
    const QString unwritten = dir.filePath(QStringLiteral("none.avi"));
    {
        CStagedOutput output(unwritten);
        QString error;
        EXPECT_FALSE(output.Conclude(kEncodeDone, false, &error));
        EXPECT_EQ(error, FormatUiText(0xE541, unwritten));
        EXPECT_TRUE(error.contains(unwritten)) << error.toStdString();
    }
    {
        // A stop before the first byte has nothing to keep, and that is no failure.
        CStagedOutput output(unwritten);
        EXPECT_TRUE(output.Conclude(kEncodeCancelled, false));
    }
    EXPECT_FALSE(QFileInfo::exists(unwritten));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The user's file stays the user's: a link is written through, not replaced by a file of its
// own, and a file replaced keeps its access rights.
TEST(StagedOutput, LinksStayLinksAndRightsAreKept)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.mpg"));
    const QString link = dir.filePath(QStringLiteral("link.mpg"));
    Write(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    {
        CStagedOutput output(link);
        EXPECT_EQ(output.GetWritePath(), link);
        Write(output.GetWritePath(), "new");
        EXPECT_TRUE(output.Commit());
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(real), "new");

    const QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, rights));
    {
        CStagedOutput output(real);
        ASSERT_NE(output.GetWritePath(), real);
        Write(output.GetWritePath(), "newer");
        EXPECT_TRUE(output.Commit());
    }
    EXPECT_EQ(Read(real), "newer");
    EXPECT_EQ(QFile::permissions(real) & 0x7077, rights & 0x7077); // owner, group, others
}

namespace {

using testsupport::Repeat;

int Bytes(const QString& name)
{
    return int(QFile::encodeName(name).size());
}

} // namespace

// Names a person may choose, as the file system takes them (up to 255 bytes), become the
// target as they are: the passing name stays in the target's folder, starts as the target's
// name does, keeps its extension and leaves room for the digits of the parts.
TEST(StagedOutput, EveryNameTheFileSystemTakesBecomesTheTarget)
{
    struct Case {
        const char* what;
        QString name;
        int parts;
    };
    // Each name a person may choose whole, and in two parts where it leaves room for the digits
    // of the parts' names; then names only this output meets.
    std::vector<Case> cases;
    for (const auto& chosen : testsupport::HardVideoNames()) {
        cases.push_back({chosen.what, chosen.name, 1});
        if (Bytes(chosen.name) <= 252)
            cases.push_back({chosen.what, chosen.name, 2});
    }
    cases.push_back({"252 bytes, in parts", Repeat(u"c", 248) + QStringLiteral(".mpg"), 3});
    cases.push_back({"255 bytes without extension", Repeat(u"e", 255), 1});
    cases.push_back({"255 bytes, nearly all extension", QStringLiteral("f.") + Repeat(u"g", 253), 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", in " << c.parts << " part(s)");
        ASSERT_LE(Bytes(c.name), 255);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x")));
        const QString target = dir.path() + QLatin1Char('/') + c.name;
        QString written;
        {
            CStagedOutput output(target);
            EXPECT_TRUE(output.GetRefusal().isEmpty());
            written = output.GetWritePath();
            ASSERT_NE(written, target);
            const qsizetype slash = written.lastIndexOf(QLatin1Char('/'));
            EXPECT_EQ(written.left(slash), dir.path()) << "beside the target";
            const QString name = written.mid(slash + 1);
            EXPECT_LE(Bytes(name), 252) << "room for the part digits";
            EXPECT_EQ(name.front(), c.name.front()) << name.toStdString();
            EXPECT_TRUE(name.contains(QLatin1String(".part-"))) << name.toStdString();
            if (c.name.endsWith(QLatin1String(".mpg"))) {
                EXPECT_TRUE(name.endsWith(QLatin1String(".mpg"))) << name.toStdString();
            }
            std::vector<const char*> texts = {"new", "new1", "new2"};
            texts.resize(std::size_t(c.parts));
            Encode(written, texts);
            QString error;
            EXPECT_TRUE(output.Commit(&error)) << error.toStdString();
        }
        EXPECT_EQ(Read(target), "new");
        QStringList expected{c.name};
        for (int part = 0; part + 1 < c.parts; ++part)
            expected << QFile::decodeName(QByteArray::fromStdString(PartFilePath(QFile::encodeName(c.name).toStdString(), part)));
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("x"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

// A name longer than the file system takes can never be the target: the output says so
// before anything is written, and names it.
TEST(StagedOutput, ANameLongerThanTheFileSystemTakesIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    for (const QString& name : {Repeat(u"h", 252) + QStringLiteral(".mpg"),
                                Repeat(u"\u00e9", 126) + QStringLiteral(".mpg")}) {
        ASSERT_EQ(Bytes(name), 256);
        const QString target = dir.filePath(name);
        CStagedOutput output(target);
        EXPECT_EQ(output.GetRefusal(), FormatUiText(0xE540, target));
        EXPECT_TRUE(output.GetRefusal().contains(name));
        EXPECT_FALSE(output.GetRefusal().contains(QLatin1String("%s")));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}
