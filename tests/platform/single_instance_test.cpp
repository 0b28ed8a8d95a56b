// One running instance per user, over real local sockets in temporary folders.

#include "platform/single_instance.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <cstring>
#include <filesystem>
#include <future>

#include "platform/local_socket.hpp"
#include "support/private_bus.hpp"
#include "support/temp_home.hpp"

namespace omrivi::platform {
namespace {

using omrivi::testing::qtApplication;
using omrivi::testing::TempHome;
using Start = SingleInstance::Start;
namespace fs = std::filesystem;

// A user id that is not this process's, for folders owned by someone else.
constexpr uid_t kOtherUser = 65534;

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// What a second start of the program does, on a thread of its own while this one runs the
// first instance's event loop.
SingleInstance::Start handOverFromAnotherStart(const std::string& socketPath,
                                               const std::string& activationToken = {}) {
    auto started = std::async(std::launch::async, [socketPath, activationToken] {
        SingleInstance second(socketPath);
        return second.handOverToRunning(activationToken);
    });
    omrivi::testing::runEventsUntil(
        [&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return started.get();
}

// A socket file that nobody listens on, as a crashed instance leaves it.
void leaveDeadSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override { qtApplication(); }

    TempHome folder;  // a private folder of this user's (mkdtemp: mode 0700)
    std::string socketPath = folder.path() + "/omrivi.socket";
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheRunningOneShowsItsPanel) {
    {
        SingleInstance first(socketPath);
        int shown = 0;
        QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
        EXPECT_EQ(first.handOverToRunning(), Start::first);
        EXPECT_TRUE(first.listening());
        EXPECT_EQ(modeOf(socketPath) & 077, 0u) << "the socket is this user's alone";
        for (int start = 1; start <= 2; ++start) {
            EXPECT_EQ(handOverFromAnotherStart(socketPath), Start::handedOver);
            ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return shown == start; }));
        }
        // Asking the running instance again changes nothing for it.
        EXPECT_EQ(first.handOverToRunning(), Start::first);
        EXPECT_TRUE(first.listening());
    }
    // A clean end takes the socket away, and the next start runs.
    EXPECT_FALSE(exists(socketPath));
    SingleInstance next(socketPath);
    EXPECT_EQ(next.handOverToRunning(), Start::first);
    EXPECT_TRUE(next.listening());
}

// The desktop's activation token a later start was given reaches the running instance as it
// was; one that is not a token (empty, with spaces or control characters, too long) is not
// sent, and the request still shows the panel.
TEST_F(SingleInstanceTest, ALaterStartPassesOnItsActivationToken) {
    SingleInstance first(socketPath);
    QStringList tokens;
    QObject::connect(&first, &SingleInstance::showRequested,
                     [&](const QString& token) { tokens << token; });
    ASSERT_EQ(first.handOverToRunning(), Start::first);
    const std::string sway = "omrivi-7f3c_9a:1/b=";
    for (const std::string& token :
         {sway, std::string(), std::string("two words"), std::string("bell\a"),
          std::string(201, 't'), std::string(200, 't')})
        EXPECT_EQ(handOverFromAnotherStart(socketPath, token), Start::handedOver);
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return tokens.size() == 6; }));
    EXPECT_EQ(tokens,
              QStringList({QString::fromStdString(sway), "", "", "", "", QString(200, 't')}));
}

TEST_F(SingleInstanceTest, ARequestOtherThanShowIsDropped) {
    SingleInstance first(socketPath);
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    ASSERT_EQ(first.handOverToRunning(), Start::first);
    for (const QByteArray& request :
         {QByteArray("hide\n"), QByteArray(300, 'x'), QByteArray("show \n"),
          QByteArray("show a b\n"), QByteArray("show tok\x01\n"), QByteArray("showtoken\n")}) {
        auto sent = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(socketPath));
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(request);
            socket.waitForBytesWritten(5000);
            // The running instance closes the connection without answering.
            while (socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(5000)) {
            }
            return socket.readAll().isEmpty();
        });
        omrivi::testing::runEventsUntil(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(sent.get());
    }
    // Requests are handled in order: once a real one is shown, the earlier ones were dropped.
    EXPECT_EQ(handOverFromAnotherStart(socketPath), Start::handedOver);
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return shown >= 1; }));
    EXPECT_EQ(shown, 1);
}

// Each connection is read as its bytes arrive, without waiting for any: a request that comes
// in pieces is taken whole, and a peer that connects and says nothing holds up neither the
// running instance nor a later start, and is hung up on once its time to ask is over.
TEST_F(SingleInstanceTest, EachConnectionIsReadAsItsBytesArrive) {
    SingleInstance first(socketPath);
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    ASSERT_EQ(first.handOverToRunning(), Start::first);
    const Descriptor silent = connectLocal(socketPath);
    const Descriptor inPieces = connectLocal(socketPath);
    ASSERT_GE(silent.get(), 0);
    ASSERT_GE(inPieces.get(), 0);
    for (const std::string piece : {"s", "ho", "w\n"}) {
        ASSERT_EQ(::send(inPieces.get(), piece.data(), piece.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(piece.size()));
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }
    std::string answer;
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] {
        char bytes[8];
        const auto count = ::recv(inPieces.get(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (count > 0)
            answer.append(bytes, static_cast<std::size_t>(count));
        return count == 0;
    }));
    EXPECT_EQ(answer, "ok\n");
    EXPECT_EQ(shown, 1);

    EXPECT_EQ(handOverFromAnotherStart(socketPath), Start::handedOver);
    ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return shown == 2; }));
    char byte = 0;
    ASSERT_TRUE(omrivi::testing::runEventsUntil(
        [&] { return ::recv(silent.get(), &byte, 1, MSG_DONTWAIT) == 0; }));
    EXPECT_EQ(shown, 2);
}

TEST_F(SingleInstanceTest, WhatACrashedInstanceLeftIsReplaced) {
    for (const bool plainFile : {false, true}) {
        SCOPED_TRACE(plainFile ? "a plain file" : "a socket nobody listens on");
        if (plainFile)
            folder.writeFile("omrivi.socket", "stale");
        else
            leaveDeadSocket(socketPath);
        ASSERT_TRUE(exists(socketPath));
        SingleInstance first(socketPath);
        int shown = 0;
        QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
        EXPECT_EQ(first.handOverToRunning(), Start::first);
        EXPECT_TRUE(first.listening());
        EXPECT_EQ(handOverFromAnotherStart(socketPath), Start::handedOver);
        ASSERT_TRUE(omrivi::testing::runEventsUntil([&] { return shown == 1; }));
    }
}

// A folder where someone else could put a socket of theirs or take this one away is refused:
// no listening, no connection, nothing in it touched.
TEST_F(SingleInstanceTest, AFolderNotPrivateToThisUserIsRefused) {
    const std::string privateFolder = folder.path() + "/private";
    ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool link;
    } cases[] = {
        {"group-writable", 0770, false, false},
        {"writable by all", 0777, false, false},
        {"writable by all, sticky", 01777, false, false},
        {"owned by another user", 0700, true, false},
        {"a link to a private folder", 0700, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = folder.path() + "/" + c.name;
        if (c.link) {
            ASSERT_EQ(::symlink(privateFolder.c_str(), shared.c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
            if (c.otherOwner && ::chown(shared.c_str(), kOtherUser, kOtherUser) != 0) {
                // Only the superuser gives a folder away.
                continue;
            }
        }
        const std::string path = shared + "/omrivi.socket";
        if (!c.link)
            folder.writeFile(std::string(c.name) + "/omrivi.socket", "someone else's");
        SingleInstance instance(path);
        EXPECT_EQ(instance.handOverToRunning(), Start::refused);
        EXPECT_FALSE(instance.listening());
        EXPECT_NE(instance.problem().find(shared), std::string::npos) << instance.problem();
        if (!c.link) {
            EXPECT_EQ(omrivi::testing::readFile(path), "someone else's");
            EXPECT_FALSE(exists(path + ".lock"));
        }
        EXPECT_FALSE(exists(privateFolder + "/omrivi.socket"));
        EXPECT_FALSE(exists(privateFolder + "/omrivi.socket.lock"));
    }
}

TEST_F(SingleInstanceTest, TheSocketLivesInTheRuntimeFolderElseInAPrivateFolder) {
    const std::string runtime = folder.path() + "/runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string temporary = folder.path() + "/tmp";
    ASSERT_EQ(::mkdir(temporary.c_str(), 01777), 0);
    const std::string privateFolder = temporary + "/omrivi-" + std::to_string(::geteuid());
    const std::string own = folder.path() + "/state/Omrivi";
    const struct {
        std::string runtime;
        std::string expected;
    } cases[] = {
        {runtime, runtime + "/omrivi.socket"},
        {"", privateFolder + "/omrivi.socket"},
        {folder.path() + "/missing", privateFolder + "/omrivi.socket"},
        {"runtime", privateFolder + "/omrivi.socket"},  // relative: not a runtime folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        EXPECT_EQ(SingleInstance::socketPathFor(c.runtime, temporary, own), c.expected);
    }
    EXPECT_FALSE(exists(runtime + "/omrivi.socket"));
    ASSERT_TRUE(fs::is_directory(privateFolder));
    EXPECT_EQ(modeOf(privateFolder), 0700u);
    // This user's folder with wider permissions is narrowed again.
    ASSERT_EQ(::chmod(privateFolder.c_str(), 0755), 0);
    SingleInstance::socketPathFor("", temporary, own);
    EXPECT_EQ(modeOf(privateFolder), 0700u);
    EXPECT_FALSE(exists(own));
    SingleInstance instance(privateFolder + "/omrivi.socket");
    EXPECT_EQ(instance.handOverToRunning(), Start::first);
    EXPECT_TRUE(instance.listening());
}

// Another user who takes the private folder's name first neither blocks this user nor gets
// two instances of theirs running: the socket moves to a folder in this user's own home, and
// the taken folder is left as it is.
TEST_F(SingleInstanceTest, APrivateFolderNameTakenByAnotherUserIsLeftAloneForAFolderOfOurOwn) {
    const std::string temporary = folder.path() + "/tmp";
    ASSERT_EQ(::mkdir(temporary.c_str(), 01777), 0);
    const std::string taken = temporary + "/omrivi-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
    if (::chown(taken.c_str(), kOtherUser, kOtherUser) != 0)
        GTEST_SKIP() << "only the superuser gives a folder away";
    const std::string own = folder.path() + "/state/Omrivi";
    const std::string path = SingleInstance::socketPathFor("", temporary, own);
    EXPECT_EQ(path, own + "/omrivi.socket");
    EXPECT_EQ(modeOf(taken), 0777u);
    EXPECT_EQ(modeOf(own), 0700u);
    SingleInstance first(path);
    EXPECT_EQ(first.handOverToRunning(), Start::first);
    EXPECT_TRUE(first.listening());
    EXPECT_EQ(SingleInstance::socketPathFor("", temporary, own), path);
    EXPECT_EQ(handOverFromAnotherStart(path), Start::handedOver);
    EXPECT_TRUE(fs::is_empty(taken));
}

// Something in the way of the socket that the program may not remove (a folder) leaves the
// first instance running but unreachable: later starts say so and do not run a second one,
// until the first has gone.
TEST_F(SingleInstanceTest, AFolderAtTheSocketsPathNeverLetsASecondInstanceRun) {
    ASSERT_EQ(::mkdir(socketPath.c_str(), 0700), 0);
    {
        SingleInstance first(socketPath);
        EXPECT_EQ(first.handOverToRunning(), Start::first);
        EXPECT_FALSE(first.listening());
        EXPECT_NE(first.problem().find(socketPath), std::string::npos) << first.problem();
        for (int start = 0; start < 2; ++start) {
            SingleInstance later(socketPath);
            EXPECT_EQ(later.handOverToRunning(), Start::refused);
            EXPECT_FALSE(later.listening());
            EXPECT_NE(later.problem().find("already runs"), std::string::npos) << later.problem();
        }
    }
    SingleInstance next(socketPath);
    EXPECT_EQ(next.handOverToRunning(), Start::first);
    EXPECT_TRUE(fs::is_directory(socketPath));
}

TEST_F(SingleInstanceTest, TheStandardPathFollowsTheSessionsRuntimeFolder) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(SingleInstance::standardSocketPath(), socketPath);
    before ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace omrivi::platform
