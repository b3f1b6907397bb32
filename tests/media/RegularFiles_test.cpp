// Media opens refuse what is not a regular file under a media name (a FIFO, a device node, a
// folder) at once, instead of waiting for a writer or reading for ever.

#include "media/AnyDecoder.h"
#include "media/AudioDecoders.h"
#include "media/PLBitmap.h"
#include "media/ThumbCache.h"
#include "media/VidInfo.h"
#include "util/PathUtil.h"
#include "util/RegularFile.h"
#include "util/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file system entry that is no regular file, under a media name.
struct Oddity {
    const char* name;
    enum Kind { Fifo, DeviceLink, Folder } kind;
};

const Oddity kOddities[] = {
    {"x.jpg", Oddity::Fifo},        {"x.mp4", Oddity::Fifo},         {"x.mp3", Oddity::Fifo},
    {"x.mpg", Oddity::Fifo},        {"zero.jpg", Oddity::DeviceLink}, {"zero.mp4", Oddity::DeviceLink},
    {"zero.mp3", Oddity::DeviceLink}, {"folder.png", Oddity::Folder},
};

QString MakeOddity(const QString& dir, const Oddity& o)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(o.name);
    const QByteArray native = QFile::encodeName(path);
    switch (o.kind) {
    case Oddity::Fifo: return ::mkfifo(native.constData(), 0600) == 0 ? path : QString();
    case Oddity::DeviceLink: return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
    case Oddity::Folder: return QDir().mkdir(path) ? path : QString();
    }
    return {};
}

// Runs an open; a FIFO it waits on is given a writer that goes away, so that a failing
// open ends the test instead of hanging it. True when the open returned by itself in time.
bool ReturnsAtOnce(const QString& path, const std::function<void()>& open)
{
    auto done = std::async(std::launch::async, open);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return false;
}

} // namespace

TEST(RegularFiles, MediaOpensRefuseWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CExtThumbCache thumbs(10, 64, 48);
    struct Opener {
        const char* label;
        std::function<bool(const QString&)> opens;
    };
    const Opener openers[] = {
        {"check", [](const QString& p) { return CanOpenFile(p); }},
        {"regular file", [](const QString& p) { return CRegularFile().Open(p); }},
        {"file source",
         [](const QString& p) {
             try {
                 PLFileSource src(p);
                 return true;
             } catch (const PLTextException&) {
                 return false;
             }
         }},
        {"picture or video", [](const QString& p) { return PLAnyDecoder().OpenFile2(p); }},
        {"sound", [](const QString& p) { return CAnyAudioDec().OpenFile(p) != 0; }},
        {"thumbnail", [&](const QString& p) { return !thumbs.MakeThumb(p).isNull(); }},
        {"video facts", [](const QString& p) { return GetVidInfoCache().Get(p) != nullptr; }},
        {"exif", [](const QString& p) {
             const auto exif = GetExifCache().Get(p);
             return exif && !exif->IsEmpty();
         }},
        {"package", [&](const QString& p) {
             C7Zip zip;
             return zip.Open(dir.path() + QStringLiteral("/package.zip")) && zip.AddFile(p, QStringLiteral("entry"))
                 && zip.Close();
         }},
    };
    for (const Oddity& o : kOddities) {
        const QString path = MakeOddity(dir.path(), o);
        ASSERT_FALSE(path.isEmpty()) << o.name;
        for (const Opener& opener : openers) {
            bool opened = true;
            EXPECT_TRUE(ReturnsAtOnce(path, [&] { opened = opener.opens(path); })) << o.name << ": " << opener.label;
            EXPECT_FALSE(opened) << o.name << ": " << opener.label;
        }
    }
}
