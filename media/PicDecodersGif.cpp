#include "media/PicDecoders.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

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

} // namespace

void PLGIFDecoder::Open(PLDataSource& src)
{
    Close();
    TakeBytes(src);
    try {
        Reader reader{m_bytes.data(), m_bytes.size(), 0};
        int err = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFn, &err));
        if (!gif)
            Fail(PL_ERRBAD_INPUT, err);

        int transparent = -1;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
                Fail(PL_ERRDECODER, gif->Error);
            if (type == TERMINATE_RECORD_TYPE)
                throw PLTextException(PL_ERRBAD_INPUT, "GIF: no image.");
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                    Fail(PL_ERRDECODER, gif->Error);
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                    transparent = (ext[1] & 1) ? ext[4] : -1;
                while (ext) {
                    if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                        Fail(PL_ERRDECODER, gif->Error);
                }
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE)
                continue;

            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                Fail(PL_ERRDECODER, gif->Error);
            const GifImageDesc& desc = gif->Image;
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!map || !map->Colors)
                throw PLTextException(PL_ERRBAD_INPUT, "GIF: no colour table.");
            int screenW = gif->SWidth, screenH = gif->SHeight;
            if (screenW <= 0 || screenH <= 0) {
                screenW = desc.Left + desc.Width;
                screenH = desc.Top + desc.Height;
            }
            PLCheckPictureSize(screenW, screenH);
            PLCheckPictureSize(desc.Width, desc.Height);
            SetPixels(screenW, screenH, true, false);

            std::vector<GifByteType> line(size_t(desc.Width));
            static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            const int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                const int start = desc.Interlace ? kStart[pass] : 0;
                const int step = desc.Interlace ? kStep[pass] : 1;
                for (int row = start; row < desc.Height; row += step) {
                    if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                        Fail(PL_ERRDECODER, gif->Error);
                    const int y = desc.Top + row;
                    if (y < 0 || y >= screenH)
                        continue;
                    uint8_t* out = Row(y);
                    for (int col = 0; col < desc.Width; ++col) {
                        const int x = desc.Left + col;
                        if (x < 0 || x >= screenW)
                            continue;
                        const int index = line[size_t(col)];
                        if (index == transparent || index >= map->ColorCount)
                            continue;
                        const GifColorType& c = map->Colors[index];
                        uint8_t* p = out + size_t(x) * 4;
                        p[0] = c.Blue;
                        p[1] = c.Green;
                        p[2] = c.Red;
                        p[3] = 255;
                    }
                }
            }
            break;
        }
    } catch (...) {
        Close();
        throw;
    }
    m_bytes.clear();
}
