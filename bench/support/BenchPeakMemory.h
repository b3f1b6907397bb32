#pragma once
// The peak resident memory of a stretch of work over what was resident before it: the
// kernel's high-water mark is reset when the meter starts (after the allocator gave back what
// it could) and read when asked.
#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string>

namespace benchpeak {

// A value of /proc/self/status in MB (its lines read "VmHWM:   1234 kB").
inline double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ':';
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) {
            std::istringstream value(line.substr(prefix.size()));
            double kilobytes = 0.0;
            value >> kilobytes;
            return kilobytes / 1024.0;
        }
    return 0.0;
}

class Meter {
public:
    Meter()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        m_base = StatusMegabytes("VmRSS");
    }
    // MB resident at the peak since the start beyond what was resident at the start.
    double PeakMegabytes() const { return StatusMegabytes("VmHWM") - m_base; }

private:
    double m_base = 0.0;
};

} // namespace benchpeak
