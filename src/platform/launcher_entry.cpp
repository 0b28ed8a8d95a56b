#include "platform/launcher_entry.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace omrivi::platform {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kSignal = "Update";
constexpr const char* kPathPrefix = "/com/canonical/unity/launcherentry/";

// FNV-1a: a number for the path that stays the same from run to run and build to build.
std::uint64_t stableHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string connectionNameFor(const std::string& busAddress) {
    static std::atomic<int> next{0};
    const std::string name = "omrivi-launcher-entry-" + std::to_string(next++);
    QDBusConnection::connectToBus(QString::fromStdString(busAddress), QString::fromStdString(name));
    return name;
}

}  // namespace

LauncherEntry::LauncherEntry(std::string applicationUri)
    : applicationUri_(std::move(applicationUri)),
      objectPath_(kPathPrefix + std::to_string(stableHash(applicationUri_))) {}

LauncherEntry::LauncherEntry(std::string applicationUri, std::string busAddress)
    : LauncherEntry(std::move(applicationUri)) {
    connectionName_ = connectionNameFor(busAddress);
}

LauncherEntry::~LauncherEntry() {
    if (!connectionName_.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(connectionName_));
}

void LauncherEntry::update(std::optional<std::int64_t> count, std::optional<double> progress) {
    if (progress && std::isnan(*progress))
        progress.reset();
    if (progress)
        progress = std::clamp(*progress, 0.0, 1.0);
    const Shown shown{count, progress};
    if (lastSent_ == shown)
        return;
    QDBusConnection bus = connectionName_.empty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection(QString::fromStdString(connectionName_));
    if (!bus.isConnected())
        return;
    // Every property every time: a hidden count or progress goes out as zero and not visible,
    // so that no launcher keeps an old value.
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), count.has_value());
    properties.insert(QStringLiteral("progress"), progress.value_or(0.0));
    properties.insert(QStringLiteral("progress-visible"), progress.has_value());
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromStdString(objectPath_), kInterface, kSignal);
    signal << QString::fromStdString(applicationUri_) << properties;
    // The message is queued, never waited for: a slow bus costs the caller nothing.
    if (bus.send(signal))
        lastSent_ = shown;
}

}  // namespace omrivi::platform
