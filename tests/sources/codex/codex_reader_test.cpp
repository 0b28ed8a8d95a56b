#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "sources/codex/codex_reader.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kSignIn = "Jelentkezz be a Codex CLI-be: codex login. Ezután frissíts újra.";
constexpr const char* kRetrieval =
    "A Codex nem tudta lekérni a keretet. Ellenőrizd a kapcsolatot és a Codex-bejelentkezést.";
constexpr const char* kNoReply =
    "Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.";
constexpr const char* kNoPercentage = "Ehhez a fiókhoz nem érkezett százalékos Codex-keret.";
constexpr const char* kFormat =
    "A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";

constexpr const char* kInitialized = R"({"id":1,"result":{"userAgent":"codex"}})";
constexpr const char* kLimits =
    R"({"id":2,"result":{"rateLimits":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":300,"resetsAt":1789828525},"secondary":{"usedPercent":12.5,"windowDurationMins":10080}}}})";
constexpr const char* kAccount =
    R"({"id":3,"result":{"account":{"type":"chatgpt","planType":"self_serve_business_prolite","workspaceName":"Fernhollow"}}})";

// A fake `codex app-server` in a temporary home: it records how it was started and every
// line it receives, and answers each request id with the text given for it (any number of
// lines, written at once). `before` runs first, before any request is read. It is written at
// `where` below the home, with `interpreter` as its #! line.
class FakeCodex {
  public:
    explicit FakeCodex(std::map<int, std::string> replies, const std::string& before = "",
                       const std::string& where = ".local/bin/codex",
                       const std::string& interpreter = "#!/bin/sh") {
        std::ostringstream script;
        const std::string dir = home.path();
        script << interpreter << "\n"
               << "dir='" << dir << "'\n"
               << "pwd > \"$dir/cwd\"; printf '%s\\n' \"$PATH\" > \"$dir/path\"\n"
               << "printf '%s\\n' \"$@\" > \"$dir/args\"; echo $$ > \"$dir/pid\"\n"
               << before << "\n"
               << "reply() {\n  case \"$1\" in\n";
        for (const auto& [id, text] : replies)
            script << "    " << id << ") cat <<'REPLY'\n" << text << "\nREPLY\n    ;;\n";
        script << "  esac\n}\n"
               << "while IFS= read -r line; do\n"
               << "  printf '%s\\n' \"$line\" >> \"$dir/requests\"\n"
               << "  id=$(printf '%s' \"$line\" | sed -n 's/.*\"id\":\\([0-9]*\\).*/\\1/p')\n"
               << "  [ -n \"$id\" ] && reply \"$id\"\n"
               << "done\n";
        executable = home.writeScript(where, script.str());
    }

    CodexReader::Options options(std::chrono::milliseconds deadline = 10s) {
        CodexReader::Options result;
        result.home = home.path();
        result.candidates = {home.path() + "/missing/codex", executable};
        result.deadline = deadline;
        result.slot = &slot;
        return result;
    }

    std::vector<json> requests() const {
        std::vector<json> lines;
        std::istringstream in(home.read("requests"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }

    pid_t pid() const { return std::stoi(home.read("pid")); }

    testing::TempHome home;
    std::string executable;
    platform::ChildSlot slot;
};

std::string failureOf(FakeCodex& fake, std::chrono::milliseconds deadline = 10s) {
    try {
        CodexReader::fetch(fake.options(deadline));
    } catch (const std::exception& error) {
        return describe(error);
    }
    return "(no failure)";
}

TEST(CodexReader, ConversationOfFourMessagesInOrder) {
    FakeCodex fake({{1, kInitialized}, {2, kLimits}, {3, kAccount}});
    const auto result = CodexReader::fetch(fake.options());

    ASSERT_EQ(result.buckets.size(), 1u);
    EXPECT_EQ(result.buckets.at("codex").used(), 31);
    EXPECT_EQ(result.buckets.at("codex").secondary, (LimitWindow{12.5, 10080, std::nullopt}));
    ASSERT_TRUE(result.account);
    EXPECT_EQ(*result.account, (AccountInfo{true, "Fernhollow", "Business"}));

    const std::vector<json> expected = {
        {{"method", "initialize"},
         {"id", 1},
         {"params", {{"clientInfo", {{"name", "omrivi"}, {"version", "0.1.0"}}}}}},
        {{"method", "initialized"}},
        {{"method", "account/rateLimits/read"}, {"id", 2}},
        {{"method", "account/read"}, {"id", 3}, {"params", json::object()}},
    };
    auto requests = fake.requests();
    ASSERT_EQ(requests.size(), expected.size());
    requests[0]["params"]["clientInfo"]["version"] = "0.1.0";  // whatever this build's is
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(requests[0]["id"].is_number_integer());

    EXPECT_EQ(fake.home.read("args"), "app-server\n--stdio\n");
    EXPECT_EQ(fake.home.read("cwd"), fake.home.path() + "\n");
    // The tool's own folder first, so that a launcher finds the interpreter beside it.
    EXPECT_EQ(fake.home.read("path"),
              fake.home.path() + "/.local/bin:" + std::string(CodexReader::kPath) + "\n");
    EXPECT_TRUE(testing::goneWithin(fake.pid()));
}

TEST(CodexReader, SkipsNotificationsForeignIdsAndNonJsonLines) {
    const std::string noise =
        "{\"method\":\"configWarning\",\"params\":{}}\nnot json at all\n[1,2]\n"
        "{\"id\":\"2\",\"result\":{}}\n{\"id\":7,\"result\":{}}\n";
    FakeCodex fake({{1, kInitialized}, {2, noise + kLimits}, {3, noise + kAccount}});
    const auto result = CodexReader::fetch(fake.options());
    EXPECT_EQ(result.buckets.at("codex").used(), 31);
    EXPECT_TRUE(result.account);
}

TEST(CodexReader, TwoResponsesInOneReadAreBothHonoured) {
    // The answer to id 2 arrives with the answer to id 1, before it is asked for.
    FakeCodex fake({{1, std::string(kInitialized) + "\n" + kLimits}, {3, kAccount}});
    const auto result = CodexReader::fetch(fake.options());
    EXPECT_EQ(result.buckets.at("codex").used(), 31);
    EXPECT_TRUE(result.account);
}

TEST(CodexReader, ErrorResponsesAreClassifiedByTheirMessage) {
    const struct {
        const char* error;
        const char* text;
    } cases[] = {
        {R"({"code":-32600,"message":"codex account authentication required"})", kSignIn},
        {R"({"message":"Please LOGIN again"})", kSignIn},
        {R"({"message":"HTTP 401 from backend"})", kSignIn},
        {R"({"message":"UnAuthorized"})", kSignIn},
        {R"({"message":"backend unavailable"})", kRetrieval},
        {R"({"code":-1})", kRetrieval},
        {R"({"message":42})", kRetrieval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FakeCodex fake(
            {{1, kInitialized}, {2, std::string(R"({"id":2,"error":)") + c.error + "}"}});
        EXPECT_EQ(failureOf(fake), c.text);
    }
}

TEST(CodexReader, TheRealToolsSignedOutRepliesAskForSignIn) {
    // Every line the real tool wrote in a home where nobody is signed in.
    std::istringstream transcript(
        testing::readFile(OMRIVI_FIXTURES "/codex/signed-out-replies.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(transcript, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    FakeCodex fake(
        {{1, lines[0]}, {2, lines[1] + "\n" + lines[2] + "\n" + lines[3]}, {3, lines[4]}});
    EXPECT_EQ(failureOf(fake), kSignIn);
    // A sign-in, announced as one, whose own words name the command (no copy button).
    try {
        CodexReader::fetch(fake.options());
        ADD_FAILURE() << "no failure";
    } catch (const UsageError& error) {
        EXPECT_TRUE(error.signInNeeded);
        EXPECT_FALSE(error.recoveryCommand);
    }
}

TEST(CodexReader, OddButValidResponses) {
    {  // an error member that is not an object is disregarded
        FakeCodex fake(
            {{1, kInitialized},
             {2,
              R"({"id":2,"error":"ignored","result":{"rateLimits":{"primary":{"usedPercent":3}}}})"},
             {3, kAccount}});
        EXPECT_EQ(CodexReader::fetch(fake.options()).buckets.at("codex").used(), 3);
    }
    {  // no result: empty limits
        FakeCodex fake({{1, kInitialized}, {2, R"({"id":2})"}});
        EXPECT_EQ(failureOf(fake), kNoPercentage);
        EXPECT_EQ(fake.requests().size(), 3u);  // the account is not asked for
    }
    {  // a result that does not decode is a changed format, said in the catalog's words
        FakeCodex fake(
            {{1, kInitialized}, {2, R"({"id":2,"result":{"rateLimits":{"primary":{}}}})"}});
        EXPECT_EQ(failureOf(fake), kFormat);
    }
}

TEST(CodexReader, AccountFailuresAreSwallowed) {
    {
        FakeCodex fake(
            {{1, kInitialized}, {2, kLimits}, {3, R"({"id":3,"error":{"message":"nope"}})"}});
        const auto result = CodexReader::fetch(fake.options());
        EXPECT_EQ(result.buckets.size(), 1u);
        EXPECT_FALSE(result.account);
    }
    {
        FakeCodex fake(
            {{1, kInitialized}, {2, kLimits}, {3, R"({"id":3,"result":{"account":null}})"}});
        EXPECT_FALSE(CodexReader::fetch(fake.options()).account);
    }
    {  // the account read runs into the deadline: the quota still stands
        FakeCodex fake({{1, kInitialized}, {2, kLimits}});
        const auto result = CodexReader::fetch(fake.options(1500ms));
        EXPECT_EQ(result.buckets.size(), 1u);
        EXPECT_FALSE(result.account);
    }
}

TEST(CodexReader, ALineAboveTheLimitIsRefused) {
    FakeCodex fake({{1, kInitialized}}, "head -c 2000001 /dev/zero | tr '\\0' 'a'; sleep 30");
    EXPECT_EQ(failureOf(fake), "Túl nagy válasz érkezett a Codextől.");
    EXPECT_TRUE(testing::goneWithin(fake.pid()));
}

TEST(CodexReader, SilentAndVanishingServersGiveTheNoReplyText) {
    {
        FakeCodex fake({}, "trap '' TERM; sleep 30");
        EXPECT_EQ(failureOf(fake, 600ms), kNoReply);
        EXPECT_TRUE(testing::goneWithin(fake.pid()));  // killed despite ignoring SIGTERM
    }
    {
        FakeCodex fake({}, "exec 0<&-; exit 0");
        // Depending on who is first, the write sees the closed pipe or the read sees the end.
        const std::string failure = failureOf(fake, 20s);
        EXPECT_TRUE(failure == kNoReply || failure.find("Broken pipe") != std::string::npos)
            << failure;
    }
}

TEST(CodexReader, MissingToolStartsNothing) {
    testing::TempHome home;
    CodexReader::Options options;
    options.home = home.path();
    options.candidates = {home.path() + "/.local/bin/codex"};
    home.writeFile(".local/bin/codex", "#!/bin/sh\n", 0644);  // present but not executable
    try {
        CodexReader::fetch(options);
        FAIL();
    } catch (const UsageError& error) {
        EXPECT_EQ(error.text,
                  "A Codex CLI nem található. Telepítsd, majd jelentkezz be a codex login "
                  "paranccsal.");
        EXPECT_FALSE(error.recoveryCommand);
    }
}

TEST(CodexReader, CandidatesInOrder) {
    EXPECT_EQ(CodexReader::candidates("/home/u"),
              (std::vector<std::string>{
                  "/opt/homebrew/bin/codex", "/usr/local/bin/codex", "/home/u/.local/bin/codex",
                  "/Applications/Codex.app/Contents/Resources/codex", "/usr/bin/codex"}));
}

TEST(CodexReader, StopEndsTheRunningChildAndKeepsNewOnesFromStarting) {
    FakeCodex fake({}, "sleep 30");
    std::string failure;
    std::thread fetcher([&] { failure = failureOf(fake, 20s); });
    while (!std::filesystem::exists(fake.home.path() + "/pid"))
        std::this_thread::sleep_for(10ms);
    fake.slot.stop();
    fetcher.join();
    EXPECT_EQ(failure, kNoReply);
    EXPECT_TRUE(testing::goneWithin(fake.pid()));

    std::filesystem::remove(fake.home.path() + "/pid");
    EXPECT_EQ(failureOf(fake), "Az alkalmazás leáll.");
    EXPECT_FALSE(std::filesystem::exists(fake.home.path() + "/pid"));
}

bool globalCodexInstalled() {
    for (const auto& path : CodexReader::candidates("/nonexistent"))
        if (std::filesystem::exists(path))
            return true;
    return false;
}

TEST(CodexProbe, PrintsTheAccountLabelAndTheBucketMap) {
    if (globalCodexInstalled())
        GTEST_SKIP() << "a codex tool is installed system-wide";
    FakeCodex fake({{1, kInitialized}, {2, kLimits}, {3, kAccount}});
    auto result = testing::runWithHome(fake.home.path(), OMRIVI_BINARY " --probe");
    EXPECT_EQ(result.status, 0) << result.err;
    const auto newline = result.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(result.out.substr(0, newline), "Céges · Fernhollow · Business");
    const std::string jsonLine = result.out.substr(newline + 1);
    EXPECT_EQ(jsonLine.find(' '), std::string::npos);  // compact
    EXPECT_EQ(jsonLine.back(), '\n');
    EXPECT_EQ(
        json::parse(jsonLine),
        json::parse(
            R"({"codex":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":300,"resetsAt":1789828525},"secondary":{"usedPercent":12.5,"windowDurationMins":10080}}})"));

    FakeCodex noAccount({{1, kInitialized}, {2, kLimits}, {3, R"({"id":3,"error":{}})"}});
    result = testing::runWithHome(noAccount.home.path(), OMRIVI_BINARY " --probe");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

// Where Linux users install the tool: on the search path, or with a Node version manager (the
// newest version first) or a user-level package prefix. The tool then runs with its own folder
// first on its PATH, so that an `env node` launcher runs the node installed beside it.
TEST(CodexProbe, FindsTheToolOnThePathAndWhereNodeManagersPutIt) {
    if (globalCodexInstalled())
        GTEST_SKIP() << "a codex tool is installed system-wide";
    const struct {
        std::string folder;
        bool onPath;
    } cases[] = {
        {"tools/bin", true},   {".nvm/versions/node/v22.3.0/bin", false},
        {".volta/bin", false}, {".npm-global/bin", false},
        {".bun/bin", false},   {".local/share/pnpm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        FakeCodex fake({{1, kInitialized}, {2, kLimits}, {3, kAccount}}, "", c.folder + "/codex",
                       "#!/usr/bin/env node");
        const std::string folder = fake.home.path() + "/" + c.folder;
        // The interpreter that comes with the tool: this one runs the script as a shell script.
        fake.home.writeScript(c.folder + "/node", "#!/bin/sh\nexec /bin/sh \"$@\"\n");
        // Older Node versions with tools of their own, which must not be the ones run; v9 sorts
        // after v22 as text, not as a version.
        if (c.folder.starts_with(".nvm"))
            for (const char* older :
                 {".nvm/versions/node/v9.9.9/bin", ".nvm/versions/node/v18.0.0/bin"})
                fake.home.writeScript(std::string(older) + "/codex", "#!/bin/sh\nexit 3\n");
        const std::string searchPath = (c.onPath ? folder + ":" : std::string()) + "/usr/bin:/bin";
        const auto result =
            testing::runWithHome(fake.home.path(), "env PATH=" + testing::shellQuote(searchPath) +
                                                       " " OMRIVI_BINARY " --probe");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "Céges · Fernhollow · Business");
        EXPECT_EQ(fake.home.read("path").rfind(folder + ":", 0), 0u) << fake.home.read("path");
    }
}

TEST(CodexProbe, MissingToolIsReportedOnStandardError) {
    if (globalCodexInstalled())
        GTEST_SKIP() << "a codex tool is installed system-wide";
    testing::TempHome home;
    const auto result =
        testing::runWithHome(home.path(), "env PATH=/usr/bin:/bin " OMRIVI_BINARY " --probe");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "A Codex CLI nem található. Telepítsd, majd jelentkezz be a codex login "
              "paranccsal.\n");
}

}  // namespace
}  // namespace omrivi
