#pragma once

// One source on the panel: its logo, name, status dot and account, then one row per usage
// window, the failure with a command to copy, or two empty rows. A click shows the source in
// the tray; a right click offers the source's usage history when the shell can open it. Built
// afresh from the model at every change; it keeps no state of its own.

#include <QWidget>
#include <map>
#include <memory>
#include <string>

namespace omrivi::ui {

class CommandClipboard;
class ModelBridge;

// The clipboard objects of the recovery buttons, by button identity (the command and the
// language), kept by the dashboard so that a rebuilt card keeps its button's copied state.
using ClipboardShelf = std::map<QString, std::shared_ptr<CommandClipboard>>;

class SourceCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 176;
    static constexpr int kPadding = 11;
    static constexpr int kHeaderHeight = 30;
    static constexpr double kRadius = 12;

    SourceCard(ModelBridge& bridge, std::string source, ClipboardShelf& clipboards,
               QWidget* parent = nullptr);

    const std::string& source() const { return source_; }
    bool isSelected() const { return selected_; }
    void activate();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QWidget* makeHeader();
    QWidget* makeGroupPicker();
    QWidget* makeContent(ClipboardShelf& clipboards);
    QWidget* makeFailureView(ClipboardShelf& clipboards);
    void showGroupMenu();

    ModelBridge& bridge_;
    std::string source_;
    std::string provider_;
    QColor accent_;
    bool selected_;
};

}  // namespace omrivi::ui
