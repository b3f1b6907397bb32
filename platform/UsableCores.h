#pragma once
// The cores this process may run on: the CPUs of its affinity mask, lowered to the CPU quota
// of its control group where one is set (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" over
// "cpu.cfs_period_us", the tightest of the group and the groups above it).

#include <string>

namespace platform {

// At least 1.
int UsableCores();

// The CPUs of the calling thread's affinity mask (at least 1).
int AffinityCores();

// The whole cores the control group quota allows, read under `root` ("/" for this system:
// its /proc/self/cgroup, /proc/self/mountinfo and the group files); 0 when none is set or
// none can be read. A fraction of a core counts as one.
int QuotaCores(const std::string& root);

// The affinity count lowered to the quota found under `root`.
int UsableCores(int affinityCores, const std::string& root);

} // namespace platform
