#pragma once

// One running instance per user. The running instance holds a lock file beside its local
// socket for as long as it runs and listens on the socket; starting the program again finds
// the lock taken, connects, asks it to show its panel and ends.

#include <QObject>
#include <memory>
#include <string>
#include <string_view>

namespace omrivi::platform {

class FileLock;
class LocalRequests;

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // What a start found.
    enum class Start {
        first,       // this process is the running instance now
        handedOver,  // another instance runs and was asked to show its panel
        refused,     // neither: problem() says why, and the program must not run a second time
    };

    // $XDG_RUNTIME_DIR/omrivi.socket; without that folder a private folder /tmp/omrivi-<uid>/
    // (mode 0700); when another user took that name first, the program's own state folder.
    static std::string standardSocketPath();
    // The same rule over given folders: `runtimeDirectory` (empty, or not a folder: none), the
    // folder that holds the private folder otherwise, and `ownDirectory` where that private
    // folder is someone else's. Makes a missing private folder and takes group and other
    // permissions off this user's; one owned by another user is left as it is.
    static std::string socketPathFor(const std::string& runtimeDirectory,
                                     const std::string& temporaryDirectory,
                                     const std::string& ownDirectory);

    explicit SingleInstance(std::string socketPath = standardSocketPath());
    ~SingleInstance() override;

    // Takes the instance's lock, or asks the instance that holds it to show its panel, passing
    // on `activationToken` (the desktop's leave to raise a window, given to this start) when it
    // is one (waiting
    // at most a few seconds for one that is still starting or ending). Refused when the
    // socket's folder is not a folder of this user's alone, or when an instance holds the lock
    // but cannot be reached. The first instance that cannot listen (something else stands at
    // the socket's path) still runs, holding the lock, and problem() says so.
    Start handOverToRunning(std::string_view activationToken = {});

    // Printable ASCII without spaces, at most 200 characters: what may travel as a token.
    static bool isActivationToken(std::string_view token);

    // Whether this process is the running instance and listens for the others.
    bool listening() const;

    // Why a start was refused, or why the running instance cannot be reached; empty otherwise.
    const std::string& problem() const { return problem_; }

  signals:
    // `activationToken`: the later start's token, or empty.
    void showRequested(const QString& activationToken);

  private:
    Start becomeFirst();

    std::string socketPath_;
    std::unique_ptr<FileLock> lock_;
    std::unique_ptr<LocalRequests> requests_;
    std::string problem_;
};

}  // namespace omrivi::platform
