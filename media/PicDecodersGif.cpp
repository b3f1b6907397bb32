/*
 * Decodes the first image of a GIF held in memory, using giflib. The header step and the decoding
 * step each open the bytes afresh and walk the records up to the first image descriptor. The
 * header step compares the image's size with the data left and sets the picture info. The decoding
 * step turns colour indices into BGRA rows and hands them to the reducer at their place on the
 * logical screen. Whether the image is interlaced decides the row order for which the reducer is
 * set up.
 */
#include "media/PicDecoders.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The read position in the file's bytes; pos never passes size, so size - pos can't wrap around.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Hands giflib at most the bytes that are left; a count shorter than asked is how it learns that
// the data has ended.
int ReadFn(GifFileType* gif, GifByteType* out, int count)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

[[noreturn]] void Fail(int code, int gifError)
{
    const char* text = GifErrorString(gifError);
    throw PLTextException(code, std::string("GIF: ") + (text ? text : "decoding failed"));
}

// The file opened and read up to the first image: its descriptor and colours are read, its
// pixel data comes next.
struct FirstImage {
    // Declared before gif so that it is destroyed after it. The giflib handle keeps a pointer to
    // this member, so the struct must stay where it is while the file is open.
    Reader reader;
    std::unique_ptr<GifFileType, GifCloser> gif;
    int transparent = -1;
    int screenWidth = 0;
    int screenHeight = 0;
};

void OpenFirstImage(const std::vector<uint8_t>& bytes, FirstImage& first)
{
    first.reader = Reader{bytes.data(), bytes.size(), 0};
    int err = 0;
    first.gif.reset(DGifOpen(&first.reader, ReadFn, &err));
    GifFileType* gif = first.gif.get();
    if (!gif)
        Fail(PL_ERRBAD_INPUT, err);
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            Fail(PL_ERRDECODER, gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            throw PLTextException(PL_ERRBAD_INPUT, "GIF: no image.");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                Fail(PL_ERRDECODER, gif->Error);
            // ext[0] is the block's length, bit 0 of ext[1] says whether a transparent index is
            // given, and ext[4] is that index. A later block of this kind before the image
            // replaces an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                first.transparent = (ext[1] & 1) ? ext[4] : -1;
            // The remaining sub-blocks have to be read through before the next record type can be
            // read.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    Fail(PL_ERRDECODER, gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            Fail(PL_ERRDECODER, gif->Error);
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !map->Colors)
            throw PLTextException(PL_ERRBAD_INPUT, "GIF: no colour table.");
        first.screenWidth = gif->SWidth;
        first.screenHeight = gif->SHeight;
        // Without a usable logical screen, the screen reaches just to the image's far edges: Left
        // 10 and Width 50 give 60.
        if (first.screenWidth <= 0 || first.screenHeight <= 0) {
            first.screenWidth = desc.Left + desc.Width;
            first.screenHeight = desc.Top + desc.Height;
        }
        PLCheckPictureSize(first.screenWidth, first.screenHeight);
        PLCheckPictureSize(desc.Width, desc.Height);
        return;
    }
}

// Codes of two bits at least, each standing for at most 4096 pixels: the most pixels the
// compressed data left in a file can fill.
uint64_t MostPixels(size_t bytesLeft)
{
    // A byte holds at most four 2-bit codes, so 100 bytes left allow 100 x 4 x 4096 = 1,638,400
    // pixels.
    return uint64_t(bytesLeft) * 4 * 4096;
}

} // namespace

void PLGIFDecoder::ReadHeader()
{
    FirstImage first;
    OpenFirstImage(Bytes(), first);
    const GifImageDesc& desc = first.gif->Image;
    if (uint64_t(desc.Width) * uint64_t(desc.Height) > MostPixels(first.reader.size - first.reader.pos))
        throw PLTextException(PL_ERRBAD_INPUT, "GIF: the image is larger than its data can hold");
    // Set before the next line, since RowOrder reads it.
    m_interlaced = desc.Interlace;
    SetPictureInfo(first.screenWidth, first.screenHeight, true, false, RowOrder());
}

PLRowReducer::Order PLGIFDecoder::RowOrder() const
{
    return m_interlaced ? PLRowReducer::Order::Any : PLRowReducer::Order::Sequential;
}

void PLGIFDecoder::Decode(PLRowReducer& rows)
{
    FirstImage first;
    // The header step's handle is gone by now, so the records are walked again to reach the pixel
    // data.
    OpenFirstImage(Bytes(), first);
    GifFileType* gif = first.gif.get();
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Transparent pixels and indices past the colour table stay transparent black.
    std::vector<std::array<uint8_t, 4>> colours(256, std::array<uint8_t, 4>{0, 0, 0, 0});
    // A transparent index of -1 matches no entry, which leaves all the table's colours opaque.
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
        if (i != first.transparent)
            colours[size_t(i)] = {map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 255};

    std::vector<GifByteType> line(size_t(desc.Width));
    std::vector<uint8_t> pixels(size_t(desc.Width) * 4);
    // Interlaced rows come in four passes: for height 10 these are rows 0 and 8, then 4, then 2
    // and 6, then 1, 3, 5, 7 and 9.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                Fail(PL_ERRDECODER, gif->Error);
            for (size_t x = 0; x < line.size(); ++x)
                std::memcpy(pixels.data() + x * 4, colours[line[x]].data(), 4);
            // The image may reach beyond the screen; PutRow drops what lies outside.
            rows.PutRow(desc.Top + row, pixels.data(), desc.Left, desc.Width);
        }
    }
}
