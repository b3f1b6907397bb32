#pragma once
// Media items of project files before version 15: the item carried the settings of the
// slide it stood for, pictures their crop as rectangles or crop regions and captions in
// picture pixels, videos their trim as frame numbers. These readers fill the item
// classes; the conversions turn old crop data into pan-and-zoom keyframes.
#include <cstdint>

class CAlbumItem;
class CArchive;
class CCropRegions;
class CImage;
class CImage000;
struct COldRect;

// The old part of an item and of its class (version below 15), read after the path.
void ReadOldItemFormat(CArchive& ar, CAlbumItem& item, double version);

// Takes over an old picture record: path, rectangle, durations, effect and captions.
void ConvertFromOldPicture(CImage& image, const CImage000& record);

// Turns the picture's old crop rectangles into keyframes, for a picture of width x
// height shown for the phases a (transition in), b (display) and c (transition out).
void ConvertLegacyCrop(CImage& image, int width, int height, double a, double b, double c);

// A region from a rectangle in picture pixels, appended with hold 0 and the move time.
void RegionFromRect(CCropRegions& regions, const COldRect& rect, int width, int height, double move);
// Moves two regions into the display phase between a and a + b of a + b + c.
void MoveRegionsToDisplay(CCropRegions& regions, double a, double b, double c);
// Replaces the item's keyframes by the regions' framings; nothing without regions.
void RegionsToKeyframes(CAlbumItem& item, CCropRegions& regions);
