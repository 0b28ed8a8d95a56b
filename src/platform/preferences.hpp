#pragma once

// The per-user preferences store. A stored value of the wrong kind reads as absent.
// Every operation is safe from any thread and reads the store afresh.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace omrivi::platform {

// Every value the program stores is a short word or key; a longer one was not written by it
// and reads as absent, so that it is never copied into every snapshot.
inline constexpr std::size_t kMaxPreferenceBytes = 1024;

class Preferences {
  public:
    virtual ~Preferences() = default;
    virtual std::optional<std::string> text(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> integer(const std::string& key) const = 0;
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual void setText(const std::string& key, const std::string& value) = 0;
    virtual void setInteger(const std::string& key, std::int64_t value) = 0;
    virtual void setBoolean(const std::string& key, bool value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// An in-memory store, for tests and for runs that must leave the user's file alone.
class MemoryPreferences : public Preferences {
  public:
    std::optional<std::string> text(const std::string& key) const override;
    std::optional<std::int64_t> integer(const std::string& key) const override;
    std::optional<bool> boolean(const std::string& key) const override;
    void setText(const std::string& key, const std::string& value) override;
    void setInteger(const std::string& key, std::int64_t value) override;
    void setBoolean(const std::string& key, bool value) override;
    void remove(const std::string& key) override;

  private:
    template <typename T>
    std::optional<T> get(const std::string& key) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::variant<std::string, std::int64_t, bool>> values_;
};

// The store the program uses: the one installed at start (the program installs the user's own
// file, tests a store of their own); until then an empty in-memory store.
Preferences& standardPreferences();
void installStandardPreferences(std::shared_ptr<Preferences> preferences);

}  // namespace omrivi::platform
