// The desktop notifier against a real message bus of the test's own, with a stand-in for the
// notification service on it, without one, with one that never answers, and with no bus.

#include "platform/desktop_notifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
        return {bus->address(), timeout, [this] { ++problemChanges; },
                [this] { ++serviceAppearances; }};
    }

    // Keeps the desktop's answer for each notification, in the order the answers come.
    Taken answer() {
        return [this](bool taken) { answers.push_back(taken); };
    }

    std::unique_ptr<PrivateBus> bus;
    int problemChanges = 0;
    int serviceAppearances = 0;
    std::vector<bool> answers;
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
        answers.clear();
        notifier.send(kSignIn, answer());
        notifier.send({"GPT · Heti keret", "85% elhasználva"}, answer());
        ASSERT_TRUE(runEventsUntil([&] { return answers.size() == 2; }));
        // The service gave each an id: both were taken.
        EXPECT_EQ(answers, (std::vector<bool>{true, true}));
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
    notifier.send(kSignIn, answer());
    notifier.send(kSignIn, answer());
    ASSERT_TRUE(runEventsUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    ASSERT_TRUE(notifier.problem().has_value());
    EXPECT_NE(notifier.problem()->find("org.freedesktop.DBus.Error.ServiceUnknown"),
              std::string::npos)
        << *notifier.problem();
    EXPECT_EQ(notifier.problem()->find('\n'), std::string::npos);
    EXPECT_EQ(problemChanges, 1);

    // A service that comes later is reported as it appears, and the next notification finds it.
    EXPECT_EQ(serviceAppearances, 0);
    NotificationServiceStandIn service(bus->address());
    ASSERT_TRUE(runEventsUntil([&] { return serviceAppearances == 1; }));
    notifier.send({"GPT · 5 órás keret", "81% elhasználva"}, answer());
    ASSERT_TRUE(runEventsUntil([&] { return !notifier.problem(); }));
    ASSERT_TRUE(service.waitFor(1));
    ASSERT_TRUE(runEventsUntil([&] { return answers.size() == 3; }));
    EXPECT_TRUE(answers[2]);
    EXPECT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].title, "GPT · 5 órás keret");
    EXPECT_EQ(problemChanges, 2);
    EXPECT_EQ(serviceAppearances, 1);
}

// A hung service costs the caller nothing: the calls go out without waiting and fail on their
// own after the timeout.
TEST_F(DesktopNotifierTest, AServiceThatNeverAnswersNeverHoldsUpTheCaller) {
    NotificationServiceStandIn service(bus->address(), {{"body"}, false});
    DesktopNotifier notifier(options(200ms));
    for (int index = 0; index < 3; ++index)
        notifier.send(kSignIn, answer());
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(runEventsUntil([&] { return notifier.problem().has_value(); }));
    EXPECT_NE(notifier.problem()->find("org.freedesktop.DBus.Error.NoReply"), std::string::npos)
        << *notifier.problem();
    EXPECT_EQ(service.capabilityQuestions(), 1);
    EXPECT_TRUE(service.received().empty());
    // None of them was taken.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    // The next notification asks again.
    notifier.send(kSignIn, answer());
    ASSERT_TRUE(runEventsUntil([&] { return service.capabilityQuestions() == 2; }));
}

// While the service's first answer is awaited, the oldest of too many waiting notifications
// are let go at once and answered as not taken; the others are shown.
TEST_F(DesktopNotifierTest, NotificationsLetGoWhileWaitingCountAsNotTaken) {
    NotificationServiceStandIn service(bus->address());
    DesktopNotifier notifier(options());
    const std::size_t extra = 3;
    for (std::size_t index = 0; index < DesktopNotifier::kMaxWaiting + extra; ++index)
        notifier.send({"GPT · Heti keret", std::to_string(index)}, answer());
    EXPECT_EQ(answers, std::vector<bool>(extra, false));
    ASSERT_TRUE(
        runEventsUntil([&] { return answers.size() == DesktopNotifier::kMaxWaiting + extra; }));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true),
              static_cast<std::ptrdiff_t>(DesktopNotifier::kMaxWaiting));
    ASSERT_EQ(service.received().size(), DesktopNotifier::kMaxWaiting);
    EXPECT_EQ(service.received().front().body, std::to_string(extra));
}

TEST(DesktopNotifierWithoutBus, NothingFailsAndOneLineSaysWhy) {
    omrivi::testing::qtApplication();
    int changes = 0;
    DesktopNotifier notifier(
        {"unix:path=/nonexistent/omrivi-no-bus", 5000ms, [&] { ++changes; }, nullptr});
    EXPECT_EQ(notifier.problem(), std::nullopt);
    std::vector<bool> answers;
    for (int index = 0; index < 2; ++index)
        notifier.send(kSignIn, [&](bool taken) { answers.push_back(taken); });
    // Answered at once: nothing can take them.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    ASSERT_TRUE(notifier.problem().has_value());
    EXPECT_NE(notifier.problem()->find("munkamenet-busz"), std::string::npos);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace omrivi::platform
