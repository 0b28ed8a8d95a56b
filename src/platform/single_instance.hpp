#pragma once

// One running instance per user. The running instance listens on a local socket; starting the
// program again connects to it, asks it to show its panel and ends.

#include <QObject>
#include <string>

class QLocalServer;

namespace omrivi::platform {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // $XDG_RUNTIME_DIR/omrivi.socket; without that folder a private folder /tmp/omrivi-<uid>/
    // (mode 0700, refused when owned by another user).
    static std::string standardSocketPath();
    // The same rule over given folders: `runtimeDirectory` (empty, or not a folder: none), and
    // the folder that holds the private folder otherwise. Makes the private folder when it is
    // missing and takes group and other permissions off it when it is this user's; one owned by
    // another user is left as it is, and handOverToRunning refuses it.
    static std::string socketPathFor(const std::string& runtimeDirectory,
                                     const std::string& temporaryDirectory);

    explicit SingleInstance(std::string socketPath = standardSocketPath());
    ~SingleInstance() override;

    // True when another instance runs: it has been asked to show its panel (the call waits at
    // most about a second). False when this process is now the running instance and listens (a
    // stale socket left by a crashed instance is replaced). Also false, without listening, when
    // the socket's folder is not a folder of this user's alone or the socket cannot be made
    // there: the program then runs without the check.
    bool handOverToRunning();

    // Whether this process is the running instance and listens for the others.
    bool listening() const;

  signals:
    void showRequested();

  private:
    void takeConnections();

    std::string socketPath_;
    QLocalServer* server_ = nullptr;
};

}  // namespace omrivi::platform
