#include "sources/claude/fake_claude.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdint>
#include <stdexcept>

namespace omrivi::testing {

struct FakeClaude::Impl {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<Reply>> replies;
    std::map<std::string, std::size_t> served;
    std::map<std::string, std::function<void()>> hooks;
    std::vector<Recorded> recorded;

    void handle(const httplib::Request& request, httplib::Response& response) {
        std::function<void()> hook;
        {
            std::lock_guard guard(mutex);
            if (auto it = hooks.find(request.path); it != hooks.end())
                hook = it->second;
        }
        if (hook)
            hook();
        std::lock_guard guard(mutex);
        Recorded entry{request.method, request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) {
            if (name == "Host" || name == "REMOTE_ADDR" || name == "REMOTE_PORT" ||
                name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            entry.headers[name] = value;
        }
        recorded.push_back(entry);
        auto it = replies.find(request.path);
        if (it == replies.end() || it->second.empty()) {
            response.status = 404;
            return;
        }
        const std::size_t index = std::min(served[request.path]++, it->second.size() - 1);
        const Reply& reply = it->second[index];
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        response.set_content(reply.body, "application/json");
    }
};

FakeClaude::FakeClaude() : impl_(new Impl) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0)
        throw std::runtime_error("cannot bind the fake server");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running())
        std::this_thread::yield();
}

FakeClaude::~FakeClaude() {
    impl_->server.stop();
    impl_->thread.join();
    delete impl_;
}

void FakeClaude::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard guard(impl_->mutex);
    impl_->replies[path] = std::move(replies);
}

void FakeClaude::beforeAnswer(const std::string& path, std::function<void()> hook) {
    std::lock_guard guard(impl_->mutex);
    impl_->hooks[path] = std::move(hook);
}

std::vector<Recorded> FakeClaude::requests(const std::string& path) const {
    std::lock_guard guard(impl_->mutex);
    std::vector<Recorded> result;
    for (const auto& entry : impl_->recorded)
        if (entry.path == path)
            result.push_back(entry);
    return result;
}

std::string FakeClaude::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

RawServer::RawServer(std::optional<std::string> answer, int port) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        int connection = -1;
        std::string head;
        while (!stopping_) {
            pollfd watch{connection < 0 ? listener_ : connection, POLLIN, 0};
            if (::poll(&watch, 1, 20) <= 0)
                continue;
            if (connection < 0) {
                connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                accepted_ = connection >= 0;
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::read(connection, chunk, sizeof chunk);
            if (got <= 0)
                break;
            head.append(chunk, static_cast<std::size_t>(got));
            if (answer_ && head.find("\r\n\r\n") != std::string::npos) {
                [[maybe_unused]] auto written =
                    ::write(connection, answer_->data(), answer_->size());
                break;
            }
        }
        while (!answer_ && !stopping_)
            ::usleep(20000);  // silent until the test ends
        if (connection >= 0)
            ::close(connection);
    });
}

RawServer::~RawServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace omrivi::testing
