// The cores a process may use: its affinity mask as a child started on fewer CPUs sees it,
// and control group CPU quotas read from file layouts like those of cgroup v1 and v2.

#include "platform/UsableCores.h"
#include "tests/support/AffinityChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A root with the given files (relative path, content).
class Layout {
public:
    // Parent folders are made as needed, so a case lists only its files. An empty list gives an
    // empty root.
    explicit Layout(const std::vector<std::pair<QString, QByteArray>>& files)
    {
        for (const auto& [path, content] : files) {
            const QString full = m_dir.filePath(path);
            QDir().mkpath(QFileInfo(full).path());
            QFile f(full);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
    }
    std::string Root() const { return m_dir.path().toStdString(); }

private:
    // The folder is deleted together with the layout, so the object must outlive each call that
    // reads from Root().
    QTemporaryDir m_dir;
};

const QByteArray kV2Mounts = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Only the second mount carries the cpu controller; the tmpfs and memory mounts are there to be
// passed over.
const QByteArray kV1Mounts = "36 27 0:32 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
                             "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                             "38 36 0:34 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

} // namespace

TEST(UsableCoresTest, ChildOnFewerCpusCountsItsMask)
{
    // The child runs this same test body, so it must answer and return before the part that starts
    // children. The name passed to AnswerOnCpus below has to match this test's name.
    if (testsupport::IsAffinityChild()) {
        testsupport::Answer(platform::UsableCores());
        return;
    }
    const int own = static_cast<int>(testsupport::OwnCpus().size());
    // The machine running the test may itself have a quota, which also lowers the child's answer.
    const int quota = platform::QuotaCores("/");
    for (int cpus : {1, 2, own}) {
        // With a single CPU the case of 2 cannot be set up and is skipped.
        if (cpus > own)
            continue;
        // With 8 own CPUs and a quota of 3, the children on 1, 2 and 8 CPUs answer 1, 2 and 3.
        const int expected = quota > 0 ? std::min(cpus, quota) : cpus;
        EXPECT_EQ(testsupport::AnswerOnCpus("UsableCoresTest.ChildOnFewerCpusCountsItsMask", cpus), expected)
            << cpus << " CPUs";
    }
    // This count is the mask alone, without the quota.
    EXPECT_EQ(platform::AffinityCores(), own);
}

TEST(UsableCoresTest, QuotasOfControlGroups)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        int quota; // cores, 0 for none
    };
    // Quota divided by period is rounded up: 250000 / 100000 gives 3 cores and 50000 / 100000
    // gives 1, so a quota below one core never reads as 0, which means none. The tightest group on
    // the way up wins, as where the parent's 1 core holds although the job says max. In the
    // container case the mount's root equals the group's path, so cpu.max lies directly in the
    // mount point. A quota of max, -1 or unreadable text counts as none.
    const Case cases[] = {
        {"v2, quota on the group",
         {{"proc/self/cgroup", "0::/user.slice/job\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/user.slice/job/cpu.max", "250000 100000\n"}},
         3},
        {"v2, the parent's is tighter",
         {{"proc/self/cgroup", "0::/user.slice/job\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"},
          {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}},
         1},
        {"v2, no limit",
         {{"proc/self/cgroup", "0::/job\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
         0},
        {"v2 in a container: the mount's top is the group",
         {{"proc/self/cgroup", "0::/docker/abc\n"},
          {"proc/self/mountinfo", "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
          {"sys/fs/cgroup/cpu.max", "50000 100000\n"}},
         1},
        {"v1, quota and period",
         {{"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n"},
          {"proc/self/mountinfo", kV1Mounts},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "600000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         6},
        {"v1, no quota (-1)",
         {{"proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
          {"proc/self/mountinfo", kV1Mounts},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         0},
        {"unreadable quota", {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", kV2Mounts},
                              {"sys/fs/cgroup/job/cpu.max", "lots 0\n"}}, 0},
        {"no control groups at all", {}, 0},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh root, so no file of an earlier case can leak into it.
        const Layout layout(c.files);
        EXPECT_EQ(platform::QuotaCores(layout.Root()), c.quota) << c.name;
        // The quota lowers the mask's count, never raises it.
        EXPECT_EQ(platform::UsableCores(8, layout.Root()), c.quota > 0 ? std::min(8, c.quota) : 8) << c.name;
        // A mask of 2 is below some of the quotas: with a quota of 6 the mask of 8 gives 6, but
        // this one stays at 2.
        EXPECT_EQ(platform::UsableCores(2, layout.Root()), c.quota > 0 ? std::min(2, c.quota) : 2) << c.name;
    }
}
