#pragma once

// Whether the desktop has a tray to show an icon in, and the moment one appears. Qt decides once
// per process, when the first icon is made, whether to use the StatusNotifierItem protocol, and
// an icon made on Qt's XEmbed fallback never moves to a watcher: so the shell makes its icon only
// once a host is there, and at a login where the bar starts after the program that must happen
// as soon as the bar announces itself. Once made, the icon follows a tray that restarts by
// itself: Qt registers it again with a watcher that comes back, and docks it into an XEmbed tray
// that takes over the screen's selection.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <memory>

class QDBusServiceWatcher;
class QTimer;

namespace omrivi::app {

class TrayHosts : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    // Looks once now and then follows the hosts' announcements: a StatusNotifierWatcher taking
    // its name and reporting a host on the session bus, and an XEmbed tray manager taking the
    // screen's _NET_SYSTEM_TRAY selection (its MANAGER message on the root window).
    TrayHosts();
    ~TrayHosts() override;

    // A StatusNotifierWatcher with a host (KDE, GNOME's AppIndicator extension, waybar, ...) or
    // an X11 tray manager owning the screen's tray selection, now or at some moment since the
    // start: the icon made for it follows the tray when it restarts.
    bool present() const { return statusNotifier_ || xembed_; }

  signals:
    // present() turned true.
    void appeared();

  private slots:
    // The watcher's StatusNotifierHostRegistered signal, or its answer that it has a host.
    void hostRegistered();

  private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void askWatcher();
    void lookForXembedTray();
    void settle(bool wasPresent);

    std::unique_ptr<QDBusServiceWatcher> watcherName_;
    // A tray that announces nothing, looked for now and then while none is there.
    std::unique_ptr<QTimer> fallback_;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    bool statusNotifier_ = false;
    bool xembed_ = false;
};

}  // namespace omrivi::app
