#pragma once
// The UDF 1.02 side of a DVD-Video image: the structures that let a player open the files of
// an ISO 9660 image through UDF. The files themselves are not copied: every UDF file entry
// points at the extent the ISO 9660 directory gives the same file.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dvd::udf {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kMainSequenceSector = 32;   // 16 sectors, the reserve copy follows
constexpr uint32_t kReserveSequenceSector = 48;
constexpr uint32_t kIntegritySector = 64;      // integrity descriptor and its terminator
constexpr uint32_t kAnchorSector = 256;
constexpr uint32_t kPartitionStart = 257;      // the partition runs to the image's end

struct File {
    std::string name;    // as on the disc, e.g. "VIDEO_TS.IFO"
    uint64_t bytes = 0;
    uint32_t sector = 0; // absolute first sector of its data
};

struct Directory {
    std::string name;    // a folder of the root, e.g. "VIDEO_TS"
    std::vector<File> files;
};

// The sectors from kPartitionStart on that the file set, the directories and the file
// entries take.
uint32_t StructureSectors(const std::vector<Directory>& dirs);

struct Volume {
    std::string id;          // volume identifier, at most 30 characters kept
    std::time_t recorded = 0;
    uint32_t totalSectors = 0; // the whole image, the last sector being the second anchor
};

// Writes everything UDF needs into image, which holds the image's first sectors (at least
// kPartitionStart + StructureSectors): the volume recognition sequence at vrsSector (the
// sector after the ISO 9660 descriptor set terminator), the volume descriptor sequences, the
// integrity descriptor, the anchor at sector 256 and the file structures. The second anchor
// belongs in the last sector: AnchorSector gives it.
void WriteStructures(std::vector<uint8_t>& image, uint32_t vrsSector, const std::vector<Directory>& dirs,
                     const Volume& volume);

std::array<uint8_t, kSectorBytes> AnchorSector(uint32_t location);

// The CRC of descriptor tags (CCITT, polynomial 0x1021, start 0).
uint16_t Crc(const uint8_t* data, size_t size);

} // namespace dvd::udf
