// A 4000 x 3000 JPEG opened and scaled to fit 720 x 576 through the decoder front end, next to
// libjpeg-turbo's own DCT-scaled decode of the same file.
#include "engine/media/AnyDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds one synthetic photo, encodes it as JPEG in memory and times two ways of decoding it at a
// reduced size. MakePhoto returns the compressed bytes; Photo keeps them and also writes them to a
// temporary file, and ThePhoto shares that one instance between both benchmarks. The decoder front
// end is given the path on each turn, while the libjpeg-turbo loop reads the same bytes from
// memory.
std::vector<uint8_t> MakePhoto(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
            // Red stays within 28 to 244 (128 - 100, and 128 + 100 + 16) and green within 28 to
            // 250, so neither cast wraps.
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + (x * y) % 17);
            p[1] = uint8_t(128 + 100 * std::cos(y * 0.013) + (x + y) % 23);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and zero size the library allocates the output buffer itself and grows
    // it as needed; the caller must release it with free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

struct Photo {
    QTemporaryDir dir;
    QString path;
    std::vector<uint8_t> bytes;
    Photo()
    {
        bytes = MakePhoto(4000, 3000);
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            std::abort();
    }
};

Photo& ThePhoto()
{
    // Built on the first call, which both benchmarks make before their loops, so encoding and
    // writing the photo are not timed. The temporary folder lasts until the program exits.
    static Photo photo;
    return photo;
}

void BM_AnyDecoderFit720x576(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    PLAnyBmp target;
    target.Create(720, 576, 32, true);
    for (auto _ : state) {
        PLAnyDecoder dec;
        dec.SetRequestedSize(720, 576);
        if (!dec.OpenFile2(photo.path) || !dec.GetScaledImage(target, true))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(target.GetLine(288));
    }
}
BENCHMARK(BM_AnyDecoderFit720x576)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: file bytes already in memory, 1/4 DCT scaling (1000 x 750) to BGRA.
void BM_TurboScaledDecode(benchmark::State& state)
{
    Photo& photo = ThePhoto();
    // Sized for exactly this photo and scale: 4000 / 4 by 3000 / 4 at 4 bytes a pixel, or
    // 3,000,000 bytes. A scale of 1/2 would need four times as much.
    std::vector<uint8_t> pixels(1000 * 750 * 4);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, photo.bytes.data(), photo.bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        // The colour space and scale must be set after jpeg_read_header, which fills in the
        // defaults, and before jpeg_start_decompress, which fixes output_width and output_height.
        cinfo.out_color_space = JCS_EXT_BGRA;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 4;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_TurboScaledDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
