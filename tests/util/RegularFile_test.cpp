// The regular file reader: files through links, whole reads within a limit.

#include "util/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RegularFile, ReadsARegularFileThroughALink)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/a.bin");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // Closing flushes the five bytes to disk, so the size read below is the final one.
    f.close();
    const QString link = dir.path() + QStringLiteral("/b.jpg");
    ASSERT_TRUE(QFile::link(target, link));
    CRegularFile file;
    ASSERT_TRUE(file.Open(link));
    EXPECT_EQ(file.Size(), 5);
    std::vector<uint8_t> bytes;
    // The limit is inclusive: five bytes are refused with a limit of 4 and read with a limit of 5.
    // A refused read leaves the file usable for the next try.
    EXPECT_FALSE(file.ReadAll(bytes, 4));
    ASSERT_TRUE(file.ReadAll(bytes, 5));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
    EXPECT_FALSE(CRegularFile().Open(dir.path() + QStringLiteral("/missing.jpg")));
}
