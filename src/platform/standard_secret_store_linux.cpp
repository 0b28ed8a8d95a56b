// Linux: the `claude` tool keeps each login in its account folder's credentials file.

#include "platform/credentials_file_store.hpp"

namespace omrivi::platform {

std::unique_ptr<SecretStore> makeStandardSecretStore(const std::string& home, ChildSlot&) {
    return std::make_unique<CredentialsFileStore>(home);
}

}  // namespace omrivi::platform
