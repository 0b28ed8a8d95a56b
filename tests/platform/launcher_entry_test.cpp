// The launcher entry's signal as a dock receives it, on the private session bus that
// dbus-run-session starts for this executable.

#include "platform/launcher_entry.hpp"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <vector>

#include "support/private_bus.hpp"

namespace omrivi::platform {
namespace {

using omrivi::testing::qtApplication;

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// A dock: every Update signal on the bus, from any sender and path, over its own connection.
class DockListener : public QObject {
    Q_OBJECT

  public:
    DockListener() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "dock")) {
        subscribed_ = bus_.connect(QString(), QString(), kInterface, "Update", this,
                                   SLOT(received(QDBusMessage)));
        // The subscription goes out on this connection and the signals on another: a call
        // answered on this one means the bus has the subscription before any signal is sent.
        bus_.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));
    }
    ~DockListener() override { QDBusConnection::disconnectFromBus("dock"); }

    bool subscribed() const { return subscribed_; }
    std::vector<QDBusMessage> messages;

  public slots:
    void received(const QDBusMessage& message) { messages.push_back(message); }

  private:
    QDBusConnection bus_;
    bool subscribed_ = false;
};

class LauncherEntryOnSessionBus : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApplication();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        ASSERT_TRUE(dock.subscribed());
    }

    DockListener dock;
};

struct Expected {
    qint64 count;
    bool countVisible;
    double progress;
    bool progressVisible;
};

void expectSignal(const QDBusMessage& message, const std::string& path, const QString& uri,
                  const Expected& expected) {
    EXPECT_EQ(message.type(), QDBusMessage::SignalMessage);
    EXPECT_EQ(message.path().toStdString(), path);
    EXPECT_EQ(message.interface(), kInterface);
    EXPECT_EQ(message.member(), "Update");
    EXPECT_EQ(message.signature(), "sa{sv}");
    ASSERT_EQ(message.arguments().size(), 2);
    EXPECT_EQ(message.arguments()[0].toString(), uri);
    const auto properties = qdbus_cast<QVariantMap>(message.arguments()[1]);
    EXPECT_EQ(properties.keys(),
              (QStringList{"count", "count-visible", "progress", "progress-visible"}));
    // The D-Bus types a dock reads: int64, boolean, double, boolean.
    EXPECT_EQ(properties["count"].metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(properties["count-visible"].metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(properties["progress"].metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(properties["progress-visible"].metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(properties["count"].toLongLong(), expected.count);
    EXPECT_EQ(properties["count-visible"].toBool(), expected.countVisible);
    EXPECT_DOUBLE_EQ(properties["progress"].toDouble(), expected.progress);
    EXPECT_EQ(properties["progress-visible"].toBool(), expected.progressVisible);
}

TEST_F(LauncherEntryOnSessionBus, SendsEachChangeOnceAndHidesWhatIsMissing) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<std::int64_t> count;
        std::optional<double> progress;
        std::optional<Expected> sent;  // none: nothing changed, nothing goes out
    } steps[] = {
        {5, 0.25, Expected{5, true, 0.25, true}},
        {5, 0.25, std::nullopt},
        {std::nullopt, 0.5, Expected{0, false, 0.5, true}},
        {std::nullopt, 0.5, std::nullopt},
        {7, std::nullopt, Expected{7, true, 0, false}},
        {7, 1.7, Expected{7, true, 1, true}},
        {7, 1.0, std::nullopt},  // the same as the clamped 1.7
        {7, -0.2, Expected{7, true, 0, true}},
        {7, kNaN, Expected{7, true, 0, false}},
        {7, std::nullopt, std::nullopt},  // the same as the hidden NaN
        {std::nullopt, std::nullopt, Expected{0, false, 0, false}},
        {-3, 0.0, Expected{-3, true, 0, true}},
    };
    const QString uri = "application://io.github.omrivi.Omrivi.desktop";
    LauncherEntry entry;
    std::vector<Expected> expected;
    for (const auto& step : steps) {
        entry.update(step.count, step.progress);
        if (step.sent)
            expected.push_back(*step.sent);
    }
    // Signals from one sender arrive in their order: once the last one is here, every one sent
    // before it is too.
    ASSERT_TRUE(
        omrivi::testing::runEventsUntil([&] { return dock.messages.size() >= expected.size(); }));
    ASSERT_EQ(dock.messages.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        expectSignal(dock.messages[index], entry.objectPath(), uri, expected[index]);
    }
}

TEST_F(LauncherEntryOnSessionBus, NamesItsApplicationFromAPathOfItsOwn) {
    LauncherEntry omrivi, other("application://other.desktop");
    const std::string prefix = "/com/canonical/unity/launcherentry/";
    EXPECT_EQ(omrivi.objectPath().rfind(prefix, 0), 0u);
    EXPECT_GT(omrivi.objectPath().size(), prefix.size());
    EXPECT_EQ(omrivi.objectPath(), LauncherEntry().objectPath());
    EXPECT_NE(omrivi.objectPath(), other.objectPath());
    other.update(2, 0.5);
    omrivi.update(1, std::nullopt);
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return dock.messages.size() >= 2; }));
    ASSERT_EQ(dock.messages.size(), 2u);
    expectSignal(dock.messages[0], other.objectPath(), "application://other.desktop",
                 {2, true, 0.5, true});
    expectSignal(dock.messages[1], omrivi.objectPath(),
                 "application://io.github.omrivi.Omrivi.desktop", {1, true, 0, false});
}

// Where no bus answers, updates go nowhere and never fail; the dock on the session bus hears
// nothing of them.
TEST_F(LauncherEntryOnSessionBus, WithoutItsBusSendsNothingAndNeverFails) {
    LauncherEntry lost("application://io.github.omrivi.Omrivi.desktop",
                       "unix:path=/nonexistent/omrivi-no-bus");
    LauncherEntry marker("application://marker.desktop");
    for (const std::int64_t count : {1, 2, 3})
        EXPECT_NO_THROW(lost.update(count, 0.5));
    marker.update(9, std::nullopt);
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return !dock.messages.empty(); }));
    ASSERT_EQ(dock.messages.size(), 1u);
    EXPECT_EQ(dock.messages[0].arguments()[0].toString(), "application://marker.desktop");
}

// Run by its own CTest case with the session bus pointing nowhere (and skipped on a real one).
TEST(LauncherEntryWithoutSessionBus, SendsNothingAndNeverFails) {
    qtApplication();
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is there";
    LauncherEntry entry;
    EXPECT_NO_THROW(entry.update(4, 0.4));
    EXPECT_NO_THROW(entry.update(std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace omrivi::platform

#include "launcher_entry_test.moc"
