/*
 * Copies a command to the clipboard through a CommandClipboard that several buttons can share.
 * Each copy emits copiedChanged, and every button connected to it rebuilds its icon, text and look
 * from the shared copied flag.
 */
#include "ui/widgets/recovery_button.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "l10n/l10n.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_font.hpp"

namespace omrivi::ui {
namespace {

QString translated(std::string_view hungarian, AppLanguage language) {
    return QString::fromStdString(L10n::text(hungarian, language));
}

}  // namespace

// An empty writer falls back to the desktop clipboard, so writer_ is always callable.
CommandClipboard::CommandClipboard(Writer writer)
    : writer_(writer ? std::move(writer) : Writer(writeSystemClipboard)) {}

void CommandClipboard::copy(const QString& command) {
    // copiedChanged is emitted after every copy, even when the flag keeps its value.
    copied_ = writer_(command);
    emit copiedChanged();
}

bool CommandClipboard::writeSystemClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    // Success is judged by reading the text back, so a clipboard that drops the write reports
    // false.
    return clipboard->text() == text;
}

RecoveryButton::RecoveryButton(const QString& command, QColor color, AppLanguage language,
                               std::shared_ptr<CommandClipboard> clipboard, QWidget* parent)
    : PanelButton({}, {}, parent),
      command_(command),
      color_(color),
      language_(language),
      clipboard_(std::move(clipboard)) {
    setToolTip(tooltip(command_, language_));
    // The base class was given no text and a default look; showState sets both here, before any
    // click.
    showState();
    connect(this, &QAbstractButton::clicked, this, [this] { clipboard_->copy(command_); });
    connect(clipboard_.get(), &CommandClipboard::copiedChanged, this, [this] { showState(); });
}

QString RecoveryButton::tooltip(const QString& command, AppLanguage language) {
    // The command sits between two translated paragraphs, with a blank line on each side of it.
    return translated(
               "Nyisd meg a Terminál alkalmazást, másold be az alábbi parancsot, majd nyomj "
               "Entert. Kövesd a bejelentkezés lépéseit a böngészőben.",
               language) +
           "\n\n" + command + "\n\n" +
           translated(
               "Sikeres bejelentkezés után az Omrivi automatikusan újrapróbálja a lekérdezést. "
               "Ez több percet is igénybe vehet.",
               language);
}

void RecoveryButton::showState() {
    const bool copied = clipboard_->copied();
    ButtonLook look;
    look.symbol = copied ? Symbol::checkmark : Symbol::terminal;
    look.symbolSide = 10;
    look.font = panelFont(10, QFont::Medium);
    look.color = color_;
    look.background = PanelColors::withOpacity(color_, 0.18);
    look.border = PanelColors::withOpacity(color_, 0.6);
    look.radius = 6;
    look.padding = 8;
    look.height = 22;
    // The accessible name is reset along with the text, so it tracks the copied state too.
    setText(translated(copied ? "Másolva" : "Parancs másolása", language_));
    setAccessibleName(text());
    setLook(look);
}

}  // namespace omrivi::ui
