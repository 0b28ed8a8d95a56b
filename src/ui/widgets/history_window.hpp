#pragma once

// The history of one source: for each window its card shows, the used percentage over the last
// 7 or 30 days with the moments it reset, read from the usage history. It follows the model:
// after every change the model publishes (a refresh lands in the history before the window
// hears of it) and every minute it reads and draws afresh. The shell owns the window; a card
// asks for it through ModelBridge::openHistory, and showHistory() opens or raises it.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/history_log.hpp"
#include "ui/drawing/history_chart.hpp"

namespace omrivi::ui {

class ModelBridge;

class HistoryWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 640;
    static constexpr int kPadding = 16;
    static constexpr int kHeaderHeight = 30;
    static constexpr int kTitleHeight = 22;
    static constexpr int kChartHeight = 140;
    static constexpr int kChartSpacing = 14;

    // What the window reads the history through: HistoryLog::entries of the running monitor.
    using Lookup =
        std::function<std::vector<platform::HistoryEntry>(const platform::HistoryQuery&)>;

    HistoryWindow(ModelBridge& bridge, std::string source, Lookup lookup,
                  QWidget* parent = nullptr);

    const std::string& source() const { return source_; }
    void setSource(std::string source);
    int days() const { return days_; }
    void setDays(int days);  // 7 or 30

    // Reads the history and draws it afresh, at once.
    void reload();

    // One chart: the window's title and its latest percentage in the model's language, and
    // what is drawn.
    struct Chart {
        QString title;
        QString percent;
        HistoryChart::Data data;
    };
    const std::vector<Chart>& charts() const { return charts_; }
    // Where chart `index` is drawn, in the window.
    QRectF chartRect(std::size_t index) const;
    // Why the history could not be read (in the model's language); empty when it could.
    const QString& problem() const { return problem_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void scheduleReload();
    void rebuildHeader();
    std::vector<Chart> readCharts();

    ModelBridge& bridge_;
    std::string source_;
    Lookup lookup_;
    int days_ = 7;
    std::vector<Chart> charts_;
    QString problem_;
    QWidget* header_ = nullptr;
    bool reloadPending_ = false;
};

// Opens the history of `source`: the window kept in `window` moves to that source and comes to
// the front, or a new one is made and kept there. It deletes itself when closed.
HistoryWindow* showHistory(QPointer<HistoryWindow>& window, ModelBridge& bridge,
                           const std::string& source, HistoryWindow::Lookup lookup);

}  // namespace omrivi::ui
