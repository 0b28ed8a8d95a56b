#include "platform/process_identity.hpp"

#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/file_io.hpp"

namespace omrivi::platform {
namespace {

// The fields after the command name, which is in parentheses and may itself hold spaces and
// parentheses: they start after the last ')'. Field 3 is the state, field 22 the start time.
std::optional<std::uint64_t> startTimeField(std::string_view stat) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        const auto end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        if (field == 3 && (value == "Z" || value == "X"))
            return std::nullopt;  // ended, not yet reaped
        if (field == 22) {
            std::uint64_t ticks = 0;
            const auto [last, error] =
                std::from_chars(value.data(), value.data() + value.size(), ticks);
            if (error != std::errc() || last != value.data() + value.size())
                return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

}  // namespace

ProcessIdentity currentProcess() {
    const pid_t self = ::getpid();
    return {self, processStartTime(self).value_or(0)};
}

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const auto stat = readRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat)
        return std::nullopt;
    return startTimeField(*stat);
}

bool isRunning(const ProcessIdentity& process) {
    return processStartTime(process.pid) == process.startTime;
}

}  // namespace omrivi::platform
