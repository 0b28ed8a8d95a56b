// The panel's small controls on their own: the usage bar, the switch, the window's keys, the
// menu entry and the recovery button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "panel_fixture.hpp"
#include "pixels.hpp"
#include "ui/widgets/action_menu_item.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_switch.hpp"
#include "ui/widgets/panel_window.hpp"
#include "ui/widgets/recovery_button.hpp"
#include "ui/widgets/usage_row.hpp"

namespace omrivi::ui {
namespace {

using testing::lightness;
using testing::near;
using testing::over;
using testing::pixelAt;

// Accent handed to every widget below; fills, the switch's on state, the border and the colour
// under the pace tick are all checked against it.
const QColor kAccent = DashboardPalette::forProvider("codex").selection;
// Colour of the empty part of a bar, white at 9 % opacity; pixels just past the fill are expected
// to show it.
const QColor kTrack = PanelColors::white(0.09);

struct BarCase {
    std::optional<double> used;  // none: a placeholder row
    // Checks sample one point on either side of this edge, so 0 skips the fill samples and 154
    // skips the track sample.
    double filledTo;             // points of the 154-point bar in the bar's colour
    QColor color;
};

// Each BarCase below runs as its own test.
class UsageRowBar : public ::testing::TestWithParam<BarCase> {};

// The row is rendered at two pixels a point, and every sample is taken on the bar's horizontal
// middle line.
TEST_P(UsageRowBar, FillsByTheUsedShareInTheAccentOrOrangeFrom90) {
    const BarCase& c = GetParam();
    testing::PanelFixture panel;
    std::optional<LimitWindow> window;
    if (c.used)
        window = LimitWindow{*c.used, 300, std::nullopt};
    UsageRow row(*panel.bridge, window, "5 órás keret", kAccent);
    // 154 points wide, matching the bar length that the cases' filledTo values are measured
    // against.
    row.resize(154, row.sizeHint().height());
    const QImage image = Dashboard::render(row, 2);
    const double middle = row.barRect().center().y();
    // A placeholder or an empty fill has no coloured part to sample.
    if (c.filledTo > 0) {
        EXPECT_TRUE(near(pixelAt(image, {1.5, middle}), c.color))
            << ::testing::PrintToString(pixelAt(image, {1.5, middle}));
        EXPECT_TRUE(near(pixelAt(image, {c.filledTo - 1, middle}), c.color));
    }
    if (c.filledTo < 154) {
        EXPECT_TRUE(near(pixelAt(image, {c.filledTo + 1, middle}), kTrack))
            << ::testing::PrintToString(pixelAt(image, {c.filledTo + 1, middle}));
    }
    // The percentage is rounded up, so 89.2 would read "90%"; a placeholder row shows a dash
    // instead of a number.
    EXPECT_EQ(row.percentText(), c.used ? QString::number(std::ceil(*c.used)) + "%" : "—%");
}

// At 89 % the fill ends at 154 × 0.89 = 137.06 points and is still in the accent colour; from 90 %
// on it turns orange. At 0 % a stub of UsageRow::kStub points is still drawn.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageRowBar,
    ::testing::Values(BarCase{0, UsageRow::kStub, kAccent},  // a stub even at 0 %
                      BarCase{50, 77, kAccent}, BarCase{89, 154 * 0.89, kAccent},
                      BarCase{90, 154 * 0.9, PanelColors::orange()},
                      BarCase{100, 154, PanelColors::orange()},
                      BarCase{std::nullopt, 0, kAccent}));  // a placeholder: the track alone

TEST(UsageRow, KeepsItsHeightWithoutACountdownAndMovesTheCountdownOnEachTick) {
    testing::PanelFixture panel;
    // The reset falls 9000 seconds (2 h 30 min) after the fixture scheduler's current time,
    // expressed in seconds since the epoch.
    const double resetsAt =
        std::chrono::duration<double>(panel.harness.scheduler.now().time_since_epoch()).count() +
        2 * 3600 + 30 * 60;
    UsageRow counting(*panel.bridge, LimitWindow{40, 300, resetsAt}, {}, kAccent);
    UsageRow without(*panel.bridge, LimitWindow{40, 300, std::nullopt}, {}, kAccent);
    UsageRow placeholder(*panel.bridge, std::nullopt, "Heti keret", kAccent);
    // A countdown, its absence and a placeholder all give the same height, so rows in a card line
    // up.
    EXPECT_EQ(counting.height(), without.height());
    EXPECT_EQ(counting.height(), placeholder.height());
    EXPECT_EQ(without.countdownText(), "");

    const QString before = counting.countdownText();
    EXPECT_FALSE(before.isEmpty());
    // After 31 minutes the time left drops from 2:30 to 1:59, so the text must change; the row is
    // expected to follow the fixture's scheduler clock.
    panel.harness.scheduler.advance(std::chrono::minutes(31));
    EXPECT_NE(counting.countdownText(), before);
    // The tooltip gives more than the short countdown label does.
    EXPECT_NE(counting.countdownTooltip(), counting.countdownText());
}

struct TickCase {
    const char* name;
    double used;
    std::optional<double> resetIn;  // seconds; none: no reset moment, so no pace
    // For example, 77 is the bar's midpoint and 30.8 is a fifth of it.
    std::optional<double> tickAt;   // points into the 154-point bar
    const char* tooltip;
};

// The pace tick stands where even spending would by now, white at half strength over the fill
// or the track; the tooltip over the bar tells the time left and the pace.
TEST(UsageRow, MarksTheEvenSpendingPointAndTellsThePace) {
    // In the data, 9000 seconds left pairs with a tick at 77 (half the bar) and 14400 seconds left
    // with 30.8 (a fifth). With 18000 seconds left nothing has elapsed, so the tick is held half a
    // point inside the bar.
    const TickCase cases[] = {
        {"halfway, ahead", 60, 150 * 60.0, 77,
         "Visszaállásig: 2 óra 30 perc\n10 ponttal az ütem előtt: kb. 1 óra 40 perc múlva "
         "elfogy, 50 perccel a visszaállás előtt"},
        {"a fifth gone by, behind", 10, 240 * 60.0, 154 * 0.2,
         "Visszaállásig: 4 óra\nÜtemen belül"},
        // At the very start the tick keeps inside the bar.
        {"just begun", 0, 300 * 60.0, 0.5, "Visszaállásig: 5 óra\nÜtemen belül"},
        {"no reset moment", 60, std::nullopt, std::nullopt, ""},
    };
    // Each case builds a fresh fixture, so the clock and the model start anew.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PanelFixture panel;
        std::optional<double> resetsAt;
        if (c.resetIn)
            resetsAt =
                std::chrono::duration<double>(panel.harness.scheduler.now().time_since_epoch())
                    .count() +
                *c.resetIn;
        UsageRow row(*panel.bridge, LimitWindow{c.used, 300, resetsAt}, {}, kAccent);
        row.resize(154, row.sizeHint().height());
        const QImage image = Dashboard::render(row, 2);
        const double middle = row.barRect().center().y();
        // The expected fill width comes from the row's own static function, so the colour under
        // the tick is judged by the same rule the row paints with.
        const double fill = UsageRow::fillWidth(LimitWindow{c.used, 300, resetsAt}, 154);
        EXPECT_EQ(row.tooltipText(), c.tooltip);
        // Without a reset moment there is no pace tick, and a point 10 points inside the fill end
        // keeps the plain accent colour.
        if (!c.tickAt) {
            EXPECT_FALSE(row.paceTickRect());
            EXPECT_TRUE(near(pixelAt(image, {fill - 10, middle}), kAccent));
            continue;
        }
        ASSERT_TRUE(row.paceTickRect());
        EXPECT_NEAR(row.paceTickRect()->center().x(), *c.tickAt, 0.01);
        // A tick over the fill sits on the accent colour. Over the track it sits on translucent
        // white, so the track is first laid over black to get a solid colour to compare.
        const QColor under = *c.tickAt < fill ? kAccent : over(kTrack, Qt::black);
        // The tick is white at half strength laid over that colour.
        const QColor expected = over(PanelColors::white(0.5), under);
        // The pixel at the tick's middle, and a point beside it that has none of it.
        const QPointF tick(*c.tickAt, middle);
        // The rendered pixel is laid over black as well, then compared with a wide tolerance of
        // 40.
        EXPECT_TRUE(near(over(pixelAt(image, tick), Qt::black), expected, 40))
            << ::testing::PrintToString(pixelAt(image, tick));
        // The tick must be more than 40 lightness steps brighter than the bar 3 points to its
        // right, whether it sits over the fill or over the track.
        EXPECT_GT(lightness(over(pixelAt(image, tick), Qt::black)),
                  lightness(over(pixelAt(image, tick + QPointF(3, 0)), Qt::black)) + 40);
        // A point above and below the bar: the tick stands out of it.
        EXPECT_GT(pixelAt(image, {tick.x(), row.barRect().top() - 0.75}).alpha(), 60);
        // Both samples lie just outside the bar's edges, so ink there means the tick is taller
        // than the bar.
        EXPECT_GT(pixelAt(image, {tick.x(), row.barRect().bottom() + 0.25}).alpha(), 60);
    }
}

// At ratio 2 the 72 × 40 pixel image is 36 × 20 points. The knob is sampled at (10, 10), the right
// half of the track at (26, 10), and the left border at x = 0.5.
TEST(PanelSwitch, DrawsTheKnobLeftWhenOffAndRightInTheAccentWhenOn) {
    PanelSwitch toggle(kAccent);
    const QColor knobOff = PanelColors::withOpacity(DashboardPalette::secondary(), 0.7);
    toggle.setOn(false);
    QImage off = Dashboard::render(toggle, 2);
    EXPECT_EQ(off.size(), QSize(72, 40));
    EXPECT_TRUE(near(pixelAt(off, {10, 10}), knobOff, 4))
        << ::testing::PrintToString(pixelAt(off, {10, 10}));
    // When off, the right half of the track shows only the faint white fill's alpha.
    EXPECT_EQ(pixelAt(off, {26, 10}).alpha(), PanelColors::white(0.06).alpha());

    toggle.setOn(true);
    QImage on = Dashboard::render(toggle, 2);
    EXPECT_TRUE(near(pixelAt(on, {26, 10}), kAccent))
        << ::testing::PrintToString(pixelAt(on, {26, 10}));
    // A wide tolerance is used because the border line is blended with the pixels beside it.
    EXPECT_TRUE(near(pixelAt(on, {0.5, 10}), kAccent, 40)) << "the accent border";
    // Once on, the left spot no longer shows the knob in the accent colour.
    EXPECT_FALSE(near(pixelAt(on, {10, 10}), kAccent, 40));
}

// One click emits toggled(true) exactly once, while the knob is still sliding toward the on side.
TEST(PanelSwitch, APressFlipsTheValueAndSlidesTheKnobThere) {
    PanelSwitch toggle(kAccent);
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_LT(toggle.position(), 1);  // still on its way
    // QTRY_COMPARE keeps the event loop running until the animation reaches 1.0 or the wait times
    // out.
    QTRY_COMPARE(toggle.position(), 1.0);
    // Clicking leaves keyboard focus with the panel, not the switch.
    EXPECT_EQ(toggle.focusPolicy(), Qt::NoFocus);
}

// Ctrl+W hides the panel with or without the keypad modifier, but not with Shift or Alt added;
// neither a plain W nor Ctrl+R hides it.
TEST(PanelWindow, EscapeAndCtrlWHideItOtherKeysPassOn) {
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool hides;
    };
    for (const Key& k :
         {Key{Qt::Key_Escape, Qt::NoModifier, true}, Key{Qt::Key_W, Qt::ControlModifier, true},
          Key{Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier, true},
          Key{Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
          Key{Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, false},
          Key{Qt::Key_W, Qt::NoModifier, false}, Key{Qt::Key_R, Qt::ControlModifier, false}})
        EXPECT_EQ(PanelWindow::hidesPanel(k.key, k.modifiers), k.hides)
            << k.key << " " << k.modifiers;

    // The same rule, checked through real key events on a shown window.
    PanelWindow window;
    window.setContent(new QWidget);
    window.show();
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    window.show();
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.close();  // the window manager's close hides it too, and nothing is destroyed
    EXPECT_FALSE(window.isVisible());
    // The content widget set before showing is still there after the close.
    EXPECT_NE(window.content(), nullptr);
}

// Three items; triggering the middle one must push only its own index into ran.
TEST(ActionMenuItem, ChoosingAnItemRunsExactlyItsHandlerOnce) {
    QMenu menu;
    std::vector<int> ran;
    for (int index = 0; index < 3; ++index)
        menu.addAction(new ActionMenuItem(
            QString::number(index), [&ran, index] { ran.push_back(index); }, &menu));
    menu.actions().at(1)->trigger();
    EXPECT_EQ(ran, std::vector<int>{1});
    // The item gets no keyboard shortcut.
    EXPECT_TRUE(menu.actions().at(1)->shortcut().isEmpty());
}

TEST(RecoveryButton, CopiesExactlyTheCommandThenReadsCopied) {
    // A default CommandClipboard writes to the application clipboard, as the check after the click
    // reads back.
    auto clipboard = std::make_shared<CommandClipboard>();
    const QString command = "CLAUDE_CONFIG_DIR='/home/me/.claude-work' claude /login";
    RecoveryButton button(command, kAccent, AppLanguage::hungarian, clipboard);
    EXPECT_EQ(button.text(), "Parancs másolása");
    EXPECT_EQ(button.look().symbol, Symbol::terminal);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    // The tooltip sets the command off between two blank lines.
    EXPECT_TRUE(button.toolTip().contains("\n\n" + command + "\n\n"))
        << button.toolTip().toStdString();

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), command);  // no line feed added
    EXPECT_EQ(button.text(), "Másolva");
    EXPECT_EQ(button.look().symbol, Symbol::checkmark);

    // A second click does not undo the copied state.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.text(), "Másolva");

    // A clipboard that refuses the text leaves the offer standing.
    auto refusing = std::make_shared<CommandClipboard>([](const QString&) { return false; });
    // With the write refused, the English label "Copy command" stays unchanged.
    RecoveryButton refused(command, kAccent, AppLanguage::english, refusing);
    QTest::mouseClick(&refused, Qt::LeftButton);
    EXPECT_EQ(refused.text(), "Copy command");
}

}  // namespace
}  // namespace omrivi::ui
