#include "sources/codex/codex_reader.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/paths.hpp"
#include "records/bounded_json.hpp"
#include "records/records_json.hpp"
#include "records/text.hpp"
#include "sources/codex/codex_limits.hpp"

namespace omrivi::CodexReader {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kNotFound =
    "A Codex CLI nem található. Telepítsd, majd jelentkezz be a codex login paranccsal.";
constexpr const char* kSignIn = "Jelentkezz be a Codex CLI-be: codex login. Ezután frissíts újra.";
constexpr const char* kRetrieval =
    "A Codex nem tudta lekérni a keretet. Ellenőrizd a kapcsolatot és a Codex-bejelentkezést.";
constexpr const char* kTooLarge = "Túl nagy válasz érkezett a Codextől.";
constexpr const char* kFormat =
    "A Codex válaszának formátuma megváltozott; az Omrivi frissítése szükséges lehet.";
constexpr const char* kNoPercentage = "Ehhez a fiókhoz nem érkezett százalékos Codex-keret.";
constexpr platform::ToolTexts kTexts{kNotFound, kTooLarge};

platform::ChildSlot processSlot;

std::optional<std::int64_t> integerId(const json& message) {
    auto it = message.find("id");
    if (it == message.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 9e18)
            return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

UsageError classify(const json& error) {
    const std::string text = lowercased(stringOrNothing(error, "message").value_or(""));
    if (contains(text, "auth") || contains(text, "login") || contains(text, "401"))
        return UsageError(kSignIn, std::nullopt, true);
    return UsageError(kRetrieval);
}

// The channel of a fetch: the child's standard streams.
class ChildChannel : public Channel {
  public:
    explicit ChildChannel(platform::ChildProcess& child) : child_(child) {}

    // A tool that no longer reads its input has gone away without an answer.
    void write(std::string_view line) override {
        try {
            child_.writeInput(line);
        } catch (const std::system_error&) {
            throw ended();
        }
    }

    platform::OutputWait read(std::string& buffer) override {
        return platform::readCapped(child_, buffer, kTexts);
    }

    UsageError ended() override { return platform::noAnswer(child_, kTexts); }

  private:
    platform::ChildProcess& child_;
};

// One JSON-RPC conversation over a channel, under one deadline.
class Conversation {
  public:
    Conversation(Channel& channel, std::chrono::milliseconds deadline)
        : channel_(channel), deadline_(Clock::now() + deadline) {}

    void send(const json& message) { channel_.write(message.dump() + "\n"); }

    json receive(std::int64_t id) {
        if (Clock::now() >= deadline_)
            throw UsageError(platform::kNoReplyText);
        for (;;) {
            if (auto line = takeLine()) {
                if (auto result = response(*line, id))
                    return *result;
                continue;
            }
            if (channel_.read(buffer_) == platform::OutputWait::ended)
                throw channel_.ended();
            if (Clock::now() >= deadline_)
                throw UsageError(platform::kNoReplyText);
        }
    }

  private:
    std::optional<std::string> takeLine() {
        const auto end = buffer_.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }

    // The result of the awaited response; none for any other line. A line nested deeper than
    // any real message is no message of the protocol at all, whatever its id.
    static std::optional<json> response(const std::string& line, std::int64_t id) {
        if (!nestedWithin(line))
            throw UsageError(kFormat);
        const json message = json::parse(line, nullptr, false);
        if (message.is_discarded() || !message.is_object() || integerId(message) != id)
            return std::nullopt;
        if (auto error = message.find("error"); error != message.end() && error->is_object())
            throw classify(*error);
        auto result = message.find("result");
        return result != message.end() && result->is_object() ? *result : json::object();
    }

    Channel& channel_;
    Clock::time_point deadline_;
    std::string buffer_;
};

BucketMap bucketsOf(const json& result) {
    try {
        return Limits::decode(result).buckets();
    } catch (const DecodingError&) {
        throw UsageError(kFormat);
    }
}

std::optional<AccountInfo> readAccount(Conversation& conversation) {
    try {
        conversation.send({{"method", "account/read"}, {"id", 3}, {"params", json::object()}});
        const json result = conversation.receive(3);
        auto account = result.find("account");
        if (account == result.end() || !account->is_object())
            return std::nullopt;
        return AccountInfo::codex(stringOrNothing(*account, "planType"),
                                  stringOrNothing(*account, "workspaceName"));
    } catch (const std::exception&) {
        return std::nullopt;  // the plan is a nicety; the quota stands without it
    }
}

}  // namespace

std::vector<std::string> candidates(const std::string& home) {
    return {"/opt/homebrew/bin/codex", "/usr/local/bin/codex", home + "/.local/bin/codex",
            "/Applications/Codex.app/Contents/Resources/codex", "/usr/bin/codex"};
}

std::optional<std::string> executable(const Options& options) {
    return options.executable({candidates, "codex", true});
}

Result fetch(const Options& options) {
    const auto path = executable(options);
    if (!path)
        throw UsageError(kNotFound);

    platform::ChildSpec spec;
    spec.executable = *path;
    spec.arguments = {"app-server", "--stdio"};
    spec.workingDirectory = options.homeDirectory();
    spec.environment = platform::environmentWithPath(platform::pathWithToolFolder(*path, kPath));
    spec.pipeInput = true;

    auto child = platform::launchTool(options.slotOr(processSlot), spec, kTexts);
    ChildChannel channel(*child);
    return converse(channel, options.deadline.value_or(kDeadline));
}

Result converse(Channel& channel, std::chrono::milliseconds deadline) {
    Conversation conversation(channel, deadline);
    conversation.send(
        {{"method", "initialize"},
         {"id", 1},
         {"params",
          {{"clientInfo", {{"name", "omrivi"}, {"version", platform::applicationVersion()}}}}}});
    conversation.receive(1);
    conversation.send({{"method", "initialized"}});
    conversation.send({{"method", "account/rateLimits/read"}, {"id", 2}});
    const BucketMap buckets = bucketsOf(conversation.receive(2));
    if (buckets.empty())
        throw UsageError(kNoPercentage);
    return Result{buckets, readAccount(conversation)};
}

void stop() {
    processSlot.stop();
}

}  // namespace omrivi::CodexReader
