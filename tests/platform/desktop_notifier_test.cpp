// The desktop notifier against a real message bus of the test's own, with a stand-in for the
// notification service on it, without one, with one that never answers, and with no bus.

#include "platform/desktop_notifier.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "support/private_bus.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;
using omrivi::testing::NotificationServiceStandIn;
using omrivi::testing::PrivateBus;
using omrivi::testing::ReceivedNotification;
using omrivi::testing::runEventsUntil;

const DesktopNotification kSignIn{"Claude · Bejelentkezés szükséges",
                                  "Jelentkezz be újra.\nParancs: CLAUDE_CONFIG_DIR=/home/u/a&b<c> "
                                  "claude auth login"};

class DesktopNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        try {
            bus = std::make_unique<PrivateBus>();
        } catch (const std::system_error&) {
            GTEST_SKIP() << "dbus-daemon cannot be started";
        }
    }

    DesktopNotifier::Options options(std::chrono::milliseconds timeout = 5000ms) {
        return {bus->address(), timeout, [this] { ++problemChanges; }};
    }

    std::unique_ptr<PrivateBus> bus;
    int problemChanges = 0;
};

// The body goes as plain text, or escaped where the service shows markup; the title never is.
TEST_F(DesktopNotifierTest, HandsTitleAndBodyToTheService) {
    struct Case {
        QStringList capabilities;
        std::string body;
    };
    const Case cases[] = {
        {{"body"}, kSignIn.body},
        {{"body", "body-markup", "actions"},
         "Jelentkezz be újra.\nParancs: CLAUDE_CONFIG_DIR=/home/u/a&amp;b&lt;c&gt; claude auth "
         "login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(",").toStdString());
        NotificationServiceStandIn service(bus->address(), {c.capabilities, true});
        DesktopNotifier notifier(options());
        notifier.send(kSignIn);
        notifier.send({"GPT · Heti keret", "85% elhasználva"});
        ASSERT_TRUE(runEventsUntil([&] { return service.received().size() == 2; }));
        const auto received = service.received();
        EXPECT_EQ(received[0].application, "Omrivi");
        EXPECT_EQ(received[0].title, kSignIn.title);
        EXPECT_EQ(received[0].body, c.body);
        EXPECT_EQ(received[1].title, "GPT · Heti keret");
        EXPECT_EQ(received[1].body, "85% elhasználva");
        // The capabilities are asked for once, not for every notification.
        EXPECT_EQ(service.capabilityQuestions(), 1);
        EXPECT_EQ(notifier.problem(), std::nullopt);
    }
    EXPECT_EQ(problemChanges, 0);
}

TEST_F(DesktopNotifierTest, WithoutTheServiceNothingFailsAndOneLineSaysWhy) {
    DesktopNotifier notifier(options());
    notifier.send(kSignIn);
    notifier.send(kSignIn);
    ASSERT_TRUE(runEventsUntil([&] { return notifier.problem().has_value(); }));
    EXPECT_NE(notifier.problem()->find("org.freedesktop.DBus.Error.ServiceUnknown"),
              std::string::npos)
        << *notifier.problem();
    EXPECT_EQ(notifier.problem()->find('\n'), std::string::npos);
    EXPECT_EQ(problemChanges, 1);

    // A service that comes later is found by the next notification.
    NotificationServiceStandIn service(bus->address());
    notifier.send({"GPT · 5 órás keret", "81% elhasználva"});
    ASSERT_TRUE(runEventsUntil([&] { return !notifier.problem(); }));
    ASSERT_TRUE(service.waitFor(1));
    EXPECT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].title, "GPT · 5 órás keret");
    EXPECT_EQ(problemChanges, 2);
}

// A hung service costs the caller nothing: the calls go out without waiting and fail on their
// own after the timeout.
TEST_F(DesktopNotifierTest, AServiceThatNeverAnswersNeverHoldsUpTheCaller) {
    NotificationServiceStandIn service(bus->address(), {{"body"}, false});
    DesktopNotifier notifier(options(200ms));
    for (int index = 0; index < 3; ++index)
        notifier.send(kSignIn);
    ASSERT_TRUE(runEventsUntil([&] { return notifier.problem().has_value(); }));
    EXPECT_NE(notifier.problem()->find("org.freedesktop.DBus.Error.NoReply"), std::string::npos)
        << *notifier.problem();
    EXPECT_EQ(service.capabilityQuestions(), 1);
    EXPECT_TRUE(service.received().empty());
    // The next notification asks again.
    notifier.send(kSignIn);
    ASSERT_TRUE(runEventsUntil([&] { return service.capabilityQuestions() == 2; }));
}

TEST(DesktopNotifierWithoutBus, NothingFailsAndOneLineSaysWhy) {
    omrivi::testing::qtApplication();
    int changes = 0;
    DesktopNotifier notifier({"unix:path=/nonexistent/omrivi-no-bus", 5000ms, [&] { ++changes; }});
    EXPECT_EQ(notifier.problem(), std::nullopt);
    notifier.send(kSignIn);
    notifier.send(kSignIn);
    ASSERT_TRUE(notifier.problem().has_value());
    EXPECT_NE(notifier.problem()->find("munkamenet-busz"), std::string::npos);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace omrivi::platform
