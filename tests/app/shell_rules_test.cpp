// The tray shell's rules: what the icon says in both languages, when its picture is drawn
// again, where the panel opens at each edge of the screen, and when a click may open it.

#include <gtest/gtest.h>

#include "app/shell/panel_placement.hpp"
#include "app/shell/shell_texts.hpp"
#include "model/model_harness.hpp"

namespace omrivi::app {
namespace {

using omrivi::testing::bucket;
using omrivi::testing::ModelHarness;
using omrivi::testing::window;

TEST(ShellTexts, NameTheShownSourceItsAccountAndItsStalenessInBothLanguages) {
    ModelHarness harness;
    auto model = harness.make();
    model->codexAccount = AccountInfo::codex("business", "Fernhollow");
    EXPECT_EQ(ShellTexts::percent(*model), "—%");
    EXPECT_EQ(ShellTexts::accessibleLabel(*model), "Codex, —% elhasználva");
    EXPECT_EQ(ShellTexts::mood(*model), RobotMood::unknown);

    model->buckets["codex"] = bucket("codex", window(41.2, 300));
    model->states["codex"].lastUpdate = harness.scheduler.now();
    EXPECT_EQ(ShellTexts::percent(*model), "42%");
    EXPECT_EQ(ShellTexts::tooltip(*model), "Codex (Céges): 42% elhasználva");
    model->language = AppLanguage::english;
    EXPECT_EQ(ShellTexts::accessibleLabel(*model), "Codex, 42% used");
    EXPECT_EQ(ShellTexts::tooltip(*model), "Codex (Company): 42% used");

    harness.scheduler.advance(std::chrono::hours(2));  // far past the interval: stale
    EXPECT_EQ(ShellTexts::tooltip(*model), "Codex (Company): 42% used · No recent data");
    model->language = AppLanguage::hungarian;
    EXPECT_EQ(ShellTexts::tooltip(*model), "Codex (Céges): 42% elhasználva · Nincs friss adat");
    EXPECT_EQ(ShellTexts::mood(*model), RobotMood::unknown);
}

TEST(ShellTexts, TheIconKeyChangesWithTheMoodAndThePercentageAlone) {
    const auto key = ShellTexts::iconKey(RobotMood::green, "42%");
    EXPECT_EQ(key, "green:42%");
    EXPECT_EQ(ShellTexts::iconKey(RobotMood::green, "42%"), key);
    EXPECT_NE(ShellTexts::iconKey(RobotMood::yellow, "42%"), key);
    EXPECT_NE(ShellTexts::iconKey(RobotMood::green, "43%"), key);
}

struct Placement {
    const char* edge;
    QRect icon;
    QPoint expected;
};

TEST(PanelPlacement, CentresUnderOrOverTheIconAndKeeps10PointsInside) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(818, 300);
    const Placement cases[] = {
        {"top, middle", {950, 0, 22, 22}, {961 - 409, 30}},
        {"top right corner", {1890, 0, 22, 22}, {1920 - 818 - 10, 30}},
        {"top left corner", {4, 0, 22, 22}, {10, 30}},
        {"bottom, middle", {950, 1058, 22, 22}, {961 - 409, 1058 - 8 - 300}},
        {"bottom right corner", {1890, 1058, 22, 22}, {1920 - 818 - 10, 750}},
        {"left edge, low", {0, 900, 22, 22}, {10, 900 - 8 - 300}},
        {"right edge, high", {1898, 100, 22, 22}, {1092, 130}},
        // A pointer at the very bottom: the panel still ends 10 points above the edge.
        {"pointer at the bottom edge", {600, 1079, 1, 1}, {191, 1080 - 10 - 300}},
        {"pointer at the top edge", {600, 0, 1, 1}, {191, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placePanel(c.icon, panel, screen), c.expected) << c.edge;

    // A screen narrower than the panel: the left and top margins win.
    EXPECT_EQ(placePanel({100, 0, 22, 22}, panel, QRect(0, 0, 600, 200)), QPoint(10, 10));
    // Another screen's available area, right of the first and below a top panel.
    EXPECT_EQ(placePanel({3830, 30, 22, 22}, panel, QRect(1920, 28, 1920, 1052)),
              QPoint(3840 - 818 - 10, 60));
}

TEST(PanelToggle, AClickWithin03SecondsOfAFocusLossDoesNotReopen) {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
    PanelToggle toggle([&now] { return now; });
    EXPECT_TRUE(toggle.mayShow());
    toggle.hiddenByFocusLoss();
    now += std::chrono::milliseconds(120);
    EXPECT_FALSE(toggle.mayShow());  // the same click that took the focus away
    now += std::chrono::milliseconds(180);
    EXPECT_FALSE(toggle.mayShow());  // exactly 0.3 s
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(toggle.mayShow());
}

}  // namespace
}  // namespace omrivi::app
