// The user's preferences file through QSettings.

#include <QSettings>

#include "platform/paths.hpp"
#include "platform/settings_preferences.hpp"

namespace omrivi::platform {
namespace {

class SettingsPreferences : public Preferences {
  public:
    std::optional<std::string> text(const std::string& key) const override {
        std::lock_guard guard(mutex_);
        const QVariant value = settings().value(QString::fromStdString(key));
        if (!value.isValid() || value.typeId() != QMetaType::QString)
            return std::nullopt;
        std::string text = value.toString().toStdString();
        if (text.size() > kMaxPreferenceBytes)
            return std::nullopt;
        return text;
    }

    std::optional<std::int64_t> integer(const std::string& key) const override {
        const auto value = text(key);
        if (!value)
            return std::nullopt;
        bool ok = false;
        const qlonglong number = QString::fromStdString(*value).trimmed().toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(number) : std::nullopt;
    }

    std::optional<bool> boolean(const std::string& key) const override {
        const auto value = text(key);
        if (value == "true")
            return true;
        if (value == "false")
            return false;
        return std::nullopt;
    }

    void setText(const std::string& key, const std::string& value) override {
        write(key, QString::fromStdString(value));
    }
    void setInteger(const std::string& key, std::int64_t value) override {
        write(key, QString::number(static_cast<qlonglong>(value)));
    }
    void setBoolean(const std::string& key, bool value) override {
        write(key, QStringLiteral("%1").arg(value ? "true" : "false"));
    }
    void remove(const std::string& key) override {
        std::lock_guard guard(mutex_);
        auto store = settings();
        store.remove(QString::fromStdString(key));
        store.sync();
    }

  private:
    // A fresh QSettings per use reads changes made by other processes, and a shared mutex
    // keeps threads of this process from interleaving their writes.
    static QSettings settings() {
        const QString file = QString::fromStdString(configHomeDirectory() + "/Omrivi/Omrivi.conf");
        return QSettings(file, QSettings::IniFormat);
    }

    void write(const std::string& key, const QString& value) {
        std::lock_guard guard(mutex_);
        auto store = settings();
        store.setValue(QString::fromStdString(key), value);
        store.sync();
    }

    mutable std::mutex mutex_;
};

}  // namespace

std::shared_ptr<Preferences> makeSettingsPreferences() {
    return std::make_shared<SettingsPreferences>();
}

}  // namespace omrivi::platform
