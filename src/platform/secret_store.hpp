#pragma once

// Where the `claude` tool keeps the OAuth credential record of an account, behind one
// interface: the macOS keychain tool, or the credentials file that the tool keeps on Linux.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace omrivi::platform {

// One stored secret, named both ways that the backends need.
struct SecretEntry {
    std::string service;                   // the keychain service name
    std::optional<std::string> directory;  // the account's configuration folder; none: default
};

// Held while it lives: keeps the other programs that share the entry out of one kind of work.
class SecretLock {
  public:
    virtual ~SecretLock() = default;
};

// renewal: spending the refresh token and storing what it brought; write: the write itself.
enum class LockPurpose { renewal, write };

class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // The stored secret; none when there is no entry. Bounded in time.
    virtual std::optional<std::string> read(const SecretEntry& entry) = 0;

    // Adds or replaces the secret of the entry. Whether it took effect is for the caller to
    // check by reading it back. Throws what the backend fails with.
    virtual void write(const SecretEntry& entry, std::string_view secret) = 0;

    // The entry's lock for `purpose` when it is free (or its holder is gone); none while
    // another program holds it. Never waits. A backend that shares no lock grants it at once.
    // Throws std::system_error when the lock cannot be taken at all (a read-only folder).
    virtual std::unique_ptr<SecretLock> tryLock(const SecretEntry& entry, LockPurpose purpose) {
        (void)entry;
        (void)purpose;
        return std::make_unique<SecretLock>();
    }

    // Removes the entry's lock for `purpose` whoever holds it: for a holder that has kept it
    // longer than the work it guards can take. A backend that shares no lock does nothing.
    virtual void breakLock(const SecretEntry& entry, LockPurpose purpose) {
        (void)entry;
        (void)purpose;
    }
};

class ChildSlot;

// The store where the `claude` tool of this system keeps its logins: the credentials files on
// Linux (`home` is where the default account's ".claude" folder lies; empty: the user's home),
// the keychain tool on macOS (run through `slot`). Chosen when the program is built.
std::unique_ptr<SecretStore> makeStandardSecretStore(const std::string& home, ChildSlot& slot);

}  // namespace omrivi::platform
