#pragma once
// Peak resident memory of a stretch of a benchmark: the kernel's high-water mark, reset
// before the stretch starts.
#include <cstdio>
#include <cstring>

namespace benchmemory {

// Starts a new high-water mark from what the process holds now.
inline void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The highest resident memory since the last reset (or the start), in megabytes.
inline double PeakMegabytes()
{
    double megabytes = 0.0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kilobytes = 0;
            if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) {
                megabytes = kilobytes / 1024.0;
                break;
            }
        }
        std::fclose(f);
    }
    return megabytes;
}

} // namespace benchmemory
