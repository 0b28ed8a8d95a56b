#pragma once

// The credential record in the file that the `claude` tool keeps on Linux:
// <configDir>/.credentials.json, and ~/.claude/.credentials.json for the default account,
// with the locks by which the tool keeps its own renewals and writes apart.

#include <chrono>
#include <cstddef>

#include "platform/secret_store.hpp"

namespace omrivi::platform {

class CredentialsFileStore : public SecretStore {
  public:
    static constexpr std::size_t kMaxBytes = 65536;
    static constexpr const char* kFileName = ".credentials.json";
    // The tool's locks, folders that exist while held: in the account's folder, and beside it
    // ("<folder>.lock") the one that the tool's older versions take for a renewal.
    static constexpr const char* kRenewalLock = ".oauth_refresh.lock";
    static constexpr const char* kRenewalOwner = ".oauth_refresh.lock.owner";
    static constexpr const char* kOlderRenewalLock = ".lock";
    static constexpr const char* kWriteLock = ".storage-write.lock";
    // Past these ages since a lock was last touched, the tool counts its holder as gone (a
    // holder touches it every five seconds; a write takes milliseconds). We hold the renewal
    // lock for one token exchange and the wait for the write lock, which end within three
    // quarters of a minute, so we need not touch it.
    // The locks we hold go with the program however it ends (see held_paths.hpp).
    static constexpr std::chrono::seconds kRenewalStale{60};
    static constexpr std::chrono::seconds kWriteStale{15};

    // `home` is where the default account's folder ".claude" lies; empty: the user's home.
    explicit CredentialsFileStore(std::string home = {});

    std::string folder(const SecretEntry& entry) const;
    std::string path(const SecretEntry& entry) const;

    // The first 64 KiB of the file; none when it is missing or unreadable.
    std::optional<std::string> read(const SecretEntry& entry) override;

    // Atomic replace with mode 0600, or narrower when the old file was narrower. Removes the
    // temporary files of an earlier write that was killed halfway: call it under the write lock.
    void write(const SecretEntry& entry, std::string_view secret) override;

    // The tool's renewal lock (both folders, and the owner file that names this process) or
    // its write lock, each taken over from a holder that stopped touching it.
    std::unique_ptr<SecretLock> tryLock(const SecretEntry& entry, LockPurpose purpose) override;

    // Removes the lock folders (a symbolic link in a folder's place as itself) and, for a
    // renewal, the owner file.
    void breakLock(const SecretEntry& entry, LockPurpose purpose) override;

  private:
    std::string home_;
};

}  // namespace omrivi::platform
