// The probes run as a user would run them, against fake tools and account files that try to
// hurt: nesting deep enough to exhaust the stack, terminal escapes, files of absurd size,
// answers of the wrong type and tools that cannot start. Each must end as one of the source's
// own messages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

constexpr const char* kCodexFormat =
    "A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";
constexpr const char* kCodexNotFound =
    "A Codex CLI nem található. Telepítsd, majd jelentkezz be a codex login paranccsal.";
constexpr const char* kCodexNoReply =
    "Nem érkezett válasz időben. Ellenőrizd az internetkapcsolatot, majd frissíts újra.";
constexpr const char* kGeminiFormat =
    "Az Antigravity válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";
constexpr const char* kGeminiNotFound =
    "Az Antigravity CLI nem található. Telepítsd, majd jelentkezz be az agy paranccsal.";
// As the command line prints it on Linux, where the login lives in a file.
constexpr const char* kLoginUnavailable =
    "A Claude-bejelentkezés nem érhető el a claude eszköz hitelesítési fájljában. Jelentkezz be "
    "újra.";

constexpr const char* kWindow = R"({"usedPercent":31,"windowDurationMins":300})";

// Answers the handshake, then id 2 and id 3 with the files "reply2" and "reply3" of its home.
constexpr const char* kCodex = R"(#!/bin/sh
while IFS= read -r line; do
    case "$line" in
    *'"id":1'*) echo '{"id":1,"result":{}}' ;;
    *'"id":2'*) cat "$HOME/reply2" ;;
    *'"id":3'*) cat "$HOME/reply3" 2>/dev/null ;;
    esac
done
)";

// Prints the file "report" of its home as its usage report.
constexpr const char* kAgy = R"(#!/bin/sh
cat "$HOME/report"
)";

std::string nested(std::size_t levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

std::string limitsReply(const std::string& result) {
    return R"({"id":2,"result":)" + result + "}\n";
}

std::string accountReply(const std::string& workspace) {
    return json{{"id", 3},
                {"result", {{"account", {{"planType", "team"}, {"workspaceName", workspace}}}}}}
               .dump() +
           "\n";
}

// A home that holds only what a case writes. The readers look at a few system paths before
// the home's (Codex) or after it (Gemini): the tests skip where a tool is installed there.
class Probe : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"/opt/homebrew/bin/codex", "/usr/local/bin/codex"})
            if (::access(tool, F_OK) == 0)
                GTEST_SKIP() << tool << " is installed";
    }

    testing::CommandResult run(const char* mode) {
        return testing::runWithHome(
            home.path(),
            std::string("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME ") + OMRIVI_BINARY + " " + mode);
    }

    testing::CommandResult codex(const std::string& reply2,
                                 const std::string& reply3 = "{\"id\":3,\"result\":{}}\n") {
        home.writeScript(".local/bin/codex", kCodex);
        home.writeFile("reply2", reply2);
        home.writeFile("reply3", reply3);
        return run("--probe");
    }

    testing::CommandResult gemini(const std::string& report) {
        home.writeScript(".local/bin/agy", kAgy);
        home.writeFile("report", report);
        return run("--probe-gemini");
    }

    testing::TempHome home;
};

TEST_F(Probe, CodexRepliesOfTheWrongShapeReadAsAChangedFormat) {
    const std::string cases[] = {
        // Nesting that would overflow the stack, in a member nobody reads.
        limitsReply(R"({"rateLimits":{"primary":)" + std::string(kWindow) + R"(},"x":)" +
                    nested(100000) + "}"),
        // The same depth in a line with another id, before the awaited one.
        R"({"id":9,"result":)" + nested(100000) + "}\n" +
            limitsReply(R"({"rateLimits":{"primary":)" + std::string(kWindow) + "}}"),
        limitsReply(R"({"rateLimits":{"primary":{"usedPercent":"31"}}})"),
        limitsReply(R"({"rateLimits":{"primary":{"usedPercent":31,"windowDurationMins":1.5}}})"),
        limitsReply(R"({"rateLimits":[]})"),
    };
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.substr(0, 80));
        const auto result = codex(reply);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string(kCodexFormat) + "\n");
    }
}

TEST_F(Probe, NestingThatRealRepliesUseStillReads) {
    const std::string deepButFine = nested(40, "1");
    const auto result = codex(limitsReply(R"({"rateLimits":{"primary":)" + std::string(kWindow) +
                                          R"(},"x":)" + deepButFine + "}"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(R"("usedPercent":31)"), std::string::npos);
}

TEST_F(Probe, TerminalControlsFromTheToolArePrintedEscaped) {
    // OSC title, clear screen and bell, then the C1 form of CSI.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\u009b31m";
    const json limits = {{"rateLimitsByLimitId", {{hostile, {{"primary", json::parse(kWindow)}}}}}};
    const auto result = codex(limitsReply(limits.dump()), accountReply("Acme" + hostile));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Céges · Acme\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m · Team\n"
              R"({"\u001b]0;owned\u0007\u001b[2J\u009b31m":{"primary":{"usedPercent":31.0,)"
              R"("windowDurationMins":300}}})"
              "\n");
    // Still one line of JSON that reads back to the same key.
    const auto line = result.out.substr(result.out.find('\n') + 1);
    EXPECT_TRUE(json::parse(line).contains(hostile));
}

TEST_F(Probe, ACodexToolThatCannotStartIsNotFound) {
    const char* launchers[] = {
        "#!/nonexistent/node\n",                             // the interpreter itself is missing
        "#!/usr/bin/env omrivi-test-missing-interpreter\n",  // the launcher finds none on PATH
    };
    for (const char* launcher : launchers) {
        SCOPED_TRACE(launcher);
        home.writeScript(".local/bin/codex", launcher);
        const auto result = run("--probe");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string(kCodexNotFound) + "\n");
    }
}

TEST_F(Probe, ACodexToolThatStopsReadingEndsWithoutAnswer) {
    // It answers the handshake and closes its input, so the next request cannot be written.
    home.writeScript(".local/bin/codex", R"(#!/bin/sh
read -r line
exec 0<&-
echo '{"id":1,"result":{}}'
sleep 3
)");
    const auto result = run("--probe");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(kCodexNoReply) + "\n");
}

TEST_F(Probe, GeminiReportsOfTheWrongShapeReadAsAChangedFormat) {
    const std::string cases[] = {
        R"({"status":"SUCCESS","command":)" + nested(100000) + "}", nested(100000),
        std::string(1'900'000, '['),  // within the output cap
    };
    for (const auto& report : cases) {
        SCOPED_TRACE(report.substr(0, 60));
        const auto result = gemini(report);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string(kGeminiFormat) + "\n");
    }
}

TEST_F(Probe, AnAgyToolThatCannotStartIsNotFound) {
    home.writeScript(".local/bin/agy", "#!/usr/bin/env omrivi-test-missing-interpreter\n");
    const auto result = run("--probe-gemini");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(kGeminiNotFound) + "\n");
}

TEST_F(Probe, GeminiGroupNamesArePrintedEscaped) {
    const auto result =
        gemini(R"({"status":"SUCCESS","command":{"data":{"groups":[{"name":"X\u001b[2J\u0085",)"
               R"("buckets":[{"window":"5h","remaining_fraction":0.5}]}]}}})");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find("\u0085"), std::string::npos);
    EXPECT_NE(result.out.find(R"("limitName":"X\u001b[2J\u0085")"), std::string::npos)
        << result.out;
}

TEST_F(Probe, ClaudeAccountFilesThatTryToHurtGiveNoAccount) {
    const std::string cases[] = {
        R"({"oauthAccount":{"organizationType":"claude_team","x":)" + nested(100000) + "}}",
        // Far larger than any account file; it must not be read whole.
        R"({"oauthAccount":{"organizationType":"claude_team"},"pad":")" +
            std::string(20 << 20, 'a') + "\"}",
    };
    for (const auto& file : cases) {
        home.writeFile(".claude.json", file);
        const auto result = run("--probe-claude");
        EXPECT_EQ(result.status, 1);
        // Only the fallback account: no team account was read.
        EXPECT_EQ(result.err, std::string("Saját: ") + kLoginUnavailable + "\n");
    }
}

TEST_F(Probe, ClaudeLabelsArePrintedEscaped) {
    home.writeFile(".claude.json", R"({"oauthAccount":{"organizationName":"Evil\u001b]0;x\u0007",)"
                                   R"("organizationType":"claude_team\u009b"}})");
    const auto result = run("--probe-claude");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("Céges · Evil\\u001b]0;x\\u0007 · Team\\u009b: ") +
                              kLoginUnavailable + "\n");
}

}  // namespace
}  // namespace omrivi
