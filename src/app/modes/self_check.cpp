// The self-check's eight steps. Every expected value is a literal fixture; the values under
// test come from the program's own decoders, catalog, countdowns, accounts and model.

#include "app/modes/self_check.hpp"

#include "app/modes/idle_services.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "l10n/catalog.hpp"
#include "l10n/desktop_wording.hpp"
#include "l10n/l10n.hpp"
#include "l10n/reset_countdown.hpp"
#include "model/usage_model.hpp"
#include "platform/ending_signals.hpp"
#include "platform/file_lock.hpp"
#include "platform/paths.hpp"
#include "sources/claude/claude_account.hpp"
#include "sources/claude/claude_usage.hpp"
#include "sources/codex/codex_limits.hpp"
#include "sources/gemini/gemini_usage.hpp"

namespace omrivi::app {
namespace {

namespace fs = std::filesystem;

// The PASS lines, in the order they are printed.
constexpr const char* kCatalogPassed =
    "PASS: Hungarian/English catalog, durations, errors, immediate switching and saved "
    "preference";
constexpr const char* kClaudePassed =
    "PASS: Claude windows, timestamps, missing data and independent provider/account state";
constexpr const char* kAccountsPassed =
    "PASS: company and personal accounts (keychain name, discovery, order, labels)";
constexpr const char* kGeminiPassed =
    "PASS: Gemini groups, 5-hour and weekly windows, unused reset times, provider keys";
// Printed last, after the Gemini step, although the quota decoding and robot moods it names are
// checked in steps 3 and 4.
constexpr const char* kQuotaPassed =
    "PASS: quota decoding and robot color thresholds (0, 29, 30, 50, 51, 100, missing, stale)";

// Replies as the tools and endpoints send them.
constexpr const char* kCodexSingle =
    R"({"rateLimits":{"limitId":"codex","primary":{"usedPercent":31,"windowDurationMins":10080,"resetsAt":1789828525},"secondary":null}})";
// The per-limit form: buckets keyed by limit id, where the codex entry carries both a primary and
// a secondary window and no limitId field of its own.
constexpr const char* kCodexByLimitId =
    R"({"rateLimitsByLimitId":{"codex":{"primary":{"usedPercent":10},"secondary":{"usedPercent":80}},"other":{"primary":{"usedPercent":0}}}})";
constexpr const char* kCodexNoWindows =
    R"({"rateLimits":{"limitId":"codex","primary":null,"secondary":null}})";
// A five-hour reset time with a fraction of a second, and a seven-day window whose reset time is
// null.
constexpr const char* kClaudeReply =
    R"({"five_hour":{"utilization":18,"resets_at":"2026-09-16T23:00:00.008333+00:00"},"seven_day":{"utilization":2,"resets_at":null}})";
// Adds a limits list beside the two windows; step 5 expects the bucket to keep only the two
// windows.
constexpr const char* kClaudeWithLimits =
    R"({"five_hour":{"utilization":10,"resets_at":"2026-10-21T18:00:00+00:00"},"seven_day":{"utilization":0},"limits":[{"kind":"weekly_scoped","percent":52,"model":{"display_name":"Opus"}}]})";
// Three groups, each listing its weekly bucket before its five-hour one; the second group's reset
// times sit at the epoch's zero and its remaining fractions at 1.
constexpr const char* kGeminiReport =
    R"({"status":"SUCCESS","command":{"name":"usage","data":{"groups":[{"name":"Gemini Models","buckets":[{"id":"gemini-weekly","window":"weekly","remaining_fraction":0.9272,"reset_time":"2026-11-30T09:41:24Z"},{"id":"gemini-5h","window":"5h","remaining_fraction":0.7454,"reset_time":"2026-11-23T14:41:24Z"}]},{"name":"Claude and GPT models","buckets":[{"id":"3p-weekly","window":"weekly","remaining_fraction":1,"reset_time":"1970-01-01T00:00:00Z"},{"id":"3p-5h","window":"5h","remaining_fraction":1,"reset_time":"1970-01-01T00:00:00Z"}]},{"name":"Gemini 4 Argon","buckets":[{"id":"gemini-argon-wtu-weekly","window":"weekly","remaining_fraction":1,"reset_time":"2026-11-30T10:52:59Z"}]}]}}})";

// The account files of the `claude` tool: the default one and a company one.
constexpr const char* kPersonalAccountFile =
    R"({"oauthAccount":{"organizationName":"someone@example.com's Organization","organizationType":"claude_max"}})";
constexpr const char* kCompanyAccountFile =
    R"({"oauthAccount":{"organizationName":"Fernhollow","organizationType":"claude_team"}})";

// The instant the models take for now.
const TimePoint kNow{std::chrono::seconds(1'789'500'000)};

// An assertion that does not hold, with what it expected and what it saw.
struct AssertionFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fixture file or folder that could not be made.
struct FixtureFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How values read in a failure message.
std::string show(std::string_view text) {
    return '"' + std::string(text) + '"';
}
std::string show(const std::string& text) {
    return show(std::string_view(text));
}
std::string show(const char* text) {
    return show(std::string_view(text));
}
std::string show(bool value) {
    return value ? "true" : "false";
}
std::string show(double value) {
    std::ostringstream out;
    // Seventeen significant digits instead of the stream's default six, so reset times in seconds
    // with fractions show every digit that could differ.
    out.precision(17);
    out << value;
    return out.str();
}
std::string show(int value) {
    return std::to_string(value);
}
std::string show(std::int64_t value) {
    return std::to_string(value);
}
std::string show(std::size_t value) {
    return std::to_string(value);
}
std::string show(AppLanguage language) {
    return Language::rawValue(language);
}
std::string show(RobotMood mood) {
    return std::string(Mood::rawValue(mood));
}
// Declared ahead because the LimitWindow overload below shows optional fields; the definition
// comes after the struct overloads so that its own call to show finds them.
template <typename T>
std::string show(const std::optional<T>& value);
std::string show(const LimitWindow& window) {
    return "{" + show(window.usedPercent) + " %, " + show(window.windowDurationMins) +
           " minutes, resets " + show(window.resetsAt) + "}";
}
std::string show(const AccountInfo& info) {
    return "{company " + show(info.company) + ", organization " + show(info.organization) +
           ", plan " + show(info.plan) + "}";
}
template <typename T>
std::string show(const std::optional<T>& value) {
    return value ? show(*value) : "none";
}
std::string show(const std::vector<std::string>& list) {
    std::string text = "[";
    for (const auto& item : list)
        text += (text.size() > 1 ? ", " : "") + show(item);
    return text + "]";
}

// Compares with == alone, so any pair of types that compare equal may be used; both need a show
// overload for the message, which reads e.g. "expected 69, saw none".
template <typename Seen, typename Expected>
void expect(const std::string& what, const Seen& seen, const Expected& expected) {
    if (!(seen == expected))
        throw AssertionFailed(what + ": expected " + show(expected) + ", saw " + show(seen));
}

void expectNear(const std::string& what, std::optional<double> seen, double expected) {
    // An absent value fails as well; the tolerance is absolute, ten microseconds on a time counted
    // in seconds.
    if (!seen || std::fabs(*seen - expected) > 1e-5)
        throw AssertionFailed(what + ": expected " + show(expected) + ", saw " + show(seen));
}

// `body` must fail with the UsageError whose text is `text`.
template <typename Body>
void expectUsageError(const std::string& what, Body&& body, const std::string& text) {
    try {
        body();
    } catch (const UsageError& error) {
        expect(what, error.text, text);
        return;
    } catch (const std::exception& error) {
        throw AssertionFailed(what + ": expected the error " + show(text) + ", saw the error " +
                              show(error.what()));
    }
    throw AssertionFailed(what + ": expected the error " + show(text) + ", saw no error");
}

// A fixture file in the temporary folder, which is thrown away at the end: it is written
// plainly, with nothing flushed to the disk. Only a new file is written, never through a
// link. Throws std::system_error naming the path.
void writeFixture(const std::string& path, std::string_view content) {
    // O_EXCL refuses any existing entry, so writing the same fixture twice fails with EEXIST
    // instead of overwriting it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    // Loops because write may take only part of the buffer: 100 bytes taken as 60 then 40 end with
    // done at 100. An interrupted call (EINTR) is retried; any other failure, or a write of zero
    // bytes, stops the loop with written false.
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        written = count > 0 || (count < 0 && errno == EINTR);
        done += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // Kept before close, which may change errno, so the open or write error is the one reported.
    const int error = errno;
    // The file is always closed once opened; a close failure is raised only when writing
    // succeeded, so an earlier open or write error is never hidden by it.
    if (fd >= 0 && ::close(fd) != 0 && written)
        throw std::system_error(errno, std::generic_category(), path);
    if (!written)
        throw std::system_error(error, std::generic_category(), path);
}

void makeFixtureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), path);
}

std::vector<std::string> keysOf(const BucketMap& buckets) {
    std::vector<std::string> keys;
    for (const auto& [key, bucket] : buckets)
        keys.push_back(key);
    return keys;
}

std::string english(std::string_view hungarian) {
    return L10n::text(hungarian, AppLanguage::english);
}

// This run's temporary home: made by mkdtemp, so that its name cannot be guessed, nobody else
// may enter it (mode 0700) and nothing was planted in it. When it cannot be made, `failure`
// says where and why, and the accounts' step reports it.
struct TemporaryHome {
    std::string path;
    std::string failure;
};

TemporaryHome makeTemporaryHome() {
    // mkdtemp fills the six X's in place, so name ends up holding the folder's actual path.
    std::string name = selfCheckDirectoryPrefix() + "XXXXXX";
    if (::mkdtemp(name.data()))
        return {name, {}};
    // The path stays empty, which writeAccountFiles and makeModel both test for; the failure text
    // names the template and the system's reason.
    return {{}, std::system_error(errno, std::generic_category(), name).what()};
}

// A lock beside the preferences file, so that two checks that run at once take their turns:
// each puts back the language it found, never the one the other had switched to.
std::string languageLockPath() {
    const std::string preferences = platform::preferencesFilePath();
    // The folder is made when missing so the lock file beside the preferences can be opened;
    // mkdir's result is not checked, since an existing folder is the usual case.
    const std::string folder = std::filesystem::path(preferences).parent_path().string();
    ::mkdir(folder.c_str(), 0700);
    return folder + "/self-test.lock";
}

// Holds the ending signals back and the other checks off, remembers the stored language,
// makes the temporary home, and on the way out removes it, puts the language back and lets a
// held-back signal take effect.
class Session {
  public:
    // The lock is taken in the initializer with a deadline kLockWait from now, before the body
    // runs, so the language below is read only once no other check can be changing it.
    Session() : languageLock_(languageLockPath(), std::chrono::steady_clock::now() + kLockWait) {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int number : platform::kEndingSignals)
            sigaddset(&ending, number);
        // Blocks the ending signals for this thread only; one that arrives stays pending until the
        // destructor puts the old mask back, so it cannot cut the check short between changing the
        // language and restoring it.
        pthread_sigmask(SIG_BLOCK, &ending, &previousMask_);
        // None when no language is stored; restoreLanguage then removes the key rather than
        // writing a default.
        language_ = platform::standardPreferences().text("language");
        // Made after the signals are blocked, so an ending signal cannot end the process between
        // making the folder and removing it.
        home_ = makeTemporaryHome();
    }
    ~Session() {
        // The folder is removed, ignoring errors, before the language is restored; the lock is
        // released only after this body, when languageLock_ is destroyed as the last member, so a
        // waiting check reads the restored language.
        if (!home_.path.empty()) {
            std::error_code ignored;
            fs::remove_all(home_.path, ignored);
        }
        restoreLanguage();
        // Unblocked last, so a signal held back during the check takes effect only after the
        // cleanup above.
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const TemporaryHome& home() const { return home_; }

  private:
    // A check takes well under a second; one that holds the lock longer is stuck, and waiting
    // for it would only stick this one too.
    static constexpr std::chrono::seconds kLockWait{10};

    // Called from the destructor, hence noexcept: every error of the store ends in the catch
    // below.
    void restoreLanguage() noexcept {
        try {
            auto& preferences = platform::standardPreferences();
            if (language_)
                preferences.setText("language", *language_);
            else
                preferences.remove("language");
        } catch (...) {
            // A store that cannot be written any more keeps what the check left there.
        }
    }

    // Declared first: acquired before every other member is made and released after all of them
    // are gone.
    platform::FileLock languageLock_;
    TemporaryHome home_;
    std::optional<std::string> language_;
    // The mask in force before the constructor, put back by the destructor.
    sigset_t previousMask_{};
};

class SelfCheck {
  public:
    // directory_ copies the home's path and is empty when the home could not be made.
    SelfCheck(std::ostream& out, const SelfCheckRules& rules, const TemporaryHome& home)
        : out_(out), rules_(rules), home_(home), directory_(home.path) {}

    // Steps run in this order; the first failure throws out of run, so only the PASS lines of the
    // groups completed before it are printed.
    void run() {
        step("catalog", [this] { catalog(); });
        pass(kCatalogPassed);
        step("countdowns", [this] { countdowns(); });
        step("Codex replies", [this] { codexReplies(); });
        step("robot moods", [this] { robotMoods(); });
        step("Claude replies", [this] { claudeReplies(); });
        step("two Claude accounts", [this] { twoClaudeAccounts(); });
        pass(kClaudePassed);
        step("accounts", [this] { accounts(); });
        pass(kAccountsPassed);
        step("Gemini report", [this] { geminiReport(); });
        pass(kGeminiPassed);
        pass(kQuotaPassed);
    }

  private:
    // An error that the program's code raises where no assertion expects one fails the step.
    template <typename Body>
    void step(const char* name, Body&& body) {
        // Assertion and fixture failures already name what failed and pass through unchanged; any
        // other std::exception is reworded with the step's name, e.g. "catalog: unexpected error
        // ...".
        try {
            body();
        } catch (const AssertionFailed&) {
            throw;
        } catch (const FixtureFailed&) {
            throw;
        } catch (const std::exception& error) {
            throw AssertionFailed(std::string(name) + ": unexpected error " + show(error.what()));
        }
    }

    // std::endl flushes, so each PASS line is out before the next step starts.
    void pass(const char* line) { out_ << line << std::endl; }

    // Step 1: every catalog entry as this desktop displays it, the rules, and the saved
    // language shared by every model.
    void catalog() {
        // Where the desktop has its own wording for an entry, both languages must show it;
        // otherwise the catalog's own Hungarian and English texts.
        for (const auto& entry : L10n::catalogEntries()) {
            const auto wording = L10n::desktopWording(entry.hungarian);
            expect("catalog, Hungarian: " + show(entry.hungarian),
                   L10n::text(entry.hungarian, AppLanguage::hungarian),
                   wording ? wording->hungarian : entry.hungarian);
            expect("catalog, English: " + show(entry.hungarian), english(entry.hungarian),
                   wording ? wording->english : entry.english);
        }
        expectEnglish("5 órás keret", "5-hour quota");
        expectEnglish("15 perc", "15 min");
        expectEnglish("Visszaállásig: 1 nap 15 óra", "Resets in: 1 day 15 hours");
        expectEnglish("Visszaállásig: 15 perc", "Resets in: 15 minutes");
        expectEnglish("A Claude keretlekérdezés nem sikerült (HTTP 500).",
                      "The Claude quota request failed (HTTP 500).");
        expectEnglish("Codex, 31% elhasználva", "Codex, 31% used");
        // The last switch leaves Hungarian saved; Session's destructor later restores whatever was
        // stored before the check.
        switchLanguage(AppLanguage::english, "Quit");
        switchLanguage(AppLanguage::hungarian, "Kilépés");
    }

    void expectEnglish(const char* hungarian, const char* translation) {
        expect("English text of " + show(hungarian), english(hungarian), translation);
    }

    // setLanguage is checked in four places: the model's own language, text looked up in it, the
    // saved preference with the lookup that uses it by default, and a model made afterwards, which
    // picks the saved language up.
    void switchLanguage(AppLanguage language, const char* quit) {
        const std::string when = " after switching to " + show(language);
        const auto model = makeModel();
        model->setLanguage(language);
        expect("the model's language" + when, model->language, language);
        expect("\"Kilépés\" in the model's language" + when, L10n::text("Kilépés", model->language),
               quit);
        expect("the saved language" + when, Language::saved(), language);
        expect("\"Kilépés\" in the saved language" + when, L10n::text("Kilépés"), quit);
        expect("the language of a model created" + when, makeModel()->language, language);
    }

    // Step 2: the long and the compact countdowns, and their English.
    void countdowns() {
        // Worked lengths: 140400 s is 86400 + 54000, one day and fifteen hours; 8100 s is 2 h 15
        // min; 30 s is under a minute; zero and negative both read as reached, waiting for a
        // refresh.
        const std::pair<double, const char*> texts[] = {
            {140400, "Visszaállásig: 1 nap 15 óra"},
            {8100, "Visszaállásig: 2 óra 15 perc"},
            {900, "Visszaállásig: 15 perc"},
            {30, "Visszaállásig: kevesebb mint 1 perc"},
            {0, "Visszaállási idő elérkezett · frissítésre vár"},
            {-60, "Visszaállási idő elérkezett · frissítésre vár"},
        };
        for (const auto& [seconds, text] : texts)
            expect("countdown for " + show(seconds) + " seconds", ResetCountdown::text(seconds, 0),
                   text);
        // The compact form drops minutes once days appear and does not round: 143940 s is one day,
        // 15 h and 59 min, yet reads "1 nap 15 óra"; 86400 s omits the zero hours.
        const std::pair<double, const char*> compacts[] = {
            {143940, "1 nap 15 óra"},
            {86400, "1 nap"},
            {8100, "2 óra 15 perc"},
            {900, "15 perc"},
        };
        for (const auto& [seconds, text] : compacts)
            expect("compact countdown for " + show(seconds) + " seconds",
                   ResetCountdown::compact(seconds, 0), text);
        expectEnglish("6 nap 23 óra", "6 days 23 hours");
        expectEnglish("1 óra 1 perc", "1 hour 1 minute");
        expectEnglish("15 perc", "15 min");
    }

    // Step 3: the two Codex rate-limit replies and a bucket without windows.
    void codexReplies() {
        // The single form: its one bucket is keyed by limitId "codex", the null secondary decodes
        // as absent, and remaining is 100 − 31 = 69.
        const BucketMap single = Limits::decodeText(kCodexSingle).buckets();
        expect("Codex single reply, keys", keysOf(single), std::vector<std::string>{"codex"});
        const Bucket& codex = single.at("codex");
        expect("Codex single reply, primary window", codex.primary,
               std::optional(LimitWindow{31, 10080, 1789828525}));
        expect("Codex single reply, secondary window", codex.secondary.has_value(), false);
        expect("Codex single reply, used", codex.used(), std::optional(31));
        expect("Codex single reply, remaining", codex.remaining(), std::optional(69));

        const BucketMap byLimitId = Limits::decodeText(kCodexByLimitId).buckets();
        expect("Codex per-limit reply, keys", keysOf(byLimitId),
               std::vector<std::string>{"codex", "other"});
        // With primary 10 and secondary 80, used is the higher, 80, and remaining 100 − 80 = 20.
        expect("Codex per-limit reply, used", byLimitId.at("codex").used(), std::optional(80));
        expect("Codex per-limit reply, remaining", byLimitId.at("codex").remaining(),
               std::optional(20));
        // The per-limit entry has no limitId field, and the map key is not copied into it.
        expect("Codex per-limit reply, limit id", byLimitId.at("codex").limitId.has_value(), false);

        const Bucket empty = Limits::decodeText(kCodexNoWindows).buckets().at("codex");
        expect("Codex bucket without windows, used", empty.used(), std::optional<int>());
        expect("Codex bucket without windows, remaining", empty.remaining(), std::optional<int>());
    }

    // Step 4: the robot's mood at each threshold, without a value and on stale data.
    void robotMoods() {
        struct Case {
            std::optional<int> remaining;
            bool stale;
            RobotMood mood;
        };
        // Thresholds on the percent left: 0–29 red, 30–50 yellow, 51 and above green; no value is
        // unknown, and stale data is unknown even at 75.
        const Case cases[] = {
            {0, false, RobotMood::red},
            {29, false, RobotMood::red},
            {30, false, RobotMood::yellow},
            {50, false, RobotMood::yellow},
            {51, false, RobotMood::green},
            {100, false, RobotMood::green},
            {std::nullopt, false, RobotMood::unknown},
            {75, true, RobotMood::unknown},
        };
        for (const Case& c : cases)
            expect("robot mood for " + show(c.remaining) + " % left" +
                       (c.stale ? ", stale" : ", fresh"),
                   rules_.robotMood(c.remaining, c.stale), c.mood);
    }

    // Step 5: the Claude usage replies.
    void claudeReplies() {
        const Bucket bucket = ClaudeUsage::decode(kClaudeReply).bucket();
        // utilization is the percent used, so 18 leaves 82.
        expect("Claude reply, remaining", bucket.remaining(), std::optional(82));
        // The 300 minutes come from the five_hour key; the reply itself gives no length.
        expect("Claude reply, five-hour window length",
               bucket.primary ? bucket.primary->windowDurationMins : std::nullopt,
               std::optional<std::int64_t>(300));
        // Compared within a tolerance because the reset time keeps its fraction of a second.
        expectNear("Claude reply, five-hour reset time",
                   bucket.primary ? bucket.primary->resetsAt : std::nullopt, 1789599600.008333);
        expect("Claude reply, seven-day window", bucket.secondary,
               std::optional(LimitWindow{2, 10080, std::nullopt}));

        const Bucket limited = ClaudeUsage::decode(kClaudeWithLimits).bucket();
        // The limits list adds no window; used is the higher of 10 and 0.
        expect("Claude reply with limits, windows", limited.windows().size(), std::size_t{2});
        expect("Claude reply with limits, used", limited.used(), std::optional(10));
        expect("Claude reply with limits, five-hour reset time",
               limited.primary ? limited.primary->resetsAt : std::nullopt,
               std::optional(1792605600.0));

        // decode accepts "{}"; only asking it for a bucket raises the UsageError.
        const ClaudeUsage empty = ClaudeUsage::decode("{}");
        expectUsageError(
            "Claude reply \"{}\"", [&] { empty.bucket(); },
            "A Claude nem adott vissza százalékos keretet ehhez a fiókhoz.");
    }

    // Step 6: two Claude accounts and a failed Codex state on one model.
    void twoClaudeAccounts() {
        const ClaudeAccount company{"Claude Code-credentials-test", "/tmp/.claude-test", "Ceg",
                                    "claude_team"};
        const ClaudeAccount personal{"Claude Code-credentials", std::nullopt,
                                     "someone@example.com's Organization", "claude_max"};
        const auto model = makeModel();
        // With claudeAccountId cleared by makeModel, the first account in the list, the company
        // one, is the selected one.
        model->claudeAccounts = {company, personal};
        model->states["codex"] = updatedNow("Codex test failure");
        model->provider = "claude";

        expect("model, selected Claude account", model->claudeAccount().id(), company.id());
        // Only the Codex state exists, and it carries the failure: nothing of it shows while
        // Claude is the provider, and without a Claude state the view is stale.
        expect("model, last update without a Claude result", model->lastUpdate().has_value(),
               false);
        expect("model, failure without a Claude result", model->failure(),
               std::optional<std::string>());
        expect("model, stale without a Claude result", model->stale(), true);
        // Sources list Codex, then one claude: key per account in list order, then Gemini.
        expect("model, sources", model->sources(),
               std::vector<std::string>{"codex", "claude:Claude Code-credentials-test",
                                        "claude:Claude Code-credentials", "gemini"});

        // A state updated at kNow plus a decoded bucket for the company account make it fresh with
        // 18 used, while the other account stays without a bucket and stale.
        model->states["claude:Claude Code-credentials-test"] = updatedNow();
        model->claudeBuckets[company.id()] = ClaudeUsage::decode(kClaudeReply).bucket();
        expect("model, stale after a Claude result", model->stale(), false);
        expect("model, failure after a Claude result", model->failure(),
               std::optional<std::string>());
        expect("model, used after a Claude result", model->used(), std::optional(18));
        expect("model, bucket of the other account",
               model->bucket("claude:Claude Code-credentials").has_value(), false);
        expect("model, other account stale", model->isStale("claude:Claude Code-credentials"),
               true);

        // Selecting the personal account shows its own missing data, and its plan name comes from
        // the organization type claude_max.
        model->claudeAccountId = personal.id();
        expect("model, stale for the other account", model->stale(), true);
        expect("model, used for the other account", model->used(), std::optional<int>());
        expect("model, account information", model->account(),
               std::optional(AccountInfo{false, "someone@example.com's Organization", "Max"}));
        expect("model, state key", model->stateKey(), "claude:Claude Code-credentials");

        // Back on Codex, the failure recorded earlier makes it stale though its lastUpdate is
        // kNow.
        model->provider = "codex";
        expect("model, Codex failure", model->failure(),
               std::optional<std::string>("Codex test failure"));
        expect("model, Codex stale despite a current update", model->stale(), true);
        expect("model, Codex state key", model->stateKey(), "codex");

        // makeModel sets interval 5; at interval 1 Codex follows it while Claude sources stay at 5
        // minutes.
        expect("model, Codex minutes", model->minutes("codex"), 5);
        expect("model, Claude minutes", model->minutes("claude:x"), 5);
        model->interval = 1;
        expect("model, Codex minutes at interval 1", model->minutes("codex"), 1);
        expect("model, Claude minutes at interval 1", model->minutes("claude:x"), 5);
    }

    // Step 7: the service name, discovery in the temporary home, the Codex accounts, labels.
    void accounts() {
        // The service name depends on the exact path text: a trailing slash yields a different
        // name.
        expect("service name of a configuration folder",
               ClaudeAccount::serviceForConfigDir("/Users/user/.claude-work"),
               "Claude Code-credentials-2bd86767");
        expect("service name of the folder with a trailing slash differs",
               ClaudeAccount::serviceForConfigDir("/Users/user/.claude-work/") ==
                   "Claude Code-credentials-2bd86767",
               false);

        // Discovery in the temporary home finds two accounts: the work folder with its file and
        // the home's own file; .claude-empty, without a file, adds none.
        writeAccountFiles();
        const auto found = ClaudeAccount::discover(directory_);
        expect("discovered accounts", found.size(), std::size_t{2});
        const std::string work = directory_ + "/.claude-work";
        const ClaudeAccount& company = found[0];
        expect("first account is a company one", company.company(), true);
        expect("company account folder", company.configDir, std::optional(work));
        expect("company account service", company.service,
               ClaudeAccount::serviceForConfigDir(work));
        expect("company account detail", company.info().detail(), "Fernhollow · Team");
        expect("company account label", company.info().label(), "Céges · Fernhollow · Team");
        expect("company account recovery command starts with CLAUDE_CONFIG_DIR=",
               company.recoveryCommand().rfind("CLAUDE_CONFIG_DIR=", 0) == 0, true);
        const ClaudeAccount& personal = found[1];
        expect("second account is a personal one", personal.company(), false);
        expect("personal account service", personal.service, "Claude Code-credentials");
        expect("personal account detail", personal.info().detail(), "Max");
        expect("personal account label", personal.info().label(), "Saját · Max");
        expect("personal account recovery command", personal.recoveryCommand(),
               "claude auth login");

        // A home with no files still yields one account, the default service with no folder.
        const auto missing = ClaudeAccount::discover(directory_ + "/missing");
        expect("accounts of a missing home", missing.size(), std::size_t{1});
        expect("the fallback account", missing[0].service, "Claude Code-credentials");
        expect("the fallback account's folder", missing[0].configDir.has_value(), false);

        // A business plan code marks a company account with plan Business; plus is personal, and a
        // personal detail names only the plan.
        expect("Codex business account",
               AccountInfo::codex("self_serve_business_prolite", "Fernhollow"),
               AccountInfo{true, "Fernhollow", "Business"});
        expect("Codex business account detail",
               AccountInfo::codex("self_serve_business_prolite", "Fernhollow").detail(),
               "Fernhollow · Business");
        expect("Codex personal account", AccountInfo::codex("plus", "Personal"),
               AccountInfo{false, "Personal", "Plus"});
        expect("Codex personal account detail", AccountInfo::codex("plus", "Personal").detail(),
               "Plus");

        expectEnglish("Céges fiók", "Company account");
        expectEnglish("Saját", "Personal");
    }

    void writeAccountFiles() {
        // No home: the mkdtemp failure is reported as a fixture failure, which step passes on
        // unchanged.
        if (directory_.empty())
            throw FixtureFailed(home_.failure);
        try {
            makeFixtureFolder(directory_ + "/.claude-work");
            makeFixtureFolder(directory_ + "/.claude-empty");
            writeFixture(directory_ + "/.claude.json", kPersonalAccountFile);
            writeFixture(directory_ + "/.claude-work/.claude.json", kCompanyAccountFile);
        } catch (const std::exception& error) {
            // Converted so that step does not reword a fixture error as an unexpected error of the
            // program's code.
            throw FixtureFailed(error.what());
        }
    }

    // Step 8: the Gemini report, its refusal of an empty one, and the model's Gemini keys.
    void geminiReport() {
        const BucketMap buckets = GeminiUsage::decodeText(kGeminiReport).buckets();
        // The first group is keyed "gemini"; the others get "gemini:" and their name in lower case
        // with spaces as hyphens.
        expect("Gemini keys", keysOf(buckets),
               std::vector<std::string>{"gemini", "gemini:claude-and-gpt-models",
                                        "gemini:gemini-4-argon"});
        const Bucket& main = buckets.at("gemini");
        expect("Gemini main name", main.limitName, std::optional<std::string>("Gemini-modellek"));
        // The five-hour bucket becomes the primary window and the weekly one the secondary, though
        // the report lists the weekly first.
        expect("Gemini main primary window length",
               main.primary ? main.primary->windowDurationMins : std::nullopt,
               std::optional<std::int64_t>(300));
        // Used is rounded up from the remaining fraction: 1 − 0.7454 leaves 25.46 % used, read as
        // 26; the weekly 1 − 0.9272 is 7.28 %, read as 8.
        expect("Gemini main primary used", main.primary ? main.primary->used() : -1, 26);
        expect("Gemini main primary reset time",
               main.primary ? main.primary->resetsAt : std::nullopt, std::optional(1795444884.0));
        expect("Gemini main secondary window length",
               main.secondary ? main.secondary->windowDurationMins : std::nullopt,
               std::optional<std::int64_t>(10080));
        expect("Gemini main secondary used", main.secondary ? main.secondary->used() : -1, 8);
        // The group's used is the higher of its windows, 26 against 8.
        expect("Gemini main used", main.used(), std::optional(26));
        const Bucket& thirdParty = buckets.at("gemini:claude-and-gpt-models");
        expect("Gemini third-party name", thirdParty.limitName,
               std::optional<std::string>("Claude- és GPT-modellek"));
        // A reset time at the epoch's zero counts as never set and decodes as absent; a missing
        // primary falls back to -1 and fails.
        expect("Gemini third-party reset time (never used)",
               thirdParty.primary ? thirdParty.primary->resetsAt : std::optional(-1.0),
               std::optional<double>());
        expect("Gemini third-party used", thirdParty.used(), std::optional(0));
        const Bucket& argon = buckets.at("gemini:gemini-4-argon");
        expect("Gemini 4 Argon windows", argon.windows().size(), std::size_t{1});
        expect("Gemini 4 Argon name", argon.limitName,
               std::optional<std::string>("Gemini 4 Argon"));

        // A successful status without groups is refused with a UsageError rather than giving an
        // empty map.
        expectUsageError(
            "Gemini report without groups",
            [] { GeminiUsage::decodeText(R"({"status":"SUCCESS"})").buckets(); },
            "Ehhez a fiókhoz nem érkezett százalékos Gemini-keret.");

        geminiModel(buckets);
        expectEnglish("Gemini-modellek", "Gemini models");
    }

    void geminiModel(const BucketMap& buckets) {
        const auto model = makeModel();
        model->buckets = buckets;
        model->provider = "gemini";
        expect("Gemini model, state key", model->stateKey(), "gemini");
        expect("Gemini model, account", model->account().has_value(), false);
        expect("Gemini model, provider name", model->providerName(), "Gemini");
        expect("Gemini model, used", model->used(), std::optional(26));
        const auto keys = model->bucketKeys("gemini");
        expect("Gemini model, first bucket key", keys.empty() ? std::string() : keys.front(),
               "gemini");
        // With no stored choice, the main "gemini" bucket is chosen.
        expect("Gemini model, choice without a stored one", model->choice("gemini"),
               std::optional<std::string>("gemini"));
        // Choosing the Argon bucket makes it current: one window and 0 used.
        model->choices["gemini"] = "gemini:gemini-4-argon";
        expect("Gemini model, windows of the chosen bucket",
               model->current() ? model->current()->windows().size() : 0, std::size_t{1});
        expect("Gemini model, used of the chosen bucket", model->used(), std::optional(0));
        // A stored choice naming no bucket falls back to the main one.
        model->choices["gemini"] = "gemini:missing";
        expect("Gemini model, choice of a missing bucket", model->choice("gemini"),
               std::optional<std::string>("gemini"));
        // Keys with a colon suffix, a bare name and an underscore suffix each map to their leading
        // provider.
        expect("provider of \"gemini:gemini-4-argon\"",
               UsageModel::providerOf("gemini:gemini-4-argon"), "gemini");
        expect("provider of \"claude\"", UsageModel::providerOf("claude"), "claude");
        expect("provider of \"codex_other\"", UsageModel::providerOf("codex_other"), "codex");
    }

    // A model over the installed preferences, whose data is then replaced by an empty
    // fixture, so that the user's stored settings and accounts change nothing.
    std::unique_ptr<UsageModel> makeModel() {
        // No sources: nothing is discovered or fetched.
        UsageModel::Dependencies dependencies;
        // The scheduler and login item are the SelfCheck's idle members, which outlive every model
        // made here; the fixed clock makes each model's now kNow.
        dependencies.loginItem = &login_;
        dependencies.scheduler = &scheduler_;
        dependencies.clock = [] { return kNow; };
        // No assertion writes the snapshot; were one to, it would go nowhere.
        dependencies.diagnosticsDirectory =
            directory_.empty() ? std::string("/dev/null/status") : directory_ + "/status";
        auto model = std::make_unique<UsageModel>(std::move(dependencies));
        // Every collection is emptied and interval, account and provider reset; the language is
        // left as the model took it, which switchLanguage relies on.
        model->buckets.clear();
        model->claudeBuckets.clear();
        model->states.clear();
        model->choices.clear();
        model->interval = 5;
        model->claudeAccounts.clear();
        model->claudeAccountId.clear();
        model->provider = "codex";
        model->codexAccount.reset();
        return model;
    }

    static SourceState updatedNow(std::optional<std::string> failure = std::nullopt) {
        SourceState state;
        state.lastUpdate = kNow;
        state.failure = std::move(failure);
        return state;
    }

    std::ostream& out_;
    const SelfCheckRules& rules_;
    // A reference to the Session's home, which runSelfCheck keeps alive for the whole run.
    const TemporaryHome& home_;
    const std::string directory_;
    // Owned here so that they outlive the models that makeModel hands them to.
    IdleScheduler scheduler_;
    IdleLoginItem login_;
};

}  // namespace

// The folder name prefix: the system's temporary folder, or /tmp when it cannot be found, then
// omrivi-accounts- and this process id; with process 4242 that is /tmp/omrivi-accounts-4242-.
std::string selfCheckDirectoryPrefix() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error)
        base = "/tmp";
    return (base / ("omrivi-accounts-" + std::to_string(::getpid()) + "-")).string();
}

int runSelfCheck(std::ostream& out, std::ostream& err, const SelfCheckRules& rules) {
    // Made outside the try: an error from taking the lock or reading the preferences is not caught
    // here, and the Session's cleanup runs after any failure message is written.
    const Session session;
    try {
        SelfCheck(out, rules, session.home()).run();
        return 0;
    } catch (const AssertionFailed& failure) {
        // Assertion failures get the "Self-check failed" prefix; a fixture failure or any other
        // error is printed as its own text.
        err << "Self-check failed: " << failure.what() << std::endl;
    } catch (const std::exception& error) {
        err << error.what() << std::endl;
    }
    return 1;
}

}  // namespace omrivi::app
