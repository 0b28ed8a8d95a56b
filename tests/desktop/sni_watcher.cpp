// A StatusNotifierWatcher stand-in for the tests: it owns the watcher's name on the session bus,
// reports a host, and prints one line "registered SERVICE PATH" for every item that registers,
// so that the test can read the item's properties itself. With `--late-host MS` it starts
// without a host and one registers MS milliseconds later, as in a bar that runs its watcher and
// its host side by side (waybar): then it prints "host" and signals StatusNotifierHostRegistered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdio>

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

  public:
    explicit Watcher(bool host) : host_(host) {}

    QStringList items() const { return items_; }
    bool hostRegistered() const { return host_; }
    int protocolVersion() const { return 0; }

  public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item names either its bus name or its object path.
        const bool path = service.startsWith('/');
        const QString owner = path ? message.service() : service;
        const QString object = path ? service : QStringLiteral("/StatusNotifierItem");
        items_ << owner + object;
        std::printf("registered %s %s\n", qPrintable(owner), qPrintable(object));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(owner + object);
    }
    void RegisterStatusNotifierHost(const QString&) {
        host_ = true;
        std::printf("host\n");
        std::fflush(stdout);
        emit StatusNotifierHostRegistered();
    }

  signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

  private:
    QStringList items_;
    bool host_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const auto late = arguments.indexOf(QStringLiteral("--late-host"));
    const bool lateHost = late > 0 && late + 1 < arguments.size();
    Watcher watcher(!lateHost);
    if (lateHost)
        QTimer::singleShot(arguments.at(late + 1).toInt(), &watcher,
                           [&watcher] { watcher.RegisterStatusNotifierHost(QString()); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService("org.kde.StatusNotifierWatcher")) {
        std::fprintf(stderr, "sni_watcher: cannot own the watcher's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "sni_watcher.moc"
