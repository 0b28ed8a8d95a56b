/*
 * Keeps preferences in a mutex-guarded map of variants and provides one process-wide store. A read
 * finds nothing both when the key is missing and when it holds another type, and text longer than
 * kMaxPreferenceBytes also reads as absent. standardPreferences() returns whichever store was
 * installed last, and makes an empty in-memory store on first use if none was installed.
 */
#include "platform/preferences.hpp"

#include <vector>

namespace omrivi::platform {

template <typename T>
std::optional<T> MemoryPreferences::get(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // Example: a key written with setInteger reads as none through text() or boolean().
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    return std::nullopt;
}

std::optional<std::string> MemoryPreferences::text(const std::string& key) const {
    auto value = get<std::string>(key);
    // The value stays stored; only this read hides it.
    if (value && value->size() > kMaxPreferenceBytes)
        return std::nullopt;
    return value;
}
std::optional<std::int64_t> MemoryPreferences::integer(const std::string& key) const {
    return get<std::int64_t>(key);
}
std::optional<bool> MemoryPreferences::boolean(const std::string& key) const {
    return get<bool>(key);
}

void MemoryPreferences::setText(const std::string& key, const std::string& value) {
    std::lock_guard guard(mutex_);
    values_[key] = value;
}
void MemoryPreferences::setInteger(const std::string& key, std::int64_t value) {
    std::lock_guard guard(mutex_);
    values_[key] = value;
}
void MemoryPreferences::setBoolean(const std::string& key, bool value) {
    std::lock_guard guard(mutex_);
    values_[key] = value;
}
void MemoryPreferences::remove(const std::string& key) {
    std::lock_guard guard(mutex_);
    values_.erase(key);
}

namespace {
std::mutex standardMutex;
std::shared_ptr<Preferences>& standardSlot() {
    // A function-local static, so it exists before its first use whatever the order in which
    // statics are initialised.
    static std::shared_ptr<Preferences> preferences;
    return preferences;
}
}  // namespace

Preferences& standardPreferences() {
    std::lock_guard guard(standardMutex);
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_shared<MemoryPreferences>();  // nothing installed: every value absent
    // The reference stays valid after the guard is released, because installStandardPreferences
    // never frees a store it replaces.
    return *slot;
}

void installStandardPreferences(std::shared_ptr<Preferences> preferences) {
    std::lock_guard guard(standardMutex);
    // A store that is replaced stays alive: another thread may still hold a reference to it.
    static std::vector<std::shared_ptr<Preferences>> replaced;
    if (standardSlot())
        replaced.push_back(standardSlot());
    standardSlot() = std::move(preferences);
}

}  // namespace omrivi::platform
