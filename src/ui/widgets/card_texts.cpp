/*
 * Turns a UsageModel and a source key into the strings a source card shows, reading the model
 * afresh on each call and keeping no state. Only tooltipLines, accessibleLabel and groupName pass
 * text through L10n::text; the rest return the Hungarian catalog keys as they are.
 */
#include "ui/widgets/card_texts.hpp"

#include <algorithm>

#include "l10n/l10n.hpp"

namespace omrivi::ui::CardTexts {
namespace {

std::string kindOf(bool company) {
    return company ? "Céges" : "Saját";
}

}  // namespace

std::string title(const std::string& provider) {
    if (provider == "claude")
        return "Claude";
    if (provider == "gemini")
        return "Gemini";
    return "GPT";
}

std::optional<std::string> subtitle(const UsageModel& model, const std::string& source) {
    // Claude accounts come first. The count includes the account itself, so two or more means
    // another account of the same kind exists, and only then does the organisation tell them
    // apart; e.g. one company account reads Céges.
    if (const auto account = model.claudeAccount(source)) {
        const bool company = account->company();
        const auto sameKind = std::count_if(
            model.claudeAccounts.begin(), model.claudeAccounts.end(),
            [company](const ClaudeAccount& other) { return other.company() == company; });
        if (sameKind >= 2 && account->organization)
            return *account->organization;
        return kindOf(company);
    }
    // Accounts of other providers carry only their kind, and a source with no account gets no
    // subtitle.
    if (const auto info = model.account(source))
        return kindOf(info->company);
    return std::nullopt;
}

std::string status(const UsageModel& model, const std::string& source) {
    // Loading outranks staleness, so a stale source that is being refreshed reads Frissítés….
    if (model.state(source).loading)
        return "Frissítés…";
    return model.isStale(source) ? "Nincs friss adat" : "Naprakész";
}

bool hasGroups(const UsageModel& model, const std::string& source) {
    const std::string provider = UsageModel::providerOf(source);
    // Claude never gets a picker, whatever its bucket count.
    return provider != "claude" && model.bucketKeys(provider).size() > 1;
}

bool selected(const UsageModel& model, const std::string& source) {
    return source == model.stateKey();
}

std::vector<std::string> tooltipLines(const UsageModel& model, const std::string& source) {
    const AppLanguage language = model.language;
    std::vector<std::string> lines;
    if (const auto info = model.account(source)) {
        // The catalog key is the kind() text plus " fiók", so each kind needs its own entry.
        std::string line = L10n::text(info->kind() + " fiók", language);
        if (const std::string detail = info->detail(); !detail.empty())
            line += ": " + detail;
        lines.push_back(line);
    }
    lines.push_back(L10n::text(status(model, source), language));
    if (UsageModel::providerOf(source) == "claude")
        lines.push_back(L10n::text("Claude: legfeljebb 5 percenként kérünk új adatot.", language));
    lines.push_back(L10n::text(selected(model, source) ? "Ezt mutatja a menüsáv."
                                                       : "Kattints, hogy ezt mutassa a menüsáv.",
                               language));
    return lines;
}

std::string accessibleLabel(const UsageModel& model, const std::string& source) {
    const std::string name = title(UsageModel::providerOf(source));
    // GPT is named with its Codex limit, and the subtitle is translated on its own after a comma.
    std::string label = L10n::text(name == "GPT" ? "GPT, Codex-keret" : name, model.language);
    if (const auto sub = subtitle(model, source))
        label += ", " + L10n::text(*sub, model.language);
    return label;
}

std::string currentGroup(const UsageModel& model, const std::string& provider) {
    // With no stored choice, the provider's own key stands for its bucket.
    return model.choice(provider).value_or(provider);
}

std::string groupName(const UsageModel& model, const std::string& bucketKey) {
    const auto found = model.buckets.find(bucketKey);
    // Unknown keys and buckets without a limit name show the raw key, untranslated.
    if (found == model.buckets.end() || !found->second.limitName)
        return bucketKey;
    return L10n::text(*found->second.limitName, model.language);
}

}  // namespace omrivi::ui::CardTexts
