#pragma once

// Local stand-ins for the Claude endpoints: an HTTP server that records every request and
// answers from a script, and bare sockets for answers that no HTTP server would give.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace omrivi::testing {

struct Reply {
    Reply(int status, std::string body,
          std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}

    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Recorded {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // as sent, without Host and the server's own
    std::string body;
};

// Answers each path from its list of replies in turn; the last one repeats. A path without
// replies gets 404.
class FakeClaude {
  public:
    static constexpr const char* kUsagePath = "/api/oauth/usage";
    static constexpr const char* kTokenPath = "/v1/oauth/token";

    FakeClaude();
    ~FakeClaude();

    void script(const std::string& path, std::vector<Reply> replies);
    // Runs `hook` on the server's thread whenever a request for `path` has come in, before it
    // is answered: what another program does while the request is out.
    void beforeAnswer(const std::string& path, std::function<void()> hook);
    std::vector<Recorded> requests(const std::string& path) const;
    std::string url(const std::string& path) const;

  private:
    struct Impl;
    Impl* impl_;
};

// A socket on `port` of 127.0.0.1 (0: any free one) that accepts one connection, reads the
// request head, writes `answer` and closes; with no answer it keeps the connection open and
// silent until destroyed: a request that stays out, in plain HTTP or in TLS alike.
class RawServer {
  public:
    explicit RawServer(std::optional<std::string> answer, int port = 0);
    ~RawServer();
    std::string url(const std::string& path) const;
    // Whether the connection has come in.
    bool accepted() const { return accepted_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::optional<std::string> answer_;
    std::atomic<bool> accepted_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace omrivi::testing
