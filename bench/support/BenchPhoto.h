#pragma once
// A busy photo-sized picture encoded as JPEG (quality 90, baseline or progressive) in memory,
// for the picture benchmarks.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE first

// RGB pixels (3 bytes a pixel, rows top-down) as JPEG, quality 90, baseline or progressive.
inline std::vector<uint8_t> EncodePhoto(const std::vector<uint8_t>& rgb, int width, int height, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data()) + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The busy pattern of the photo: RGB pixels (3 bytes a pixel, rows top-down).
inline std::vector<uint8_t> PhotoPixels(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + (x * y) % 17);
            p[1] = uint8_t(128 + 100 * std::cos(y * 0.013) + (x + y) % 23);
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    return rgb;
}

inline std::vector<uint8_t> MakePhoto(int width, int height, bool progressive = false)
{
    return EncodePhoto(PhotoPixels(width, height), width, height, progressive);
}

// libjpeg-turbo alone: the bytes decoded at 1/denom to BGRA into pixels (large enough).
inline void TurboScaledDecode(const std::vector<uint8_t>& bytes, unsigned denom, std::vector<uint8_t>& pixels)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}
