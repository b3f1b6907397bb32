// Reduction of decoded rows into a smaller target, block by block.
#include "media/PicDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Takes the smaller of the two side ratios, rounded down, so that neither side falls below its
// request: 4000 x 3000 asked at 1000 x 1000 gives ratios 4 and 3, so factor 3 and a 1334 x 1000
// target.
int PLReductionFactor(int width, int height, int requestedWidth, int requestedHeight)
{
    const double rw = requestedWidth > 0 ? double(width) / requestedWidth : 1.0;
    const double rh = requestedHeight > 0 ? double(height) / requestedHeight : 1.0;
    const double r = std::floor(std::min(rw, rh));
    return r >= PL_MAX_REDUCTION ? PL_MAX_REDUCTION : r >= 1.0 ? int(r) : 1;
}

// The target sizes are computed from m_factor, which works because m_factor is declared before
// them in the class.
PLRowReducer::PLRowReducer(PLBmp& target, int width, int height, int factor, Order order)
    : m_target(target), m_width(width), m_height(height), m_factor(std::clamp(factor, 1, PL_MAX_REDUCTION)),
      m_order(order), m_targetWidth((width + m_factor - 1) / m_factor),
      m_targetHeight((height + m_factor - 1) / m_factor)
{
    if (width <= 0 || height <= 0 || target.GetWidth() != m_targetWidth || target.GetHeight() != m_targetHeight)
        throw PLTextException(PL_ERRDECODER, "Target bitmap does not match the picture.");
    // Sequential rows need the sums of just one target row, which are reused; rows in any order
    // need them for every target row.
    const size_t rows = m_factor == 1 || order == Order::Sequential ? 1 : size_t(m_targetHeight);
    if (m_factor > 1)
        m_sums.assign(size_t(m_targetWidth) * 4 * rows, 0);
    m_written.assign(size_t(m_targetHeight), 0);
}

void PLRowReducer::PutRow(int y, const uint8_t* bgra, int x0, int count, int step)
{
    if (y < 0 || y >= m_height || step <= 0)
        return;
    if (count < 0)
        count = m_width;
    // only the pixels inside the picture
    if (x0 < 0) {
        // Skips whole steps until the column is inside: x0 -5 with step 2 skips 3 pixels and goes
        // on at column 1.
        const int skip = (-x0 + step - 1) / step;
        bgra += size_t(skip) * 4;
        count -= skip;
        x0 += skip * step;
    }
    if (count <= 0 || x0 >= m_width)
        return;
    // Counts the columns still inside: width 10, x0 1 and step 4 leave (9 + 3) / 4 = 3, namely 1,
    // 5 and 9.
    count = std::min<int>(count, (m_width - x0 + step - 1) / step);
    if (m_factor == 1) {
        PutDirect(y, bgra, x0, count, step);
        return;
    }
    const int row = y / m_factor;
    if (m_order == Order::Any) {
        Add(m_sums.data() + size_t(row) * size_t(m_targetWidth) * 4, bgra, x0, count, step);
        return;
    }
    // A new target row means the previous one is complete. Going back to an earlier row would
    // overwrite it with the later rows alone, hence the order that Sequential demands.
    if (row != m_current) {
        if (m_current >= 0)
            WriteRow(m_current, m_sums.data());
        m_current = row;
    }
    Add(m_sums.data(), bgra, x0, count, step);
}

void PLRowReducer::PutDirect(int y, const uint8_t* bgra, int x0, int count, int step)
{
    uint8_t* line = m_target.GetLine(y);
    // Only the first visit clears the line, and only if its pixels leave gaps; clearing again
    // would wipe out earlier passes.
    if (!m_written[size_t(y)]) {
        m_written[size_t(y)] = 1;
        if (x0 != 0 || step != 1 || count < m_width)
            std::memset(line, 0, size_t(m_width) * 4);
    }
    if (step == 1) {
        std::memcpy(line + size_t(x0) * 4, bgra, size_t(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i)
        std::memcpy(line + size_t(x0 + i * step) * 4, bgra + size_t(i) * 4, 4);
}

void PLRowReducer::Add(uint32_t* sums, const uint8_t* bgra, int x0, int count, int step) const
{
    auto add = [](uint32_t* s, const uint8_t* p) {
        const uint32_t a = p[3];
        // The largest sum is 256 x 256 x 255 x 255 = 4,261,478,400, which still fits in 32 bits.
        s[0] += p[0] * a;
        s[1] += p[1] * a;
        s[2] += p[2] * a;
        s[3] += a;
    };
    if (step != 1) {
        for (int i = 0; i < count; ++i, bgra += 4)
            add(sums + size_t((x0 + i * step) / m_factor) * 4, bgra);
        return;
    }
    // a block at a time, summed apart first
    const int end = x0 + count;
    for (int x = x0; x < end;) {
        const int block = x / m_factor;
        // Stops at the block's edge or the run's end: with factor 4, a run from column 6 gives two
        // pixels to block 1 and goes on with block 2.
        const int stop = std::min(end, (block + 1) * m_factor);
        uint32_t blockSums[4] = {0, 0, 0, 0};
        for (; x < stop; ++x, bgra += 4)
            add(blockSums, bgra);
        uint32_t* s = sums + size_t(block) * 4;
        for (int c = 0; c < 4; ++c)
            s[c] += blockSums[c];
    }
}

void PLRowReducer::WriteRow(int targetRow, uint32_t* sums)
{
    const uint64_t high = uint64_t(std::min(m_factor, m_height - targetRow * m_factor));
    uint8_t* out = m_target.GetLine(targetRow);
    for (int x = 0; x < m_targetWidth; ++x, sums += 4, out += 4) {
        // Edge blocks count just the pixels they hold. Colour is divided by the alpha sum but
        // alpha by n: an opaque pixel of blue 200 beside a transparent one gives blue 200 and
        // alpha 128.
        const uint64_t n = uint64_t(std::min(m_factor, m_width - x * m_factor)) * high;
        const uint64_t a = sums[3];
        for (int c = 0; c < 3; ++c)
            out[c] = a ? uint8_t((sums[c] + a / 2) / a) : 0;
        out[3] = uint8_t((a + n / 2) / n);
        // Leaves the sums empty for the next target row, which uses the same buffer in sequential
        // order.
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
    }
    m_written[size_t(targetRow)] = 1;
}

void PLRowReducer::Finish()
{
    if (m_factor > 1 && m_order == Order::Any) {
        for (int y = 0; y < m_targetHeight; ++y)
            WriteRow(y, m_sums.data() + size_t(y) * size_t(m_targetWidth) * 4);
        return;
    }
    // No later row comes to push out the last one, so it is written here.
    if (m_factor > 1 && m_current >= 0) {
        WriteRow(m_current, m_sums.data());
        m_current = -1;
    }
    for (int y = 0; y < m_targetHeight; ++y)
        if (!m_written[size_t(y)]) {
            std::memset(m_target.GetLine(y), 0, size_t(m_targetWidth) * 4);
            m_written[size_t(y)] = 1;
        }
}
