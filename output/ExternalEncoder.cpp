#include "output/ExternalEncoder.h"

#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/RegStringValue.h"
#include "util/Settings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QString kEncoderSetting = QStringLiteral("TMpgEnc");
const QString kPluginKey = QStringLiteral("Software\\VFPlugin\\");
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Time a program sent SIGTERM gets to end before it is killed.
constexpr auto kTerminateGrace = std::chrono::seconds(2);

} // namespace

int FindExternalEncoder(QString* path)
{
    CRegStringValue plugin(kPluginKey + QStringLiteral("Quillary"), QString(), true);
    plugin.Set(GetExeFolder() + QStringLiteral("OVTvfapi.dll"));

    QString exe = GetSettingString(kEncoderSetting);
    if (!exe.isEmpty() && !CanOpenFile(exe))
        exe.clear();
    if (exe.isEmpty()) {
        CRegStringValue installed(kPluginKey + QStringLiteral("TMpgEnc"), QString(), true);
        const QString named = installed.Get();
        if (named.isEmpty())
            return 0;
        exe = GetFolderPart(named) + QStringLiteral("TMpgEnc.exe");
        if (!CanOpenFile(exe))
            return 0;
        WriteSettingString(kEncoderSetting, exe);
    }
    if (path)
        *path = exe;
    return 1;
}

namespace {

// Closes every descriptor from 3 up except `keep`; only system calls (it runs between fork
// and exec).
void CloseDescriptorsFrom3(int keep)
{
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last)
            return;
        if (::syscall(SYS_close_range, first, last, 0u) == 0)
            return;
        rlimit limit {};
        const unsigned top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                 ? static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20))
                                 : 65536u;
        for (unsigned fd = first; fd <= last && fd < top; ++fd)
            ::close(static_cast<int>(fd));
    };
    if (keep >= 3) {
        closeRange(3, static_cast<unsigned>(keep) - 1);
        closeRange(static_cast<unsigned>(keep) + 1, ~0u);
    } else {
        closeRange(3, ~0u);
    }
}

// Forks and executes the program; its process id, or -1 when it could not be started.
pid_t StartProgram(char* const* args)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls from here to the exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent went before the death signal was armed
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            ::sigaction(s, &plain, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        CloseDescriptorsFrom3(report[1]);
        ::execve(args[0], args, environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    // Either side may set the group first; both set the same.
    ::setpgid(pid, pid);
    // The report pipe closes at the exec; an errno arrives when the exec failed.
    int error = 0;
    ssize_t n = 0;
    do
        n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

// True once the program has ended; it stays a zombie (its id and group held) until reaped.
bool HasEnded(pid_t pid, bool* failed)
{
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        *failed = errno != EINTR;
        return *failed;
    }
    return info.si_pid == pid;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, const std::function<bool()>& shouldStop)
{
    if (argv.empty() || argv[0].empty())
        return kProgramNotStarted;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = StartProgram(args.data());
    if (pid < 0)
        return kProgramNotStarted;

    bool stopping = false;
    bool killed = false;
    bool failed = false;
    auto killAt = std::chrono::steady_clock::now();
    while (!HasEnded(pid, &failed)) {
        if (!stopping && shouldStop && shouldStop()) {
            stopping = true;
            ::kill(-pid, SIGTERM);
            killAt = std::chrono::steady_clock::now() + kTerminateGrace;
        }
        if (stopping && !killed && std::chrono::steady_clock::now() >= killAt) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // What the program left running in its group goes with it (the group is still held).
    if (!failed)
        ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t r = 0;
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (failed || r != pid)
        return kProgramAbnormalEnd;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kProgramAbnormalEnd;
}
