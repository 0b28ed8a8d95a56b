// The Claude renewal's locks, which the `claude` tool shares, as the real program leaves them:
// in a private network where Claude's hosts are a local stand-in that takes the token request
// and never answers, `omrivi --probe-claude` and `omrivi --headless` are told to end while the
// request is out. However they end, no lock folder and no owner file may stay behind, or every
// renewal, the tool's included, would wait for them in vain for a minute.

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "sources/claude/fake_claude.hpp"
#include "support/private_network.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using namespace std::chrono_literals;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

struct EndingCase {
    const char* mode;
    std::vector<int> signals;   // sent one after the other
    std::optional<int> status;  // none: the program ends by the last signal
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.mode;
    for (const int number : c.signals)
        *out << " SIG" << sigabbrev_np(number);
}

class RenewalLocks : public ::testing::TestWithParam<EndingCase> {
  protected:
    static void SetUpTestSuite() {
        unavailable = testing::enterPrivateNetwork({"platform.claude.com", "api.anthropic.com"});
    }

    void SetUp() override {
        if (unavailable)
            GTEST_SKIP() << "no private network: " << *unavailable;
    }

    std::string folder() const { return home.path() + "/.claude"; }
    // Everything that a renewal holds: its lock folder, the owner file that names the holder,
    // the lock of the tool's older versions beside the folder, and the write lock.
    std::vector<std::string> lockPaths() const {
        return {folder() + "/.oauth_refresh.lock", folder() + "/.oauth_refresh.lock.owner",
                folder() + ".lock", folder() + "/.storage-write.lock"};
    }

    static inline std::optional<std::string> unavailable;
    testing::TempHome home;
};

// Ctrl-C, Ctrl-\, a closed terminal or a service manager, once or twice (the second while the
// monitor still waits for the renewal to store its token).
TEST_P(RenewalLocks, NoneIsLeftBehindWhenTheProgramIsEndedMidRequest) {
    const nlohmann::json record = {
        {"claudeAiOauth",
         {{"accessToken", "sk-ant-oat01-spent"},
          {"refreshToken", "sk-ant-ort01-kept"},
          {"expiresAt", 1'000'000'000'000},  // long expired: renewed first
          {"scopes", {"user:inference", "user:profile"}}}}};
    home.writeFile(".claude/.credentials.json", record.dump(), 0600);
    testing::RawServer standIn(std::nullopt, 443);  // takes the TLS connection, then silence

    platform::ChildSpec spec;
    spec.executable = OMRIVI_BINARY;
    spec.arguments = {GetParam().mode};
    spec.environment = testing::environmentInHome(home.path());
    spec.pipeOutput = false;
    platform::ChildProcess omrivi(spec);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!standIn.accepted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(standIn.accepted()) << "no token request came";
    // The request goes out with the renewal's locks held.
    ASSERT_TRUE(exists(lockPaths()[0]));
    ASSERT_TRUE(exists(lockPaths()[1]));
    ASSERT_TRUE(exists(lockPaths()[2]));

    for (const int number : GetParam().signals) {
        ASSERT_EQ(::kill(omrivi.pid(), number), 0);
        std::this_thread::sleep_for(300ms);  // well inside the monitor's ending
    }
    ASSERT_TRUE(omrivi.waitForExit(10000ms));
    EXPECT_EQ(omrivi.exitStatus(), GetParam().status);
    for (const auto& path : lockPaths())
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_EQ(nlohmann::json::parse(home.read(".claude/.credentials.json")), record);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
}

// The monitor ends in order on the first signal, with status 0, and at once on a second.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, RenewalLocks,
    ::testing::Values(EndingCase{"--probe-claude", {SIGINT}, std::nullopt},
                      EndingCase{"--probe-claude", {SIGTERM}, std::nullopt},
                      EndingCase{"--probe-claude", {SIGHUP}, std::nullopt},
                      EndingCase{"--probe-claude", {SIGQUIT}, std::nullopt},
                      EndingCase{"--headless", {SIGTERM}, 0}, EndingCase{"--headless", {SIGINT}, 0},
                      EndingCase{"--headless", {SIGHUP}, 0}, EndingCase{"--headless", {SIGQUIT}, 0},
                      EndingCase{"--headless", {SIGTERM, SIGINT}, std::nullopt}),
    [](const auto& info) {
        std::string name = std::string(info.param.mode + 2);
        for (const int number : info.param.signals)
            name += std::string("_SIG") + sigabbrev_np(number);
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

}  // namespace
}  // namespace omrivi
