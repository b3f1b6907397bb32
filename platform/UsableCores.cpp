/*
 * Finds how many CPU cores the process may use: the number its affinity allows, lowered to the
 * tightest control group quota. QuotaCores reads the process's groups, FindMount finds where their
 * hierarchy is mounted, and Tightest climbs from the group's folder to the top of the mount,
 * reading v1 or v2 quota files on the way. Throughout, 0 means that no quota was found, so a
 * missing or malformed file leaves the affinity count in force. The root is put before the /proc
 * and mount paths, so a folder tree can take the place of the real system.
 */
#include "platform/UsableCores.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The path must begin with '/'. One trailing '/' of the root is dropped: "/tmp/x/" and "/proc"
// give "/tmp/x/proc".
std::string Join(const std::string& root, const std::string& path)
{
    if (root.empty() || root == "/")
        return path;
    return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

bool ReadLine(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

// Cores for a quota over a period, rounded up; 0 without a quota.
int CoresOf(double quota, double period)
{
    // Written as negations so that NaN is turned away too. The -1 that v1 uses for "no limit" also
    // ends here.
    if (!(quota > 0) || !(period > 0) || !std::isfinite(quota / period))
        return 0;
    // A quota of 150000 over 100000 is 1.5 and gives 2 cores. The small subtraction keeps a
    // rounding error just above a whole number from adding a core; the limits give a tiny quota
    // one core and keep the cast within int.
    return static_cast<int>(std::clamp(std::ceil(quota / period - 1e-9), 1.0, 1e6));
}

int CoresV2(const std::string& dir)
{
    std::string line;
    if (!ReadLine(dir + "/cpu.max", line))
        return 0;
    std::istringstream in(line);
    std::string quota;
    double period = 0;
    // The line "max 100000" means no limit, while "200000 100000" gives 2 cores.
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    try {
        return CoresOf(std::stod(quota), period);
    } catch (...) {
        return 0;
    }
}

int CoresV1(const std::string& dir)
{
    std::string quota, period;
    if (!ReadLine(dir + "/cpu.cfs_quota_us", quota) || !ReadLine(dir + "/cpu.cfs_period_us", period))
        return 0;
    // std::stod throws on text that is no number or is out of range.
    try {
        return CoresOf(std::stod(quota), std::stod(period));
    } catch (...) {
        return 0;
    }
}

// A mount of a control group hierarchy: where it is and which group its top is.
struct Mount {
    std::string point;
    std::string top;
};

// The mount of the v2 hierarchy, or of the v1 one that carries the cpu controller.
bool FindMount(const std::string& root, bool v2, Mount& mount)
{
    for (const std::string& line : Lines(Join(root, "/proc/self/mountinfo"))) {
        // The number of optional fields before " - " varies, so the type and options are counted
        // from the dash and the mount's top and point from the start of the line.
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        const std::vector<std::string> head = Split(line.substr(0, dash), ' ');
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source, options;
        tail >> type >> source >> options;
        if (head.size() < 5)
            continue;
        const bool match = v2 ? type == "cgroup2" : type == "cgroup" && [&] {
            const std::vector<std::string> opts = Split(options, ',');
            // Compared as whole words, so "cpuset" or "cpuacct" does not pass for "cpu".
            return std::find(opts.begin(), opts.end(), "cpu") != opts.end();
        }();
        if (match) {
            mount = {head[4], head[3]};
            return true;
        }
    }
    return false;
}

// The tightest quota from the group's folder up to the top of its mount.
int Tightest(const std::string& root, const Mount& mount, std::string group, int (*read)(const std::string&))
{
    // The group as the mount shows it: below the group at its top.
    if (mount.top != "/" && group.compare(0, mount.top.size(), mount.top) == 0)
        group = group.substr(mount.top.size());
    // A group outside the process's cgroup namespace is shown with ".." parts; such a path is not
    // joined to the mount point.
    if (group.find("..") != std::string::npos)
        return 0;
    int best = 0;
    // A parent's quota binds the groups below it, so the parents are read as well: "/a/b", then
    // "/a", then "/", which stands for the mount point itself.
    for (;;) {
        const int cores = read(Join(root, mount.point + (group == "/" ? std::string() : group)));
        if (cores > 0)
            best = best > 0 ? std::min(best, cores) : cores;
        if (group.empty() || group == "/")
            break;
        const size_t slash = group.find_last_of('/');
        group = slash == std::string::npos || slash == 0 ? std::string("/") : group.substr(0, slash);
    }
    return best;
}

} // namespace

int AffinityCores()
{
    // The kernel answers EINVAL when the mask is too small for its CPU count, so the size doubles
    // from CPU_SETSIZE up to 65536. Any other error ends the search.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set)
            break;
        CPU_ZERO_S(bytes, set.get());
        if (sched_getaffinity(0, bytes, set.get()) == 0)
            return std::max(1, CPU_COUNT_S(bytes, set.get()));
        if (errno != EINVAL)
            break;
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int QuotaCores(const std::string& root)
{
    int best = 0;
    for (const std::string& line : Lines(Join(root, "/proc/self/cgroup"))) {
        // id:controllers:path
        const size_t a = line.find(':');
        // A missing first colon carries over to b, so the one check below covers both.
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string group = line.substr(b + 1);
        // The v2 entry looks like "0::/user.slice"; v1 entries name their controllers, as in
        // "4:cpu,cpuacct:/x".
        const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
        const std::vector<std::string> names = Split(controllers, ',');
        if (!v2 && std::find(names.begin(), names.end(), "cpu") == names.end())
            continue;
        Mount mount;
        if (!FindMount(root, v2, mount))
            continue;
        const int cores = Tightest(root, mount, group, v2 ? &CoresV2 : &CoresV1);
        // v1 and v2 entries can both be listed. The smallest quota wins, and 0 is kept out of the
        // comparison because it would win as "none".
        if (cores > 0)
            best = best > 0 ? std::min(best, cores) : cores;
    }
    return best;
}

int UsableCores(int affinityCores, const std::string& root)
{
    const int cores = std::max(1, affinityCores);
    const int quota = QuotaCores(root);
    // With 8 cores allowed, a quota of 3 gives 3, and a quota of 0 leaves 8.
    return quota > 0 ? std::min(cores, quota) : cores;
}

int UsableCores()
{
    return UsableCores(AffinityCores(), "/");
}

} // namespace platform
