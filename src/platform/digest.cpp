#include "platform/digest.hpp"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <stdexcept>

#include "platform/runtime_library.hpp"

namespace omrivi::platform {
namespace {

// libcrypto, opened at the first digest rather than with the program: only a Claude account in
// a folder of its own needs one, and the library (over a megabyte resident) would otherwise be
// loaded whether or not anyone does. Once used it stays loaded: OpenSSL keeps itself so.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the headers describe the library opened below");

struct Crypto {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
};

Crypto loadCrypto() {
    Crypto api;
    void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library &&
        !(bind(library, "EVP_Digest", api.digest) && bind(library, "EVP_sha256", api.sha256))) {
        ::dlclose(library);
        api = {};
    }
    return api;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    static const Crypto crypto = loadCrypto();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!crypto.digest ||
        crypto.digest(bytes.data(), bytes.size(), digest, &length, crypto.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace omrivi::platform
