/*
 * Checks when the movie environment counts as usable and which layer calls it makes over its
 * lifetime. A fake layer appends each call to a log owned by the test, and the environment is
 * built and destroyed around it so that the whole sequence can be compared. A last test looks at
 * the process-wide environment.
 */
#include "util/QtEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FakeLayer : public CQuickTimeEnvironment::IMovieLayer {
public:
    // The log is borrowed and must outlive the layer, which still writes to it during tear-down.
    FakeLayer(std::vector<std::string>* log, bool ok, std::uint32_t version)
        : m_log(log)
        , m_ok(ok)
        , m_version(version)
    {
    }
    void Initialise() override { m_log->push_back("init"); }
    bool QueryVersion(std::uint32_t& version) override
    {
        m_log->push_back("query");
        // The version is filled in even when the query fails, so the test can tell that the
        // environment reports 0 and not this number.
        version = m_version;
        return m_ok;
    }
    void EnterMovies() override { m_log->push_back("enter"); }
    void ExitMovies() override { m_log->push_back("exit"); }
    void Terminate() override { m_log->push_back("term"); }

private:
    std::vector<std::string>* m_log;
    bool m_ok;
    std::uint32_t m_version;
};

TEST(QtEnvironment, VersionRuleAndStartTearDownOrder)
{
    struct Case {
        bool ok;
        std::uint32_t version;
        bool available;
    };
    // The limit is tested from both sides: 0x06008000 is accepted and 0x06007FFF, one less, is
    // refused.
    const Case cases[] = {
        {true, 0x06008000, true},
        {true, 0x07048000, true},
        {true, 0x05028000, false},
        {true, 0x06007FFF, false},
        {false, 0x07048000, false},  // failed query
        {true, 0x80000000u, false},  // negative as a signed 32-bit number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " ok " << c.ok);
        EXPECT_EQ(CQuickTimeEnvironment::IsUsableVersion(c.ok, c.version), c.available);
        std::vector<std::string> log;
        {
            // The inner scope destroys the environment before the log is compared; otherwise
            // "exit" and "term" would be absent. An unusable version skips "enter" and "exit" but
            // is still terminated.
            CQuickTimeEnvironment env(std::make_unique<FakeLayer>(&log, c.ok, c.version));
            EXPECT_EQ(env.IsAvailable(), c.available);
            EXPECT_EQ(env.GetVersion(), c.ok ? c.version : 0u);
        }
        const std::vector<std::string> expected = c.available
            ? std::vector<std::string>{"init", "query", "enter", "exit", "term"}
            : std::vector<std::string>{"init", "query", "term"};
        EXPECT_EQ(log, expected);
    }
}

TEST(QtEnvironment, ProcessEnvironmentReportsMovieSupport)
{
    const CQuickTimeEnvironment& env = GetQuickTimeEnvironment();
    EXPECT_EQ(&env, &GetQuickTimeEnvironment());
    EXPECT_TRUE(env.IsAvailable());
    EXPECT_EQ(env.GetVersion(), CQuickTimeEnvironment::kSoundExtractionVersion);
}

} // namespace
