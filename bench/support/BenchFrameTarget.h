#pragma once
// A stepped clock and a bottom-up frame buffer of three frames, as an export drives a render
// model.
#include "render/FrameClock.h"

#include "media/FrameBuffers.h"
#include "media/Vexa.h"

namespace benchframes {

struct Target {
    CVexaBlock blocks[3];
    CTripleBufLock lock;
    CTripleBuf frames;
    CTimerGenerate clock;
    Target(int width, int height, int frameCount)
    {
        CBmpView views[3];
        for (int i = 0; i < 3; ++i) {
            int step = 0;
            blocks[i].reset(CVexa::ippiMalloc_8u_C4(width, height, &step));
            views[i].Attach(blocks[i].get(), width, height, -step);
        }
        frames.Init(&lock, views);
        clock.SetFrameRate(25.0);
        clock.SetFrameCount(frameCount);
    }
};

} // namespace benchframes
