// macOS: the `claude` tool keeps each login in the keychain.

#include "platform/keychain_store.hpp"

namespace omrivi::platform {

std::unique_ptr<SecretStore> makeStandardSecretStore(const std::string&, ChildSlot& slot) {
    return std::make_unique<KeychainStore>(slot);
}

}  // namespace omrivi::platform
