#include "output/ExternalEncoder.h"

#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/RegStringValue.h"
#include "util/Settings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const QString kEncoderSetting = QStringLiteral("TMpgEnc");
const QString kPluginKey = QStringLiteral("Software\\VFPlugin\\");
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Time a program asked to stop gets before it is asked again, then killed.
constexpr auto kTerminateGrace = std::chrono::seconds(5);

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

int RunProgram(const std::vector<std::string>& argv, const std::function<bool()>& shouldStop)
{
    if (argv.empty() || argv[0].empty())
        return kProgramNotStarted;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return kProgramNotStarted;

    int status = 0;
    bool stopping = false;
    int signalsSent = 0;
    auto nextSignal = std::chrono::steady_clock::now();
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return kProgramAbnormalEnd;
        if (!stopping && shouldStop && shouldStop()) {
            stopping = true;
            nextSignal = std::chrono::steady_clock::now() + kTerminateGrace;
        }
        if (stopping && std::chrono::steady_clock::now() >= nextSignal && signalsSent < 2) {
            ::kill(pid, signalsSent == 0 ? SIGTERM : SIGKILL);
            ++signalsSent;
            nextSignal = std::chrono::steady_clock::now() + kTerminateGrace;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kProgramAbnormalEnd;
}
