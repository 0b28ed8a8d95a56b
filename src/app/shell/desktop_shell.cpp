#include "app/shell/desktop_shell.hpp"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/modes/monitor_runtime.hpp"
#include "app/shell/shell_texts.hpp"
#include "app/shell/tray_hosts.hpp"
#include "app/shell/x11_session.hpp"
#include "l10n/l10n.hpp"
#include "platform/history_log.hpp"
#include "platform/launcher_entry.hpp"
#include "platform/layer_shell/layer_panel.hpp"
#include "platform/preferences.hpp"
#include "ui/drawing/dock_gauge.hpp"
#include "ui/drawing/tray_mark.hpp"
#include "ui/widgets/action_menu_item.hpp"
#include "ui/widgets/dashboard.hpp"
#include "ui/widgets/history_window.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_window.hpp"

namespace omrivi::app {
namespace {

// How long a window manager has to act on a request to minimise before the panel hides instead.
constexpr int kMinimiseGraceMs = 500;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The desktop's own start-up programs settings where one is known, else the autostart folder.
void openAutostartSettings() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    const struct {
        const char* desktop;
        const char* program;
        QStringList arguments;
    } known[] = {
        {"KDE", "systemsettings", {"kcm_autostart"}},
        {"XFCE", "xfce4-session-settings", {}},
        {"LXQT", "lxqt-config-session", {}},
        {"MATE", "mate-session-properties", {}},
        {"GNOME", "gnome-tweaks", {}},
    };
    for (const auto& entry : known)
        if (desktop.contains(entry.desktop) &&
            !QStandardPaths::findExecutable(entry.program).isEmpty() &&
            QProcess::startDetached(entry.program, entry.arguments))
            return;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Only an X11 window manager may be asked to minimise a window: a Wayland compositor may ignore
// it (sway does) and leave the window on screen, with no way to tell.
bool canMinimise() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

DesktopShell::DesktopShell(MonitorRuntime& runtime)
    : runtime_(runtime),
      model_(runtime.model()),
      bridge_(std::make_unique<ui::ModelBridge>(model_)),
      window_(std::make_unique<ui::PanelWindow>()),
      launcher_(std::make_unique<platform::LauncherEntry>()),
      trayHosts_(std::make_unique<TrayHosts>()) {
    bridge_->quit = [this] { runtime_.end(); };
    bridge_->openLoginItems = openAutostartSettings;
    bridge_->openHistory = [this](const std::string& source) {
        ui::showHistory(historyWindow_, *bridge_, source,
                        [this](const platform::HistoryQuery& query) {
                            return runtime_.history().entries(query);
                        });
    };
    window_->onHide = [this] { hidePanel(); };
    window_->installEventFilter(this);

    // At a login the bar may start after the program: the icon is made the moment its tray
    // announces itself.
    connect(trayHosts_.get(), &TrayHosts::appeared, this, [this] {
        lastMode_.clear();
        update();
    });
    model_.onChange = [self = QPointer<DesktopShell>(this)] {
        if (self)
            self->update();
    };
    update();
}

DesktopShell::~DesktopShell() {
    model_.onChange = nullptr;
    removeTrayIcon();
}

// The dashboard is made when the panel is first shown: a program that stays in the tray
// never lays out its cards, their fonts and their symbols.
ui::Dashboard& DesktopShell::dashboard() {
    if (dashboard_)
        return *dashboard_;
    dashboard_ = new ui::Dashboard(*bridge_);
    window_->setContent(dashboard_);
    dashboard_->onResize = [this](QSize) { window_->fitContent(); };
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    return *dashboard_;
}

void DesktopShell::start() {
    auto& preferences = platform::standardPreferences();
    model_.setUpLoginOnce();
    runtime_.start();
    if (!preferences.boolean("welcomed").value_or(false)) {
        showWindow();
        preferences.setBoolean("welcomed", true);
    } else if (!trayHosts_->present() && model_.mode != UsageModel::kDock) {
        // The tray is wanted and there is none: the panel is the only thing to see.
        showWindow();
    } else if (hasTaskbarEntry() && canMinimise()) {
        // The taskbar entry exists only while its window does: it starts minimised. Elsewhere
        // the panel starts hidden; the tray, the launcher and a second start bring it up.
        dashboard();
        minimisePanel();
    }
}

// Without any tray the tray-only mode shows the taskbar entry too, so that the panel can
// always be reached; once a tray appears the stored mode applies as it is.
std::string DesktopShell::effectiveMode() const {
    if (model_.mode == UsageModel::kMenuBar && !trayHosts_->present())
        return UsageModel::kBoth;
    return model_.mode;
}

bool DesktopShell::hasTaskbarEntry() const {
    return window_->windowType() != Qt::Tool;
}

void DesktopShell::update() {
    window_->setWindowTitle(bridge_->text("Omrivi — keretfigyelő"));
    if (lastMode_ != effectiveMode())
        applyMode();
    retitleMenu();
    updateTrayIcon();
    updateTaskbar();
}

void DesktopShell::applyMode() {
    lastMode_ = effectiveMode();
    // The icon is made only where a tray can show it: Qt settles on its tray protocol for good
    // when the first icon is made.
    const bool tray = lastMode_ != UsageModel::kDock && trayHosts_->present();
    const bool taskbar = lastMode_ != UsageModel::kMenuBar;
    if (tray && !tray_)
        createTrayIcon();
    else if (!tray && tray_)
        removeTrayIcon();

    if (taskbar != hasTaskbarEntry()) {
        const bool visible = window_->isVisible();
        const QPoint position = window_->pos();
        Qt::WindowFlags flags = Qt::FramelessWindowHint;
        flags |= taskbar ? Qt::Window : Qt::Tool;
        window_->setWindowFlags(flags);
        window_->move(position);
        if (visible)
            window_->show();
    }
    gaugeKey_.clear();
}

void DesktopShell::createTrayIcon() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->addAction(new ui::ActionMenuItem(
        {}, [this] { showWindow(); }, trayMenu_.get()));
    trayMenu_->addAction(new ui::ActionMenuItem(
        {}, [this] { bridge_->refresh(); }, trayMenu_.get()));
    trayMenu_->addAction(new ui::ActionMenuItem(
        {}, [this] { bridge_->openHistory(model_.stateKey()); }, trayMenu_.get()));
    trayMenu_->addSeparator();
    trayMenu_->addAction(new ui::ActionMenuItem(
        {}, [this] { runtime_.end(); }, trayMenu_.get()));
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    toggleWindow();
            });
    iconKey_.clear();
    retitleMenu();
    updateTrayIcon();
    tray_->show();
}

void DesktopShell::removeTrayIcon() {
    tray_.reset();
    // The entries go while the menu still lives, so that it lets go of what the tray's
    // protocol made for each (the D-Bus menu's items), which it would otherwise leave behind.
    if (trayMenu_)
        trayMenu_->clear();
    trayMenu_.reset();
}

void DesktopShell::retitleMenu() {
    if (!trayMenu_)
        return;
    const auto actions = trayMenu_->actions();
    actions.at(0)->setText(bridge_->text("Keret és beállítások"));
    actions.at(1)->setText(bridge_->text("Frissítés"));
    actions.at(1)->setEnabled(!model_.loading());
    actions.at(2)->setText(bridge_->text("Előzmények"));
    actions.at(4)->setText(bridge_->text("Kilépés"));
}

void DesktopShell::updateTrayIcon() {
    if (!tray_)
        return;
    const std::string percent = ShellTexts::percent(model_);
    const RobotMood mood = ShellTexts::mood(model_);
    // A tray has no accessible label of its own: the tooltip carries the label's words too.
    tray_->setToolTip(qt(ShellTexts::tooltip(model_)));
    const std::string key = ShellTexts::iconKey(mood, percent);
    if (key == iconKey_)
        return;
    iconKey_ = key;
    const auto bucket = model_.bucket(model_.stateKey());
    tray_->setIcon(ui::TrayMark::icon(mood, bucket ? bucket->used() : std::nullopt));
}

void DesktopShell::updateTaskbar() {
    const std::string key = model_.stateKey();
    const auto bucket = model_.bucket(key);
    ui::DockGauge::State gauge;
    gauge.used = bucket ? bucket->used() : std::nullopt;
    gauge.stale = model_.isStale(key);
    gauge.accent = ui::DashboardPalette::selectionNS(model_.provider);
    const bool taskbar = hasTaskbarEntry();
    // The window's icon is drawn once the window can be seen: a panel that stays in the tray
    // never draws the gauge, nor loads the fonts of its number.
    const bool seen = taskbar || !dashboard_.isNull();
    const std::string gaugeKey = (gauge.used ? std::to_string(*gauge.used) : "-") +
                                 (gauge.stale ? ":stale:" : ":") + model_.provider +
                                 (taskbar ? ":taskbar" : "") + (seen ? ":seen" : "");
    if (gaugeKey == gaugeKey_)
        return;
    gaugeKey_ = gaugeKey;
    QIcon icon;
    if (seen)
        for (const int side : {32, 64, 128})
            icon.addPixmap(QPixmap::fromImage(ui::DockGauge::image(gauge, side)));
    window_->setWindowIcon(icon);
    if (taskbar && gauge.used)
        launcher_->update(*gauge.used, *gauge.used / 100.0);
    else
        launcher_->update(std::nullopt, std::nullopt);
}

void DesktopShell::showWindow(const QString& activationToken) {
    ui::Dashboard& panel = dashboard();
    updateTaskbar();
    window_->fitContent();
    anchorPanel();
    if (tray_) {
        QRect anchor = tray_->geometry();
        if (!anchor.isValid() || anchor.isEmpty())
            anchor = QRect(QCursor::pos(), QSize(1, 1));
        const QScreen* screen = QGuiApplication::screenAt(anchor.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QPoint corner = placePanel(anchor, panel.size(), screen->availableGeometry());
        const int margin = ui::PanelWindow::kShadowMargin;
        window_->move(corner - QPoint(margin, margin));
    }
    window_->showNormal();
    window_->raise();
    activatePanel(activationToken);
}

// A Wayland compositor raises a window only with a token from the desktop: Qt's xdg-shell
// activation takes it from XDG_ACTIVATION_TOKEN, the variable it was started with. The token
// a later start passed on stands there for this one activation, and no child inherits it.
void DesktopShell::activatePanel(const QString& activationToken) {
    const bool passOn =
        !activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland");
    if (passOn)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window_->activateWindow();
    if (passOn)
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

// Opened from the tray on Wayland, the panel asks to be a layer surface at the tray's corner
// (where the compositor offers wlr-layer-shell; elsewhere the compositor places it). Its shadow
// lies in the window's margin, so the panel itself is kScreenMargin from the edges.
void DesktopShell::anchorPanel() {
    window_->winId();
    QWindow& handle = *window_->windowHandle();
    if (tray_ && QGuiApplication::platformName() == QLatin1String("wayland"))
        platform::layer_shell::anchorAsLayer(handle, waylandTrayCorner(),
                                             kScreenMargin - ui::PanelWindow::kShadowMargin);
    else
        platform::layer_shell::anchorAsWindow(handle);
}

bool DesktopShell::panelIsLayerSurface() const {
    const QWindow* handle = window_->windowHandle();
    return handle && platform::layer_shell::isLayerSurface(*handle);
}

void DesktopShell::toggleWindow() {
    if (window_->isVisible() && !window_->isMinimized()) {
        hidePanel();
        return;
    }
    if (toggle_.mayShow())
        showWindow();
}

// Every way of hiding the panel (a second tray click, Escape, Ctrl+W, the window manager's
// close): a taskbar entry stays (minimised, with its gauge), a tray-only panel hides.
void DesktopShell::hidePanel() {
    if (hasTaskbarEntry())
        minimisePanel();
    else
        window_->hide();
}

// Hiding never rests on minimising: where the panel cannot be minimised, or the window manager
// has not minimised it a moment after the request, it hides, and its taskbar entry goes with it.
void DesktopShell::minimisePanel() {
    if (!canMinimise()) {
        window_->hide();
        return;
    }
    window_->showMinimized();
    QTimer::singleShot(kMinimiseGraceMs, this, [this] {
        if (window_->isMinimized() && !X11::minimised(static_cast<xcb_window_t>(window_->winId())))
            window_->hide();
    });
}

bool DesktopShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::WindowDeactivate &&
        window_->isVisible() && (!hasTaskbarEntry() || panelIsLayerSurface())) {
        window_->hide();
        toggle_.hiddenByFocusLoss();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace omrivi::app
