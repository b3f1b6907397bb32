#include "media/JpegDecoder.h"

#include "media/PicDecoders.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Files with more scans than this are refused (they only serve to stall decoders).
constexpr int kMaxScans = 1000;
// Whole-picture coefficients (progressive and other multi-scan files) kept at most: what a
// three-component picture of the largest size allowed needs. libjpeg itself may use that and
// a margin for its other buffers.
constexpr uint64_t kMaxCoefficientBytes = uint64_t(PL_MAX_PIXELS) * 3 * sizeof(JCOEF);
constexpr long kMaxLibraryBytes = long(kMaxCoefficientBytes + (uint64_t(64) << 20));
// Whole-picture coefficients are granted up to this, or up to kCoefficientBytesPerFileByte
// times the file's size: real photos hold well under it. A progressive file beyond both
// (a picture its data hardly fills) is decoded at an eighth from its DC scans.
constexpr uint64_t kPlainCoefficientBytes = uint64_t(64) << 20;
constexpr uint64_t kCoefficientBytesPerFileByte = 64;
// A Huffman-coded scan spends at least one bit on every block it codes in its DC band (or in
// a sequential scan): its data bounds how many blocks it can fill.
constexpr uint64_t kBlocksPerByte = 8;
// Blocks the scans of a file may go through together, for each block of the picture.
constexpr uint64_t kMaxScanBlocksPerBlock = 64;
// DC scans of one component: a first scan and at most 13 refinements.
constexpr int kMaxDcScansPerComponent = 14;
// Reduction factors libjpeg decodes at.
constexpr int kMostFactor = 8;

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

void InitError(jpeg_decompress_struct& cinfo, JpegError& err)
{
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.truncated = false;
    err.code = 0;
    err.text[0] = 0;
}

struct Component {
    int id = 0;
    uint64_t blocks = 0;    // width x height in blocks
    uint64_t mcuBlocks = 0; // blocks in one MCU of an interleaved scan
};

struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    bool arithmetic = false;
    uint64_t mcus = 0;             // MCUs of an interleaved scan
    uint64_t coefficientBytes = 0; // kept for the whole picture (multi-scan files)
    Component comps[MAX_COMPONENTS];
};

// Bytes of the whole-picture coefficient buffer libjpeg allocates for a file of several scans
// (component sizes in blocks, rounded up to whole sampling units); 0 for other files.
uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components)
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
    header->progressive = cinfo.progressive_mode;
    header->arithmetic = cinfo.arith_code;
    header->coefficientBytes = CoefficientBytes(cinfo);
    const uint64_t mcuWidth = uint64_t(cinfo.max_h_samp_factor) * DCTSIZE;
    const uint64_t mcuHeight = uint64_t(cinfo.max_v_samp_factor) * DCTSIZE;
    header->mcus = (cinfo.image_width + mcuWidth - 1) / mcuWidth * ((cinfo.image_height + mcuHeight - 1) / mcuHeight);
    for (int c = 0; c < cinfo.num_components && c < MAX_COMPONENTS; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        header->comps[c].id = comp.component_id;
        header->comps[c].blocks = uint64_t(comp.width_in_blocks) * comp.height_in_blocks;
        header->comps[c].mcuBlocks = uint64_t(comp.h_samp_factor) * uint64_t(comp.v_samp_factor);
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            exif->assign(m->data, m->data + m->data_length);
            break;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// One scan of the file: its components (indices into the header's), spectral band and
// successive approximation, and where it lies (from its marker to the end of its data).
struct Scan {
    int count = 0;
    int comps[MAX_COMPS_IN_SCAN] = {};
    int ss = 0;
    int ah = 0;
    size_t begin = 0;
    size_t dataBegin = 0;
    size_t end = 0;
    bool IsDc() const { return ss == 0; }
};

// The scans of the file, found by walking its markers as libjpeg does: entropy-coded data runs
// to the first marker that is neither a stuffed 0xFF nor a restart marker. Stops at the end
// of the image or of the file. False when a scan header is broken or names a component the
// header lacks.
bool FindScans(const uint8_t* data, size_t size, const Header& header, std::vector<Scan>* scans)
{
    size_t i = 2; // after the start-of-image marker
    while (i + 1 < size) {
        if (data[i] != 0xFF) { // stray bytes between markers, skipped as libjpeg does
            ++i;
            continue;
        }
        const uint8_t marker = data[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == JPEG_EOI)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= size)
            break;
        const size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
        const size_t segmentEnd = std::min(size, i + 2 + length);
        if (marker != 0xDA) {
            i = segmentEnd;
            continue;
        }
        Scan scan;
        scan.begin = i;
        const uint8_t* p = data + i + 4;
        const size_t available = segmentEnd > i + 4 ? segmentEnd - i - 4 : 0;
        const int count = available > 0 ? p[0] : 0;
        if (available < size_t(1 + 2 * count + 3) && segmentEnd == size)
            break; // the file ends in the scan's header
        if (count < 1 || count > MAX_COMPS_IN_SCAN || available < size_t(1 + 2 * count + 3))
            return false;
        scan.count = count;
        for (int k = 0; k < count; ++k) {
            const int id = p[1 + 2 * k];
            int index = -1;
            for (int c = 0; c < header.components && index < 0; ++c)
                if (header.comps[c].id == id)
                    index = c;
            if (index < 0)
                return false;
            scan.comps[k] = index;
        }
        scan.ss = p[1 + 2 * count];
        scan.ah = p[3 + 2 * count] >> 4;
        scan.dataBegin = segmentEnd;
        size_t j = segmentEnd;
        while (j + 1 < size) {
            const void* next = std::memchr(data + j, 0xFF, size - j - 1);
            if (!next) {
                j = size;
                break;
            }
            j = size_t(static_cast<const uint8_t*>(next) - data);
            const uint8_t after = data[j + 1];
            if (after == 0x00 || after == 0xFF || (after >= 0xD0 && after <= 0xD7))
                j += after == 0xFF ? 1 : 2;
            else
                break;
        }
        scan.end = std::min(j, size);
        scans->push_back(scan);
        i = scan.end;
    }
    return true;
}

// What the file's scans say of its cost: refuses (text) a file whose scans cannot fill the
// picture it claims or would stall the decoder; empty when it may be decoded.
const char* CheckScans(const Header& header, const std::vector<Scan>& scans)
{
    if (scans.size() > size_t(kMaxScans))
        return "Too many scans in JPEG file.";
    uint64_t pictureBlocks = 0;
    for (int c = 0; c < header.components; ++c)
        pictureBlocks += header.comps[c].blocks;
    bool filled[MAX_COMPONENTS] = {};
    int dcScans[MAX_COMPONENTS] = {};
    uint64_t scanBlocks = 0;
    for (const Scan& scan : scans) {
        uint64_t blocks = 0;
        if (scan.count == 1) {
            blocks = header.comps[scan.comps[0]].blocks;
        } else {
            for (int k = 0; k < scan.count; ++k)
                blocks += header.mcus * header.comps[scan.comps[k]].mcuBlocks;
        }
        scanBlocks += blocks;
        const bool dc = !header.progressive || scan.IsDc();
        if (!dc)
            continue;
        if (!header.arithmetic && blocks > kBlocksPerByte * uint64_t(scan.end - scan.dataBegin))
            return "JPEG data too short for the picture it claims.";
        for (int k = 0; k < scan.count; ++k) {
            const int c = scan.comps[k];
            if (header.progressive && ++dcScans[c] > kMaxDcScansPerComponent)
                return "Too many scans in JPEG file.";
            if (!header.progressive || scan.ah == 0)
                filled[c] = true;
        }
    }
    for (int c = 0; c < header.components; ++c)
        if (!filled[c])
            return "JPEG data too short for the picture it claims.";
    if (scanBlocks > kMaxScanBlocksPerBlock * pictureBlocks)
        return "Too many scans in JPEG file.";
    return nullptr;
}

// The file without its AC scans: all that a decode at an eighth needs of a progressive file.
std::vector<uint8_t> DcScansOnly(const uint8_t* data, size_t size, const std::vector<Scan>& scans)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    size_t from = 0;
    for (const Scan& scan : scans) {
        if (scan.IsDc())
            continue;
        out.insert(out.end(), data + from, data + scan.begin);
        from = scan.end;
    }
    out.insert(out.end(), data + from, data + size);
    return out;
}

// Whole-picture coefficient arrays that keep only each block's DC coefficient, for decoding a
// file of DC scans at an eighth: libjpeg's virtual block arrays, replaced through its memory
// manager. libjpeg reaches a few rows of an array at a time; those rows are expanded into a
// window of whole blocks and folded back when it moves on. Everything lives in libjpeg's
// image pool.
struct DcArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;
    JDIMENSION first; // rows in the window
    JDIMENSION count;
    bool dirty;
    JBLOCKARRAY window;
    JCOEF* dc; // rows x blocksPerRow
};

struct DcArrays {
    DcArray* arrays[MAX_COMPONENTS];
    int count;
    void (*realize)(j_common_ptr);
};

DcArrays& DcArraysOf(j_common_ptr cinfo)
{
    return *static_cast<DcArrays*>(cinfo->client_data);
}

jvirt_barray_ptr RequestDcArray(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                JDIMENSION maxAccess)
{
    DcArrays& all = DcArraysOf(cinfo);
    if (pool != JPOOL_IMAGE || all.count == MAX_COMPONENTS)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    auto* array = static_cast<DcArray*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(DcArray)));
    *array = DcArray{blocksPerRow, rows, maxAccess, 0, 0, false, nullptr, nullptr};
    all.arrays[all.count++] = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

void RealizeDcArrays(j_common_ptr cinfo)
{
    DcArrays& all = DcArraysOf(cinfo);
    all.realize(cinfo);
    for (int i = 0; i < all.count; ++i) {
        DcArray& a = *all.arrays[i];
        if (a.window)
            continue;
        const size_t bytes = size_t(a.rows) * a.blocksPerRow * sizeof(JCOEF);
        a.dc = static_cast<JCOEF*>((*cinfo->mem->alloc_large)(cinfo, JPOOL_IMAGE, std::max<size_t>(bytes, 1)));
        std::memset(a.dc, 0, bytes);
        a.window = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, a.blocksPerRow, std::max<JDIMENSION>(a.maxAccess, 1));
    }
}

JBLOCKARRAY AccessDcArray(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION rows, boolean writable)
{
    DcArray& a = *reinterpret_cast<DcArray*>(ptr);
    if (!a.window || rows > a.maxAccess || start > a.rows || rows > a.rows - start)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (start < a.first || start + rows > a.first + a.count) {
        if (a.dirty)
            for (JDIMENSION r = 0; r < a.count; ++r) {
                JCOEF* dc = a.dc + size_t(a.first + r) * a.blocksPerRow;
                for (JDIMENSION b = 0; b < a.blocksPerRow; ++b)
                    dc[b] = a.window[r][b][0];
            }
        a.first = start;
        a.count = std::min(a.maxAccess, a.rows - start);
        for (JDIMENSION r = 0; r < a.count; ++r) {
            const JCOEF* dc = a.dc + size_t(a.first + r) * a.blocksPerRow;
            std::memset(a.window[r], 0, size_t(a.blocksPerRow) * sizeof(JBLOCK));
            for (JDIMENSION b = 0; b < a.blocksPerRow; ++b)
                a.window[r][b][0] = dc[b];
        }
        a.dirty = false;
    }
    if (writable)
        a.dirty = true;
    return a.window + (start - a.first);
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

// Decodes at 1/factor into rows (top to bottom); cmykRow is scratch of width x 4 bytes. With
// dcOnly the data holds a progressive file's DC scans alone (factor 8), whose coefficients are
// kept a value a block.
bool Decode(const uint8_t* data, size_t size, int factor, bool dcOnly, uint8_t** rows, int width, int height,
            uint8_t* cmykRow, JpegError* err)
{
    jpeg_decompress_struct cinfo;
    DcArrays dcArrays{};
    InitError(cinfo, *err);
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibraryBytes; // beyond it libjpeg fails instead of allocating
    if (dcOnly) {
        dcArrays.realize = cinfo.mem->realize_virt_arrays;
        cinfo.client_data = &dcArrays;
        cinfo.mem->request_virt_barray = RequestDcArray;
        cinfo.mem->realize_virt_arrays = RealizeDcArrays;
        cinfo.mem->access_virt_barray = AccessDcArray;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(factor);
    cinfo.dct_method = JDCT_ISLOW;
    if (dcOnly)
        cinfo.do_block_smoothing = FALSE; // the AC bands are left out, not yet to come
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) != width || int(cinfo.output_height) != height
        || (dcOnly && (!cinfo.progressive_mode || factor != 8)))
        ERREXIT(reinterpret_cast<j_common_ptr>(&cinfo), JERR_IMAGE_TOO_BIG);
    jpeg_start_decompress(&cinfo);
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
    if (!err->truncated)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Bytes a decode at 1/factor takes: the picture, and the whole-picture coefficients of a
// multi-scan file (a value a block when an eighth is decoded from the DC scans alone).
uint64_t DecodeBytes(const Header& header, int factor, bool dcOnly)
{
    const uint64_t width = (uint64_t(header.width) + unsigned(factor) - 1) / unsigned(factor);
    const uint64_t height = (uint64_t(header.height) + unsigned(factor) - 1) / unsigned(factor);
    const uint64_t coefficients = dcOnly ? header.coefficientBytes / DCTSIZE2 : header.coefficientBytes;
    return width * height * 4 + coefficients;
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
    const int r = PLReductionFactor(width, height, requestedWidth, requestedHeight);
    return r >= 8 ? 8 : r >= 4 ? 4 : r >= 2 ? 2 : 1;
}

void PLJPEGDecoder::Open(PLDataSource& src)
{
    Close();
    const uint8_t* data = src.GetData();
    const size_t size = src.GetSize();
    if (!data || size == 0)
        throw PLTextException(PL_ERRBAD_INPUT, "Empty JPEG data.");

    Header header;
    std::vector<uint8_t> exif;
    JpegError err;
    if (!ReadHeader(data, size, &header, &exif, &err))
        Fail("ijlRead header error", err);
    std::vector<Scan> scans;
    if (!FindScans(data, size, header, &scans))
        throw PLTextException(PL_ERRBAD_INPUT, "Broken JPEG scan header.");
    if (const char* refused = CheckScans(header, scans))
        throw PLTextException(PL_ERRBAD_INPUT, refused);

    int factor = ChooseFactor(header.width, header.height, m_requestedWidth, m_requestedHeight);
    const uint64_t granted = std::min(kMaxCoefficientBytes, std::max(kPlainCoefficientBytes, kCoefficientBytesPerFileByte * size));
    if (header.coefficientBytes > granted) {
        if (!header.progressive)
            throw PLTextException(PL_ERRBAD_INPUT, "Picture size out of range.");
        factor = kMostFactor;
    }
    // An arithmetic-coded scan codes a run of flat blocks in next to nothing, and its coder
    // leaves out its final zero bytes: a flat picture of any size takes a few bytes, so its
    // data bounds nothing. Such a file is decoded further reduced until the decode fits what
    // its size grants, and refused when not even an eighth does.
    if (header.arithmetic) {
        while (factor < kMostFactor && DecodeBytes(header, factor, false) > granted)
            factor *= 2;
        if (DecodeBytes(header, factor, header.progressive && factor == kMostFactor) > granted)
            throw PLTextException(PL_ERRBAD_INPUT, "JPEG data too short for the picture it claims.");
    }
    const bool dcOnly = header.progressive && factor == kMostFactor;
    const int width = (header.width + factor - 1) / factor;
    const int height = (header.height + factor - 1) / factor;
    CheckPictureSize(width, height);

    if (dcOnly)
        m_bytes = std::make_shared<const std::vector<uint8_t>>(DcScansOnly(data, size, scans));
    else if (!(m_bytes = src.ShareBytes()))
        m_bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    auto captured = std::make_unique<PLExif>();
    if (captured->ReadData(exif.data(), exif.size()))
        m_exif = std::move(captured);
    m_factor = factor;
    m_dcOnly = dcOnly;
    SetBmpInfo(width, height, 32, {}, true, false);
}

void PLJPEGDecoder::GetImage(PLBmp& bmp)
{
    if (!m_bytes || m_bytes->empty())
        throw PLTextException(PL_ERRDECODER, "NULL decoder.");
    CheckTarget(bmp);
    std::vector<uint8_t> cmykRow(size_t(m_width) * 4);
    JpegError err;
    if (!Decode(m_bytes->data(), m_bytes->size(), m_factor, m_dcOnly, bmp.GetLineArray(), m_width, m_height,
                cmykRow.data(), &err))
        Fail("ijlRead Error", err);
    if (err.truncated) {
        err.code = JWRN_JPEG_EOF;
        std::snprintf(err.text, sizeof err.text, "Premature end of JPEG file");
        Fail("ijlRead Error", err);
    }
}

void PLJPEGDecoder::Close()
{
    m_bytes.reset();
    m_exif.reset();
    m_factor = 1;
    m_dcOnly = false;
    SetBmpInfo(0, 0, 0, {}, false, false);
}

bool PLJPEGDecoder::GetExif(PLExif& exif)
{
    if (!m_exif)
        return false;
    exif = *m_exif;
    return true;
}
