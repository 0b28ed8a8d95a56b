#pragma once

// The failure view's button that copies a sign-in command for the user to paste into a
// terminal, and the small object behind it that remembers whether the copy worked.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "l10n/language.hpp"
#include "ui/widgets/panel_button.hpp"

namespace omrivi::ui {

class CommandClipboard : public QObject {
    Q_OBJECT
  public:
    // Puts the text on the clipboard and tells whether the clipboard now holds it.
    using Writer = std::function<bool(const QString&)>;

    // Without a writer: the desktop's clipboard.
    explicit CommandClipboard(Writer writer = {});

    bool copied() const { return copied_; }
    void copy(const QString& command);

    // The desktop's clipboard; success means it reads the text back.
    static bool writeSystemClipboard(const QString& text);

  signals:
    void copiedChanged();

  private:
    Writer writer_;
    bool copied_ = false;
};

class RecoveryButton : public PanelButton {
    Q_OBJECT
  public:
    // `clipboard` outlives the button when the button is rebuilt with the same identity.
    RecoveryButton(const QString& command, QColor color, AppLanguage language,
                   std::shared_ptr<CommandClipboard> clipboard, QWidget* parent = nullptr);

    const QString& command() const { return command_; }
    static QString tooltip(const QString& command, AppLanguage language);

  private:
    void showState();

    QString command_;
    QColor color_;
    AppLanguage language_;
    std::shared_ptr<CommandClipboard> clipboard_;
};

}  // namespace omrivi::ui
