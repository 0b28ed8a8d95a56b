// The history window as the user meets it: a week of sample history in a real SQLite file
// under the panel's sample data, drawn on Qt's offscreen platform and looked at by its pixels,
// switched to 30 days, following the model, in English, and opened from a card's menu.

#include "ui/widgets/history_window.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include "app/previews/history_fixture.hpp"
#include "panel_fixture.hpp"
#include "pixels.hpp"
#include "platform/history_store.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/settings_column.hpp"

namespace omrivi::ui {
namespace {

using namespace std::chrono_literals;
using testing::all;
using testing::lightness;
using testing::near;
using testing::pixelAt;

const std::string kPersonal = "claude:preview-personal";
const QColor kClaude = DashboardPalette::forProvider("claude").selection;

double secondsSince1970(TimePoint moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

QMenu* openMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

class HistoryWindowTest : public ::testing::Test {
  protected:
    HistoryWindowTest() { app::loadHistoryFixture(store, *panel.model, now); }

    std::unique_ptr<HistoryWindow> open(const std::string& source) {
        auto window = std::make_unique<HistoryWindow>(*panel.bridge, source, lookup());
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    HistoryWindow::Lookup lookup() {
        return [this](const platform::HistoryQuery& query) { return store.entries(query); };
    }

    // Where a moment and a percentage of chart `index` fall in the window.
    QPointF at(const HistoryWindow& window, std::size_t index, TimePoint moment, double used) {
        const QRectF plot = HistoryChart::plotArea(window.chartRect(index));
        return HistoryChart::position(plot, window.charts()[index].data, secondsSince1970(moment),
                                      used);
    }

    testing::PanelFixture panel;
    const TimePoint now = panel.harness.scheduler.now();
    platform::HistoryStore store{panel.harness.home.path() + "/state/history.sqlite"};
};

TEST_F(HistoryWindowTest, DrawsEachWindowOfTheSourceOverAWeek) {
    const auto window = open(kPersonal);
    EXPECT_EQ(window->windowTitle(), "Claude · Előzmények");
    ASSERT_EQ(window->charts().size(), 2u);
    EXPECT_EQ(window->charts()[0].title, "5 órás keret");
    EXPECT_EQ(window->charts()[0].percent, "93%");
    EXPECT_EQ(window->charts()[1].title, "Heti keret");
    EXPECT_EQ(window->charts()[1].percent, "62%");
    const auto& weekly = window->charts()[1].data;
    EXPECT_DOUBLE_EQ(weekly.end, secondsSince1970(now));
    EXPECT_DOUBLE_EQ(weekly.start, secondsSince1970(now - std::chrono::hours(24 * 7)));
    // The weekly window resets 200000 s from now: the reset before it came a week earlier.
    const TimePoint reset = now + 200000s - std::chrono::hours(24 * 7);
    EXPECT_EQ(weekly.resets, std::vector<double>{std::round(secondsSince1970(reset))});
    EXPECT_EQ(weekly.ticks.size(), 7u);

    const QImage image = Dashboard::render(*window, 2);
    // The line reaches now at the percentage the model holds.
    EXPECT_TRUE(near(pixelAt(image, at(*window, 0, now - 2min, 93)), kClaude, 30))
        << ::testing::PrintToString(pixelAt(image, at(*window, 0, now - 2min, 93)));
    EXPECT_TRUE(near(pixelAt(image, at(*window, 1, now - 2min, 62)), kClaude, 30));
    // Filled below the line, and nothing above it.
    const QColor below = pixelAt(image, at(*window, 1, now - 2min, 30));
    const QColor above = pixelAt(image, at(*window, 1, now - 2min, 80));
    EXPECT_GT(below.red() - below.blue(), above.red() - above.blue() + 8);
    // Last night the machine slept: the five-hour window's line, idle at 0 % in the morning,
    // breaks off there. (The weekly one, unchanged overnight, rightly runs on.)
    const TimePoint night = now - 10h;   // 04:05 UTC
    const TimePoint morning = now - 6h;  // 08:05 UTC, before the day's first use
    ASSERT_TRUE(app::asleepInHistoryFixture(night));
    ASSERT_FALSE(app::asleepInHistoryFixture(morning));
    const QPointF lineDepth(0, -0.5);
    const QColor slept = pixelAt(image, at(*window, 0, night, 0) + lineDepth);
    EXPECT_TRUE(near(pixelAt(image, at(*window, 0, morning, 0) + lineDepth), kClaude, 40))
        << ::testing::PrintToString(pixelAt(image, at(*window, 0, morning, 0) + lineDepth));
    EXPECT_FALSE(near(slept, kClaude, 80)) << ::testing::PrintToString(slept);
    const QPointF ground(HistoryWindow::kPadding / 2.0, at(*window, 1, now, 25).y());
    // The reset is a dashed light line: some of its pixels are lit.
    int lit = 0;
    for (double used = 5; used < 95; used += 1)
        if (lightness(pixelAt(image, at(*window, 1, reset, used))) >
            lightness(pixelAt(image, ground)) + 40)
            ++lit;
    EXPECT_GT(lit, 20);
    EXPECT_LT(lit, 80);
}

TEST_F(HistoryWindowTest, ThirtyDaysAtAClick) {
    const auto window = open("codex");
    auto segments = all<Segment>(window.get());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->text(), "7 nap");
    EXPECT_TRUE(segments[0]->isSelected());
    QTest::mouseClick(segments[1], Qt::LeftButton);
    EXPECT_EQ(window->days(), 30);
    segments = all<Segment>(window.get());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1]->text(), "30 nap");
    EXPECT_TRUE(segments[1]->isSelected());
    ASSERT_EQ(window->charts().size(), 1u);  // Codex's sample has its weekly window alone
    const auto& data = window->charts()[0].data;
    EXPECT_DOUBLE_EQ(data.start, secondsSince1970(now - std::chrono::hours(24 * 30)));
    EXPECT_EQ(data.ticks.size(), 6u);  // every fifth day
    // The week of history now takes the right quarter of the plot.
    const QRectF plot = HistoryChart::plotArea(window->chartRect(0));
    EXPECT_NEAR(at(*window, 0, now - std::chrono::hours(24 * 7), 0).x(),
                plot.right() - plot.width() * 7 / 30, 0.01);
}

// A refresh lands in the history and the model; the open window follows at once.
TEST_F(HistoryWindowTest, FollowsTheModel) {
    const auto window = open(kPersonal);
    panel.harness.scheduler.advance(5min);
    const TimePoint later = panel.harness.scheduler.now();
    auto& bucket = panel.model->claudeBuckets["preview-personal"];
    bucket.primary->usedPercent = 97;
    panel.model->states[kPersonal].lastUpdate = later;
    store.record({{{kPersonal, "claude", 0, 300}, 97, bucket.primary->resetsAt}}, later);
    panel.publish();
    EXPECT_EQ(window->charts()[0].percent, "97%");
    EXPECT_DOUBLE_EQ(window->charts()[0].data.end, secondsSince1970(later));
    EXPECT_EQ(window->charts()[0].data.runs.back().used, 97);

    // The minute's tick moves the right edge on.
    panel.harness.scheduler.advance(1min);
    panel.bridge->tickCountdowns();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(window->charts()[0].data.end, secondsSince1970(later + 1min));
}

TEST_F(HistoryWindowTest, InEnglish) {
    panel.model->language = AppLanguage::english;
    const auto window = open("gemini");
    EXPECT_EQ(window->windowTitle(), "Gemini · History");
    ASSERT_EQ(window->charts().size(), 2u);
    EXPECT_EQ(window->charts()[0].title, "5-hour quota");
    EXPECT_EQ(window->charts()[1].title, "Weekly quota");
    const auto segments = all<Segment>(window.get());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->text(), "7 days");
    EXPECT_EQ(segments[1]->text(), "30 days");
    // The last day mark is today's local midnight, named in English.
    const QDate today =
        QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count())
            .date();
    EXPECT_EQ(window->charts()[0].data.ticks.back().label,
              QLocale(QLocale::English).toString(today, "MMM d"));
    EXPECT_EQ(window->charts()[0].data.ticks.back().at,
              double(today.startOfDay().toSecsSinceEpoch()));
}

TEST_F(HistoryWindowTest, SaysSoWhenThereIsNothingToDrawOrTheHistoryCannotBeRead) {
    // Signed out of Gemini, and nothing kept yet.
    testing::PanelFixture failing(true);
    platform::HistoryStore empty(failing.harness.home.path() + "/state/history.sqlite");
    HistoryWindow nothing(*failing.bridge, "gemini",
                          [&empty](const auto& query) { return empty.entries(query); });
    EXPECT_TRUE(nothing.charts().empty());
    EXPECT_EQ(nothing.problem(), "");
    EXPECT_FALSE(Dashboard::render(nothing, 2).isNull());

    HistoryWindow broken(*panel.bridge, "codex",
                         [](const platform::HistoryQuery&) -> std::vector<platform::HistoryEntry> {
                             throw platform::HistoryError(platform::HistoryError::Kind::corrupt,
                                                          "Az előzmények adatbázisa sérült.");
                         });
    EXPECT_EQ(broken.problem(), "Az előzmények nem olvashatók.");
    // The model's own reading still shows.
    ASSERT_EQ(broken.charts().size(), 1u);
    EXPECT_EQ(broken.charts()[0].percent, "34%");
}

TEST_F(HistoryWindowTest, OneWindowForEverySourceClosedByEscape) {
    QPointer<HistoryWindow> kept;
    HistoryWindow* first = showHistory(kept, *panel.bridge, "codex", lookup());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->source(), "codex");
    EXPECT_EQ(showHistory(kept, *panel.bridge, "gemini", lookup()), first);
    EXPECT_EQ(first->source(), "gemini");
    EXPECT_EQ(first->windowTitle(), "Gemini · Előzmények");

    QTest::keyClick(first, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
    HistoryWindow* second = showHistory(kept, *panel.bridge, kPersonal, lookup());
    EXPECT_EQ(kept.data(), second);
    delete second;
}

// A right click on a card offers the history when the shell can open it, and nothing when it
// cannot.
TEST_F(HistoryWindowTest, ACardsMenuOpensItsHistory) {
    const auto rightClick = [this](const std::string& source) {
        SourceCard* card = panel.card(source);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                card->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(card, &event);
        return openMenu();
    };
    EXPECT_EQ(rightClick(kPersonal), nullptr);

    std::vector<std::string> opened;
    panel.bridge->openHistory = [&opened](const std::string& source) { opened.push_back(source); };
    QMenu* menu = rightClick(kPersonal);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Előzmények");
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(opened, std::vector<std::string>{kPersonal});
}

}  // namespace
}  // namespace omrivi::ui
