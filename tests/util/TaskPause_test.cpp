/*
 * Checks the registry of pausable tasks: objects join it when constructed, leave it when
 * destroyed, and are paused and resumed in the order they joined. Test tasks write to one shared
 * log, which the fixture clears before each test, and the tests compare the whole log.
 */
#include "util/TaskPause.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

class Task : public CTaskPause {
public:
    explicit Task(std::string name)
        : m_name(std::move(name))
    {
    }
    // Runs inside Pause, after the log entry, so a test can change the registry in the middle of a
    // walk.
    std::function<void()> onPause;
    void Pause() override
    {
        g_log.push_back("pause " + m_name);
        if (onPause)
            onPause();
    }
    void Resume() override { g_log.push_back("resume " + m_name); }

private:
    std::string m_name;
};

class TaskPauseTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(TaskPauseTest, CallsTasksInRegistrationOrderSkippingTheException)
{
    Task a("a"), b("b"), c("c");
    PauseAllExcept(&a);
    PauseAllExcept(nullptr);
    ResumeAll();
    const std::vector<std::string> expected = {
        "pause b", "pause c",
        "pause a", "pause b", "pause c",
        "resume a", "resume b", "resume c",
    };
    EXPECT_EQ(g_log, expected);
}

TEST_F(TaskPauseTest, DestroyedTasksLeaveTheRegistry)
{
    Task a("a");
    {
        Task gone("gone");
    }
    auto later = std::make_unique<Task>("later");
    later.reset();
    Task d("d");
    PauseAllExcept(nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause a", "pause d"}));
}

TEST_F(TaskPauseTest, ATaskDestroyedDuringTheWalkIsSkipped)
{
    Task a("a");
    auto b = std::make_unique<Task>("b");
    Task c("c");
    // Destroys the next task while the walk is still at the first one; the walk must not call it
    // afterwards.
    a.onPause = [&] { b.reset(); };
    PauseAllExcept(nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause a", "pause c"}));
}

TEST_F(TaskPauseTest, ResumeAllOnUnwindOnlyActsForExceptions)
{
    Task a("a");
    {
        // Leaving the scope normally must resume nothing.
        ResumeAllOnUnwind guard;
    }
    EXPECT_TRUE(g_log.empty());
    try {
        // The guard is destroyed while the exception unwinds, so "resume a" is logged before the
        // handler is entered.
        ResumeAllOnUnwind guard;
        PauseAllExcept(nullptr);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"pause a", "resume a"}));
}

} // namespace
