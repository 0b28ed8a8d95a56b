#include "platform/credentials_file_store.hpp"

#include <sys/stat.h>

#include "platform/file_io.hpp"
#include "platform/paths.hpp"

namespace omrivi::platform {

CredentialsFileStore::CredentialsFileStore(std::string home)
    : home_(home.empty() ? homeDirectory() : std::move(home)) {}

std::string CredentialsFileStore::path(const SecretEntry& entry) const {
    const std::string folder = entry.directory ? *entry.directory : home_ + "/.claude";
    return folder + "/" + kFileName;
}

std::optional<std::string> CredentialsFileStore::read(const SecretEntry& entry) {
    return readRegularFile(path(entry), kMaxBytes);
}

void CredentialsFileStore::write(const SecretEntry& entry, std::string_view secret) {
    const std::string file = path(entry);
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0)
        mode &= old.st_mode;                                 // never wider than before
    replaceFile(file, secret, mode, AtLink::replaceTarget);  // the tool's own file may be a link
}

}  // namespace omrivi::platform
