#include "sources/claude/claude_account.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/digest.hpp"
#include "platform/file_io.hpp"
#include "platform/paths.hpp"
#include "records/bounded_json.hpp"
#include "records/records_json.hpp"
#include "records/text.hpp"

namespace omrivi {
namespace {

using nlohmann::json;

constexpr const char* kLoginCommand = "claude auth login";

std::string withoutAll(const std::string& text, std::string_view part) {
    std::string result;
    std::size_t from = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
        result.append(text, from, at - from);
        from = at + part.size();
    }
    result.append(text, from);
    return result;
}

std::string withCapitalFirst(const std::string& text) {
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_int32_t first = 0;
    const auto length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size()), &first);
    if (length <= 0)
        return text;  // not UTF-8 at the start: leave it alone
    utf8proc_uint8_t upper[4];
    const auto written = utf8proc_encode_char(utf8proc_toupper(first), upper);
    return std::string(reinterpret_cast<const char*>(upper), static_cast<std::size_t>(written)) +
           text.substr(static_cast<std::size_t>(length));
}

// A folder name that double quotes would not keep literal in a POSIX shell (an interactive
// bash expands "!" inside them too) is put between single quotes instead.
std::string shellWord(const std::string& text) {
    if (text.find_first_of("\"$`\\!") == std::string::npos)
        return "\"" + text + "\"";
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::optional<ClaudeAccount> accountFromFile(const std::string& file,
                                             const std::optional<std::string>& configDir) {
    const auto bytes = platform::readRegularFile(file, ClaudeAccount::kMaxAccountFileBytes + 1);
    if (!bytes || bytes->size() > ClaudeAccount::kMaxAccountFileBytes)
        return std::nullopt;
    const json document = parseBounded(*bytes);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto oauth = document.find("oauthAccount");
    if (oauth == document.end() || !oauth->is_object())
        return std::nullopt;
    return ClaudeAccount{
        configDir ? ClaudeAccount::serviceForConfigDir(*configDir) : ClaudeAccount::kDefaultService,
        configDir, stringOrNothing(*oauth, "organizationName"),
        stringOrNothing(*oauth, "organizationType")};
}

std::vector<std::string> folderNames(const std::string& home) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(home, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.rfind(ClaudeAccount::kFolderPrefix, 0) == 0)
            names.push_back(std::move(name));
    }
    // Byte order is code-point order for UTF-8 names.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool ClaudeAccount::company() const {
    return organizationType &&
           (contains(*organizationType, "team") || contains(*organizationType, "enterprise"));
}

std::optional<std::string> ClaudeAccount::plan() const {
    if (!organizationType)
        return std::nullopt;
    const std::string rest = withoutAll(*organizationType, "claude_");
    if (rest.empty())
        return std::nullopt;
    return withCapitalFirst(rest);
}

AccountInfo ClaudeAccount::info() const {
    return AccountInfo{company(), organization, plan()};
}

std::string ClaudeAccount::recoveryCommand() const {
    if (!configDir)
        return kLoginCommand;
    return "CLAUDE_CONFIG_DIR=" + shellWord(*configDir) + " " + kLoginCommand;
}

std::string ClaudeAccount::serviceForConfigDir(const std::string& dir) {
    return kServicePrefix + platform::sha256Hex(dir).substr(0, 8);
}

ClaudeAccount ClaudeAccount::fallback() {
    return ClaudeAccount{kDefaultService, {}, {}, {}};
}

std::vector<ClaudeAccount> ClaudeAccount::discover(const std::optional<std::string>& home) {
    const std::string root = home ? *home : platform::homeDirectory();
    std::vector<ClaudeAccount> accounts;
    if (auto account = accountFromFile(root + "/" + kAccountFile, std::nullopt))
        accounts.push_back(*account);
    for (const auto& name : folderNames(root)) {
        const std::string folder = root + "/" + name;
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;  // follows symbolic links
        if (auto account = accountFromFile(folder + "/" + kAccountFile, folder))
            accounts.push_back(*account);
    }
    std::stable_partition(accounts.begin(), accounts.end(),
                          [](const ClaudeAccount& account) { return account.company(); });
    if (accounts.empty())
        accounts.push_back(fallback());
    return accounts;
}

}  // namespace omrivi
