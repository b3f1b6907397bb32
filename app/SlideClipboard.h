#pragma once
// The album-items clipboard format "QLRY_ALBUMITEMS": slides travel between the slide
// lists and other running copies of the program as a 32-bit little-endian count followed by
// the slides as the project file's archive writes them (one object map for the block, read
// as project version 18.0).
//
// The block comes from any process: it is read whole into new slides before any is used,
// and a block that does not read completely gives none.
#include <QByteArray>

#include <memory>
#include <vector>

class CSlide;
class QMimeData;

inline constexpr char kAlbumItemsFormat[] = "QLRY_ALBUMITEMS";

// The block of the slides, in order; empty for no slides.
QByteArray WriteAlbumItems(const std::vector<CSlide*>& slides);
// Every slide of a block, or false (and no slides) when any part of it does not read.
bool ReadAlbumItems(const QByteArray& block, std::vector<std::unique_ptr<CSlide>>& slides);

// Clipboard data holding the block.
std::unique_ptr<QMimeData> MakeAlbumItemsData(const std::vector<CSlide*>& slides);
