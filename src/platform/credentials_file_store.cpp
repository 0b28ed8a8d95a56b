#include "platform/credentials_file_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/held_paths.hpp"
#include "platform/lock_directory.hpp"
#include "platform/paths.hpp"

namespace omrivi::platform {
namespace {

// The lock folders held and the owner file that names their holder, released in the
// opposite order.
class HeldLocks : public SecretLock {
  public:
    HeldLocks(std::vector<LockDirectory> folders, std::optional<HeldPath> owner)
        : folders_(std::move(folders)), owner_(std::move(owner)) {}
    ~HeldLocks() override {
        owner_.reset();
        while (!folders_.empty())
            folders_.pop_back();
    }

  private:
    std::vector<LockDirectory> folders_;
    std::optional<HeldPath> owner_;
};

std::string firstLine(const std::string& path) {
    const auto text = readRegularFile(path, 4096);
    return text ? text->substr(0, text->find('\n')) : std::string();
}

// The process's start time in clock ticks since boot, which the tool writes beside the pid
// so that a reused pid can be told apart.
std::string processStart() {
    const std::string stat = firstLine("/proc/self/stat");
    const auto end = stat.rfind(')');  // the command name may hold spaces and parentheses
    if (end == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 22)
            return field;
    }
    return {};
}

// The owner file's contents, in the tool's own form.
std::string ownerRecord() {
    char pidNamespace[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", pidNamespace, sizeof pidNamespace - 1);
    const std::string space =
        length > 0 ? std::string(pidNamespace, static_cast<std::size_t>(length)) : "";
    const double now = std::chrono::duration<double, std::milli>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const nlohmann::ordered_json owner = {
        {"pid", ::getpid()},
        {"procStart", processStart()},
        {"pidDomain", "linux:" + firstLine("/etc/machine-id") + ":" + space},
        {"pidSpace", "vm#" + space},
        {"lockBirthtimeMs", now},
        {"legacyLockBirthtimeMs", now},
        {"parentPid", ::getppid()}};
    return owner.dump();
}

// The lock that the tool's older versions take beside the account's folder; none while
// held, and a lock that nobody can take when that place is read-only (then nobody holds it).
std::optional<LockDirectory> olderRenewalLock(const std::string& folder, bool& held) {
    try {
        auto lock = LockDirectory::take(folder + CredentialsFileStore::kOlderRenewalLock,
                                        CredentialsFileStore::kRenewalStale);
        held = !lock;
        return lock;
    } catch (const std::system_error&) {
        held = false;
        return std::nullopt;
    }
}

std::unique_ptr<SecretLock> renewalLock(const std::string& folder) {
    auto own = LockDirectory::take(folder + "/" + CredentialsFileStore::kRenewalLock,
                                   CredentialsFileStore::kRenewalStale);
    if (!own)
        return nullptr;
    bool held = false;
    auto older = olderRenewalLock(folder, held);
    if (held)
        return nullptr;  // `own` is released again, as the tool does
    const std::string ownerPath = folder + "/" + CredentialsFileStore::kRenewalOwner;
    auto owner = HeldPath::make(ownerPath, HeldPath::Kind::file, [&ownerPath] {
        try {
            replaceFile(ownerPath, ownerRecord(), 0644, AtLink::replaceLink);
            return true;
        } catch (const std::exception&) {
            // The owner file only tells people who holds the lock; the folders are the lock.
            return false;
        }
    });
    std::vector<LockDirectory> folders;
    folders.push_back(std::move(*own));
    if (older)
        folders.push_back(std::move(*older));
    return std::make_unique<HeldLocks>(std::move(folders), std::move(owner));
}

std::unique_ptr<SecretLock> writeLock(const std::string& folder) {
    auto lock = LockDirectory::take(folder + "/" + CredentialsFileStore::kWriteLock,
                                    CredentialsFileStore::kWriteStale);
    if (!lock)
        return nullptr;
    std::vector<LockDirectory> folders;
    folders.push_back(std::move(*lock));
    return std::make_unique<HeldLocks>(std::move(folders), std::nullopt);
}

}  // namespace

CredentialsFileStore::CredentialsFileStore(std::string home)
    : home_(home.empty() ? homeDirectory() : std::move(home)) {}

std::string CredentialsFileStore::folder(const SecretEntry& entry) const {
    return entry.directory ? *entry.directory : home_ + "/.claude";
}

std::string CredentialsFileStore::path(const SecretEntry& entry) const {
    return folder(entry) + "/" + kFileName;
}

std::optional<std::string> CredentialsFileStore::read(const SecretEntry& entry) {
    return readRegularFile(path(entry), kMaxBytes);
}

void CredentialsFileStore::write(const SecretEntry& entry, std::string_view secret) {
    const std::string file = path(entry);
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0)
        mode &= old.st_mode;  // never wider than before
    removeTemporaries(file);
    replaceFile(file, secret, mode, AtLink::replaceTarget);  // the tool's own file may be a link
}

std::unique_ptr<SecretLock> CredentialsFileStore::tryLock(const SecretEntry& entry,
                                                          LockPurpose purpose) {
    const std::string where = folder(entry);
    return purpose == LockPurpose::renewal ? renewalLock(where) : writeLock(where);
}

void CredentialsFileStore::breakLock(const SecretEntry& entry, LockPurpose purpose) {
    const std::string where = folder(entry);
    if (purpose == LockPurpose::write) {
        LockDirectory::breakLock(where + "/" + kWriteLock);
        return;
    }
    ::unlink((where + "/" + kRenewalOwner).c_str());
    LockDirectory::breakLock(where + kOlderRenewalLock);
    LockDirectory::breakLock(where + "/" + kRenewalLock);
}

}  // namespace omrivi::platform
