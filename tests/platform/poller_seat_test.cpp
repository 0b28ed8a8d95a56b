// The poller lock and its seat on the event loop, over real files, flock and local sockets in
// temporary folders: which folder holds them, one holder at a time, the others told when it is
// let go, and a claim that hands the lock over without a moment in which it is free.

#include "platform/poller_seat.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/local_socket.hpp"
#include "platform/poller_lock.hpp"
#include "support/private_bus.hpp"
#include "support/temp_home.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;
using omrivi::testing::runEventsUntil;
using omrivi::testing::TempHome;
namespace fs = std::filesystem;

// A user id that is not this process's, for folders owned by someone else.
constexpr uid_t kOtherUser = 65534;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(PollerLockFolder, TheRuntimeFolderWhenItIsThisUsersAloneElseTheStateFolder) {
    struct Case {
        const char* name;
        std::function<std::string(TempHome&)> runtime;  // the $XDG_RUNTIME_DIR given
        std::function<std::string(TempHome&)> state;    // the state folder given
        std::function<std::optional<std::string>(TempHome&)> expected;
        mode_t stateMode = 0;  // the state folder's permissions afterwards, when it is chosen
        bool needsRoot = false;
    };
    const auto folder = [](const char* name, int mode) {
        return [name, mode](TempHome& home) { return home.writeFolder(name, mode); };
    };
    const auto path = [](const char* name) {
        return [name](TempHome& home) { return home.path() + "/" + name; };
    };
    const auto none = [](TempHome&) { return std::string(); };
    const Case cases[] = {
        {"a private runtime folder", folder("run", 0700), folder("state", 0755),
         [](TempHome& home) { return std::optional(home.path() + "/run"); }},
        {"no runtime folder", none, folder("state", 0755),
         [](TempHome& home) { return std::optional(home.path() + "/state"); }, 0755},
        {"a runtime folder others may write into", folder("run", 0777), folder("state", 0700),
         [](TempHome& home) { return std::optional(home.path() + "/state"); }, 0700},
        {"a relative runtime folder", [](TempHome&) { return std::string("run"); },
         folder("state", 0700),
         [](TempHome& home) { return std::optional(home.path() + "/state"); }, 0700},
        {"a runtime folder that is a link",
         [](TempHome& home) {
             home.writeFolder("real-run", 0700);
             fs::create_directory_symlink(home.path() + "/real-run", home.path() + "/run");
             return home.path() + "/run";
         },
         folder("state", 0700),
         [](TempHome& home) { return std::optional(home.path() + "/state"); }, 0700},
        {"a state folder still to be made", none, path("state/Omrivi"),
         [](TempHome& home) { return std::optional(home.path() + "/state/Omrivi"); }, 0755},
        {"a state folder others may write into", none, folder("state", 0775),
         [](TempHome& home) { return std::optional(home.path() + "/state"); }, 0755},
        {"a state folder of another user", none,
         [](TempHome& home) {
             const std::string state = home.writeFolder("state", 0755);
             EXPECT_EQ(::chown(state.c_str(), kOtherUser, kOtherUser), 0);
             return state;
         },
         [](TempHome&) { return std::optional<std::string>(); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        TempHome home;
        const mode_t previous = ::umask(0022);
        const std::string runtime = c.runtime(home);
        const std::string state = c.state(home);
        const auto chosen = PollerLock::folderFor(runtime, state);
        ::umask(previous);
        EXPECT_EQ(chosen, c.expected(home));
        if (chosen && *chosen == state) {
            EXPECT_EQ(modeOf(state), c.stateMode);
        }
    }
}

// What a seat's callbacks saw.
struct Seen {
    int freed = 0;
    int handedOver = 0;
    std::vector<std::function<void()>> claims;  // the `give` of each claim
};

class PollerSeatTest : public ::testing::Test {
  protected:
    void SetUp() override { omrivi::testing::qtApplication(); }

    // A monitor's seat; `yields`: it listens for claims.
    std::unique_ptr<PollerSeat> seat(Seen& seen, bool yields) {
        PollerSeat::Callbacks callbacks;
        callbacks.freed = [&seen] { ++seen.freed; };
        callbacks.handedOver = [&seen] { ++seen.handedOver; };
        if (yields)
            callbacks.claimed = [&seen](std::function<void()> give) {
                seen.claims.push_back(std::move(give));
            };
        return std::make_unique<PollerSeat>(folder, std::move(callbacks));
    }

    TempHome home;
    std::string folder = home.writeFolder("runtime", 0700);
};

TEST_F(PollerSeatTest, OneHoldsItAndTheOthersAreToldWhenItIsLetGo) {
    Seen firstSeen, secondSeen, thirdSeen;
    auto first = seat(firstSeen, true);
    auto second = seat(secondSeen, true);
    auto third = seat(thirdSeen, false);
    ASSERT_TRUE(first->take());
    EXPECT_TRUE(first->take());
    EXPECT_FALSE(second->take());
    EXPECT_FALSE(third->take());
    EXPECT_FALSE(second->held());

    // Ending (or crashing) lets it go; both others hear of it and one of them gets it.
    first.reset();
    ASSERT_TRUE(runEventsUntil([&] { return secondSeen.freed > 0 && thirdSeen.freed > 0; }));
    EXPECT_TRUE(third->take());
    EXPECT_FALSE(second->take());
    EXPECT_EQ(firstSeen.claims.size(), 0u);
}

// The holder hands the lock to the claimant directly: a monitor that stands by never finds it
// free in between, and the claimant then listens for claims itself.
TEST_F(PollerSeatTest, AClaimIsAnsweredWithTheLockItself) {
    Seen holderSeen, claimantSeen, standbySeen;
    auto holder = seat(holderSeen, true);
    auto claimant = seat(claimantSeen, true);
    auto standby = seat(standbySeen, false);
    ASSERT_TRUE(holder->take());
    claimant->claim(5s);
    ASSERT_TRUE(runEventsUntil([&] { return holderSeen.claims.size() == 1; }));
    EXPECT_TRUE(holder->held());
    holderSeen.claims[0]();
    EXPECT_FALSE(holder->held());
    EXPECT_FALSE(standby->take());
    ASSERT_TRUE(runEventsUntil([&] { return claimantSeen.handedOver == 1; }));
    EXPECT_TRUE(claimant->held());
    EXPECT_FALSE(standby->take());
    EXPECT_FALSE(holder->take());

    // And the next claim reaches the new holder.
    holder->claim(5s);
    ASSERT_TRUE(runEventsUntil([&] { return claimantSeen.claims.size() == 1; }));
    claimantSeen.claims[0]();
    ASSERT_TRUE(runEventsUntil([&] { return holderSeen.handedOver == 1; }));
    EXPECT_TRUE(holder->held());
    EXPECT_EQ(claimantSeen.freed + holderSeen.freed, 0);
}

// A holder that ends before it gives the lock: the claimant hears that it may be free.
TEST_F(PollerSeatTest, AHolderThatEndsInsteadOfGivingFreesTheClaimant) {
    Seen holderSeen, claimantSeen;
    auto holder = seat(holderSeen, true);
    auto claimant = seat(claimantSeen, true);
    ASSERT_TRUE(holder->take());
    claimant->claim(5s);
    ASSERT_TRUE(runEventsUntil([&] { return holderSeen.claims.size() == 1; }));
    const auto give = holderSeen.claims[0];
    holder.reset();
    give();  // too late: nothing happens
    ASSERT_TRUE(runEventsUntil([&] { return claimantSeen.freed > 0; }));
    EXPECT_EQ(claimantSeen.handedOver, 0);
    EXPECT_TRUE(claimant->take());
}

// Anything but a claim is hung up on, and the holder keeps the lock.
TEST_F(PollerSeatTest, AConnectionThatAsksForSomethingElseIsHungUpOn) {
    Seen holderSeen;
    auto holder = seat(holderSeen, true);
    ASSERT_TRUE(holder->take());
    for (const std::string& request : {std::string("show\n"), std::string(100, 'x')}) {
        SCOPED_TRACE(request.substr(0, 8));
        const Descriptor connection = connectLocal(folder + "/" + PollerLock::kSocketName);
        ASSERT_GE(connection.get(), 0);
        ASSERT_EQ(::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char byte = 0;
        ASSERT_TRUE(
            runEventsUntil([&] { return ::recv(connection.get(), &byte, 1, MSG_DONTWAIT) == 0; }));
    }
    EXPECT_TRUE(holderSeen.claims.empty());
    EXPECT_TRUE(holder->held());
}

}  // namespace
}  // namespace omrivi::platform
