#pragma once

// The tray application around the one model: the tray icon with the robot and the percentage,
// the panel window with the dashboard, the taskbar entry with its gauge, the first-start setup,
// and the ordered ending, all kept in step with the model by update() after every change.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "app/shell/panel_placement.hpp"

class QMenu;
class QSystemTrayIcon;

namespace omrivi {
class UsageModel;
}
namespace omrivi::platform {
class LauncherEntry;
}
namespace omrivi::ui {
class Dashboard;
class HistoryWindow;
class ModelBridge;
class PanelWindow;
}  // namespace omrivi::ui

namespace omrivi::app {

class MonitorRuntime;
class TrayHosts;

class DesktopShell : public QObject {
    Q_OBJECT
  public:
    explicit DesktopShell(MonitorRuntime& runtime);
    ~DesktopShell() override;

    // The first-start setup, the first refresh, and the panel at the very first start.
    void start();
    void update();
    // `activationToken`: a later start's leave from the desktop to raise the panel, or empty.
    void showWindow(const QString& activationToken = {});
    void toggleWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether the panel is a normal window, which has a taskbar entry, or a tool window.
    bool hasTaskbarEntry() const;
    void anchorPanel();
    void activatePanel(const QString& activationToken);
    bool panelIsLayerSurface() const;
    // The panel's content, made at the first call.
    ui::Dashboard& dashboard();
    void applyMode();
    void createTrayIcon();
    void removeTrayIcon();
    void updateTrayIcon();
    void updateTaskbar();
    void retitleMenu();
    void hidePanel();
    void minimisePanel();
    std::string effectiveMode() const;

    MonitorRuntime& runtime_;
    UsageModel& model_;
    std::unique_ptr<ui::ModelBridge> bridge_;
    std::unique_ptr<ui::PanelWindow> window_;
    QPointer<ui::Dashboard> dashboard_;
    QPointer<ui::HistoryWindow> historyWindow_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<platform::LauncherEntry> launcher_;
    std::unique_ptr<TrayHosts> trayHosts_;
    std::string lastMode_;
    std::string iconKey_;
    std::string gaugeKey_;
    PanelToggle toggle_;
};

}  // namespace omrivi::app
