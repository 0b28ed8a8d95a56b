/*
 * Shows, in a window of its own, one chart per limit window of a source's shown bucket, built from
 * the history lookup together with the model's live reading. The constructor, setSource() and
 * setDays() call reload(). reload() runs readCharts() to fill charts_ and problem_, rebuilds the
 * 7/30-day header, sets the height from the chart count and asks for a repaint. paintEvent() then
 * only draws what charts_ holds. Model changes and the minute tick go through scheduleReload(),
 * which folds any number of requests into one reload on the next pass of the event loop.
 */
#include "ui/widgets/history_window.hpp"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/icons/icons.hpp"
#include "ui/widgets/card_texts.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_font.hpp"
#include "ui/widgets/panel_window.hpp"
#include "ui/widgets/settings_column.hpp"

namespace omrivi::ui {
namespace {

// Seconds in a day, for turning days_ into the span's start.
constexpr double kDay = 86400;
// Reset moments this close are the same reset, reported with a little jitter.
constexpr double kSameReset = 60;

// Converts a clock moment to fractional seconds since the epoch, the unit every chart coordinate
// uses.
double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

// The percentage goes through LimitWindow::used(), so it reads as the card's own figure does, and
// then gets a percent sign.
QString percentText(double used) {
    return QString::number(LimitWindow{used, std::nullopt, std::nullopt}.used()) + "%";
}

// The bucket whose windows the source's card shows: a Claude account's one, or the chosen one
// of the provider (its own key while nothing has been read yet).
std::string shownBucket(const UsageModel& model, const std::string& source) {
    if (model.claudeAccount(source))
        return "claude";
    return CardTexts::currentGroup(model, UsageModel::providerOf(source));
}

// The day marks: local midnights, every day over a week, every fifth day over a month, with
// the date in the model's language ("márc. 1." or "Mar 1").
std::vector<HistoryChart::Tick> dayTicks(double start, double end, int days, AppLanguage language) {
    const QLocale locale(language == AppLanguage::english ? QLocale::English : QLocale::Hungarian);
    const QString format = language == AppLanguage::english ? "MMM d" : "MMM d.";
    // Over a week, a mark for every day would crowd the axis. Marks then fall on every fifth
    // midnight counted back from today: with 30 days that is today, 5 days ago, 10 days ago and so
    // on.
    const int step = days > 7 ? 5 : 1;
    std::vector<HistoryChart::Tick> ticks;
    // The walk starts at the local date of `end` and goes backwards, so the marks are anchored to
    // today rather than to fixed calendar dates.
    QDate day = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(end)).date();
    for (;; day = day.addDays(-step)) {
        const double at = double(day.startOfDay().toSecsSinceEpoch());
        // The walk stops at the first midnight that lies before the span's start.
        if (at < start)
            break;
        if (at <= end)
            ticks.push_back({at, locale.toString(day, format)});
    }
    // The marks were collected newest first, so they are reversed into ascending order.
    std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

}  // namespace

// The window is top-level (Qt::Window) with a fixed width; each reload sets its height. The
// model's change signal and the minute tick only schedule a reload. The first reload runs here, so
// charts() and problem() hold data before the window is ever shown.
HistoryWindow::HistoryWindow(ModelBridge& bridge, std::string source, Lookup lookup,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      bridge_(bridge),
      source_(std::move(source)),
      lookup_(std::move(lookup)) {
    setFixedWidth(kWidth);
    connect(&bridge_, &ModelBridge::changed, this, [this] { scheduleReload(); });
    connect(&bridge_, &ModelBridge::countdownTick, this, [this] { scheduleReload(); });
    reload();
}

void HistoryWindow::setSource(std::string source) {
    source_ = std::move(source);
    reload();
}

void HistoryWindow::setDays(int days) {
    days_ = days;
    reload();
}

// While one reload is queued, further calls return at once. The queued call checks the flag again
// because reload() clears it. So a setSource() or setDays() that reloads before the timer fires
// turns the queued call into a no-op.
void HistoryWindow::scheduleReload() {
    if (reloadPending_)
        return;
    reloadPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (reloadPending_)
            reload();
    });
}

void HistoryWindow::reload() {
    reloadPending_ = false;
    charts_ = readCharts();
    const QString name = QString::fromStdString(CardTexts::title(UsageModel::providerOf(source_)));
    setWindowTitle(name + " · " + bridge_.text("Előzmények"));
    setAccessibleName(windowTitle());
    rebuildHeader();
    // At least one row is reserved so the empty or error message has room. Two charts give
    // 16+30+10+2*(22+140+14)-14+16 = 410 pixels; one chart or none gives 234.
    const int rows = std::max<int>(1, int(charts_.size()));
    setFixedHeight(kPadding + kHeaderHeight + 10 +
                   rows * (kTitleHeight + kChartHeight + kChartSpacing) - kChartSpacing + kPadding);
    update();
}

// Builds at most two charts from the entries of the last days_ days and the model's current
// bucket: slot 0 for the primary window and slot 1 for the secondary.
std::vector<HistoryWindow::Chart> HistoryWindow::readCharts() {
    const UsageModel& model = bridge_.model();
    const TimePoint now = model.now();
    const double end = secondsSince1970(now);
    const double start = end - days_ * kDay;

    std::vector<platform::HistoryEntry> entries;
    problem_.clear();
    try {
        // A failing lookup leaves entries empty and records the reason in problem_; charts can
        // still come from the live reading alone.
        entries = lookup_({now - std::chrono::seconds(days_ * 86400), source_});
    } catch (const std::exception&) {
        problem_ = bridge_.text("Az előzmények nem olvashatók.");
    }

    std::string bucket = shownBucket(model, source_);
    const auto current = model.bucket(source_);
    // With nothing read yet the model has no bucket. The chart then shows the bucket of the entry
    // that ends latest.
    if (!current && !entries.empty()) {
        const auto latest =
            std::max_element(entries.begin(), entries.end(),
                             [](const auto& one, const auto& other) { return one.to < other.to; });
        bucket = latest->series.bucket;
    }

    std::vector<Chart> charts;
    const SourceState state = model.state(source_);
    for (int slot = 0; slot < 2; ++slot) {
        std::optional<LimitWindow> live;
        if (current)
            live = slot == 0 ? current->primary : current->secondary;
        std::vector<const platform::HistoryEntry*> runs;
        for (const auto& entry : entries)
            if (entry.series.bucket == bucket && entry.series.slot == slot)
                runs.push_back(&entry);
        // A window whose length changed is another window: the latest length is drawn.
        if (!runs.empty()) {
            // The length to keep is the live window's; without a live reading it is that of the
            // last run in lookup order.
            const auto minutes = live ? live->windowDurationMins : runs.back()->series.minutes;
            std::erase_if(runs, [&](const auto* run) { return run->series.minutes != minutes; });
        }
        // A slot with neither history nor a live reading gets no chart, so charts may hold zero,
        // one or two entries.
        if (runs.empty() && !live)
            continue;

        Chart chart;
        chart.data.start = start;
        chart.data.end = end;
        chart.data.ticks = dayTicks(start, end, days_, model.language);
        for (const auto* run : runs) {
            chart.data.runs.push_back({secondsSince1970(run->from), secondsSince1970(run->to),
                                       std::clamp(run->usedPercent, 0.0, 100.0)});
            // The resets that came within the span, of windows that had been used: the reset of
            // an idle window changes nothing.
            if (run->resetsAt && *run->resetsAt > start && *run->resetsAt <= end &&
                run->usedPercent > 0)
                chart.data.resets.push_back(*run->resetsAt);
        }
        // Sorting first lets std::unique merge neighbours: a reset within kSameReset of the last
        // one kept is dropped. So 1000 and 1045 give one mark, while 0, 50 and 100 keep 0 and 100.
        std::sort(chart.data.resets.begin(), chart.data.resets.end());
        chart.data.resets.erase(std::unique(chart.data.resets.begin(), chart.data.resets.end(),
                                            [](double one, double other) {
                                                return std::fabs(one - other) <= kSameReset;
                                            }),
                                chart.data.resets.end());
        // Fresh data holds until now: the line reaches the right edge.
        if (live && state.lastUpdate && !model.isStale(source_))
            chart.data.runs.push_back({secondsSince1970(*state.lastUpdate), end,
                                       std::clamp(live->usedPercent, 0.0, 100.0)});

        // The title and the percentage follow the same choice as the length: the live window when
        // there is one, otherwise the last run kept.
        const std::optional<std::int64_t> minutes =
            live ? live->windowDurationMins : runs.back()->series.minutes;
        // Only the window length shapes the title, so the used value passed is zero.
        chart.title = bridge_.text(LimitWindow{0, minutes, std::nullopt}.title());
        chart.percent =
            live ? percentText(live->usedPercent) : percentText(runs.back()->usedPercent);
        charts.push_back(std::move(chart));
    }
    return charts;
}

// The previous segment group is deleted and a fresh one made, so the highlighted segment always
// matches days_. Clicking a segment calls setDays(), which reloads and so rebuilds this header.
void HistoryWindow::rebuildHeader() {
    delete header_;
    auto* group = new SegmentGroup(this);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const QColor accent = DashboardPalette::forProvider(UsageModel::providerOf(source_)).selection;
    for (int days : {7, 30}) {
        const QString title = bridge_.text(std::to_string(days) + " nap");
        auto* segment = new Segment(title, std::nullopt, title, days == days_, accent, group);
        connect(segment, &QAbstractButton::clicked, this, [this, days] { setDays(days); });
        layout->addWidget(segment);
    }
    group->setFixedSize(136, 26);
    // The group is right-aligned inside the padding and centred in the header strip: x =
    // 640-16-136 = 488, y = 16+(30-26)/2 = 18.
    group->move(kWidth - kPadding - group->width(), kPadding + (kHeaderHeight - 26) / 2);
    group->show();
    header_ = group;
}

// Rows are 176 pixels apart (title 22, chart 140, spacing 14), and each chart sits below its title
// strip. Chart 0's top is 16+30+10+22 = 78 and chart 1's is 254; the width is 640-32 = 608.
QRectF HistoryWindow::chartRect(std::size_t index) const {
    const double top = kPadding + kHeaderHeight + 10 +
                       double(index) * (kTitleHeight + kChartHeight + kChartSpacing) + kTitleHeight;
    return {double(kPadding), top, double(kWidth - 2 * kPadding), double(kChartHeight)};
}

void HistoryWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole window gets the panel's vertical gradient before anything else is drawn.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, DashboardPalette::panelTop());
    fill.setColorAt(1, DashboardPalette::panelBottom());
    painter.fillRect(rect(), fill);

    const std::string provider = UsageModel::providerOf(source_);
    double x = kPadding;
    if (Icons::hasLogo(provider)) {
        Icons::paintLogo(painter, provider, QRectF(x, kPadding + 6, 18, 18));
        // The title moves right past the 18-pixel logo and a 7-pixel gap, but only when the
        // provider has a logo.
        x += 25;
    }
    const QFont titleFont = panelFont(14, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    // Centres the capital letters vertically in the header strip.
    const double baseline = kPadding + (kHeaderHeight + titleMetrics.capHeight()) / 2;
    painter.setFont(titleFont);
    painter.setPen(DashboardPalette::foreground());
    QString title = QString::fromStdString(CardTexts::title(provider));
    painter.drawText(QPointF(x, baseline), title);
    x += titleMetrics.horizontalAdvance(title) + 8;
    QString detail = bridge_.text("Előzmények");
    if (const auto sub = CardTexts::subtitle(bridge_.model(), source_))
        detail += " · " + bridge_.text(*sub);
    painter.setFont(panelFont(11));
    painter.setPen(DashboardPalette::secondary());
    painter.drawText(QPointF(x, baseline), detail);

    const QColor accent = DashboardPalette::forProvider(provider).selection;
    // With no chart, the first row, title strip included, holds a centred message. It is the read
    // error in orange when there is one, otherwise the no-history text.
    if (charts_.empty()) {
        painter.setFont(panelFont(11));
        painter.setPen(problem_.isEmpty() ? DashboardPalette::secondary() : PanelColors::orange());
        const QRectF room = chartRect(0).adjusted(0, -kTitleHeight, 0, 0);
        painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap,
                         problem_.isEmpty() ? bridge_.text("Nincs még előzmény") : problem_);
        return;
    }
    const HistoryChart::Look look{accent, PanelColors::white(0.08), PanelColors::white(0.4),
                                  PanelColors::withOpacity(DashboardPalette::secondary(), 0.8),
                                  panelFont(9)};
    const QFont nameFont = panelFont(11);
    const QFont percentFont = panelFont(13, QFont::DemiBold);
    for (std::size_t index = 0; index < charts_.size(); ++index) {
        const Chart& chart = charts_[index];
        const QRectF area = chartRect(index);
        // The title and the percentage share a baseline 7 pixels above the chart, inside its title
        // strip. The percentage is right-aligned by measuring its width.
        const double line = area.top() - 7;
        painter.setFont(percentFont);
        painter.setPen(DashboardPalette::foreground());
        const double percentWidth = QFontMetricsF(percentFont).horizontalAdvance(chart.percent);
        painter.drawText(QPointF(area.right() - percentWidth, line), chart.percent);
        painter.setFont(nameFont);
        painter.setPen(DashboardPalette::secondary());
        painter.drawText(QPointF(area.left() + HistoryChart::kLeftMargin, line), chart.title);
        HistoryChart::paint(painter, area, chart.data, look);
    }
    // Charts built from the live reading can stand beside a failed read, so the error then goes
    // small along the bottom padding.
    if (!problem_.isEmpty()) {
        painter.setFont(panelFont(9));
        painter.setPen(PanelColors::orange());
        painter.drawText(QRectF(kPadding, height() - kPadding, width() - 2 * kPadding, kPadding),
                         Qt::AlignLeft | Qt::AlignVCenter, problem_);
    }
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    // The keys that hide the panel close this window too. Since showHistory() sets
    // WA_DeleteOnClose, closing deletes the window and its QPointer goes null.
    if (PanelWindow::hidesPanel(event->key(), event->modifiers())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

HistoryWindow* showHistory(QPointer<HistoryWindow>& window, ModelBridge& bridge,
                           const std::string& source, HistoryWindow::Lookup lookup) {
    // A closed window has nulled the pointer, so a new one is made, parentless and thus top-level.
    // The lookup is used only when a window is made; an existing window keeps its own.
    if (!window) {
        window = new HistoryWindow(bridge, source, std::move(lookup));
        window->setAttribute(Qt::WA_DeleteOnClose);
    } else if (window->source() != source) {
        window->setSource(source);
    }
    // The window is shown, raised and activated in every case, so a repeated request brings it
    // forward.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace omrivi::ui
