/*
 * Tests ChildProcess and ChildSlot. ChildProcess launches an executable with arguments, working
 * directory, environment and an optional stdin pipe, and offers stdout through timed reads. It
 * ends and reaps the child and what it started on end() or when destroyed. ChildSlot launches
 * children, can be stopped from another thread, and refuses new launches once stopped. Launch
 * failures surface as std::system_error from the constructor or from launch.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/child_slot.hpp"
#include "records/records.hpp"
#include "support/temp_home.hpp"

namespace omrivi::platform {
namespace {

using namespace std::chrono_literals;

// Arguments added after the script become $0, $1 and so on under sh -c.
ChildSpec shell(const std::string& script) {
    ChildSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"-c", script};
    return spec;
}

// Reads until end of output or until `limit` passes.
std::string readAll(ChildProcess& child, Milliseconds limit = 5000ms) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each read appends up to 8192 bytes or waits at most 100 ms; on a timeout the loop keeps
        // trying until the deadline.
        const auto status = child.readOutput(out, 8192, 100ms);
        if (status == ReadStatus::endOfFile || status == ReadStatus::failed)
            break;
    }
    return out;
}

TEST(ChildProcess, PassesArgumentsDirectoryAndEnvironment) {
    testing::TempHome home;
    // $0 is the first argument appended after the script, so the output starts with "first
    // argument".
    ChildSpec spec = shell("printf '%s|%s|%s|' \"$0\" \"$(pwd)\" \"$GREETING\"; echo oops >&2");
    spec.arguments.push_back("first argument");
    spec.workingDirectory = home.path();
    spec.environment = std::vector<std::string>{"GREETING=szia"};
    ChildProcess child(spec);
    EXPECT_EQ(readAll(child), "first argument|" + home.path() + "|szia|");  // stderr discarded
    EXPECT_TRUE(child.waitForExit(5s));
    EXPECT_EQ(child.exitStatus(), 0);
}

TEST(ChildProcess, ReplacesOnlyPath) {
    // Exactly one PATH= entry remains, and it is placed last.
    const auto environment = environmentWithPath("/only/here");
    int paths = 0;
    for (const auto& entry : environment)
        paths += entry.rfind("PATH=", 0) == 0;
    EXPECT_EQ(paths, 1);
    EXPECT_EQ(environment.back(), "PATH=/only/here");
}

TEST(ChildProcess, WritesStandardInputAndSeesItsEnd) {
    ChildSpec spec;
    spec.executable = "/bin/cat";
    spec.pipeInput = true;
    ChildProcess child(spec);
    child.writeInput("line one\nline two\n");
    child.closeInput();
    EXPECT_EQ(readAll(child), "line one\nline two\n");
}

// Without pipeInput, stdin is the null device, so cat ends at once instead of blocking.
TEST(ChildProcess, InputIsTheNullDeviceUnlessPiped) {
    ChildProcess child(shell("cat; echo done"));
    EXPECT_EQ(readAll(child), "done\n");
}

TEST(ChildProcess, LaunchFailuresAreSystemErrors) {
    testing::TempHome home;
    const std::string notExecutable = home.writeFile("plain.txt", "#!/bin/sh\n", 0644);
    // A missing file, a file with mode 0644 and a directory all fail at launch, as does a missing
    // working directory below.
    for (const std::string& path : {home.path() + "/missing", notExecutable, home.path()}) {
        SCOPED_TRACE(path);
        ChildSpec spec;
        spec.executable = path;
        EXPECT_THROW(ChildProcess child(spec), std::system_error);
    }
    ChildSpec badDirectory = shell("true");
    badDirectory.workingDirectory = home.path() + "/no/such/folder";
    EXPECT_THROW(ChildProcess child(badDirectory), std::system_error);
}

TEST(ChildProcess, WriteToAChildThatClosedItsInputFailsInsteadOfKilling) {
    ChildSpec spec = shell("exec 0<&-; sleep 5");
    spec.pipeInput = true;
    ChildProcess child(spec);
    // Gives the child time to close its stdin before the write.
    std::this_thread::sleep_for(200ms);
    // The 200000 bytes exceed what the pipe takes at once, so the write meets the closed end and
    // must raise system_error instead of ending the test process with a signal.
    EXPECT_THROW(child.writeInput(std::string(200000, 'x')), std::system_error);
}

TEST(ChildProcess, EndKillsAChildThatIgnoresTerminationAndEverythingItStarted) {
    testing::TempHome home;
    const std::string pidFile = home.path() + "/grandchild";
    pid_t childPid = 0;
    pid_t grandchild = 0;
    {
        // The child ignores SIGTERM and starts a background sleep, so end() must kill it forcibly
        // after the 200 ms grace and also reach the grandchild.
        ChildProcess child(shell("trap '' TERM; sleep 60 & echo $! > '" + pidFile +
                                 "'; echo ready; while :; do sleep 1; done"));
        childPid = child.pid();
        std::string out;
        // Waiting for "ready" ensures the pid file is written before it is read.
        while (out.find("ready") == std::string::npos)
            ASSERT_EQ(child.readOutput(out, 100, 5000ms), ReadStatus::data);
        grandchild = std::stoi(testing::readFile(pidFile));
        EXPECT_TRUE(testing::processAlive(grandchild));
        child.end(200ms);
        EXPECT_FALSE(testing::processAlive(childPid));
    }
    EXPECT_FALSE(testing::processAlive(childPid));
    // The grandchild may take a moment to disappear, so the test polls instead of checking once.
    EXPECT_TRUE(testing::goneWithin(grandchild));
}

TEST(ChildProcess, LeavingScopeByExceptionReapsTheChild) {
    pid_t pid = 0;
    try {
        ChildProcess child(shell("sleep 60"));
        pid = child.pid();
        throw std::runtime_error("caller gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(testing::processAlive(pid));
    // kill with signal 0 failing shows the destructor also waited for the child during unwinding.
    EXPECT_NE(::kill(pid, 0), 0);  // not even a zombie is left
}

TEST(ChildSlot, StopEndsTheRunningChildAndRefusesNewOnes) {
    ChildSlot slot;
    pid_t pid = 0;
    {
        auto child = slot.launch(shell("trap '' TERM; echo up; while :; do sleep 1; done"));
        pid = child->pid();
        std::string out;
        ASSERT_EQ(child->readOutput(out, 100, 5000ms), ReadStatus::data);
        // stop() runs on another thread while this one reads; the child ignores SIGTERM, so stop
        // must kill it forcibly.
        std::thread stopper([&slot] { slot.stop(); });
        // The reader sees the end of output once stop() has killed the child.
        std::string rest;
        ReadStatus status = ReadStatus::timeout;
        // Up to 100 reads of 100 ms each, ending early at end of output.
        for (int i = 0; i < 100 && status != ReadStatus::endOfFile; ++i)
            status = child->readOutput(rest, 100, 100ms);
        stopper.join();
        EXPECT_EQ(status, ReadStatus::endOfFile);
    }
    EXPECT_FALSE(testing::processAlive(pid));
    EXPECT_TRUE(slot.stopping());
    // Once stopped, the slot stays stopping and launch throws a UsageError with the shutdown text
    // and no recovery command.
    try {
        slot.launch(shell("echo never"));
        FAIL() << "a stopped slot started a child";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.text, "Az alkalmazás leáll.");
        EXPECT_EQ(error.recoveryCommand, std::nullopt);
    }
}

TEST(ChildSlot, LaunchErrorsPassThroughUnchanged) {
    ChildSlot slot;
    ChildSpec spec;
    spec.executable = "/nonexistent/tool";
    // launch passes launch failures through without turning them into UsageError.
    EXPECT_THROW(slot.launch(spec), std::system_error);
    slot.stop();  // nothing is running: returns at once
}

}  // namespace
}  // namespace omrivi::platform
