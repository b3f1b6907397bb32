/*
 * Builds one time map per title: a list of VOBU sectors at evenly spaced playing times.
 * BuildTimeMaps walks a title's cells in play order, has SetReader fetch each VOBU's start time
 * from its navigation pack, and places it on a timeline running from the title's start. It then
 * samples that timeline at a fixed step. One failed read abandons all the maps.
 */
#include "output/dvd/TimeMap.h"

#include "output/NavPack.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

namespace dvd {

namespace {

constexpr size_t kMaxEntries = 2048;
constexpr uint32_t kNewVob = 0x80000000u;

// Reads single sectors of a VOB set across its files.
class SetReader {
public:
    // Keeps a reference, so the VobSet must outlive the reader.
    explicit SetReader(const VobSet& vobs) : m_vobs(vobs) {}

    // The start time in a VOBU's navigation pack; empty with *error on a failed read.
    std::optional<uint32_t> VobuStart(uint32_t sector, QString* error)
    {
        uint32_t first = 0;
        for (size_t i = 0; i < m_vobs.files.size(); ++i) {
            // Files are opened on first need and stay open for later calls. They are visited in
            // order, so m_files[i] always belongs to files[i].
            if (m_files.size() <= i) {
                auto f = std::make_unique<QFile>(m_vobs.files[i]);
                if (!f->open(QIODevice::ReadOnly)) {
                    *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(m_vobs.files[i]), f->errorString());
                    return std::nullopt;
                }
                m_files.push_back(std::move(f));
            }
            QFile& f = *m_files[i];
            const uint32_t sectors = uint32_t(f.size() / kSectorBytes);
            // Sector numbers run on across the files: if the first holds 1000, sector 1200 is
            // sector 200 of the second.
            if (sector < first + sectors) {
                uint8_t pack[kSectorBytes];
                if (!f.seek(qint64(sector - first) * kSectorBytes) || f.read(reinterpret_cast<char*>(pack), kSectorBytes) != kSectorBytes) {
                    *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
                    return std::nullopt;
                }
                return navpack::Get32(pack + navpack::kPciVobuStartPtm);
            }
            first += sectors;
        }
        *error = QStringLiteral("Cannot read sector %1 of the title VOBs: the files end before it").arg(sector);
        return std::nullopt;
    }

private:
    const VobSet& m_vobs;
    std::vector<std::unique_ptr<QFile>> m_files;
};

struct Vobu {
    uint64_t time; // 90 kHz since the title's start
    uint32_t sector;
    uint16_t vobId;
};

} // namespace

std::optional<std::vector<TimeMap>> BuildTimeMaps(const std::vector<Pgc>& titles, const VobSet& vobs, QString* error)
{
    SetReader reader(vobs);
    std::vector<TimeMap> maps;
    for (const Pgc& pgc : titles) {
        std::vector<Vobu> vobus;
        uint64_t cellStart = 0;
        for (int index : pgc.cells) {
            const CellInfo& cell = vobs.cells[size_t(index)];
            // The binary search needs vobuSectors in ascending order.
            auto it = std::lower_bound(vobs.vobuSectors.begin(), vobs.vobuSectors.end(), cell.firstSector);
            for (; it != vobs.vobuSectors.end() && *it <= cell.lastVobuStart; ++it) {
                const auto start = reader.VobuStart(*it, error);
                if (!start)
                    return std::nullopt;
                // The 32-bit cast keeps the difference right when the clock wraps inside a cell:
                // 0x10 minus 0xFFFFFFF0 gives 32.
                vobus.push_back({cellStart + uint32_t(*start - cell.startPts), *it, cell.vobId});
            }
            cellStart += uint32_t(cell.endPts - cell.startPts);
        }
        TimeMap map;
        const uint64_t seconds = cellStart / 90000;
        // Rounds up to the smallest whole-second step that fits the entry limit: 7200 seconds give
        // 4, hence 1799 entries.
        map.unitSeconds = uint8_t(std::clamp<uint64_t>((seconds + kMaxEntries - 1) / kMaxEntries, 1, 255));
        const uint64_t unit = uint64_t(map.unitSeconds) * 90000;
        size_t v = 0;
        uint16_t lastVob = vobus.empty() ? 0 : vobus.front().vobId;
        // The first entry stands for one unit, not zero, and a time equal to the title's length
        // gets none.
        for (uint64_t t = unit; !vobus.empty() && t < cellStart && map.entries.size() < kMaxEntries; t += unit) {
            // Moves on to the last VOBU starting at or before t; v never goes back, as times only
            // grow.
            while (v + 1 < vobus.size() && vobus[v + 1].time <= t)
                ++v;
            const Vobu& at = vobus[v];
            // The top bit marks an entry whose VOB differs from the previous entry's.
            map.entries.push_back(at.sector | (at.vobId != lastVob ? kNewVob : 0));
            lastVob = at.vobId;
        }
        // A title without VOBUs still adds a map, keeping maps and titles in step.
        maps.push_back(std::move(map));
    }
    return maps;
}

} // namespace dvd
