/*
 * Turns one 32-bit picture into a coded DVD sub-picture unit and passes it to the output stream in
 * two steps, first the bytes and then a record with their count and start time. BeginStream must
 * have set the stream, else nothing is sent.
 */
#include "output/SubpicStage.h"

#include "output/SubpicEncoder.h"

#include <cmath>

int CSubEnc::EncodeSubpic(const uint8_t* picture, int, int width, int height, uint32_t w, double start, double end)
{
    // Shown from line 2, two lines less high: a picture of two lines or fewer has nothing
    // left to show.
    if (!m_out || height <= 2)
        return 0;
    // CreateSubpic turns the y of -1 into 2 and takes two off the height, so a picture of 100
    // lines keeps 98.
    std::unique_ptr<LDvdSubpic> sp =
        CreateSubpic(picture, m_pal, width, height, 0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, -1, -1, start);
    if (!sp)
        return 0;
    sp->SetEnd(end);
    const uint8_t b0 = w & 0xFF, b1 = (w >> 8) & 0xFF, b2 = (w >> 16) & 0xFF, b3 = (w >> 24) & 0xFF;
    sp->SetColours(b0 & 0x0F, b0 & 0x0F, b2 & 0x0F, b1 & 0x0F);
    sp->SetContrasts(b3 >> 4, b0 >> 4, b2 >> 4, b1 >> 4);
    std::vector<uint8_t> unit;
    int size = 0;
    if (EncodeSubpicUnit(sp.get(), unit, size, false) != 0 || size <= 0)
        return 0;
    const auto n = static_cast<unsigned>(size);
    if (m_out->Write(m_out, unit.data(), n) != n)
        return 0;
    mcodec::SubpicRecord rec{};
    rec.bytes = n;
    rec.start = start < 0 ? 0 : std::llround(start * mcodec::kClock);
    return m_out->SendInfo(m_out, 0, bsinfo::kSubpicUnit, &rec, sizeof rec) < 0 ? 0 : 1;
}
