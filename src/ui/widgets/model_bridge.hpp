#pragma once

// The one link between the model and the widgets: it observes the model and turns its
// notifications into a Qt signal, owns the one timer that moves every countdown on, and is the
// only way the controls change the model. Views read the model through model() alone.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>

#include "model/usage_model.hpp"

namespace omrivi::ui {

class ModelBridge : public QObject {
    Q_OBJECT
  public:
    static constexpr int kCountdownPeriodMs = 60'000;

    explicit ModelBridge(UsageModel& model, QObject* parent = nullptr);
    ~ModelBridge() override;

    const UsageModel& model() const { return model_; }
    // A displayed text in the model's language.
    QString text(std::string_view hungarian) const;
    TimePoint now() const { return model_.now(); }

    // The controls' operations.
    void select(const std::string& source);
    void choose(const std::string& bucketKey);
    void setMode(const std::string& mode);
    void setInterval(int minutes);
    void setLanguage(AppLanguage language);
    void setLogin(bool enabled);
    void setNotifications(bool enabled);
    void refresh();
    // Opens the desktop's start-at-login settings; the shell decides how.
    std::function<void()> openLoginItems;
    // Ends the program; the shell runs its ordered ending.
    std::function<void()> quit;
    // Opens the usage history of a source (showHistory in history_window.hpp); the shell owns
    // the window. Without it the cards offer no history.
    std::function<void(const std::string& source)> openHistory;

    // Moves every countdown on now, as the timer does once a minute.
    void tickCountdowns() { emit countdownTick(); }

  signals:
    void changed();
    void countdownTick();

  private:
    UsageModel& model_;
    UsageModel::ObserverId observer_;
    QTimer countdowns_;
};

}  // namespace omrivi::ui
