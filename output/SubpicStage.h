#pragma once
// The pipeline stage that turns sub-pictures into DVD sub-picture units for the
// multiplexer.

#include "output/MpgFilters.h"

class CSubEnc : public CFilter {
public:
    explicit CSubEnc(bool pal) : m_pal(pal) {}

    // Codes one 32-bit bottom-up picture, shown two lines down from the top of the screen,
    // with colours and contrasts from the colour word; 1 when the unit went out.
    int EncodeSubpic(const uint8_t* picture, int extra, int width, int height, uint32_t colourWord, double start,
                     double end);

    int GetStreamKind() override { return kStreamSubpic; }
    int BeginStream(bufstream* out) override
    {
        m_out = out;
        return 1;
    }
    bool EndStream(int) override { return true; }
    unsigned GetFifoSize() override { return 2097152; }

private:
    bool m_pal;
    bufstream* m_out = nullptr;
};
