// An encode's output goes to a passing name beside its target, split into parts as a file
// stream splits it, and takes the target's place only when committed.
#include "output/StagedOutput.h"

#include "output/BufStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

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

TEST(StagedOutput, PipesDevicesAndUnwrittenOutputsNeedNoMove)
{
    QTemporaryDir dir;
    const QString unwritten = dir.filePath(QStringLiteral("none.avi"));
    for (const QString& target : {QStringLiteral("\\\\.\\pipe\\quillary"), QStringLiteral("/dev/null"), unwritten}) {
        CStagedOutput output(target);
        if (target != unwritten) {
            EXPECT_EQ(output.GetWritePath(), target);
        }
        EXPECT_TRUE(output.Commit()) << target.toStdString();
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
