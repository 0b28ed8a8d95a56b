// The whole panel: its size, the settings column's rows and what pressing them changes, the
// language switch, and the preview mode end to end.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QShortcut>
#include <QTest>
#include <filesystem>

#include "paint_recording.hpp"
#include "panel_fixture.hpp"
#include "pixels.hpp"
#include "platform/paths.hpp"
#include "support/temp_home.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_button.hpp"
#include "ui/widgets/panel_switch.hpp"
#include "ui/widgets/recovery_button.hpp"
#include "ui/widgets/settings_column.hpp"
#include "ui/widgets/text_views.hpp"

namespace omrivi::ui {
namespace {

using testing::all;
using testing::PanelFixture;

// What the settings column shows in words: each segment's title, tooltip and accessible name,
// each row's name, and every accessible name of the column.
struct ColumnWords {
    // One entry per Segment: its text, tooltip and accessible name joined with "|".
    std::vector<QString> segments;
    // Whether each segment is selected, in the same order as segments.
    std::vector<bool> selected;
    // Accessible name and tooltip of every other named widget in the column.
    std::vector<QString> names;

    // Segments are skipped in the second pass so they are not counted twice.
    static ColumnWords of(const SettingsColumn* column) {
        ColumnWords words;
        for (auto* segment : all<Segment>(column)) {
            words.segments.push_back(segment->text() + "|" + segment->toolTip() + "|" +
                                     segment->accessibleName());
            words.selected.push_back(segment->isSelected());
        }
        for (auto* widget : all<QWidget>(column))
            if (!widget->accessibleName().isEmpty() && !qobject_cast<Segment*>(widget))
                words.names.push_back(widget->accessibleName() + "|" + widget->toolTip());
        return words;
    }
};

// With four cards the panel is 1004 points wide; fittingWidth(4) gives the same value, and a
// render at two pixels a point gives 2008.
TEST(Dashboard, IsAsWideAsItsCardsAndTheSettingsColumn) {
    PanelFixture panel;
    EXPECT_EQ(panel.dashboard->width(), 1004);
    EXPECT_EQ(Dashboard::fittingWidth(4), 1004);
    EXPECT_EQ(panel.render().width(), 2008);

    // Dropping one account leaves 818 points, so each card accounts for 186 of the width.
    panel.model->claudeAccounts.pop_back();
    panel.publish();
    EXPECT_EQ(panel.dashboard->width(), 818);
    // Every card and the column take the height of the tallest.
    for (auto* card : panel.dashboard->cards())
        EXPECT_EQ(card->height(), panel.dashboard->settings()->height());
    // The panel adds 24 points of height to the column's height.
    EXPECT_EQ(panel.dashboard->height(), panel.dashboard->settings()->height() + 24);

    // The rounded corner stays clear; the inside shows the dark top of the gradient.
    const QImage image = panel.render();
    // The pixel at (1, 1) lies outside the rounded corner and must stay fully transparent.
    EXPECT_EQ(testing::pixelAt(image, {1, 1}).alpha(), 0);
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {400, 4}), DashboardPalette::panelTop(), 6))
        << ::testing::PrintToString(testing::pixelAt(image, {400, 4}));
}

// Eight segments in three groups: display (0 to 2), refresh interval (3 to 5) and language (6 and
// 7). At the start the first display choice, the 5-minute interval and Hungarian are selected.
TEST(Dashboard, TheSegmentsShowAndChangeTheStoredSettings) {
    PanelFixture panel;
    const auto segments = all<Segment>(panel.dashboard->settings());
    // The indices used below rely on there being exactly eight segments.
    ASSERT_EQ(segments.size(), 8u);
    const auto words = ColumnWords::of(panel.dashboard->settings());
    EXPECT_EQ(words.segments[0], "|Rendszertálca|Rendszertálca");
    EXPECT_EQ(
        words.segments[3],
        "1 perc|Frissítés 1 percenként. A Claude legfeljebb 5 percenként frissíthető.|1 perc");
    EXPECT_EQ(words.segments[5], "15 perc|Frissítés 15 percenként|15 perc");
    EXPECT_EQ(words.segments[6], "Magyar|Magyar|Magyar");
    EXPECT_EQ(words.selected,
              (std::vector<bool>{true, false, false, false, true, false, true, false}));

    QTest::mouseClick(segments[1], Qt::LeftButton);  // Dock
    QTest::mouseClick(segments[5], Qt::LeftButton);  // 15 minutes
    // Processing events lets the clicks reach the model before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.model->mode, "Dock");
    EXPECT_EQ(panel.model->interval, 15);
    // The choice is also written to the stored preferences.
    EXPECT_EQ(panel.harness.preferences->text("mode"), "Dock");
    EXPECT_EQ(ColumnWords::of(panel.dashboard->settings()).selected,
              (std::vector<bool>{false, true, false, false, false, true, true, false}));

    // The chosen segment is drawn brighter with the accent border.
    const auto dock = all<Segment>(panel.dashboard->settings())[1];
    const QImage image = panel.render();
    // Top centre of the segment, half a point down, where the border line runs.
    const QPointF edge = panel.origin(dock) + QPointF(dock->width() / 2.0, 0.5);
    EXPECT_TRUE(testing::near(testing::pixelAt(image, edge),
                              DashboardPalette::forProvider("codex").selection, 40))
        << ::testing::PrintToString(testing::pixelAt(image, edge));
    // Selection is also reported through accessibility, not only drawn.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(dock);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().selected);
}

TEST(Dashboard, ALanguageSwitchRetitlesTheColumnAndChangesNothingElse) {
    PanelFixture panel(true);
    const auto before = ColumnWords::of(panel.dashboard->settings());
    const QSize size = panel.dashboard->size();
    // Segment 7 is the English choice.
    QTest::mouseClick(all<Segment>(panel.dashboard->settings())[7], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.model->language, AppLanguage::english);

    const auto after = ColumnWords::of(panel.dashboard->settings());
    EXPECT_EQ(after.segments[0], "|System tray|System tray");
    EXPECT_EQ(after.segments[1], "|Taskbar|Taskbar");
    EXPECT_EQ(after.segments[2], "|Both|Both");
    EXPECT_EQ(after.segments[3],
              "1 min|Refresh every minute. Claude refreshes at most every 5 minutes.|1 min");
    EXPECT_EQ(after.segments[4], "5 min|Refresh every 5 minutes|5 min");
    EXPECT_EQ(after.segments[5], "15 min|Refresh every 15 minutes|15 min");
    EXPECT_EQ(after.segments[6], before.segments[6]);  // "Magyar" stays itself
    // The version row is matched whole, with an empty tooltip after the "|".
    const std::string version = std::string("Version: ") + platform::applicationVersion();
    for (const char* name : {"Display|", "Refresh interval|", "Language|", "Notifications|",
                             "Launch at login|", "Quit|Quit"})
        EXPECT_NE(std::find_if(after.names.begin(), after.names.end(),
                               [name](const QString& n) { return n.startsWith(name); }),
                  after.names.end())
            << name;
    EXPECT_NE(
        std::find(after.names.begin(), after.names.end(), QString::fromStdString(version + "|")),
        after.names.end())
        << after.names.back().toStdString();
    // Only the language changed its choice; the panel keeps its size.
    std::vector<bool> expected = before.selected;
    expected[6] = false;
    expected[7] = true;
    EXPECT_EQ(after.selected, expected);
    // Only the width is compared, since the height can follow the retitled text.
    EXPECT_EQ(panel.dashboard->size().width(), size.width());
    EXPECT_EQ(panel.model->mode, "Menüsáv");
    EXPECT_EQ(panel.model->interval, 5);
}

TEST(Dashboard, ALanguageSwitchGivesTheRecoveryButtonAFreshStart) {
    PanelFixture panel(true);
    // The button is looked up again on each call, so a button from a rebuilt card is found rather
    // than an old pointer.
    const auto button = [&panel] { return all<RecoveryButton>(panel.card("gemini")).at(0); };
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(button()->text(), "Másolva");
    // Touching another provider forces a publish while the gemini card's command and language stay
    // the same.
    panel.model->states["codex"].lastUpdate = panel.harness.scheduler.now();
    panel.publish();  // a rebuild with the same command and language keeps the state
    EXPECT_EQ(button()->text(), "Másolva");

    panel.model->setLanguage(AppLanguage::english);
    QCoreApplication::processEvents();
    EXPECT_EQ(button()->text(), "Copy command");
    panel.model->setLanguage(AppLanguage::hungarian);
    QCoreApplication::processEvents();
    EXPECT_EQ(button()->text(), "Parancs másolása");
}

TEST(Dashboard, RefreshIsRefusedWhileARefreshRunsAndTheLoginMessageGrowsTheColumn) {
    PanelFixture panel;
    auto* refresh = panel.dashboard->settings()->refreshButton();
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(refresh->focusPolicy(), Qt::NoFocus);
    panel.model->states["codex"].loading = true;
    panel.publish();
    EXPECT_FALSE(panel.dashboard->settings()->refreshButton()->isEnabled());
    // Ctrl+R while a refresh is loading must add no submission to the scheduler.
    const auto submitted = panel.harness.scheduler.submissions.size();
    QTest::keyClick(panel.dashboard.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(panel.harness.scheduler.submissions.size(), submitted);

    const int height = panel.dashboard->height();
    // The login message adds a single text block to the column and makes the panel taller.
    panel.model->loginMessage = UsageModel::kApprovalMessage;
    panel.publish();
    EXPECT_GT(panel.dashboard->height(), height);
    const auto blocks = all<TextBlock>(panel.dashboard->settings());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->text(),
              "Engedélyezd az Omrivit az asztali környezet automatikus indítási beállításaiban.");

    // Notifications, on by default, above launch at login.
    auto* notifications = all<PanelSwitch>(panel.dashboard->settings()).at(0);
    EXPECT_EQ(notifications->accessibleName(), "Értesítések");
    EXPECT_TRUE(notifications->isChecked());
    QTest::mouseClick(notifications, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.model->notificationsEnabled());
    EXPECT_EQ(panel.harness.preferences->boolean("notifications"), false);

    // The second switch in the column controls launch at login.
    auto* toggle = all<PanelSwitch>(panel.dashboard->settings()).at(1);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->valueText(), "Ki");
    EXPECT_EQ(toggle->accessibleName(), "Induljon bejelentkezéskor");
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.model->loginEnabled);
}

struct AutostartCase {
    AppLanguage language;
    const char* code;
    const char* text;
};

// A failed autostart change (here the autostart file may not be written) shows the message and
// the button to the autostart folder: every word of it and its gear are painted, inside the
// column, in either language. The panel's look is kept in the build's screenshots.
TEST(Dashboard, AFailedLoginChangeShowsTheWholeAutostartButtonInsideTheColumn) {
    for (const AutostartCase& c :
         {AutostartCase{AppLanguage::hungarian, "hu", "Automatikus indítás mappájának megnyitása"},
          AutostartCase{AppLanguage::english, "en", "Open the autostart folder"}}) {
        SCOPED_TRACE(c.code);
        PanelFixture panel;
        panel.model->setLanguage(c.language);
        // Setting a failure on the harness makes the next autostart change fail with this message.
        panel.harness.login.failure =
            "/home/me/.config/autostart/omrivi.desktop: Permission denied";
        // Clicking the launch-at-login switch asks for the change that is set to fail.
        QTest::mouseClick(all<PanelSwitch>(panel.dashboard->settings()).at(1), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.model->loginMessage);

        SettingsColumn* column = panel.dashboard->settings();
        std::vector<PanelButton*> gears;
        // Exactly one button in the column uses the gear symbol: the one that opens the autostart
        // folder.
        for (auto* button : all<PanelButton>(column))
            if (button->look().symbol == Symbol::gear)
                gears.push_back(button);
        ASSERT_EQ(gears.size(), 1u);
        PanelButton* button = gears[0];
        EXPECT_EQ(button->text().toStdString(), c.text);

        // The column's area without its padding on each side, where the whole button must fit.
        const QRectF inner = QRectF(column->rect())
                                 .adjusted(SettingsColumn::kPadding, SettingsColumn::kPadding,
                                           -SettingsColumn::kPadding, -SettingsColumn::kPadding);
        // The button's rectangle mapped into the column's coordinates.
        const QRectF place(button->mapTo(column, QPoint(0, 0)), QSizeF(button->size()));
        EXPECT_TRUE(inner.contains(place)) << ::testing::PrintToString(place);

        // Records the text runs and shapes the button paints, with their bounds in the button's
        // own coordinates.
        const testing::PaintRecord painted = testing::recordPainting(*button);
        EXPECT_EQ(painted.joinedText().toStdString(), c.text);  // nothing elided
        // A hundredth of a point of slack absorbs floating-point rounding in the recorded bounds.
        const QRectF own = QRectF(button->rect()).adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const auto& text : painted.texts)
            EXPECT_TRUE(own.contains(text.bounds))
                << text.text.toStdString() << " " << ::testing::PrintToString(text.bounds);
        // The union of the painted shapes gives the gear's area.
        const QRectF gear = painted.shapeBounds();
        ASSERT_FALSE(gear.isEmpty());
        EXPECT_TRUE(own.contains(gear)) << ::testing::PrintToString(gear);

        // The gear's strokes are there in the picture, in the accent colour.
        const QImage image = panel.render();
        const QPointF origin = panel.origin(button);
        int strokes = 0;
        // Half-point steps visit every device pixel, since the panel renders at two pixels a
        // point.
        for (double y = gear.top(); y < gear.bottom(); y += 0.5)
            for (double x = gear.left(); x < gear.right(); x += 0.5)
                strokes += testing::near(testing::pixelAt(image, origin + QPointF(x, y)),
                                         DashboardPalette::forProvider("codex").selection, 40);
        EXPECT_GT(strokes, 20);
        // The folder is created first so that saving the image can succeed; each language writes
        // its own file.
        QDir().mkpath(OMRIVI_SCREENSHOTS);
        image.save(QString(OMRIVI_SCREENSHOTS "/panel-login-failed-") + c.code + ".png");
    }
}

}  // namespace
}  // namespace omrivi::ui
