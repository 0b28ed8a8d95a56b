#include "platform/process_identity.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace omrivi {
namespace {

// A child that waits in pause(); `name`, when given, becomes its command name first.
pid_t pausingChild(const char* name = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (name)
            ::prctl(PR_SET_NAME, name);
        ::close(ready[0]);
        ::close(ready[1]);  // tells the parent the name is set
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ignored;
    while (::read(ready[0], &ignored, 1) > 0) {
    }
    ::close(ready[0]);
    return child;
}

TEST(ProcessIdentity, ThisProcessRuns) {
    const platform::ProcessIdentity self = platform::currentProcess();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_TRUE(platform::isRunning(self));
    EXPECT_FALSE(platform::isRunning({self.pid, self.startTime + 1}));  // the id given again
}

// The command name sits in parentheses and may hold spaces and parentheses of its own.
TEST(ProcessIdentity, ANameThatLooksLikeFields) {
    const pid_t child = pausingChild("a) Z 9 (b");
    ASSERT_GT(child, 0);
    const auto startTime = platform::processStartTime(child);
    ASSERT_TRUE(startTime);
    EXPECT_TRUE(platform::isRunning({child, *startTime}));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A process that has ended is gone, whether or not its parent has reaped it yet.
TEST(ProcessIdentity, EndedProcessesAreGone) {
    const pid_t child = pausingChild();
    ASSERT_GT(child, 0);
    const platform::ProcessIdentity identity{child, *platform::processStartTime(child)};
    ::kill(child, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);  // a zombie now
    EXPECT_FALSE(platform::isRunning(identity));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(platform::isRunning(identity));
    EXPECT_EQ(platform::processStartTime(0), std::nullopt);
    EXPECT_EQ(platform::processStartTime(-1), std::nullopt);
}

}  // namespace
}  // namespace omrivi
