// Writing an image onto a disc through libburn.
#include "output/dvd/DiscImage.h"

#include "platform/EndSignals.h"
#include "util/Progress.h"
#include "util/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libburn/libburn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace dvd {

using namespace burn;

namespace {

// libburn, set up while drives are looked for or written.
class BurnLibrary {
public:
    // Problems of severity SORRY and above are queued and none are printed, which is what lets
    // LastMessage find them. Ok must be asked before anything else of libburn is used.
    BurnLibrary() : m_ok(burn_initialize() == 1)
    {
        if (m_ok)
            burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                     const_cast<char*>("quillary : "));
    }
    // Declare the library before whatever it hands out: locals are destroyed in reverse order, so
    // libburn is shut down last.
    ~BurnLibrary()
    {
        if (m_ok)
            burn_finish();
    }
    BurnLibrary(const BurnLibrary&) = delete;
    BurnLibrary& operator=(const BurnLibrary&) = delete;
    bool Ok() const { return m_ok; }

    static QString LastMessage()
    {
        // Empties the queue and keeps the newest message. A second call finds nothing unless
        // something went wrong in between.
        QString text;
        int code = 0, osErrno = 0;
        char message[BURN_MSGS_MESSAGE_LEN], severity[80];
        while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, message, &osErrno, severity) == 1)
            text = QString::fromLocal8Bit(message);
        return text;
    }

private:
    bool m_ok;
};

// Owns the drive list, so that every early return frees it. It must outlive the grabbed drive,
// whose pointer comes from the list.
struct DriveInfos {
    burn_drive_info* list = nullptr;
    ~DriveInfos()
    {
        if (list)
            burn_drive_info_free(list);
    }
};

// A grabbed drive, released (not ejected) at the end.
class GrabbedDrive {
public:
    explicit GrabbedDrive(burn_drive* d) : m_drive(d) {}
    ~GrabbedDrive() { burn_drive_release(m_drive, 0); }
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;
    burn_drive* get() const { return m_drive; }

private:
    burn_drive* m_drive;
};

// libburn counts references: adding a source, track or session to its parent takes a further one.
// These deleters give back just the caller's own, so the order of release does no harm.
struct SourceFree {
    void operator()(burn_source* s) const { burn_source_free(s); }
};
struct DiscFree {
    void operator()(burn_disc* d) const { burn_disc_free(d); }
};
struct SessionFree {
    void operator()(burn_session* s) const { burn_session_free(s); }
};
struct TrackFree {
    void operator()(burn_track* t) const { burn_track_free(t); }
};
struct OptsFree {
    void operator()(burn_write_opts* o) const { burn_write_opts_free(o); }
};

// The image as libburn reads it, sector by sector; once stopped, every read fails and the
// drive ends the burn on its own. (libburn's own cancel reports the drive idle while its
// writing thread still runs.)
class StoppableImage {
public:
    static burn_source* Open(const QString& path, off_t size, std::atomic<bool>* stop)
    {
        auto image = std::unique_ptr<StoppableImage>(new StoppableImage(size, stop));
        if (!image->m_file.Open(path))
            return nullptr;
        // Zeroed memory leaves the callbacks not set below null.
        auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source))); // freed by libburn
        if (!source)
            return nullptr;
        // This one reference belongs to the caller; the track takes its own.
        source->refcount = 1;
        source->read = &Read;
        source->get_size = &Size;
        source->set_size = &SetSize;
        source->free_data = &Free;
        source->data = image.release(); // deleted in Free
        return source;
    }

private:
    StoppableImage(off_t size, std::atomic<bool>* stop) : m_size(size), m_stop(stop) {}

    static StoppableImage* Self(burn_source* s) { return static_cast<StoppableImage*>(s->data); }
    static int Read(burn_source* s, unsigned char* buffer, int size)
    {
        StoppableImage* self = Self(s);
        // Runs on libburn's writing thread while BurnImage sets the flag from its own, hence the
        // atomic. The answer -1 is a read error to libburn.
        if (self->m_stop->load())
            return -1;
        return int(self->m_file.Read(buffer, size_t(size)));
    }
    static off_t Size(burn_source* s) { return Self(s)->m_size; }
    static int SetSize(burn_source* s, off_t size)
    {
        Self(s)->m_size = size;
        return 1;
    }
    // Called by libburn when the last reference goes; it then frees the burn_source itself.
    static void Free(burn_source* s) { delete Self(s); }

    CRegularFile m_file;
    off_t m_size;
    std::atomic<bool>* m_stop;
};

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString WithReason(const QString& text)
{
    // Call it directly after the failing step, while the library still lives: it takes the reason
    // out of the queue. The text passed in has no closing full stop, as either a stop or ":
    // reason" is added.
    const QString why = BurnLibrary::LastMessage();
    return why.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + why;
}

} // namespace

// Lists the addresses of drives that can write DVD-R or DVD-RAM. The list is empty both when there
// are none and when libburn cannot start or scan.
QStringList FindDiscWriters()
{
    QStringList drives;
    BurnLibrary library;
    if (!library.Ok())
        return drives;
    DriveInfos infos;
    unsigned int count = 0;
    int scanned = 0;
    // The scan runs in the background and answers 0 until it has finished.
    while ((scanned = burn_drive_scan(&infos.list, &count)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (scanned < 0)
        return drives;
    for (unsigned int i = 0; i < count; ++i) {
        if (!infos.list[i].write_dvdr && !infos.list[i].write_dvdram)
            continue;
        char address[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos.list[i], address) > 0)
            drives << QString::fromLocal8Bit(address);
    }
    return drives;
}

// Checks image, target and disc, then burns and waits for the end, so it blocks its caller
// throughout. It returns false for a failure, with a text, and for a stop, with the error cleared.
bool BurnImage(const QString& drive, const QString& isoPath, IProgress* progress, QString* error)
{
    const QString image = QDir::toNativeSeparators(isoPath);
    const QFileInfo info(isoPath);
    // An image consists of whole 2048-byte sectors: 4096 bytes pass, 5000 do not.
    if (!info.isFile() || info.size() <= 0 || info.size() % 2048 != 0)
        return Fail(error, QStringLiteral("%1 is not a disc image.").arg(image));
    // A file taken as a drive counts as blank whatever it holds: only a new or empty one is
    // written, as only a blank disc is.
    if (drive.startsWith(QLatin1String("stdio:"))) {
        // Cuts off the six characters of the prefix: "stdio:/tmp/a.iso" leaves "/tmp/a.iso".
        const QFileInfo target(drive.mid(6));
        if (target.isFile() && target.size() > 0)
            return Fail(error, QStringLiteral("%1 holds data already: a disc image is written only into a new or "
                                              "empty file.")
                                   .arg(QDir::toNativeSeparators(target.filePath())));
    }
    BurnLibrary library;
    if (!library.Ok())
        return Fail(error, QStringLiteral("The disc writing library could not be started."));

    DriveInfos infos;
    QByteArray address = QFile::encodeName(drive);
    // The final 1 asks the drive to load its tray. Just the one address is scanned, so the drive
    // is the first entry of the list.
    if (burn_drive_scan_and_grab(&infos.list, address.data(), 1) != 1 || !infos.list)
        return Fail(error, WithReason(QStringLiteral("The drive %1 cannot be used").arg(drive)));
    GrabbedDrive grabbed(infos.list[0].drive);
    burn_drive* d = grabbed.get();

    enum burn_disc_status status;
    // A drive that has just loaded a disc needs time before it can tell the status.
    while ((status = burn_disc_get_status(d)) == BURN_DISC_UNREADY)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (status == BURN_DISC_EMPTY)
        return Fail(error, QStringLiteral("There is no disc in the drive %1.").arg(drive));
    if (status != BURN_DISC_BLANK)
        return Fail(error, QStringLiteral("The disc in the drive %1 is not blank.").arg(drive));
    int profile = 0;
    char profileName[80] = {};
    burn_disc_get_profile(d, &profile, profileName);
    // Role 1 is a real optical drive. Files and other stdio targets have no DVD profile to
    // compare, so the profile check passes them by.
    const bool stdioFile = burn_drive_get_drive_role(d) != 1;
    // DVD-R, DVD-RW (sequential or restricted overwrite), DVD+R, DVD+R DL, DVD-R DL
    static const int kDvdProfiles[] = {0x11, 0x13, 0x14, 0x15, 0x16, 0x1b, 0x2b};
    if (!stdioFile && std::find(std::begin(kDvdProfiles), std::end(kDvdProfiles), profile) == std::end(kDvdProfiles))
        return Fail(error, QStringLiteral("The disc in the drive %1 (%2) is not a writable DVD.")
                               .arg(drive, QString::fromLocal8Bit(profileName)));

    // Declared before the source that points to it, so that it is destroyed after it.
    std::atomic<bool> stop{false};
    std::unique_ptr<burn_source, SourceFree> file(StoppableImage::Open(isoPath, off_t(info.size()), &stop));
    if (!file)
        return Fail(error, WithReason(QStringLiteral("The disc image %1 cannot be read").arg(image)));

    // One session with one data track, fed from the image. The pointers hold their own references,
    // so an early return releases whatever has been built.
    std::unique_ptr<burn_disc, DiscFree> disc(burn_disc_create());
    std::unique_ptr<burn_session, SessionFree> session(burn_session_create());
    std::unique_ptr<burn_track, TrackFree> track(burn_track_create());
    burn_disc_add_session(disc.get(), session.get(), BURN_POS_END);
    // No offset, no extra zeros at the end, and a last sector padded if short.
    burn_track_define_data(track.get(), 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(track.get(), file.get()) != BURN_SOURCE_OK)
        return Fail(error, WithReason(QStringLiteral("The disc image %1 cannot be read").arg(image)));
    burn_session_add_track(session.get(), track.get(), BURN_POS_END);

    std::unique_ptr<burn_write_opts, OptsFree> opts(burn_write_opts_new(d));
    burn_write_opts_set_perform_opc(opts.get(), 0);
    // No further session may follow: the disc is closed after this one.
    burn_write_opts_set_multi(opts.get(), 0);
    burn_write_opts_set_underrun_proof(opts.get(), 1);
    char reasons[BURN_REASONS_LEN] = {};
    // Chooses a write type that suits both disc and job, and fills in the reasons when there is
    // none. The free space is asked afterwards because it depends on these options.
    if (burn_write_opts_auto_write_type(opts.get(), disc.get(), reasons, 0) == BURN_WRITE_NONE)
        return Fail(error, QStringLiteral("The disc in the drive %1 cannot take the image: %2")
                               .arg(drive, QString::fromLocal8Bit(reasons)));
    const off_t room = burn_disc_available_space(d, opts.get());
    // A room of 0 or less is taken as unknown and does not refuse the burn.
    if (room > 0 && room < info.size())
        return Fail(error, QStringLiteral("The disc image %1 (%2 MB) does not fit on the disc in the drive %3 (%4 MB).")
                               .arg(image)
                               .arg(info.size() / 1048576)
                               .arg(drive)
                               .arg(qint64(room) / 1048576));
    // Zero asks for the highest speed.
    burn_drive_set_speed(d, 0, 0);

    // Returns at once; the writing goes on in a libburn thread that the loops below watch.
    burn_disc_write(opts.get(), disc.get());
    bool stopped = false;
    burn_progress p{};
    while (burn_drive_get_status(d, &p) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (burn_drive_get_status(d, &p) != BURN_DRIVE_IDLE) {
        // Stops at 99, as 100 is reported only after the burn has been found good. Sector 500,000
        // of 2,000,000 gives 24; the 64-bit product cannot overflow.
        const int percent = p.sectors > 0 ? int(int64_t(p.sector) * 99 / p.sectors) : 0;
        // After a stop the loop keeps waiting until the drive is idle, without asking the progress
        // again. Leaving earlier would destroy the flag, the source and the drive while the
        // writing thread still uses them.
        if (!stopped && (platform::EndSignals::Caught() != 0 || (progress && progress->Progress(percent) == 0))) {
            stop = true;
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A stop counts even if the burn happened to reach its end.
    if (stopped) {
        if (error)
            error->clear();
        return false;
    }
    if (!burn_drive_wrote_well(d))
        return Fail(error, WithReason(QStringLiteral("Writing %1 onto the disc in the drive %2 failed").arg(image, drive)));
    if (progress)
        progress->Progress(100);
    return true;
}

} // namespace dvd
