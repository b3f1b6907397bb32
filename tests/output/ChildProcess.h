#pragma once
// A forked child for tests that need a second process. The child runs a function and
// leaves with its return value as exit status (never running the parent's tests or exit
// handlers); the parent waits with a time-out and kills a child that does not end.
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// In a forked child: becomes the program with the arguments; 127 when it cannot.
inline int ExecProgram(const std::string& exe, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return 127;
}

class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()>& body)
    {
        m_pid = ::fork();
        if (m_pid == 0)
            ::_exit(body());
    }
    ~ChildProcess()
    {
        if (m_pid > 0)
            Wait(std::chrono::seconds(0));
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // The child's exit status; -1 when it had to be killed or did not exit normally.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        if (m_pid <= 0)
            return m_status;
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid)
                break;
            if (r < 0 || std::chrono::steady_clock::now() >= until) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_pid = -1;
                return m_status = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        return m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// A name unique to this test process, for shared objects and files that other build
// trees' tests may create at the same time.
inline std::string UniqueName(const std::string& stem)
{
    static int counter = 0;
    return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

} // namespace testsupport
