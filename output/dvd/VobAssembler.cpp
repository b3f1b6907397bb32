/*
 * Joins DVD program streams into one set of VOB files in two passes over each input. The first
 * pass lists the VOBUs by their navigation packs and picks the ones where cells start; the second
 * copies the sectors and patches each navigation pack in the read buffer before it is written.
 * Between the passes the size of the whole set is checked, so a set that does not fit creates no
 * file. Titles and menus share this path and differ in the job they hand over. A failure or a stop
 * during either pass empties the results, and the output files delete themselves unless they are
 * explicitly kept.
 */
#include "output/dvd/VobAssembler.h"

#include "output/NavPack.h"
#include "util/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace navpack;

namespace dvd {

namespace {

constexpr int kReadSectors = 64; // 128 KiB at a time, a progress report each
constexpr int kMaxTitleFiles = 9;

// One VOBU of an input stream, as its navigation pack gives it.
struct Vobu {
    // Counted from the start of its own input; NavRewriter adds the input's place in the set.
    int64_t inputSector = 0;
    uint32_t startPtm = 0;
    uint32_t endPtm = 0;
    // True once one pack between this navigation pack and the next starts with a video packet.
    bool video = false;
};

struct ScannedInput {
    QString path;
    std::vector<Vobu> vobus;
    // Whole sectors found by the scan. The copy stops at this count even if the file has grown
    // since.
    int64_t sectors = 0;
    bool ntsc = false;
    uint32_t videoStart = 0; // of the first VOBU with video
    uint32_t videoEnd = 0;   // of the last VOBU with video
};

// What an input becomes in the set: its VOB id and the VOBU indices its cells start at.
struct Placement {
    uint16_t vobId = 1;
    // Ascending and starting with 0, which the binary search in NavRewriter::CellOf relies on.
    std::vector<int> cellStarts;
};

// Counts the work done (every input is read twice: scanned, then copied) and asks the
// sink whether to go on.
class ProgressMeter {
public:
    // The floor of 1 keeps the division in Advance defined when the inputs hold no whole sector.
    ProgressMeter(IProgress* progress, int64_t totalSectors) : m_progress(progress), m_total(std::max<int64_t>(totalSectors, 1)) {}

    // false when the work is to stop.
    bool Advance(int64_t sectors)
    {
        m_done += sectors;
        if (!m_progress)
            return true;
        // Inputs of 1000 sectors give a total of 2000, so 500 sectors scanned report 500 * 100 /
        // 2000 = 25. The cap is needed because the total comes from file sizes taken before the
        // scan, and a file may grow.
        const int percent = static_cast<int>(std::min<int64_t>(100, m_done * 100 / m_total));
        return m_progress->Progress(percent) != 0;
    }

private:
    IProgress* m_progress;
    int64_t m_total;
    int64_t m_done = 0;
};

// Reads an input file in whole sectors.
class SectorReader {
public:
    explicit SectorReader(const QString& path) : m_file(path) {}

    bool Open(QString* error)
    {
        if (m_file.open(QIODevice::ReadOnly))
            return true;
        *error = QStringLiteral("Could not open \"%1\": %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    int64_t Sectors() const { return m_file.size() / kSectorBytes; }

    // Reads up to kReadSectors whole sectors; the count read, 0 at the end, -1 on an error.
    int Read(QString* error)
    {
        m_buffer.resize(static_cast<size_t>(kReadSectors) * kSectorBytes);
        int64_t got = 0;
        // A read may return less than was asked for, so only the end of the file or an error ends
        // the loop. Otherwise a short read could cut a sector in two and shift all that follow.
        while (got < static_cast<int64_t>(m_buffer.size())) {
            const qint64 n = m_file.read(reinterpret_cast<char*>(m_buffer.data()) + got,
                                         static_cast<qint64>(m_buffer.size()) - got);
            if (n < 0) {
                *error = QStringLiteral("Could not read \"%1\": %2").arg(m_file.fileName(), m_file.errorString());
                return -1;
            }
            if (n == 0)
                break;
            got += n;
        }
        // A partial pack at the end is no pack: it is left out.
        return static_cast<int>(got / kSectorBytes);
    }
    // Valid for k below the count the last Read returned, and until the next Read overwrites the
    // buffer. It is writable so that CopyInput can patch packs in place.
    uint8_t* Sector(int k) { return m_buffer.data() + static_cast<size_t>(k) * kSectorBytes; }

private:
    QFile m_file;
    std::vector<uint8_t> m_buffer;
};

bool IsPack(const uint8_t* s)
{
    // The pack start code 00 00 01 BA, then the bits 01 that tell an MPEG-2 pack header from an
    // MPEG-1 one.
    return s[0] == 0 && s[1] == 0 && s[2] == 1 && s[3] == 0xBA && (s[4] & 0xC0) == 0x40;
}

// The first packet of the pack is video.
bool IsVideoPack(const uint8_t* s)
{
    // The pack header is 14 bytes long, and the low three bits of its last byte count the stuffing
    // bytes after it. With s[13] = 0xFA the first packet starts at 14 + 2 = 16.
    const int at = 14 + (s[13] & 7);
    return at + 4 <= kSectorBytes && s[at] == 0 && s[at + 1] == 0 && s[at + 2] == 1 && s[at + 3] == 0xE0;
}

// First pass over one input. False means either a failure, with the error set, or a stop, with
// *stopped set and the error left alone; the caller's cleanup tells them apart by that flag.
bool ScanInput(const QString& path, ScannedInput& in, ProgressMeter& meter, bool* stopped, QString* error)
{
    in.path = path;
    SectorReader reader(path);
    if (!reader.Open(error))
        return false;
    int64_t sector = 0;
    bool rateKnown = false;
    for (;;) {
        const int n = reader.Read(error);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (int k = 0; k < n; ++k, ++sector) {
            const uint8_t* s = reader.Sector(k);
            if (!IsPack(s)) {
                *error = QStringLiteral("\"%1\" is not a DVD program stream: sector %2 is no MPEG-2 pack.")
                             .arg(path)
                             .arg(sector);
                return false;
            }
            // A navigation pack opens a VOBU, and the packs after it belong to that VOBU until the
            // next one comes.
            if (IsNavPack(s)) {
                Vobu v;
                v.inputSector = sector;
                v.startPtm = Get32(s + kPciVobuStartPtm);
                v.endPtm = Get32(s + kPciVobuEndPtm);
                in.vobus.push_back(v);
                if (!rateKnown) {
                    // The top two bits of the frame byte give the frame rate of the time code, 3
                    // standing for NTSC. The first navigation pack decides for the whole input.
                    in.ntsc = (s[kDsiCellElapsed + 3] >> 6) == 3;
                    rateKnown = true;
                }
            } else if (in.vobus.empty()) {
                *error = QStringLiteral("\"%1\" is not a DVD program stream: it does not start with a navigation pack.")
                             .arg(path);
                return false;
            } else if (IsVideoPack(s)) {
                in.vobus.back().video = true;
            }
        }
        if (!meter.Advance(n)) {
            *stopped = true;
            return false;
        }
    }
    in.sectors = sector;
    // Reached when the file holds no whole sector, since a first sector that is no navigation pack
    // has already failed in the loop.
    if (in.vobus.empty()) {
        *error = QStringLiteral("\"%1\" holds no DVD video.").arg(path);
        return false;
    }
    bool first = true;
    for (const Vobu& v : in.vobus) {
        if (!v.video)
            continue;
        if (first)
            in.videoStart = v.startPtm;
        in.videoEnd = v.endPtm;
        first = false;
    }
    // No VOBU has video, so the times of the first and last VOBU stand in.
    if (first) {
        in.videoStart = in.vobus.front().startPtm;
        in.videoEnd = in.vobus.back().endPtm;
    }
    return true;
}

// The VOBU at which each chapter's cell starts: the one whose first picture lies nearest
// the chapter time, after the previous chapter's and leaving one for each chapter after.
bool ChooseCellStarts(const ScannedInput& in, const std::vector<double>& chapters, std::vector<int>& starts,
                      QString* error)
{
    starts.clear();
    const int count = static_cast<int>(in.vobus.size());
    const int chapterCount = static_cast<int>(chapters.size());
    // Without chapters the whole input becomes one cell.
    if (chapterCount == 0) {
        starts.push_back(0);
        return true;
    }
    if (chapterCount > kMaxCells) {
        *error = QStringLiteral("\"%1\" has %2 chapters; a title holds at most %3.")
                     .arg(in.path)
                     .arg(chapterCount)
                     .arg(kMaxCells);
        return false;
    }
    // Each chapter needs a VOBU of its own. This check also keeps lowest from passing highest in
    // the loop below.
    if (chapterCount > count) {
        *error = QStringLiteral("\"%1\" is too short for %2 chapters.").arg(in.path).arg(chapterCount);
        return false;
    }
    // Chapter times count from the title's start, while the stream's clock may begin anywhere, so
    // the first VOBU gives the zero point.
    const double origin = in.vobus.front().startPtm;
    // The first cell starts at VOBU 0 whatever chapters[0] says, so that no sector is left outside
    // a cell.
    starts.push_back(0);
    for (int c = 1; c < chapterCount; ++c) {
        // Written as a negated >= so that a NaN is refused too. Equal times pass and get different
        // VOBUs, because lowest moves on each time.
        if (!(chapters[c] >= chapters[c - 1])) {
            *error = QStringLiteral("The chapters of \"%1\" are not in time order.").arg(in.path);
            return false;
        }
        // The stream's clock runs at 90 kHz: a chapter at 10 s lies 900000 ticks after the origin.
        const double target = origin + chapters[c] * 90000.0;
        const int lowest = starts.back() + 1;
        // With 10 VOBUs and 4 chapters, chapter 1 may go up to 10 - (4 - 1) = 7, which leaves 8
        // and 9 for the last two.
        const int highest = count - (chapterCount - c);
        // VOBUs without pictures start no cell while one with pictures is at hand.
        int best = lowest;
        double bestDistance = -1;
        for (int i = lowest; i <= highest; ++i) {
            const Vobu& v = in.vobus[static_cast<size_t>(i)];
            if (!v.video)
                continue;
            const double distance = std::fabs(static_cast<double>(v.startPtm) - target);
            // On a tie the earlier VOBU stays, as only a smaller distance replaces it.
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
            // Start times are taken to rise along the stream, so later VOBUs can only lie farther
            // off. For a target of 900000 and starts at 864000 and 907200, the distances are 36000
            // and 7200; the second wins and the search ends.
            if (static_cast<double>(v.startPtm) >= target)
                break;
        }
        starts.push_back(best);
    }
    return true;
}

// The files of a set being written; the ones written are removed unless kept.
class VobFiles {
public:
    // Names the file of index k (0-based).
    using Namer = QString (*)(const QString& folder, int k);

    VobFiles(QString folder, Namer namer, int64_t sectorsPerFile)
        : m_folder(std::move(folder)), m_namer(namer), m_sectorsPerFile(sectorsPerFile)
    {
    }
    ~VobFiles()
    {
        if (m_kept)
            return;
        // Closed before the removal, as some systems do not delete a file that is still open.
        m_file.reset();
        for (const QString& f : m_names)
            QFile::remove(f);
    }
    VobFiles(const VobFiles&) = delete;
    VobFiles& operator=(const VobFiles&) = delete;

    // Writes whole sectors, starting the next file where one is full.
    bool Write(const uint8_t* data, int64_t sectors, QString* error)
    {
        while (sectors > 0) {
            // The next file is opened only when there is more to write, so a set that exactly
            // fills a file leaves no empty one behind it.
            if ((!m_file || m_inFile == m_sectorsPerFile) && !NextFile(error))
                return false;
            // With 100 sectors per file and 90 already in it, a write of 64 puts 10 here and 54
            // into the next file.
            const int64_t take = std::min(sectors, m_sectorsPerFile - m_inFile);
            const qint64 bytes = take * kSectorBytes;
            // A short write is followed by one that tells why.
            for (qint64 done = 0; done < bytes;) {
                const qint64 n = m_file->write(reinterpret_cast<const char*>(data) + done, bytes - done);
                // Zero bytes written counts as a failure too, or the loop might never end.
                if (n <= 0) {
                    *error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(m_file->fileName()).fileName(), m_file->errorString());
                    return false;
                }
                done += n;
            }
            m_inFile += take;
            data += bytes;
            sectors -= take;
        }
        return true;
    }
    // Closes the last file, which can still fail, so it has to succeed before Keep is called. True
    // when nothing was written.
    bool Finish(QString* error) { return !m_file || Close(error); }
    void Keep() { m_kept = true; }
    const std::vector<QString>& Names() const { return m_names; }

private:
    bool NextFile(QString* error)
    {
        if (m_file && !Close(error))
            return false;
        const QString name = m_namer(m_folder, static_cast<int>(m_names.size()));
        m_file = std::make_unique<QFile>(name);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("Could not create %1: %2").arg(QFileInfo(name).fileName(), m_file->errorString());
            m_file.reset();
            return false;
        }
        // Listed only once it is open, so the destructor does not delete a file this object could
        // not open. The list's size is also the index of the next file.
        m_names.push_back(name);
        m_inFile = 0;
        return true;
    }

    bool Close(QString* error)
    {
        const bool flushed = m_file->flush();
        // Name and error text are copied out now because the message is built after the QFile is
        // gone.
        const QString name = m_file->fileName();
        const QString why = m_file->errorString();
        m_file->close();
        const bool ok = flushed && m_file->error() == QFileDevice::NoError;
        m_file.reset();
        if (!ok)
            *error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(name).fileName(), why);
        return ok;
    }

    QString m_folder;
    Namer m_namer;
    int64_t m_sectorsPerFile;
    std::unique_ptr<QFile> m_file;
    // Sectors written to the open file; NextFile sets it back to 0.
    int64_t m_inFile = 0;
    std::vector<QString> m_names;
    bool m_kept = false;
};

// Rewrites the navigation pack of VOBU i of an input for its place: its own sector, VOB
// and cell ids, the time since its cell began, the VOB's video times and the search
// pointers within its cell. Audio and sub-picture offsets are relative and stay.
class NavRewriter {
public:
    // Keeps references to both arguments, which must outlive it. The period is one frame in 90 kHz
    // ticks: 3003 at 29.97 frames a second, 3600 at 25.
    NavRewriter(const ScannedInput& in, const Placement& place, int64_t firstSector)
        : m_in(in), m_place(place), m_period(in.ntsc ? 3003 : 3600)
    {
        const size_t n = in.vobus.size();
        m_nav.sector.resize(n);
        m_nav.duration.resize(n);
        m_nav.flags.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Vobu& v = in.vobus[i];
            // Sector 250 of an input placed at 1000 becomes 1250. The value fits an int because
            // AssembleSet refuses larger sets before any copying.
            m_nav.sector[i] = static_cast<int>(firstSector + v.inputSector);
            m_nav.duration[i] = static_cast<int>(v.endPtm - v.startPtm);
            m_nav.flags[i] = v.video ? 1 : 0;
        }
    }

    uint32_t Sector(int i) const { return static_cast<uint32_t>(m_nav.sector[static_cast<size_t>(i)]); }
    // Finds the first cell start beyond i and steps back one. With starts 0, 5, 9, VOBU 5 gives
    // index 2 - 1 = 1 and VOBU 4 gives 1 - 1 = 0. The leading 0 keeps the result from going
    // negative.
    int CellOf(int i) const
    {
        const auto& s = m_place.cellStarts;
        return static_cast<int>(std::upper_bound(s.begin(), s.end(), i) - s.begin()) - 1;
    }
    int CellFirst(int cell) const { return m_place.cellStarts[static_cast<size_t>(cell)]; }
    // The VOBU before the next cell's start, or the input's last one. With starts 0, 5, 9 and 12
    // VOBUs, cell 0 ends at 4 and cell 2 at 11.
    int CellLast(int cell) const
    {
        const auto& s = m_place.cellStarts;
        return cell + 1 < static_cast<int>(s.size()) ? s[static_cast<size_t>(cell) + 1] - 1
                                                     : static_cast<int>(m_in.vobus.size()) - 1;
    }

    // Changes the pack in place. The index i counts VOBUs within this input, not within the set.
    void Rewrite(uint8_t* pack, int i) const
    {
        const int cell = CellOf(i);
        const int first = CellFirst(cell);
        const uint32_t sector = Sector(i);
        Put32(pack + kPciLbn, sector);
        Put32(pack + kDsiLbn, sector);
        Put16(pack + kDsiVobId, m_place.vobId);
        pack[kDsiCellId] = static_cast<uint8_t>(cell + 1);
        // Widened to signed 64 bits before subtracting, so the difference is not taken in unsigned
        // arithmetic.
        const int64_t elapsed = int64_t(m_in.vobus[static_cast<size_t>(i)].startPtm) -
                                int64_t(m_in.vobus[static_cast<size_t>(first)].startPtm);
        PutElapsed(pack + kPciCellElapsed, elapsed, m_period, m_in.ntsc);
        PutElapsed(pack + kDsiCellElapsed, elapsed, m_period, m_in.ntsc);
        Put32(pack + kDsiVobVideoStart, m_in.videoStart);
        Put32(pack + kDsiVobVideoEnd, m_in.videoEnd);
        FillSearchPointers(pack, m_nav, i, first, CellLast(cell));
    }

private:
    const ScannedInput& m_in;
    const Placement& m_place;
    int64_t m_period;
    NavRecording m_nav;
};

bool CopyInput(const ScannedInput& in, const Placement& place, int64_t firstSector, VobFiles& files, VobSet& out,
               ProgressMeter& meter, bool* stopped, QString* error)
{
    // The cells and VOBU sectors go into out before any sector is copied. If the copy then fails,
    // the caller has to empty out again.
    const NavRewriter rewriter(in, place, firstSector);
    for (size_t c = 0; c < place.cellStarts.size(); ++c) {
        const int a = place.cellStarts[c];
        const int b = rewriter.CellLast(static_cast<int>(c));
        CellInfo cell;
        cell.vobId = place.vobId;
        cell.cellId = static_cast<uint8_t>(c + 1);
        cell.firstSector = rewriter.Sector(a);
        cell.lastVobuStart = rewriter.Sector(b);
        // A cell runs up to the sector before the next cell's navigation pack, and the last one to
        // the end of the input: placed at 1000 with 500 sectors, that is 1499.
        cell.lastSector = b + 1 < static_cast<int>(in.vobus.size()) ? rewriter.Sector(b + 1) - 1
                                                                     : static_cast<uint32_t>(firstSector + in.sectors - 1);
        cell.startPts = in.vobus[static_cast<size_t>(a)].startPtm;
        cell.endPts = in.vobus[static_cast<size_t>(b)].endPtm;
        out.cells.push_back(cell);
    }
    for (size_t i = 0; i < in.vobus.size(); ++i)
        out.vobuSectors.push_back(rewriter.Sector(static_cast<int>(i)));

    SectorReader reader(in.path);
    if (!reader.Open(error))
        return false;
    int64_t sector = 0;
    size_t next = 0; // the next VOBU whose pack is to come
    while (sector < in.sectors) {
        const int n = reader.Read(error);
        if (n < 0)
            return false;
        if (n == 0) {
            *error = QStringLiteral("\"%1\" changed while it was being copied.").arg(in.path);
            return false;
        }
        // Sectors added to the file since the scan are not copied, as the next input's place is
        // already fixed by the scanned count.
        const int take = static_cast<int>(std::min<int64_t>(n, in.sectors - sector));
        // VOBUs are listed in sector order, so one running index is enough. With the buffer
        // starting at sector 128, a VOBU at 150 is found at buffer position 22.
        while (next < in.vobus.size() && in.vobus[next].inputSector < sector + take) {
            uint8_t* pack = reader.Sector(static_cast<int>(in.vobus[next].inputSector - sector));
            // The positions come from the scan; if the file has changed since, patching here would
            // overwrite other data.
            if (!IsNavPack(pack)) {
                *error = QStringLiteral("\"%1\" changed while it was being copied.").arg(in.path);
                return false;
            }
            rewriter.Rewrite(pack, static_cast<int>(next));
            ++next;
        }
        if (!files.Write(reader.Sector(0), take, error))
            return false;
        sector += take;
        if (!meter.Advance(n)) {
            *stopped = true;
            return false;
        }
    }
    return true;
}

QString TitleVobName(const QString& folder, int k)
{
    return QDir(folder).filePath(QStringLiteral("VTS_01_%1.VOB").arg(k + 1));
}

// The index is ignored, which works because the menu job allows one file only.
QString MenuVobName(const QString& folder, int)
{
    return QDir(folder).filePath(QStringLiteral("VIDEO_TS.VOB"));
}

struct SetJob {
    std::vector<QString> inputs;
    // Must be as long as inputs, since AssembleSet indexes both with the same number.
    std::vector<std::vector<double>> chapters; // per input
    VobFiles::Namer namer = nullptr;
    int64_t fileLimit = kVobFileLimit;
    int maxFiles = 1;
};

// Checks the job, scans all inputs, checks the size, then copies. The scans must all come first,
// as the number of files needed is known only from their sum.
bool AssembleSet(const SetJob& job, const QString& folder, VobSet& out, std::vector<std::pair<int, int>>* inputCells,
                 IProgress* progress, QString* error)
{
    out = VobSet{};
    if (inputCells)
        inputCells->clear();
    QString scratch;
    // Gives the helpers a string to write to even when the caller wants no error text.
    QString* why = error ? error : &scratch;
    why->clear();
    const int64_t sectorsPerFile = job.fileLimit / kSectorBytes;
    if (sectorsPerFile < 1) {
        *why = QStringLiteral("A VOB file must hold at least one sector.");
        return false;
    }
    if (job.inputs.empty()) {
        *why = QStringLiteral("There is nothing to write into \"%1\".").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // VOB ids are 16 bits wide and start at 1.
    if (job.inputs.size() > 0xFFFF) {
        *why = QStringLiteral("Too many programs for one VOB set.");
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        *why = QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(folder));
        return false;
    }

    // Writing over an input would destroy it before it is read.
    for (int k = 0; k < job.maxFiles; ++k) {
        // The canonical path resolves links and relative parts, so two spellings of one file
        // compare equal. It is empty for a file that does not exist, which therefore cannot be an
        // input. Every name the job might use is tried, as the number of files is not known yet.
        const QString target = QFileInfo(job.namer(folder, k)).canonicalFilePath();
        if (target.isEmpty())
            continue;
        for (const QString& path : job.inputs) {
            if (QFileInfo(path).canonicalFilePath() == target) {
                *why = QStringLiteral("\"%1\" would be written over while it is read.").arg(path);
                return false;
            }
        }
    }

    int64_t totalSectors = 0;
    for (const QString& path : job.inputs)
        totalSectors += QFileInfo(path).size() / kSectorBytes;
    ProgressMeter meter(progress, 2 * totalSectors);
    bool stopped = false;
    // Common exit once the passes have begun: drops partial results, and clears the error after a
    // stop so that the caller can tell it from a failure.
    const auto fail = [&]() {
        if (stopped)
            why->clear();
        out = VobSet{};
        if (inputCells)
            inputCells->clear();
        return false;
    };

    std::vector<ScannedInput> scanned(job.inputs.size());
    std::vector<Placement> places(job.inputs.size());
    int64_t setSectors = 0;
    for (size_t k = 0; k < job.inputs.size(); ++k) {
        if (!ScanInput(job.inputs[k], scanned[k], meter, &stopped, why))
            return fail();
        places[k].vobId = static_cast<uint16_t>(k + 1);
        if (!ChooseCellStarts(scanned[k], job.chapters[k], places[k].cellStarts, why))
            return fail();
        setSectors += scanned[k].sectors;
    }
    // Rounds up: 250 sectors at 100 per file give 349 / 100 = 3 files.
    const int64_t filesNeeded = (setSectors + sectorsPerFile - 1) / sectorsPerFile;
    if (filesNeeded > job.maxFiles) {
        *why = job.maxFiles == 1
                   ? QStringLiteral("The menus need %1 MiB; their VOB file holds at most %2 MiB.")
                         .arg(setSectors * kSectorBytes >> 20)
                         .arg(job.fileLimit >> 20)
                   : QStringLiteral("The titles need %1 VOB files; a title set holds at most %2.")
                         .arg(filesNeeded)
                         .arg(job.maxFiles);
        return fail();
    }
    if (setSectors > 0x3FFFFFFF) {
        *why = QStringLiteral("The VOB set is too large.");
        return fail();
    }

    // Created after the checks, so a failure before this point leaves existing files alone. From
    // here on, a return without Keep removes what was written.
    VobFiles files(folder, job.namer, sectorsPerFile);
    int64_t at = 0;
    for (size_t k = 0; k < scanned.size(); ++k) {
        const int firstCell = static_cast<int>(out.cells.size());
        if (!CopyInput(scanned[k], places[k], at, files, out, meter, &stopped, why))
            return fail();
        // The pair is first cell and count: titles of 3 and 2 chapters give (0, 3) and (3, 2).
        if (inputCells)
            inputCells->emplace_back(firstCell, static_cast<int>(out.cells.size()) - firstCell);
        at += scanned[k].sectors;
    }
    if (!files.Finish(why))
        return fail();
    files.Keep();
    out.sectorCount = static_cast<uint32_t>(at);
    out.files = files.Names();
    return true;
}

} // namespace

bool AssembleTitleVobs(const std::vector<TitleInput>& titles, const QString& videoTsFolder, VobSet& out,
                       std::vector<std::pair<int, int>>& titleCells, IProgress* progress, QString* error,
                       int64_t fileLimit)
{
    SetJob job;
    for (const TitleInput& t : titles) {
        job.inputs.push_back(t.mpeg);
        job.chapters.push_back(t.chapterStarts);
    }
    job.namer = TitleVobName;
    job.fileLimit = fileLimit;
    job.maxFiles = kMaxTitleFiles;
    if (!AssembleSet(job, videoTsFolder, out, &titleCells, progress, error))
        return false;
    // Title files of an earlier, longer set would be read as part of this one.
    for (int k = static_cast<int>(out.files.size()); k < kMaxTitleFiles; ++k)
        QFile::remove(TitleVobName(videoTsFolder, k));
    return true;
}

bool AssembleMenuVob(const std::vector<QString>& menuMpegs, const QString& videoTsFolder, VobSet& out,
                     IProgress* progress, QString* error)
{
    SetJob job;
    job.inputs = menuMpegs;
    // One chapter at 0 makes each menu a single cell.
    job.chapters.assign(menuMpegs.size(), std::vector<double>{0.0});
    job.namer = MenuVobName;
    job.fileLimit = kVobFileLimit;
    job.maxFiles = 1;
    return AssembleSet(job, videoTsFolder, out, nullptr, progress, error);
}

} // namespace dvd
