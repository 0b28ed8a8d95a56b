#include "records/records.hpp"

#include <algorithm>
#include <cmath>

#include "records/text.hpp"

namespace omrivi {

int LimitWindow::used() const {
    if (!(usedPercent >= 0))
        return 0;  // negative or NaN
    return static_cast<int>(std::ceil(std::min(usedPercent, 100.0)));
}

int LimitWindow::remaining() const {
    return 100 - used();
}

std::string LimitWindow::title() const {
    if (!windowDurationMins)
        return "Időszak";
    const std::int64_t minutes = *windowDurationMins;
    if (minutes == 10080)
        return "Heti keret";
    if (minutes % 60 != 0)
        return std::to_string(minutes) + " perces keret";
    return std::to_string(minutes / 60) + " órás keret";
}

std::vector<LimitWindow> Bucket::windows() const {
    std::vector<LimitWindow> result;
    if (primary)
        result.push_back(*primary);
    if (secondary)
        result.push_back(*secondary);
    return result;
}

std::optional<int> Bucket::used() const {
    std::optional<int> worst;
    for (const auto& window : windows())
        worst = std::max(worst.value_or(0), window.used());
    return worst;
}

std::optional<int> Bucket::remaining() const {
    std::optional<int> worst;
    for (const auto& window : windows())
        worst = std::min(worst.value_or(100), window.remaining());
    return worst;
}

std::string AccountInfo::kind() const {
    return company ? "Céges" : "Saját";
}

std::string AccountInfo::detail() const {
    std::string result;
    auto append = [&result](const std::optional<std::string>& part) {
        if (!part || part->empty())
            return;
        if (!result.empty())
            result += " · ";
        result += *part;
    };
    if (company)
        append(organization);
    append(plan);
    return result;
}

std::string AccountInfo::label() const {
    const std::string text = detail();
    return text.empty() ? kind() : kind() + " · " + text;
}

AccountInfo AccountInfo::codex(const std::optional<std::string>& planType,
                               const std::optional<std::string>& workspace) {
    struct PlanRow {
        const char* part;
        const char* label;
        bool company;
    };
    static constexpr PlanRow kPlans[] = {
        {"enterprise", "Enterprise", true},
        {"business", "Business", true},
        {"team", "Team", true},
        {"edu", "Edu", true},
        {"plus", "Plus", false},
        {"pro", "Pro", false},
        {"free", "Free", false},
    };
    const std::string type = lowercased(planType.value_or(""));
    AccountInfo info;
    info.organization = workspace;
    for (const auto& row : kPlans) {
        if (contains(type, row.part)) {
            info.plan = row.label;
            info.company = row.company;
            break;
        }
    }
    return info;
}

std::string describe(const std::exception& error) {
    return error.what();
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return "Ismeretlen hiba.";
    }
}

}  // namespace omrivi
