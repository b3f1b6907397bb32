#pragma once
// Runs one case of this test program again in a child process started on fewer CPUs: the
// child is forked, pinned to the first `cpus` CPUs of this process's own mask, and executes
// the program afresh with only that case selected and QUILLARY_AFFINITY_CHILD set. The case
// prints its finding as "answer=<int>"; the parent gets that number (-1 when none came).

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// True inside such a child.
inline bool IsAffinityChild()
{
    return std::getenv("QUILLARY_AFFINITY_CHILD") != nullptr;
}

// The CPUs this process may run on, lowest first.
inline std::vector<int> OwnCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set))
                cpus.push_back(i);
    return cpus;
}

// What the case `filter` (a --gtest_filter pattern) printed in a child on `cpus` CPUs.
inline int AnswerOnCpus(const std::string& filter, int cpus)
{
    const std::vector<int> own = OwnCpus();
    if (cpus < 1 || static_cast<size_t>(cpus) > own.size())
        return -1;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string flag = "--gtest_filter=" + filter;
    const pid_t pid = n > 0 ? fork() : -1;
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < cpus; ++i)
            CPU_SET(own[static_cast<size_t>(i)], &set);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (sched_setaffinity(0, sizeof set, &set) != 0 || setenv("QUILLARY_AFFINITY_CHILD", "1", 1) != 0)
            _exit(127);
        char* argv[] = {self, const_cast<char*>(flag.c_str()), nullptr};
        execv(self, argv);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t got; pid > 0 && (got = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const size_t at = text.find("answer=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
}

// In the child: prints the finding for the parent.
inline void Answer(int value)
{
    std::printf("answer=%d\n", value);
    std::fflush(stdout);
}

} // namespace testsupport
