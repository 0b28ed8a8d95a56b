#include "sources/gemini/gemini_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The report the tool printed for a signed-in user with three quota groups.
const std::string kReport = testing::readFile(OMRIVI_FIXTURES "/gemini/usage-report.json");

constexpr const char* kNotFound =
    "Az Antigravity CLI nem található. Telepítsd, majd jelentkezz be az agy paranccsal.";
constexpr const char* kSignIn =
    "Jelentkezz be az Antigravity CLI-be: indítsd el az agy parancsot, és lépj be a "
    "Google-fiókoddal.";
constexpr const char* kTooLarge = "Túl nagy válasz érkezett az Antigravitytől.";
constexpr const char* kNoReply =
    "Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.";
constexpr const char* kRetrieval =
    "Az Antigravity nem tudta lekérni a Gemini-keretet. Ellenőrizd a kapcsolatot és a "
    "bejelentkezést.";
constexpr const char* kFormat =
    "Az Antigravity válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";
constexpr const char* kNoPercentage = "Ehhez a fiókhoz nem érkezett százalékos Gemini-keret.";
constexpr const char* kShuttingDown = "Az alkalmazás leáll.";

std::string printing(const std::string& text) {
    return "cat <<'REPORT'\n" + text + "\nREPORT";
}

// A fake `agy` at `where` in a temporary home (".local/bin"): it records how it was started
// (arguments, working directory, PATH, its process id, whether the log file was there), then
// runs `body`.
class FakeAgy {
  public:
    explicit FakeAgy(const std::string& body, const std::string& where = ".local/bin/agy") {
        executable = home.writeScript(
            where, "#!/bin/sh\ndir=" + testing::shellQuote(home.path()) +
                       "\n"
                       "pwd > \"$dir/cwd\"; printf '%s\\n' \"$PATH\" > \"$dir/path\"\n"
                       "printf '%s\\n' \"$@\" > \"$dir/args\"\n"
                       "[ -e \"$8\" ] && echo yes > \"$dir/log-existed\"\n"
                       "echo $$ > \"$dir/pid\"\n" +
                       body + "\n");
    }

    // A keychain tool that records its arguments and process id, then runs `body`.
    void keychainTool(const std::string& body) {
        home.writeScript("security", "#!/bin/sh\ndir=" + testing::shellQuote(home.path()) +
                                         "\nprintf '%s\\n' \"$@\" > \"$dir/security-args\"\n"
                                         "echo $$ > \"$dir/security-pid\"\n" +
                                         body + "\n");
        securityTool = home.path() + "/security";
    }

    GeminiReader::Options options(std::chrono::milliseconds deadline = 10s) {
        GeminiReader::Options result;
        result.home = home.path();
        result.candidates = {home.path() + "/missing/agy", executable};
        result.deadline = deadline;
        result.securityTool = securityTool;
        result.logDirectory = home.path() + "/support/Omrivi";
        result.slot = &slot;
        return result;
    }

    bool started() const { return fs::exists(home.path() + "/pid"); }
    pid_t pid() const { return std::stoi(home.read("pid")); }

    testing::TempHome home;
    std::string executable;
    std::string securityTool = home.path() + "/no-such-keychain-tool";
    platform::ChildSlot slot;
};

struct Failure {
    std::string text;
    std::optional<std::string> recoveryCommand;
    bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.text << " [" << failure.recoveryCommand.value_or("-") << "]";
}

Failure failureOf(const GeminiReader::Options& options) {
    try {
        GeminiReader::fetch(options);
    } catch (const UsageError& error) {
        return {error.text, error.recoveryCommand};
    } catch (const std::exception& error) {
        return {describe(error), std::nullopt};
    }
    return {"(no failure)", std::nullopt};
}

TEST(GeminiReader, RunsTheToolWithItsArgumentsDirectoryAndPath) {
    FakeAgy fake(printing(kReport));
    const std::string log = fake.home.path() + "/support/Omrivi/agy.log";
    fake.home.writeFile("support/Omrivi/agy.log", "the previous run\n");

    const BucketMap buckets = GeminiReader::fetch(fake.options());
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets.at("gemini").used(), 26);
    EXPECT_EQ(buckets.count("gemini:claude-and-gpt-models"), 1u);
    EXPECT_EQ(buckets.count("gemini:gemini-4-argon"), 1u);

    EXPECT_EQ(fake.home.read("args"),
              "-p\n/usage\n--output-format\njson\n--print-timeout\n25s\n--log-file\n" + log + "\n");
    EXPECT_EQ(fake.home.read("cwd"), fake.home.path() + "\n");
    EXPECT_EQ(fake.home.read("path"),
              fake.home.path() +
                  "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin\n");
    EXPECT_FALSE(fs::exists(fake.home.path() + "/log-existed"));  // removed before the run
    EXPECT_TRUE(fs::is_directory(fake.home.path() + "/support/Omrivi"));
    EXPECT_EQ(GeminiReader::logFile(fake.options()), log);
    EXPECT_TRUE(testing::goneWithin(fake.pid()));
}

TEST(GeminiReader, UnusableOutputIsJudgedByItsWords) {
    const Failure signIn{kSignIn, "agy"};
    const struct {
        std::string output;
        Failure failure;
    } cases[] = {
        // Not a report: "logged in", "login" and "sign in" ask for a sign-in.
        {"Error: you are not LOGGED IN.", signIn},
        {"Please run Login first", signIn},
        {"Sign In to continue", signIn},
        {"\xff\xfe broken bytes, then LOGIN", signIn},
        {R"({"status":1,"message":"login required"})", signIn},
        {"UNAUTHENTICATED", {kFormat, std::nullopt}},
        {"something else entirely", {kFormat, std::nullopt}},
        {R"({"status":"SUCCESS","command":[]})", {kFormat, std::nullopt}},
        // A report that did not succeed: "logged in", "login" and "unauthenticated".
        {R"({"status":"ERROR","error":"UNAUTHENTICATED"})", signIn},
        {R"({"error":"not logged in"})", signIn},
        {R"({"status":"FAILED","hint":"Login again"})", signIn},
        {R"({"status":"ERROR","hint":"please sign in"})", {kRetrieval, std::nullopt}},
        {R"({"status":"success"})", {kRetrieval, std::nullopt}},
        {R"({})", {kRetrieval, std::nullopt}},
        // A successful report without a usable window.
        {R"({"status":"SUCCESS"})", {kNoPercentage, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        FakeAgy fake(printing(c.output));
        EXPECT_EQ(failureOf(fake.options()), c.failure);
    }
}

TEST(GeminiReader, SilentToolsAreToldApartByWhetherTheyEnded) {
    {
        FakeAgy fake("exit 0");
        EXPECT_EQ(failureOf(fake.options()).text, kRetrieval);
    }
    {
        FakeAgy fake("trap '' TERM; sleep 30");
        EXPECT_EQ(failureOf(fake.options(600ms)).text, kNoReply);
        EXPECT_TRUE(testing::goneWithin(fake.pid()));  // killed despite ignoring SIGTERM
    }
    {
        FakeAgy fake("exec >&-; sleep 30");  // closes its output but keeps running
        EXPECT_EQ(failureOf(fake.options()).text, kNoReply);
        EXPECT_TRUE(testing::goneWithin(fake.pid()));
    }
}

TEST(GeminiReader, OutputAboveTwoMillionBytesIsRefused) {
    {
        FakeAgy fake("head -c 2000001 /dev/zero | tr '\\0' 'a'; sleep 30");
        EXPECT_EQ(failureOf(fake.options()), (Failure{kTooLarge, std::nullopt}));
        EXPECT_TRUE(testing::goneWithin(fake.pid()));
    }
    {
        FakeAgy fake("head -c 2000000 /dev/zero | tr '\\0' 'a'");
        EXPECT_EQ(failureOf(fake.options()).text, kFormat);
    }
}

TEST(GeminiReader, TheKeychainToolDecidesTheSignIn) {
    {
        FakeAgy fake(printing(kReport));
        fake.keychainTool("exit 0");
        EXPECT_EQ(GeminiReader::fetch(fake.options()).size(), 3u);
        EXPECT_EQ(fake.home.read("security-args"),
                  "find-generic-password\n-s\ngemini\n-a\nantigravity\n");
    }
    {
        FakeAgy fake(printing(kReport));
        fake.keychainTool("exit 44");
        EXPECT_FALSE(GeminiReader::signedIn(fake.options()));
        EXPECT_EQ(failureOf(fake.options()), (Failure{kSignIn, "agy"}));
        EXPECT_FALSE(fake.started());
    }
    {  // a keychain tool that cannot be started leaves the decision to the tool's report
        FakeAgy fake(printing(kReport));
        EXPECT_TRUE(GeminiReader::signedIn(fake.options()));
        fake.home.writeFile("security", "#!/bin/sh\nexit 1\n", 0644);  // not executable
        fake.securityTool = fake.home.path() + "/security";
        EXPECT_TRUE(GeminiReader::signedIn(fake.options()));
        EXPECT_EQ(GeminiReader::fetch(fake.options()).size(), 3u);
    }
}

TEST(GeminiReader, AHungKeychainToolIsEndedAndCountsAsSignedIn) {
    FakeAgy fake(printing(kReport));
    fake.keychainTool("trap '' TERM; sleep 30");
    auto options = fake.options();
    options.signInDeadline = 300ms;
    EXPECT_EQ(GeminiReader::fetch(options).size(), 3u);
    EXPECT_TRUE(testing::goneWithin(std::stoi(fake.home.read("security-pid"))));
}

TEST(GeminiReader, AMissingToolStartsNothing) {
    FakeAgy fake(printing(kReport));
    fake.keychainTool("exit 0");
    auto options = fake.options();
    options.candidates = {fake.home.path() + "/missing/agy"};
    fake.home.writeFile("elsewhere/agy", "#!/bin/sh\n", 0644);  // present but not executable
    options.candidates.push_back(fake.home.path() + "/elsewhere/agy");

    EXPECT_EQ(GeminiReader::executable(options), std::nullopt);
    // The vendor's install command, to copy; it is no sign-in.
    EXPECT_EQ(failureOf(options),
              (Failure{kNotFound, "curl -fsSL https://antigravity.google/cli/install.sh | bash"}));
    try {
        GeminiReader::fetch(options);
    } catch (const UsageError& error) {
        EXPECT_FALSE(error.signInNeeded);
    }
    EXPECT_FALSE(fs::exists(fake.home.path() + "/security-args"));
    EXPECT_FALSE(fake.started());
}

TEST(GeminiReader, CandidatesInOrderWithTheHomeCopyFirst) {
    EXPECT_EQ(GeminiReader::candidates("/home/u"),
              (std::vector<std::string>{"/home/u/.local/bin/agy", "/opt/homebrew/bin/agy",
                                        "/usr/local/bin/agy", "/usr/bin/agy"}));
    FakeAgy fake("exit 0");
    GeminiReader::Options options;
    options.home = fake.home.path();
    EXPECT_EQ(GeminiReader::executable(options), fake.executable);
}

TEST(GeminiReader, StopEndsTheRunningToolAndKeepsNewOnesFromStarting) {
    FakeAgy fake("sleep 30");
    fake.keychainTool("exit 0");
    Failure failure;
    std::thread fetcher([&] { failure = failureOf(fake.options(20s)); });
    while (!fake.started())
        std::this_thread::sleep_for(10ms);
    fake.slot.stop();
    fetcher.join();
    EXPECT_EQ(failure.text, kRetrieval);  // ended without a word
    EXPECT_TRUE(testing::goneWithin(fake.pid()));

    fs::remove(fake.home.path() + "/pid");
    fs::remove(fake.home.path() + "/security-args");
    EXPECT_EQ(failureOf(fake.options()), (Failure{kShuttingDown, std::nullopt}));
    EXPECT_FALSE(fake.started());
    EXPECT_TRUE(fs::exists(fake.home.path() + "/security-args"));  // checked before stopping
}

bool globalAgyInstalled() {
    const auto all = GeminiReader::candidates("/nonexistent");
    return std::any_of(all.begin() + 1, all.end(),
                       [](const std::string& path) { return fs::exists(path); });
}

testing::CommandResult probe(const FakeAgy& fake) {
    return testing::runWithHome(fake.home.path(),
                                "env -u XDG_DATA_HOME " OMRIVI_BINARY " --probe-gemini");
}

TEST(GeminiProbe, PrintsTheBucketMapAsOneCompactLine) {
    FakeAgy fake(printing(kReport));
    const auto result = probe(fake);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    const json printed = json::parse(result.out);
    EXPECT_EQ(result.out, printed.dump() + "\n");  // no added white space
    std::vector<std::string> keys;
    for (const auto& [key, bucket] : printed.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"gemini", "gemini:claude-and-gpt-models",
                                              "gemini:gemini-4-argon"}));
    EXPECT_EQ(printed["gemini"]["primary"]["windowDurationMins"], 300);
    EXPECT_EQ(printed["gemini:claude-and-gpt-models"]["limitName"], "Claude- és GPT-modellek");
    // The log goes to the application-support directory of the home.
    EXPECT_NE(fake.home.read("args").find("--log-file\n" + fake.home.path() +
                                          "/.local/share/Omrivi/agy.log\n"),
              std::string::npos);
}

// A tool on the search path is found after the fixed places, and runs with its folder first
// on its PATH.
TEST(GeminiProbe, FindsTheToolOnTheSearchPath) {
    if (globalAgyInstalled())
        GTEST_SKIP() << "an agy tool is installed system-wide";
    FakeAgy fake(printing(kReport), "tools/bin/agy");
    const std::string folder = fake.home.path() + "/tools/bin";
    const auto result = testing::runWithHome(
        fake.home.path(),
        "env -u XDG_DATA_HOME PATH=" + testing::shellQuote(folder + ":/usr/bin:/bin") +
            " " OMRIVI_BINARY " --probe-gemini");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fake.home.read("path").rfind(folder + ":" + fake.home.path() + "/.local/bin:", 0), 0u)
        << fake.home.read("path");
}

TEST(GeminiProbe, MissingToolIsReportedOnStandardError) {
    if (globalAgyInstalled())
        GTEST_SKIP() << "an agy tool is installed system-wide";
    testing::TempHome home;
    const auto result = testing::runWithHome(
        home.path(), "env -u XDG_DATA_HOME PATH=/usr/bin:/bin " OMRIVI_BINARY " --probe-gemini");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(kNotFound) + "\n");
}

}  // namespace
}  // namespace omrivi
