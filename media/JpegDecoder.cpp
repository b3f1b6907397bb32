#include "media/JpegDecoder.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Progressive files with more scans than this are refused (they only serve to stall decoders).
constexpr int kMaxScans = 1000;
// A progressive file is decoded from coefficients kept for the whole picture at full size,
// whatever the output size: at most what a three-component picture of the largest size
// allowed needs. libjpeg itself may use that and a margin for its other buffers.
constexpr uint64_t kMaxCoefficientBytes = uint64_t(PL_MAX_PIXELS) * 3 * sizeof(JCOEF);
constexpr long kMaxLibraryBytes = long(kMaxCoefficientBytes + (uint64_t(64) << 20));

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
    int code;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->code = err->pub.msg_code;
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (err->pub.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
    err->pub.num_warnings++;
}

void Progress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->global_state != 0 && d->progressive_mode && d->input_scan_number > kMaxScans)
        ERREXIT(cinfo, JERR_NOT_COMPILED);
}

void InitError(jpeg_decompress_struct& cinfo, JpegError& err)
{
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.truncated = false;
    err.code = 0;
    err.text[0] = 0;
}

struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    uint64_t coefficientBytes = 0; // kept for the whole picture (progressive files)
};

// Bytes of the whole-picture coefficient buffer libjpeg allocates for a progressive file
// (component sizes in blocks, rounded up to whole sampling units); 0 for other files.
uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.progressive_mode)
        return 0;
    uint64_t total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const uint64_t h = uint64_t(std::max(comp.h_samp_factor, 1));
        const uint64_t v = uint64_t(std::max(comp.v_samp_factor, 1));
        const uint64_t wide = (uint64_t(comp.width_in_blocks) + h - 1) / h * h;
        const uint64_t high = (uint64_t(comp.height_in_blocks) + v - 1) / v * v;
        total += wide * high * sizeof(JBLOCK);
    }
    return total;
}

// Reads the header; copies the EXIF payload of the first matching APP1 marker into exif.
// No C++ object with a destructor lives in this frame across the longjmp.
bool ReadHeader(const uint8_t* data, size_t size, Header* header, std::vector<uint8_t>* exif, JpegError* err)
{
    jpeg_decompress_struct cinfo;
    InitError(cinfo, *err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibraryBytes;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    header->width = int(cinfo.image_width);
    header->height = int(cinfo.image_height);
    header->components = cinfo.num_components;
    header->coefficientBytes = CoefficientBytes(cinfo);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            exif->assign(m->data, m->data + m->data_length);
            break;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void CmykToBgra(const uint8_t* cmyk, uint8_t* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, out += 4) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = uint8_t((y * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((c * k + 127) / 255);
        out[3] = 255;
    }
}

// True once every component's DC coefficients are complete (a progressive file's first
// scans); decoding at 1/8 needs nothing more.
bool DcComplete(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.coef_bits)
        return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.coef_bits[c][0] != 0)
            return false;
    return true;
}

// Whether an end-of-image marker lies in the bytes the decoder has not read (inside entropy
// data 0xFF is always followed by 0 or a restart marker).
bool EndMarkerFollows(const jpeg_decompress_struct& cinfo)
{
    const JOCTET* at = cinfo.src->next_input_byte;
    const size_t left = cinfo.src->bytes_in_buffer;
    for (size_t i = 0; i + 1 < left; ++i)
        if (at[i] == 0xFF && at[i + 1] == JPEG_EOI)
            return true;
    return false;
}

// Decodes at 1/factor into rows (top to bottom); cmykRow is scratch of width x 4 bytes.
// A progressive file decoded at 1/8 stops reading after its DC scans: one pixel an 8 x 8
// block comes from the DC coefficient alone.
bool Decode(const uint8_t* data, size_t size, int factor, uint8_t** rows, int width, int height,
            uint8_t* cmykRow, JpegError* err)
{
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    InitError(cinfo, *err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibraryBytes; // beyond it libjpeg fails instead of allocating
    progress.progress_monitor = Progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(factor);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) != width || int(cinfo.output_height) != height)
        ERREXIT(reinterpret_cast<j_common_ptr>(&cinfo), JERR_IMAGE_TOO_BIG);
    const bool dcOnly = cinfo.progressive_mode && factor == 8;
    if (dcOnly) {
        cinfo.buffered_image = TRUE;
        cinfo.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    if (dcOnly) {
        int r;
        do
            r = jpeg_consume_input(&cinfo);
        while (r != JPEG_REACHED_EOI && r != JPEG_SUSPENDED && !(r == JPEG_SCAN_COMPLETED && DcComplete(cinfo)));
        if (r != JPEG_REACHED_EOI && !EndMarkerFollows(cinfo))
            err->truncated = true;
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = cmyk ? cmykRow : rows[y];
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk)
            CmykToBgra(cmykRow, rows[y], width, cinfo.saw_Adobe_marker);
        if (err->truncated)
            break;
    }
    if (dcOnly)
        jpeg_finish_output(&cinfo); // the later scans are not read
    else if (!err->truncated)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

[[noreturn]] void Fail(const char* what, const JpegError& err)
{
    char text[JMSG_LENGTH_MAX + 64];
    std::snprintf(text, sizeof text, "%s: %d\n", what, err.code);
    throw PLTextException(PL_ERRDECODER, std::string(text) + err.text);
}

} // namespace

PLJPEGDecoder::~PLJPEGDecoder() = default;

int PLJPEGDecoder::ChooseFactor(int width, int height, int requestedWidth, int requestedHeight)
{
    const double rw = requestedWidth > 0 ? double(width) / requestedWidth : 1.0;
    const double rh = requestedHeight > 0 ? double(height) / requestedHeight : 1.0;
    const double r = std::min(rw, rh);
    return r >= 8 ? 8 : r >= 4 ? 4 : r >= 2 ? 2 : 1;
}

void PLJPEGDecoder::Open(PLDataSource& src)
{
    Close();
    const uint8_t* data = src.GetData();
    const size_t size = src.GetSize();
    if (!data || size == 0)
        throw PLTextException(PL_ERRBAD_INPUT, "Empty JPEG data.");
    m_bytes.assign(data, data + size);

    Header header;
    std::vector<uint8_t> exif;
    JpegError err;
    if (!ReadHeader(m_bytes.data(), m_bytes.size(), &header, &exif, &err)) {
        m_bytes.clear();
        Fail("ijlRead header error", err);
    }
    auto captured = std::make_unique<PLExif>();
    if (captured->ReadData(exif.data(), exif.size()))
        m_exif = std::move(captured);

    m_factor = ChooseFactor(header.width, header.height, m_requestedWidth, m_requestedHeight);
    const int width = (header.width + m_factor - 1) / m_factor;
    const int height = (header.height + m_factor - 1) / m_factor;
    try {
        CheckPictureSize(width, height);
        if (header.coefficientBytes > kMaxCoefficientBytes)
            throw PLTextException(PL_ERRBAD_INPUT, "Picture size out of range.");
    } catch (...) {
        Close();
        throw;
    }
    SetBmpInfo(width, height, 32, {}, true, false);
}

void PLJPEGDecoder::GetImage(PLBmp& bmp)
{
    if (m_bytes.empty())
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
    CheckTarget(bmp);
    std::vector<uint8_t> cmykRow(size_t(m_width) * 4);
    JpegError err;
    if (!Decode(m_bytes.data(), m_bytes.size(), m_factor, bmp.GetLineArray(), m_width, m_height, cmykRow.data(),
                &err))
        Fail("ijlRead Error", err);
    if (err.truncated) {
        err.code = JWRN_JPEG_EOF;
        std::snprintf(err.text, sizeof err.text, "Premature end of JPEG file");
        Fail("ijlRead Error", err);
    }
}

void PLJPEGDecoder::Close()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_exif.reset();
    m_factor = 1;
    SetBmpInfo(0, 0, 0, {}, false, false);
}

bool PLJPEGDecoder::GetExif(PLExif& exif)
{
    if (!m_exif)
        return false;
    exif = *m_exif;
    return true;
}
