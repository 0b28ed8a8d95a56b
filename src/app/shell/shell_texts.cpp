#include "app/shell/shell_texts.hpp"

#include "l10n/l10n.hpp"

namespace omrivi::app::ShellTexts {

std::string percent(const UsageModel& model) {
    const auto bucket = model.bucket(model.stateKey());
    const auto used = bucket ? bucket->used() : std::nullopt;
    return used ? std::to_string(*used) + "%" : "—%";
}

std::string accessibleLabel(const UsageModel& model) {
    return L10n::text(model.providerName() + ", " + percent(model) + " elhasználva",
                      model.language);
}

std::string tooltip(const UsageModel& model) {
    const std::string key = model.stateKey();
    std::string text = model.providerName();
    if (const auto account = model.account(key))
        text += " (" + L10n::text(account->company ? "Céges" : "Saját", model.language) + ")";
    text = L10n::text(text + ": " + percent(model) + " elhasználva", model.language);
    if (model.isStale(key))
        text += " · " + L10n::text("Nincs friss adat", model.language);
    return text;
}

RobotMood mood(const UsageModel& model) {
    const std::string key = model.stateKey();
    const auto bucket = model.bucket(key);
    return Mood::resolve(bucket ? bucket->remaining() : std::nullopt, model.isStale(key));
}

std::string iconKey(RobotMood mood, const std::string& percent) {
    return std::string(Mood::rawValue(mood)) + ":" + percent;
}

}  // namespace omrivi::app::ShellTexts
