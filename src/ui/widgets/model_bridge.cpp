/*
 * Forwards the widgets' operations to UsageModel and re-emits the model's notifications as
 * changed(), while a minute timer drives countdownTick().
 */
#include "ui/widgets/model_bridge.hpp"

#include "l10n/l10n.hpp"

namespace omrivi::ui {

ModelBridge::ModelBridge(UsageModel& model, QObject* parent)
    : QObject(parent), model_(model), observer_(model.addObserver([this] { emit changed(); })) {
    countdowns_.setInterval(kCountdownPeriodMs);
    // A very coarse timer is enough for a once-a-minute tick.
    countdowns_.setTimerType(Qt::VeryCoarseTimer);
    connect(&countdowns_, &QTimer::timeout, this, &ModelBridge::countdownTick);
    countdowns_.start();
}

ModelBridge::~ModelBridge() {
    // Removing the observer keeps the model from calling into a destroyed bridge.
    model_.removeObserver(observer_);
}

QString ModelBridge::text(std::string_view hungarian) const {
    return QString::fromStdString(L10n::text(hungarian, model_.language));
}

void ModelBridge::select(const std::string& source) {
    model_.select(source);
}
void ModelBridge::choose(const std::string& bucketKey) {
    model_.choose(bucketKey);
}
void ModelBridge::setMode(const std::string& mode) {
    model_.setMode(mode);
}
void ModelBridge::setInterval(int minutes) {
    model_.setInterval(minutes);
}
void ModelBridge::setLanguage(AppLanguage language) {
    model_.setLanguage(language);
}
void ModelBridge::setLogin(bool enabled) {
    model_.setLogin(enabled);
}
void ModelBridge::setNotifications(bool enabled) {
    model_.setNotifications(enabled);
}
void ModelBridge::refresh() {
    // A refresh requested while a load is running is ignored instead of starting another.
    if (!model_.loading())
        model_.start();
}

}  // namespace omrivi::ui
