/*
 * Makes a DVD image that can be read both as ISO 9660 and as UDF, with one copy of the file data.
 * ReadStaging checks and sorts the files, and libisofs turns them into a session placed behind a
 * reserved head area. Once that session is copied, its directories are read back to learn where
 * each file landed, and the UDF structures are built to point at the same sectors. The head and a
 * closing UDF anchor are written last, and only then is the image committed. Library failures,
 * wrong layouts and stops all leave through ImageWriter::Run.
 */
#include "output/dvd/DiscImage.h"

#include "output/dvd/ImageFile.h"
#include "output/dvd/UdfBridge.h"
#include "output/dvd/VobAssembler.h"
#include "platform/EndSignals.h"
#include "util/Progress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// The stream type libisofs hands out, declared by libisofs itself (libburn is not used here).
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace dvd {

namespace {

constexpr uint32_t kSector = udf::kSectorBytes;
constexpr uint32_t kIsoHeadSectors = 32; // what libisofs hands back for the image's start
constexpr size_t kChunkSectors = 256;
constexpr qint64 kMaxFileBytes = kVobFileLimit;

// libisofs, set up for as long as one image is made.
class IsoLibrary {
public:
    // Problems are queued rather than printed, so that LastMessage can add them to an error text.
    IsoLibrary() : m_ok(iso_init() >= 0)
    {
        if (m_ok)
            iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                    const_cast<char*>("quillary : "));
    }
    ~IsoLibrary()
    {
        if (m_ok)
            iso_finish();
    }
    IsoLibrary(const IsoLibrary&) = delete;
    IsoLibrary& operator=(const IsoLibrary&) = delete;
    bool Ok() const { return m_ok; }

    // The last problem libisofs queued, for an error text.
    static QString LastMessage()
    {
        // Empties the queue and keeps the newest message.
        QString text;
        int code = 0, imageId = 0;
        char message[4096], severity[80];
        while (iso_obtain_msgs(const_cast<char*>("SORRY"), &code, &imageId, message, severity) == 1)
            text = QString::fromLocal8Bit(message);
        return text;
    }

private:
    bool m_ok;
};

struct ImageUnref {
    void operator()(IsoImage* i) const { iso_image_unref(i); }
};
struct OptsFree {
    void operator()(IsoWriteOpts* o) const { iso_write_opts_free(o); }
};
// Ends the generator thread when the stream was not read to its end.
struct SourceFree {
    void operator()(burn_source* s) const
    {
        // A stream without a plain read function is served through read_xt. The version is checked
        // first, since the cancel field exists only from version 1 on.
        if (s->read == nullptr && s->version >= 1 && s->cancel)
            s->cancel(s);
        // Gives back one reference; the last one frees the stream's data and then the structure,
        // which came from malloc.
        if (--s->refcount < 1) {
            if (s->free_data)
                s->free_data(s);
            std::free(s);
        }
    }
};

// The path is where the bytes are read from, with links resolved, while the name is what the disc
// shows. The size is compared later with the one libisofs recorded.
struct StagedFile {
    QString path;
    std::string name;
    uint64_t bytes = 0;
};

struct StagedDir {
    std::string name;
    std::vector<StagedFile> files;
};

// The order a player reads a DVD-Video folder in: the manager's IFO, menus, backup, then
// every title set's IFO, menus, title VOBs and backup.
auto DvdOrderKey(const std::string& name)
{
    static const QRegularExpression kVts(QStringLiteral("^VTS_(\\d\\d)_(\\d)\\.(IFO|VOB|BUP)$"));
    const QString n = QString::fromStdString(name);
    if (n == QLatin1String("VIDEO_TS.IFO"))
        return std::make_tuple(0, 0, 0, 0, name);
    if (n == QLatin1String("VIDEO_TS.VOB"))
        return std::make_tuple(0, 0, 1, 0, name);
    if (n == QLatin1String("VIDEO_TS.BUP"))
        return std::make_tuple(0, 0, 3, 0, name);
    const auto m = kVts.match(n);
    // The key is group, title set, kind, part and name. VTS_01_0.VOB, the menus, becomes (1, 1, 1,
    // 0) and VTS_01_2.VOB becomes (1, 1, 2, 2), so menus come before titles and the backup, kind
    // 3, follows both.
    if (m.hasMatch()) {
        const int set = m.captured(1).toInt();
        const int part = m.captured(2).toInt();
        const QString ext = m.captured(3);
        if (ext == QLatin1String("IFO") && part == 0)
            return std::make_tuple(1, set, 0, 0, name);
        if (ext == QLatin1String("VOB"))
            return std::make_tuple(1, set, part == 0 ? 1 : 2, part, name);
        if (ext == QLatin1String("BUP") && part == 0)
            return std::make_tuple(1, set, 3, 0, name);
    }
    // Names outside the DVD pattern go behind all others, sorted by name.
    return std::make_tuple(2, 0, 0, 0, name);
}

bool IsDiscName(const QString& name, bool folder)
{
    // Names must fit ISO 9660 level 1 as they are, because FindExtents later looks them up
    // unchanged. VTS_01_1.VOB passes; lower-case letters or a missing extension do not.
    static const QRegularExpression kFile(QStringLiteral("^[A-Z0-9_]{1,8}\\.[A-Z0-9_]{1,3}$"));
    static const QRegularExpression kFolder(QStringLiteral("^[A-Z0-9_]{1,8}$"));
    return (folder ? kFolder : kFile).match(name).hasMatch();
}

// The two folders of the image; AUDIO_TS is there, empty, when the staging root lacks it.
bool ReadStaging(const QString& root, std::vector<StagedDir>& dirs, QString* error)
{
    const QDir rootDir(root);
    for (const char* folder : {"VIDEO_TS", "AUDIO_TS"}) {
        StagedDir dir;
        dir.name = folder;
        const QString path = rootDir.filePath(QLatin1String(folder));
        const QFileInfo info(path);
        // Only AUDIO_TS may be absent. The list still gets both folders, in this fixed order.
        if (!info.exists() && dir.name == "AUDIO_TS") {
            dirs.push_back(dir);
            continue;
        }
        if (!info.isDir()) {
            *error = QStringLiteral("The DVD folder %1 is missing.").arg(QDir::toNativeSeparators(path));
            return false;
        }
        // Hidden and system entries are listed too, so that a stray one is refused with a message
        // instead of being left out silently.
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            if (!e.isFile() || !IsDiscName(e.fileName(), false)) {
                *error = QStringLiteral("%1 cannot go on a DVD: a DVD folder holds only files with short "
                                        "upper-case names such as VTS_01_1.VOB.")
                             .arg(QDir::toNativeSeparators(e.filePath()));
                return false;
            }
            if (e.size() > kMaxFileBytes) {
                *error = QStringLiteral("%1 is too large for a DVD: a file there may hold at most %2 bytes.")
                             .arg(QDir::toNativeSeparators(e.filePath()))
                             .arg(kMaxFileBytes);
                return false;
            }
            // A link goes on the disc as the file it leads to.
            dir.files.push_back({e.canonicalFilePath(), e.fileName().toStdString(), uint64_t(e.size())});
        }
        // This order decides more than the listing: AddTree turns it into the order of the data on
        // the disc.
        std::sort(dir.files.begin(), dir.files.end(), [](const StagedFile& a, const StagedFile& b) {
            return DvdOrderKey(a.name) < DvdOrderKey(b.name);
        });
        dirs.push_back(std::move(dir));
    }
    return true;
}

// Makes a volume name of at most 30 characters from A to Z, 0 to 9 and underscores. "Summer 2024!"
// becomes "SUMMER_2024_"; an empty wish becomes "DVD_VIDEO".
QString DiscVolumeId(const QString& wanted)
{
    QString id;
    for (const QChar c : wanted.toUpper()) {
        if (id.size() == 30)
            break;
        id += (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                  ? c
                  : QLatin1Char('_');
    }
    return id.isEmpty() ? QStringLiteral("DVD_VIDEO") : id;
}

uint32_t Le32(const uint8_t* d) { return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24; }

// ISO 9660 stores such numbers twice, little-endian and then big-endian: 0x00012345 becomes 45 23
// 01 00 00 01 23 45.
void PutBoth32(uint8_t* d, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        d[i] = uint8_t(v >> (8 * i));
        d[7 - i] = uint8_t(v >> (8 * i));
    }
}

// The sector counts from the start of the image, not of the session.
struct IsoRecord {
    uint32_t sector = 0;
    uint32_t bytes = 0;
    bool folder = false;
};

// The entries of an ISO 9660 directory, their names without version.
bool ReadIsoDirectory(ImageFile& file, uint32_t sector, uint32_t bytes, std::map<std::string, IsoRecord>& out,
                      QString* error)
{
    // Rounded up to whole sectors, in which directories are stored.
    std::vector<uint8_t> data((bytes + kSector - 1) / kSector * kSector);
    if (!file.Read(uint64_t(sector) * kSector, data.data(), data.size(), error))
        return false;
    for (size_t at = 0; at < bytes;) {
        const uint8_t length = data[at];
        // A record never crosses a sector boundary. A length of 0 therefore means the rest of this
        // sector is padding, and reading goes on at the next one.
        if (length == 0) {
            at = (at / kSector + 1) * kSector;
            continue;
        }
        // A record too short or running past the data ends the listing without an error;
        // FindExtents then notices the files that are missing.
        if (length < 34 || at + length > data.size())
            break;
        const uint8_t* r = data.data() + at;
        const uint8_t nameLength = r[32];
        std::string name(reinterpret_cast<const char*>(r + 33), std::min<size_t>(nameLength, length - 33u));
        // The one-byte names 0 and 1 stand for the directory itself and its parent.
        if (!(nameLength == 1 && (r[33] == 0 || r[33] == 1))) {
            // "VTS_01_1.VOB;1" becomes "VTS_01_1.VOB". A dot left at the end is dropped as well,
            // so names match those of the staging folder.
            name = name.substr(0, name.find(';'));
            if (!name.empty() && name.back() == '.')
                name.pop_back();
            // Sector and size are both-endian fields whose little-endian half comes first; bit 2
            // of the flags marks a directory.
            out[name] = {Le32(r + 2), Le32(r + 10), (r[25] & 2) != 0};
        }
        at += length;
    }
    return true;
}

// Finds each file's extent in the ISO 9660 directories written, for the UDF entries.
bool FindExtents(ImageFile& file, const std::vector<uint8_t>& head, const std::vector<StagedDir>& staged,
                 std::vector<udf::Directory>& dirs, QString* error)
{
    // The primary volume descriptor sits in sector 16, with the root directory's record at byte
    // 156. The descriptor comes from the head in memory, but the directories are read from the
    // file, so the session must be copied before this runs.
    const uint8_t* pvd = head.data() + 16 * kSector;
    const uint8_t* rootRecord = pvd + 156;
    std::map<std::string, IsoRecord> root;
    if (!ReadIsoDirectory(file, Le32(rootRecord + 2), Le32(rootRecord + 10), root, error))
        return false;
    for (size_t i = 0; i < staged.size(); ++i) {
        const auto folder = root.find(staged[i].name);
        // A tree that differs from what was staged throws, which Run turns into an error text; a
        // failed read returns false with its text already set.
        if (folder == root.end() || !folder->second.folder)
            throw std::runtime_error("folder missing from the ISO 9660 tree");
        std::map<std::string, IsoRecord> entries;
        if (!ReadIsoDirectory(file, folder->second.sector, folder->second.bytes, entries, error))
            return false;
        for (size_t j = 0; j < staged[i].files.size(); ++j) {
            const auto entry = entries.find(staged[i].files[j].name);
            // The size is compared too, which catches a file that changed between being listed and
            // being added.
            if (entry == entries.end() || entry->second.bytes != staged[i].files[j].bytes)
                throw std::runtime_error("file missing from the ISO 9660 tree");
            // Replaces the 0 that Run put there. The entries of dirs and staged share their
            // indexes, so both must keep the same order.
            dirs[i].files[j].sector = entry->second.sector;
        }
    }
    return true;
}

// Holds what the steps of one image share: the paths, the progress and the place for the error
// text. The error pointer must not be null, since ReadStaging writes through it unchecked.
class ImageWriter {
public:
    ImageWriter(const QString& root, const QString& isoPath, const QString& volumeId, IProgress* progress,
                QString* error)
        : m_root(root), m_isoPath(isoPath), m_volumeId(DiscVolumeId(volumeId)), m_progress(progress), m_error(error)
    {
    }

    bool Run()
    {
        // An image inside the folders it is made of would be read into itself.
        const QString imageFolder = QFileInfo(QFileInfo(m_isoPath).absolutePath()).canonicalFilePath();
        for (const char* folder : {"VIDEO_TS", "AUDIO_TS"}) {
            // Canonical paths see through links, and a folder that does not exist gives an empty
            // one and is skipped. The added slash keeps a neighbour such as VIDEO_TS2 from
            // counting as inside VIDEO_TS.
            const QString source = QFileInfo(QDir(m_root).filePath(QLatin1String(folder))).canonicalFilePath();
            if (!source.isEmpty() && (imageFolder == source || imageFolder.startsWith(source + QLatin1Char('/'))))
                return Fail(QStringLiteral("The disc image %1 cannot go inside the folder %2 it is made of.")
                                .arg(QDir::toNativeSeparators(m_isoPath), QDir::toNativeSeparators(source)));
        }
        std::vector<StagedDir> staged;
        if (!ReadStaging(m_root, staged, m_error))
            return false;
        // Names and sizes are enough to tell how many sectors the UDF structures take. The files'
        // sectors stay 0 until FindExtents, as they depend on where the session begins.
        std::vector<udf::Directory> dirs;
        for (const StagedDir& s : staged) {
            dirs.push_back({s.name, {}});
            for (const StagedFile& f : s.files) {
                dirs.back().files.push_back({f.name, f.bytes, 0});
            }
        }
        const uint32_t sessionStart = udf::kPartitionStart + udf::StructureSectors(dirs);

        // Declared before the image and the stream, so that libisofs is shut down after both are
        // gone.
        IsoLibrary library;
        if (!library.Ok())
            return Fail(QStringLiteral("The disc image library could not be started."));
        std::unique_ptr<IsoImage, ImageUnref> image;
        {
            IsoImage* raw = nullptr;
            const QByteArray id = m_volumeId.toLatin1();
            if (iso_image_new(id.constData(), &raw) < 0)
                return Fail(QStringLiteral("The disc image could not be set up."));
            image.reset(raw);
            iso_image_set_volume_id(raw, id.constData());
            iso_image_set_publisher_id(raw, "");
            iso_image_set_application_id(raw, "QUILLARY");
        }
        if (!AddTree(image.get(), staged))
            return false;

        // Everything in front of the session, kept in memory. libisofs puts its volume descriptors
        // here, the UDF structures join them later, and the whole is written in one go near the
        // end.
        std::vector<uint8_t> head(size_t(sessionStart) * kSector, 0);
        std::unique_ptr<burn_source, SourceFree> stream;
        {
            IsoWriteOpts* rawOpts = nullptr;
            if (iso_write_opts_new(&rawOpts, 0) < 0)
                return Fail(QStringLiteral("The disc image could not be set up."));
            std::unique_ptr<IsoWriteOpts, OptsFree> opts(rawOpts);
            // Level 1 without Rock Ridge or Joliet leaves a single tree with plain short names,
            // the ones IsDiscName lets through.
            iso_write_opts_set_iso_level(rawOpts, 1);
            iso_write_opts_set_rockridge(rawOpts, 0);
            iso_write_opts_set_joliet(rawOpts, 0);
            // Without this the weights set in AddTree would have no effect.
            iso_write_opts_set_sort_files(rawOpts, 1);
            iso_write_opts_set_always_gmt(rawOpts, 1);
            iso_write_opts_set_appendable(rawOpts, 0);
            // Makes libisofs count its addresses from the start of the image. The sectors in its
            // directories can then go into the UDF entries unchanged.
            iso_write_opts_set_ms_block(rawOpts, sessionStart);
            iso_write_opts_set_overwrite_buf(rawOpts, head.data());
            burn_source* raw = nullptr;
            const int made = iso_image_create_burn_source(image.get(), rawOpts, &raw);
            if (made < 0)
                return Fail(QStringLiteral("The disc image could not be laid out: %1")
                                .arg(QString::fromLocal8Bit(iso_error_to_msg(made))));
            // The options are freed at the end of this block; the stream runs on without them.
            stream.reset(raw);
        }
        const off_t sessionBytes = stream->get_size(stream.get());
        // The extra sector at the end is for the UDF anchor. A session of 1000 sectors starting at
        // sector 300 makes 1301, with the anchor in sector 1300.
        const uint32_t totalSectors = sessionStart + uint32_t(sessionBytes / kSector) + 1;

        ImageFile file;
        if (!file.Create(m_isoPath, uint64_t(totalSectors) * kSector, m_error))
            return false;
        if (!CopyStream(stream.get(), file, uint64_t(sessionStart) * kSector, uint64_t(sessionBytes)))
            return false;
        stream.reset();

        try {
            if (!FindExtents(file, head, staged, dirs, m_error))
                return false;
            // The result is the first sector behind the ISO 9660 descriptors, where the UDF
            // recognition sequence goes.
            const uint32_t vrs = PatchIsoHead(head, totalSectors);
            udf::WriteStructures(head, vrs, dirs,
                                 {m_volumeId.toStdString(), std::time(nullptr), totalSectors});
        } catch (const std::exception& e) {
            return Fail(QStringLiteral("The disc image %1 came out wrong (%2).")
                            .arg(QDir::toNativeSeparators(m_isoPath), QString::fromLatin1(e.what())));
        }
        // UDF readers look for an anchor in the last sector of a volume, among other fixed places.
        const auto anchor = udf::AnchorSector(totalSectors - 1);
        if (!file.Write(0, head.data(), head.size(), m_error)
            || !file.Write(uint64_t(totalSectors - 1) * kSector, anchor.data(), anchor.size(), m_error))
            return false;
        // The last point at which a stop is heeded; after the commit the image stands, and the
        // answer to the final progress report is ignored.
        if (Stopped())
            return false;
        if (!file.Commit(m_error))
            return false;
        if (m_progress)
            m_progress->Progress(100);
        return true;
    }

private:
    bool Fail(const QString& text)
    {
        if (m_error)
            *m_error = text;
        return false;
    }

    // A stop asked through the progress or by an end signal: no error text.
    bool Stopped()
    {
        // Asking also reports the current percentage. The cleared text lets the caller tell a stop
        // from a failure.
        if (platform::EndSignals::Caught() != 0 || (m_progress && m_progress->Progress(m_percent) == 0)) {
            if (m_error)
                m_error->clear();
            return true;
        }
        return false;
    }

    bool AddTree(IsoImage* image, const std::vector<StagedDir>& staged)
    {
        // Data with a higher weight goes to lower sectors. Counting down across both folders puts
        // the files on the disc in the order ReadStaging sorted them, VIDEO_TS first.
        int weight = 1 << 20;
        for (const StagedDir& dir : staged) {
            IsoDir* folder = nullptr;
            if (iso_tree_add_new_dir(iso_image_get_root(image), dir.name.c_str(), &folder) < 0)
                return Fail(QStringLiteral("The disc image could not be set up."));
            for (const StagedFile& f : dir.files) {
                IsoNode* node = nullptr;
                const QByteArray local = QFile::encodeName(f.path);
                // Name and path are passed separately, because a link's target may be called
                // something else.
                const int added = iso_tree_add_new_node(image, folder, f.name.c_str(), local.constData(), &node);
                if (added < 0)
                    return Fail(QStringLiteral("%1 could not be added to the disc image: %2")
                                    .arg(QDir::toNativeSeparators(f.path),
                                         QString::fromLocal8Bit(iso_error_to_msg(added))));
                iso_node_set_sort_weight(node, weight--);
            }
        }
        return true;
    }

    bool CopyStream(burn_source* stream, ImageFile& file, uint64_t at, uint64_t bytes)
    {
        std::vector<uint8_t> buffer(kChunkSectors * kSector);
        uint64_t done = 0;
        while (done < bytes) {
            const int want = int(std::min<uint64_t>(buffer.size(), bytes - done));
            // A libburn stream offers one of two read functions with the same arguments; the one
            // that is set is used.
            const int got = stream->read ? stream->read(stream, buffer.data(), want)
                                         : stream->read_xt(stream, buffer.data(), want);
            // An end of the stream counts as a failure as well, since fewer bytes came than its
            // size promised.
            if (got <= 0) {
                const QString why = IsoLibrary::LastMessage();
                return Fail(QStringLiteral("The disc image %1 could not be made%2")
                                .arg(QDir::toNativeSeparators(m_isoPath),
                                     why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why));
            }
            if (!file.Write(at + done, buffer.data(), size_t(got), m_error))
                return false;
            done += uint64_t(got);
            // Reaches at most 99 here: a quarter of the session gives 24. Run reports 100 after
            // the commit.
            m_percent = int(done * 99 / bytes);
            if (Stopped())
                return false;
        }
        return true;
    }

    // The ISO 9660 head: its volume size is the whole image; the UDF recognition sequence
    // follows its descriptor set terminator, whose sector comes back.
    uint32_t PatchIsoHead(std::vector<uint8_t>& head, uint32_t totalSectors)
    {
        // Descriptors start at sector 16. The search ends at sector 28, so that the three sectors
        // of the UDF recognition sequence still fit in front of sector 32.
        for (uint32_t s = 16; s + 3 < kIsoHeadSectors; ++s) {
            uint8_t* d = head.data() + size_t(s) * kSector;
            if (std::memcmp(d + 1, "CD001", 5) != 0)
                break;
            // Types 1 and 2 are the primary and supplementary descriptors, with the volume size at
            // byte 80. It must cover the whole image, including the anchor behind the session.
            if (d[0] == 1 || d[0] == 2)
                PutBoth32(d + 80, totalSectors);
            // Type 255 ends the set: with the primary descriptor in sector 16 and this one in 17,
            // the answer is 18.
            if (d[0] == 255)
                return s + 1;
        }
        throw std::runtime_error("no ISO 9660 descriptor set");
    }

    QString m_root, m_isoPath, m_volumeId;
    IProgress* m_progress;
    QString* m_error;
    // Kept between calls, so that a stop check after the copy repeats the last percentage.
    int m_percent = 0;
};

} // namespace

bool WriteImage(const QString& stagingRoot, const QString& isoPath, const QString& volumeId, IProgress* progress,
                QString* error)
{
    // Takes the text when the caller wants none, because ImageWriter needs a place to write it.
    QString ignored;
    return ImageWriter(stagingRoot, isoPath, volumeId, progress, error ? error : &ignored).Run();
}

} // namespace dvd
