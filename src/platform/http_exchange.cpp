#include "platform/http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>

#include "platform/runtime_library.hpp"

namespace omrivi::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libcurl, loaded for the length of the exchanges under way only. The program spends nearly all
// its time between two exchanges minutes apart, and libcurl with the dozen libraries it brings
// (LDAP, Kerberos, SSH, GnuTLS...) would otherwise stay resident, about 4 MiB. The TLS library
// itself stays loaded once used: it pins itself. Loading and unloading are counted, both by
// the dynamic loader and by curl_global_init and curl_global_cleanup, so exchanges on several
// threads each hold the library until their own end.
struct Curl {
    void* library = nullptr;
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

std::shared_ptr<const Curl> loadCurl() {
    auto curl = std::make_shared<Curl>();
    curl->library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    void* l = curl->library;
    const bool bound = l && bind(l, "curl_global_init", curl->global_init) &&
                       bind(l, "curl_global_cleanup", curl->global_cleanup) &&
                       bind(l, "curl_easy_init", curl->easy_init) &&
                       bind(l, "curl_easy_setopt", curl->easy_setopt) &&
                       bind(l, "curl_easy_getinfo", curl->easy_getinfo) &&
                       bind(l, "curl_easy_cleanup", curl->easy_cleanup) &&
                       bind(l, "curl_easy_strerror", curl->easy_strerror) &&
                       bind(l, "curl_multi_init", curl->multi_init) &&
                       bind(l, "curl_multi_add_handle", curl->multi_add_handle) &&
                       bind(l, "curl_multi_remove_handle", curl->multi_remove_handle) &&
                       bind(l, "curl_multi_perform", curl->multi_perform) &&
                       bind(l, "curl_multi_poll", curl->multi_poll) &&
                       bind(l, "curl_multi_info_read", curl->multi_info_read) &&
                       bind(l, "curl_multi_cleanup", curl->multi_cleanup) &&
                       bind(l, "curl_slist_append", curl->slist_append) &&
                       bind(l, "curl_slist_free_all", curl->slist_free_all);
    if (!bound || curl->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        if (l)
            ::dlclose(l);
        throw HttpError(HttpError::Kind::unreachable, "libcurl unavailable");
    }
    return std::shared_ptr<const Curl>(curl.get(), [curl](const Curl*) {
        curl->global_cleanup();
        ::dlclose(curl->library);
    });
}

struct EasyDeleter {
    const Curl* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct MultiDeleter {
    const Curl* curl;
    void operator()(CURLM* handle) const { curl->multi_cleanup(handle); }
};
struct ListDeleter {
    const Curl* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// What the transfer's callbacks fill in, on the thread that drives the transfer.
struct Collected {
    std::size_t maxBody = 0;
    std::string body;
    bool bodyDeclared = false;
    Headers headers;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& collected = *static_cast<Collected*>(context);
    const std::size_t bytes = size * count;
    if (collected.body.size() + bytes > collected.maxBody)
        return 0;  // ends the transfer
    collected.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& collected = *static_cast<Collected*>(context);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {  // a new response begins (after 100 Continue, say)
        collected.headers.clear();
        collected.bodyDeclared = false;
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    const std::string_view name = trimmed(line.substr(0, colon));
    if (sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding"))
        collected.bodyDeclared = true;
    collected.headers.emplace_back(std::string(name), std::string(trimmed(line.substr(colon + 1))));
    return bytes;
}

List headerList(const Curl& curl, const HttpRequest& request) {
    List list(nullptr, ListDeleter{&curl});
    auto append = [&list, &curl](const std::string& line) {
        curl_slist* grown = curl.slist_append(list.get(), line.c_str());
        if (!grown)
            throw std::bad_alloc();
        list.release();
        list.reset(grown);
    };
    for (const auto& [name, value] : request.headers)
        append(value.empty() ? name + ";" : name + ": " + value);
    // Only the caller's headers go out: no default Accept, no Expect: 100-continue.
    append("Accept:");
    append("Expect:");
    return list;
}

long seconds(milliseconds duration) {
    return static_cast<long>(std::max<std::int64_t>(1, (duration.count() + 999) / 1000));
}

void configure(const Curl& curl, CURL* easy, const HttpRequest& request, const HttpLimits& limits,
               curl_slist* headers, Collected& collected) {
    // Named as the library's own function, so that curl.h's type-checking macro of that name
    // checks every option below and then calls the loaded one.
    const auto curl_easy_setopt = curl.easy_setopt;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::min(limits.total, request.timeout).count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds(limits.idle));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collected);
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    }
    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

// Drives the transfer until it completes or the outer bound runs out.
CURLcode perform(const Curl& curl, CURLM* multi, const milliseconds outerBound) {
    const auto deadline = Clock::now() + outerBound;
    for (;;) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (running == 0)
            break;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw HttpError(HttpError::Kind::timedOut, "no answer within the time limit");
        curl.multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::min<std::int64_t>(left.count(), 1000)), nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    return CURLE_FAILED_INIT;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

HttpResponse exchange(const HttpRequest& request, const HttpLimits& limits) {
    // Declared first so that they outlive the handles that point at them.
    const std::shared_ptr<const Curl> curl = loadCurl();
    const List headers = headerList(*curl, request);
    Collected collected;
    collected.maxBody = limits.maxBody;
    Easy easy(curl->easy_init(), EasyDeleter{curl.get()});
    Multi multi(curl->multi_init(), MultiDeleter{curl.get()});
    if (!easy || !multi)
        throw HttpError(HttpError::Kind::unreachable, "libcurl unavailable");
    configure(*curl, easy.get(), request, limits, headers.get(), collected);

    if (curl->multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        throw HttpError(HttpError::Kind::unreachable, "libcurl unavailable");
    // Whatever way this call ends, the transfer is taken down before the handles go.
    struct Detach {
        const Curl& curl;
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl.multi_remove_handle(multi, easy); }
    } detach{*curl, multi.get(), easy.get()};

    const CURLcode result = perform(*curl, multi.get(), limits.outerBound);
    if (result != CURLE_OK)
        throw HttpError(HttpError::Kind::unreachable, curl->easy_strerror(result));
    HttpResponse response;
    curl->easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status <= 0)
        throw HttpError(HttpError::Kind::unreachable, "no HTTP response");
    response.headers = std::move(collected.headers);
    if (collected.bodyDeclared || !collected.body.empty())
        response.body = std::move(collected.body);
    return response;
}

}  // namespace omrivi::platform
