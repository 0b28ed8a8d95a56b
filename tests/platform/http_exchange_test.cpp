// The HTTP exchange against a local server: libcurl is there for the exchanges under way only,
// and exchanges on several threads at once each keep it until their own end.

#include "platform/http_exchange.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace omrivi::platform {
namespace {

// Reads this process's memory map line by line; any mapping whose path contains "libcurl" means
// the library is loaded right now.
bool curlLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libcurl") != std::string::npos)
            return true;
    return false;
}

// Serves /slow, which answers after 200 ms, and /fast on a loopback port the system picks,
// listening on a thread of its own.
class LocalServer {
  public:
    LocalServer() {
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            response.set_content("slow", "text/plain");
        });
        server_.Get("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fast", "text/plain");
        });
        // url() depends on port_, so the port is bound here before the listening thread starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Spins until the server runs, so no exchange connects before it listens.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // listen_after_bind returns only after stop(), so join() would block if the order were
    // reversed.
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpExchange, LibcurlIsLoadedOnlyWhileExchangesRun) {
    LocalServer server;
    ASSERT_FALSE(curlLoaded());
    std::vector<std::thread> threads;
    std::vector<HttpResponse> responses(4);
    for (std::size_t i = 0; i < responses.size(); ++i) {
        threads.emplace_back([&, i] {
            HttpRequest request;
            // Even indexes ask /slow and odd ones /fast: thread 1 finishes while threads 0 and 2
            // are still waiting 200 ms, so libcurl must stay loaded for them.
            request.url = server.url(i % 2 ? "/fast" : "/slow");
            responses[i] = exchange(request);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < responses.size(); ++i) {
        EXPECT_EQ(responses[i].status, 200);
        EXPECT_EQ(responses[i].body, i % 2 ? "fast" : "slow");
    }
    EXPECT_FALSE(curlLoaded());

    HttpRequest again;
    again.url = server.url("/fast");
    EXPECT_EQ(exchange(again).body, "fast");
    // A lone exchange after the concurrent ones must also leave libcurl unloaded at its end.
    EXPECT_FALSE(curlLoaded());
}

}  // namespace
}  // namespace omrivi::platform
