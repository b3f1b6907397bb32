/*
 * Builds the on-disc descriptors in memory and patches them into the head of an image whose file
 * data lies elsewhere. The folder list first goes through Plan, which fixes the block of every
 * descriptor; WriteStructures then fills those blocks through Writer, so sizing and writing must
 * follow the same formulas. Volume descriptors are placed and tagged by absolute sector, while
 * everything inside the partition uses block numbers counted from kPartitionStart. Each descriptor
 * is filled into a zeroed sector or buffer and sealed by FinishTag last, because the tag holds a
 * checksum over the finished body.
 */
#include "output/dvd/UdfBridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dvd::udf {

namespace {

// The top two bits of an extent's length hold its type, which leaves 30 bits for the bytes. Whole
// sectors, 524287 of them, let the next extent of the same file start on a block boundary.
constexpr uint32_t kMaxExtentBytes = 0x3FFFF800; // below 2^30, whole sectors
constexpr uint16_t kDescriptorVersion = 2;        // NSR02
constexpr const char kImplementation[] = "*Quillary";

enum Tag : uint16_t {
    kPrimaryVolume = 1,
    kAnchor = 2,
    kImplementationUse = 4,
    kPartition = 5,
    kLogicalVolume = 6,
    kUnallocatedSpace = 7,
    kTerminating = 8,
    kIntegrity = 9,
    kFileSet = 256,
    kFileIdentifier = 257,
    kFileEntry = 261,
};

// Fields are little-endian on the disc; writing byte by byte gives that order on any host and
// needs no alignment of d.
void Put16(uint8_t* d, uint16_t v)
{
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* d, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[i] = uint8_t(v >> (8 * i));
}

void Put64(uint8_t* d, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        d[i] = uint8_t(v >> (8 * i));
}

// Completes the 16-byte tag of a descriptor of `size` bytes whose body is already filled.
void FinishTag(uint8_t* d, uint16_t id, uint32_t location, size_t size)
{
    // The order matters: the CRC needs the finished body, and the sum below needs every other tag
    // byte, the CRC and the location included. A body changed after this call no longer matches
    // its tag.
    Put16(d, id);
    Put16(d + 2, kDescriptorVersion);
    d[5] = 0;
    Put16(d + 6, 1); // serial
    Put16(d + 8, Crc(d + 16, size - 16));
    Put16(d + 10, uint16_t(size - 16));
    Put32(d + 12, location);
    // The sum runs modulo 256 over the 16 tag bytes and leaves out byte 4, where it is stored
    // itself.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = uint8_t(sum + d[i]);
    d[4] = sum;
}

// 8-bit OSTA compressed unicode, its length in the last byte.
void PutDString(uint8_t* d, size_t field, const std::string& text)
{
    std::memset(d, 0, field);
    if (text.empty())
        return;
    // Two bytes of the field are taken, the leading 8 and the length at the end, so a field of 32
    // keeps 30 characters. "DISC" gives 8, the four letters, zeros, and 5 in the last byte, since
    // the length counts the leading 8 too. An empty text leaves the field all zero.
    const size_t n = std::min(text.size(), field - 2);
    d[0] = 8;
    std::memcpy(d + 1, text.data(), n);
    d[field - 1] = uint8_t(n + 1);
}

// Writes neither a closing zero nor the padding, so the field must already be zero, as
// Writer::Sector leaves it.
void PutCharSpec(uint8_t* d)
{
    static const char kInfo[] = "OSTA Compressed Unicode";
    d[0] = 0;
    std::memcpy(d + 1, kInfo, sizeof kInfo - 1);
}

// An entity identifier; the UDF ones carry the revision in their suffix.
void PutRegId(uint8_t* d, const char* id, bool udfSuffix)
{
    std::memset(d, 0, 32);
    std::memcpy(d + 1, id, std::min<size_t>(std::strlen(id), 23));
    if (udfSuffix)
        Put16(d + 24, 0x0102);
}

void PutTimestamp(uint8_t* d, std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The top four bits hold the type of time, 1, and the lower twelve the offset from UTC in
    // minutes, 0.
    Put16(d, 0x1000); // local time, offset 0: UTC
    Put16(d + 2, uint16_t(tm.tm_year + 1900));
    d[4] = uint8_t(tm.tm_mon + 1);
    d[5] = uint8_t(tm.tm_mday);
    d[6] = uint8_t(tm.tm_hour);
    d[7] = uint8_t(tm.tm_min);
    d[8] = uint8_t(tm.tm_sec);
    d[9] = d[10] = d[11] = 0;
}

void PutLongAd(uint8_t* d, uint32_t bytes, uint32_t block, uint32_t uniqueId = 0)
{
    Put32(d, bytes);
    Put32(d + 4, block);
    Put16(d + 8, 0); // partition reference
    Put16(d + 10, 0);
    Put32(d + 12, uniqueId);
}

// Rounds up to a multiple of 4: 47 becomes 48, and 48 stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// A fixed part of 38 bytes, then the name with its leading compression byte, padded. "VIDEO_TS"
// takes 38 + 9 = 47, so 48 bytes; the nameless parent identifier takes 40. Plan sizes the folders
// with this and WriteIdentifiers advances by it, so the two cannot drift apart.
size_t FidBytes(const std::string& name) { return Align4(38 + (name.empty() ? 0 : name.size() + 1)); }

// Rounds up: 2049 bytes take 2 sectors, 0 bytes take none.
uint32_t SectorsFor(uint64_t bytes) { return uint32_t((bytes + kSectorBytes - 1) / kSectorBytes); }

// What one identifier in a folder's data needs to know about its target; feBlock is the partition
// block of the target's file entry.
struct Entry {
    std::string name;
    bool directory = false;
    uint32_t feBlock = 0;
    uint32_t uniqueId = 0;
};

// The partition's blocks, in order: file set, its terminator, the root, then each folder's
// entry and identifiers, then the entries of the files.
struct Plan {
    uint32_t fileSet = 0;
    uint32_t fileSetEnd = 1;
    uint32_t rootEntry = 2;
    uint32_t rootData = 3;
    uint32_t rootBytes = 0;
    // One element per folder, in the order of `dirs`; fileEntry below is indexed by folder, then
    // by file. WriteStructures relies on these matching indexes.
    std::vector<uint32_t> dirEntry, dirData, dirBytes;
    std::vector<std::vector<uint32_t>> fileEntry;
    uint32_t blocks = 0;

    // Worked through for one folder "VIDEO_TS" with two files of 12-character names: the root's
    // data is 40 + 48 = 88 bytes, one block at 3; the folder's entry is block 4 and its data, 40 +
    // 2 x 52 = 144 bytes, block 5; the files' entries are blocks 6 and 7, and `blocks` ends at 8.
    explicit Plan(const std::vector<Directory>& dirs)
    {
        rootBytes = uint32_t(FidBytes({}));
        for (const Directory& dir : dirs)
            rootBytes += uint32_t(FidBytes(dir.name));
        uint32_t next = rootData + std::max(1u, SectorsFor(rootBytes));
        for (const Directory& dir : dirs) {
            uint32_t bytes = uint32_t(FidBytes({}));
            for (const File& f : dir.files)
                bytes += uint32_t(FidBytes(f.name));
            dirEntry.push_back(next++);
            dirData.push_back(next);
            dirBytes.push_back(bytes);
            next += std::max(1u, SectorsFor(bytes));
        }
        for (const Directory& dir : dirs) {
            fileEntry.emplace_back();
            for (size_t i = 0; i < dir.files.size(); ++i)
                fileEntry.back().push_back(next++);
        }
        blocks = next;
    }
};

class Writer {
public:
    Writer(std::vector<uint8_t>& image) : m_image(image) {}

    // Clears the sector before handing it out, so callers set only the fields that are not zero,
    // and asking twice for the same sector wipes what was written first. The pointer goes straight
    // into the image, which must not be resized while it is in use.
    uint8_t* Sector(uint32_t sector)
    {
        if ((size_t(sector) + 1) * kSectorBytes > m_image.size())
            throw std::logic_error("UDF structure beyond the image head");
        uint8_t* d = m_image.data() + size_t(sector) * kSectorBytes;
        std::memset(d, 0, kSectorBytes);
        return d;
    }
    uint8_t* Block(uint32_t block) { return Sector(kPartitionStart + block); }

private:
    std::vector<uint8_t>& m_image;
};

// d must be a zeroed block; `block` is its own number within the partition and goes into the tag,
// and dataBlock counts from the partition's start too.
void WriteFileEntry(uint8_t* d, uint32_t block, bool directory, uint64_t bytes, uint32_t dataBlock,
                    uint16_t links, uint64_t uniqueId, std::time_t t)
{
    // ICB tag
    Put16(d + 20, 4);      // strategy 4
    Put16(d + 24, 1);      // one entry
    d[27] = directory ? 4 : 5;
    Put16(d + 34, 0);      // short allocation descriptors
    Put32(d + 36, 0xFFFFFFFF); // uid
    Put32(d + 40, 0xFFFFFFFF); // gid
    // Five bits each for others, group and owner, from the low end: read is bit 2 of each five,
    // execute bit 0. So 0x1084 sets bits 2, 7 and 12, and 0x14A5 adds bits 0, 5 and 10.
    Put32(d + 44, directory ? 0x14A5 : 0x1084); // read (and search) for all
    Put16(d + 48, links);
    Put64(d + 56, bytes);
    Put64(d + 64, SectorsFor(bytes));
    PutTimestamp(d + 72, t);
    PutTimestamp(d + 84, t);
    PutTimestamp(d + 96, t);
    Put32(d + 108, 1); // checkpoint
    PutRegId(d + 128, kImplementation, false);
    Put64(d + 160, uniqueId);
    uint32_t adBytes = 0;
    // A file of 2^30 bytes gets two extents: 0x3FFFF800 bytes at dataBlock, then 2048 bytes at
    // dataBlock + 524287. An empty file gets none, so its dataBlock is never stored.
    for (uint64_t done = 0; done < bytes;) {
        const uint32_t part = uint32_t(std::min<uint64_t>(bytes - done, kMaxExtentBytes));
        Put32(d + 176 + adBytes, part);
        Put32(d + 180 + adBytes, dataBlock + uint32_t(done / kSectorBytes));
        adBytes += 8;
        done += part;
    }
    Put32(d + 168, 0);
    Put32(d + 172, adBytes);
    FinishTag(d, kFileEntry, block, 176 + adBytes);
}

// Writes the identifiers of a folder's data, its parent first, from the first data block on.
void WriteIdentifiers(Writer& w, uint32_t firstBlock, uint32_t bytes, uint32_t parentEntry,
                      const std::vector<Entry>& entries)
{
    const uint32_t blocks = std::max(1u, SectorsFor(bytes));
    // Identifiers follow each other without regard to sector ends and may straddle two blocks, so
    // the data is built in one piece and cut into blocks at the end. `bytes` must be Plan's figure
    // for the same entries: put does not check the buffer's end.
    std::vector<uint8_t> data(size_t(blocks) * kSectorBytes, 0);
    size_t at = 0;
    auto put = [&](const Entry* e) {
        uint8_t* d = data.data() + at;
        const std::string name = e ? e->name : std::string();
        Put16(d + 16, 1);
        // 0x02 marks a folder; 0x0A adds 0x08, the mark of the parent identifier, which has no
        // name.
        d[18] = uint8_t(e ? (e->directory ? 0x02 : 0x00) : 0x0A);
        d[19] = uint8_t(name.empty() ? 0 : name.size() + 1);
        PutLongAd(d + 20, kSectorBytes, e ? e->feBlock : parentEntry, e ? e->uniqueId : 0);
        Put16(d + 36, 0);
        if (!name.empty()) {
            d[38] = 8;
            std::memcpy(d + 39, name.data(), name.size());
        }
        const size_t size = FidBytes(name);
        // The tag names the block the identifier begins in: one starting at byte 2040 belongs to
        // firstBlock, even though it ends in the next block.
        FinishTag(d, kFileIdentifier, firstBlock + uint32_t(at / kSectorBytes), size);
        at += size;
    };
    put(nullptr);
    for (const Entry& e : entries)
        put(&e);
    for (uint32_t i = 0; i < blocks; ++i)
        std::memcpy(w.Block(firstBlock + i), data.data() + size_t(i) * kSectorBytes, kSectorBytes);
}

// Called once for each copy of the sequence. Since the tags carry the sector they stand in, the
// reserve copy is written afresh, not copied from the main one. It fills six sectors from `first`
// on.
void WriteVolumeSequence(Writer& w, uint32_t first, const Volume& v, uint32_t partitionBlocks)
{
    // Its first 16 characters make the volume set unique: the time and a hash, in hex.
    uint32_t hash = 2166136261u;
    // An FNV-1a hash of the volume identifier; mixing in the sector count below sets apart discs
    // of the same name made in the same second but differing in size.
    for (const char c : v.id)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    char setId[17];
    std::snprintf(setId, sizeof setId, "%08X%08X", uint32_t(v.recorded), hash ^ uint32_t(v.totalSectors));
    uint32_t seq = 0;

    uint8_t* d = w.Sector(first);
    Put32(d + 16, seq++);
    Put32(d + 20, 0);
    PutDString(d + 24, 32, v.id);
    Put16(d + 56, 1);
    Put16(d + 58, 1);
    Put16(d + 60, 2);
    Put16(d + 62, 2);
    Put32(d + 64, 1);
    Put32(d + 68, 1);
    PutDString(d + 72, 128, std::string(setId) + v.id);
    PutCharSpec(d + 200);
    PutCharSpec(d + 264);
    PutRegId(d + 344, "", false);
    PutTimestamp(d + 376, v.recorded);
    PutRegId(d + 388, kImplementation, false);
    FinishTag(d, kPrimaryVolume, first, 512);

    d = w.Sector(first + 1);
    Put32(d + 16, seq++);
    PutRegId(d + 20, "*UDF LV Info", true);
    PutCharSpec(d + 52);
    PutDString(d + 116, 128, v.id);
    PutRegId(d + 352, kImplementation, false);
    FinishTag(d, kImplementationUse, first + 1, 512);

    d = w.Sector(first + 2);
    Put32(d + 16, seq++);
    Put16(d + 20, 1); // allocated
    Put16(d + 22, 0); // partition number
    PutRegId(d + 24, "+NSR02", false);
    Put32(d + 184, 1); // read only
    Put32(d + 188, kPartitionStart);
    Put32(d + 192, partitionBlocks);
    PutRegId(d + 196, kImplementation, false);
    FinishTag(d, kPartition, first + 2, 512);

    d = w.Sector(first + 3);
    Put32(d + 16, seq++);
    PutCharSpec(d + 20);
    PutDString(d + 84, 128, v.id);
    Put32(d + 212, kSectorBytes);
    PutRegId(d + 216, "*OSTA UDF Compliant", true);
    PutLongAd(d + 248, kSectorBytes, 0); // the file set at block 0
    // The partition map below is the only one and takes 6 bytes, from 440 on, which is why the tag
    // covers 440 + 6 = 446 bytes.
    Put32(d + 264, 6);
    Put32(d + 268, 1);
    PutRegId(d + 272, kImplementation, false);
    // Two sectors, the integrity descriptor and its terminator, as WriteStructures places them.
    Put32(d + 432, 2 * kSectorBytes);
    Put32(d + 436, kIntegritySector);
    d[440] = 1; // type 1 map of partition 0 on volume 1
    d[441] = 6;
    Put16(d + 442, 1);
    Put16(d + 444, 0);
    FinishTag(d, kLogicalVolume, first + 3, 446);

    d = w.Sector(first + 4);
    Put32(d + 16, seq++);
    Put32(d + 20, 0);
    FinishTag(d, kUnallocatedSpace, first + 4, 24);

    d = w.Sector(first + 5);
    FinishTag(d, kTerminating, first + 5, 512);
}

} // namespace

uint16_t Crc(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // The high bit goes first. For the single byte 0x01 the register starts at 0x0100, seven
        // shifts bring it to 0x8000, and the eighth shifts that bit out and leaves 0x1021.
        crc = uint16_t(crc ^ (uint16_t(data[i]) << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Depends on the names and the number of files, not on their sizes or sectors, so it can be asked
// before the files have been given their places.
uint32_t StructureSectors(const std::vector<Directory>& dirs) { return Plan(dirs).blocks; }

// `location` must be the sector the result is written to, since the tag records it: the two
// anchors of an image differ and cannot be copied from each other.
std::array<uint8_t, kSectorBytes> AnchorSector(uint32_t location)
{
    std::array<uint8_t, kSectorBytes> s{};
    Put32(s.data() + 16, 16 * kSectorBytes);
    Put32(s.data() + 20, kMainSequenceSector);
    Put32(s.data() + 24, 16 * kSectorBytes);
    Put32(s.data() + 28, kReserveSequenceSector);
    FinishTag(s.data(), kAnchor, location, 512);
    return s;
}

void WriteStructures(std::vector<uint8_t>& image, uint32_t vrsSector, const std::vector<Directory>& dirs,
                     const Volume& volume)
{
    const Plan plan(dirs);
    // The extra sector is the last one, for the second anchor, which stays outside the partition.
    // With 8 blocks of structures the image needs at least 257 + 8 + 1 = 266 sectors, and the
    // partition is then exactly 8 blocks.
    if (volume.totalSectors < kPartitionStart + plan.blocks + 1)
        throw std::logic_error("UDF image smaller than its structures");
    const uint32_t partitionBlocks = volume.totalSectors - 1 - kPartitionStart;
    Writer w(image);

    static const char* const kRecognition[] = {"BEA01", "NSR02", "TEA01"};
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* d = w.Sector(vrsSector + i);
        std::memcpy(d + 1, kRecognition[i], 5);
        d[6] = 1;
    }

    WriteVolumeSequence(w, kMainSequenceSector, volume, partitionBlocks);
    WriteVolumeSequence(w, kReserveSequenceSector, volume, partitionBlocks);

    uint32_t fileCount = 0;
    for (const Directory& dir : dirs)
        fileCount += uint32_t(dir.files.size());
    // The root's entry has the number 0; folders count from 16 on and the files follow. Two
    // folders with one file each take 16 to 19, and the integrity descriptor records 20 as the
    // next one free.
    uint64_t nextUniqueId = 16;
    std::vector<Entry> rootEntries;
    for (size_t i = 0; i < dirs.size(); ++i)
        rootEntries.push_back({dirs[i].name, true, plan.dirEntry[i], uint32_t(nextUniqueId++)});
    std::vector<std::vector<Entry>> fileEntries(dirs.size());
    for (size_t i = 0; i < dirs.size(); ++i)
        for (size_t j = 0; j < dirs[i].files.size(); ++j)
            fileEntries[i].push_back({dirs[i].files[j].name, false, plan.fileEntry[i][j], uint32_t(nextUniqueId++)});

    uint8_t* d = w.Sector(kIntegritySector);
    PutTimestamp(d + 16, volume.recorded);
    Put32(d + 28, 1); // closed
    Put64(d + 40, nextUniqueId);
    Put32(d + 72, 1);
    // The bytes from 88 on: a 32-byte identifier, two 4-byte counts and three 2-byte revisions
    // make 46, and end the descriptor at 134.
    Put32(d + 76, 46);
    Put32(d + 80, 0);              // free
    Put32(d + 84, partitionBlocks); // size
    PutRegId(d + 88, kImplementation, false);
    Put32(d + 120, fileCount);
    // The root counts as a folder too.
    Put32(d + 124, uint32_t(dirs.size() + 1));
    Put16(d + 128, 0x0102);
    Put16(d + 130, 0x0102);
    Put16(d + 132, 0x0102);
    FinishTag(d, kIntegrity, kIntegritySector, 134);
    d = w.Sector(kIntegritySector + 1);
    FinishTag(d, kTerminating, kIntegritySector + 1, 512);

    const auto anchor = AnchorSector(kAnchorSector);
    std::memcpy(w.Sector(kAnchorSector), anchor.data(), kSectorBytes);

    d = w.Block(plan.fileSet);
    PutTimestamp(d + 16, volume.recorded);
    Put16(d + 28, 3);
    Put16(d + 30, 3);
    Put32(d + 32, 1);
    Put32(d + 36, 1);
    PutCharSpec(d + 48);
    PutDString(d + 112, 128, volume.id);
    PutCharSpec(d + 240);
    PutDString(d + 304, 32, volume.id);
    PutLongAd(d + 400, kSectorBytes, plan.rootEntry);
    PutRegId(d + 416, "*OSTA UDF Compliant", true);
    FinishTag(d, kFileSet, plan.fileSet, 512);
    d = w.Block(plan.fileSetEnd);
    FinishTag(d, kTerminating, plan.fileSetEnd, 512);

    // The link count is the number of identifiers that point at an entry: for the root, its own
    // parent identifier and the one in each folder. A folder is named just once, in the root.
    WriteFileEntry(w.Block(plan.rootEntry), plan.rootEntry, true, plan.rootBytes, plan.rootData,
                   uint16_t(1 + dirs.size()), 0, volume.recorded);
    WriteIdentifiers(w, plan.rootData, plan.rootBytes, plan.rootEntry, rootEntries);
    for (size_t i = 0; i < dirs.size(); ++i) {
        WriteFileEntry(w.Block(plan.dirEntry[i]), plan.dirEntry[i], true, plan.dirBytes[i], plan.dirData[i], 1,
                       rootEntries[i].uniqueId, volume.recorded);
        WriteIdentifiers(w, plan.dirData[i], plan.dirBytes[i], plan.rootEntry, fileEntries[i]);
        for (size_t j = 0; j < dirs[i].files.size(); ++j) {
            const File& f = dirs[i].files[j];
            // Sectors of files are absolute here and become partition blocks below. An empty file
            // may carry any sector, as it has no extent to point there.
            if (f.bytes > 0 && f.sector < kPartitionStart + plan.blocks)
                throw std::logic_error("file data inside the UDF structures");
            WriteFileEntry(w.Block(plan.fileEntry[i][j]), plan.fileEntry[i][j], false, f.bytes,
                           f.sector - kPartitionStart, 1, fileEntries[i][j].uniqueId, volume.recorded);
        }
    }
}

} // namespace dvd::udf
