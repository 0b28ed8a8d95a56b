// The source cards: what they say, what they hold, how the selected one looks, and what a
// click or a bucket choice changes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "panel_fixture.hpp"
#include "pixels.hpp"
#include "ui/widgets/card_texts.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_button.hpp"
#include "ui/widgets/recovery_button.hpp"
#include "ui/widgets/symbol_view.hpp"
#include "ui/widgets/text_views.hpp"
#include "ui/widgets/usage_row.hpp"

namespace omrivi::ui {
namespace {

using testing::all;
using testing::PanelFixture;

const std::string kCompany = "claude:preview-company";
const std::string kPersonal = "claude:preview-personal";

// Collects the percentage text of every usage row in the card, in creation order, so a single
// vector comparison checks all rows at once.
std::vector<QString> percents(const SourceCard* card) {
    std::vector<QString> texts;
    for (auto* row : all<UsageRow>(card))
        texts.push_back(row->percentText());
    return texts;
}

// Collects the text of every text line in the card; the name and subtitle lines appear here, so
// the subtitle's presence or absence changes the vector's length.
std::vector<QString> lines(const SourceCard* card) {
    std::vector<QString> texts;
    for (auto* line : all<TextLine>(card))
        texts.push_back(line->text());
    return texts;
}

// In the sample data Codex has one bucket and Gemini two, so at first only Gemini's card gets a
// picker button, and that button replaces its subtitle line.
TEST(SourceCard, ShowsOneRowPerWindowAndThePickerOnlyForSeveralBuckets) {
    PanelFixture panel;
    EXPECT_EQ(percents(panel.card("codex")), (std::vector<QString>{"34%"}));
    EXPECT_EQ(percents(panel.card(kPersonal)), (std::vector<QString>{"93%", "62%"}));
    const SourceCard* gemini = panel.card("gemini");
    EXPECT_EQ(percents(gemini), (std::vector<QString>{"26%", "8%"}));
    const auto buttons = all<PanelButton>(gemini);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), "Gemini-modellek");
    EXPECT_EQ(buttons[0]->accessibleName(), "Gemini-keret");
    // With the picker the subtitle line goes; Codex with one bucket keeps its own.
    EXPECT_EQ(lines(panel.card("codex")), (std::vector<QString>{"GPT", "Céges"}));
    EXPECT_EQ(lines(gemini), (std::vector<QString>{"Gemini"}));
    EXPECT_TRUE(all<PanelButton>(panel.card("codex")).empty());

    // Copying Codex's bucket under a second key gives Codex two buckets; after publish its card
    // gains a picker and drops the Céges subtitle line, which still shows in the card's accessible
    // name.
    panel.model->buckets["codex_other"] = panel.model->buckets["codex"];
    panel.model->buckets["codex_other"].limitName = "GPT-5 Pro";
    panel.publish();
    const SourceCard* codex = panel.card("codex");
    EXPECT_EQ(lines(codex), (std::vector<QString>{"GPT"}));
    ASSERT_EQ(all<PanelButton>(codex).size(), 1u);
    EXPECT_EQ(all<PanelButton>(codex)[0]->accessibleName(), "Codex-keret");
    EXPECT_EQ(codex->accessibleName(), "GPT, Codex-keret, Céges");
}

// The failing fixture leaves Gemini signed out with no data, so its card shows the failure text
// and a recovery button for the command instead of usage rows.
TEST(SourceCard, ShowsTheFailureWithTheCommandOrTwoPlaceholdersWhenThereIsNoData) {
    PanelFixture failing(true);
    const SourceCard* gemini = failing.card("gemini");
    EXPECT_TRUE(all<UsageRow>(gemini).empty());
    const auto buttons = all<RecoveryButton>(gemini);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->command(), "agy");
    const auto blocks = all<TextBlock>(gemini);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0]->text().startsWith("Jelentkezz be az Antigravity CLI-be"));
    EXPECT_EQ(blocks[0]->toolTip(), blocks[0]->text());

    // A failure over older data keeps the rows and warns in the header instead.
    failing.model->states["codex"].failure = "Hálózati hiba.";
    // No data and no failure: two empty rows.
    failing.model->states["gemini"] = SourceState{};
    // Publish rebuilds the cards: Codex keeps its rows and adds a warning triangle whose tooltip
    // is the failure, while Gemini's emptied state gives two placeholder rows and no recovery
    // button.
    failing.publish();
    EXPECT_EQ(percents(failing.card("codex")), (std::vector<QString>{"34%"}));
    const auto warnings = all<SymbolView>(failing.card("codex"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->symbol(), Symbol::warningTriangle);
    EXPECT_EQ(warnings[0]->toolTip(), "Hálózati hiba.");
    EXPECT_EQ(percents(failing.card("gemini")), (std::vector<QString>{"—%", "—%"}));
    EXPECT_TRUE(all<RecoveryButton>(failing.card("gemini")).empty());
}

TEST(SourceCard, ThePickerOffersEveryBucketAndChoosingOneShowsIt) {
    PanelFixture panel;
    // Choosing Gemini's own bucket explicitly makes the picker's first entry the checked one.
    panel.model->choices["gemini"] = "gemini";
    panel.publish();
    QTest::mouseClick(all<PanelButton>(panel.card("gemini")).at(0), Qt::LeftButton);
    // The picker's menu is found as a visible top-level QMenu; if several were visible, the last
    // one listed would be kept.
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible())
            menu = candidate;
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Gemini-modellek");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(actions[1]->text(), "Gemini 4 Argon");
    EXPECT_FALSE(actions[1]->isChecked());
    // Triggering the second entry stores its bucket key as Gemini's choice; after events run, the
    // card names that bucket on its button and shows its single row.
    actions[1]->trigger();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.model->choice("gemini"), "gemini:gemini-4-argon");
    EXPECT_EQ(all<PanelButton>(panel.card("gemini")).at(0)->text(), "Gemini 4 Argon");
    EXPECT_EQ(percents(panel.card("gemini")), (std::vector<QString>{"0%"}));
}

// One subtitle case: a label printed with failures, the Claude accounts to install, and the
// expected subtitle for each account at the same index.
struct SubtitleCase {
    const char* name;
    std::vector<ClaudeAccount> accounts;
    std::vector<std::optional<std::string>> subtitles;
};

// Each case runs on a fresh fixture: a lone company account is named by its kind, two company
// accounts are told apart by organisation, and one without an organisation falls back to the
// kind's name.
TEST(CardTexts, SubtitleNamesTheKindOrTheOrganisationWhenTwoShareAKind) {
    const ClaudeAccount work{"a", "/h/.claude-a", "Fernhollow", "claude_team"};
    const ClaudeAccount other{"b", "/h/.claude-b", "Brightwater", "claude_enterprise"};
    const ClaudeAccount plain{"c", "/h/.claude-c", std::nullopt, "claude_team"};
    const ClaudeAccount mine{"d", std::nullopt, std::nullopt, "claude_max"};
    const SubtitleCase cases[] = {
        {"one of each", {work, mine}, {"Céges", "Saját"}},
        {"two companies", {work, other}, {"Fernhollow", "Brightwater"}},
        {"a company without organisation", {work, plain}, {"Fernhollow", "Céges"}},
    };
    for (const auto& c : cases) {
        PanelFixture panel;
        panel.model->claudeAccounts = c.accounts;
        for (std::size_t index = 0; index < c.accounts.size(); ++index)
            EXPECT_EQ(CardTexts::subtitle(*panel.model, "claude:" + c.accounts[index].id()),
                      c.subtitles[index])
                << c.name;
        // The Codex and Gemini subtitles stay the same whatever Claude accounts are set: Codex
        // always gets the company label and Gemini none.
        EXPECT_EQ(CardTexts::subtitle(*panel.model, "codex"), "Céges");
        EXPECT_EQ(CardTexts::subtitle(*panel.model, "gemini"), std::nullopt);
    }
}

// Selecting the card adds the tray line at the end, while the unselected Gemini card gets the
// click hint instead; setting loading replaces the second line, the freshness, with the refreshing
// text.
TEST(CardTexts, TooltipOfASelectedFreshPersonalClaudeCardInEnglish) {
    PanelFixture panel;
    panel.model->language = AppLanguage::english;
    panel.model->select(kPersonal);
    EXPECT_EQ(CardTexts::tooltipLines(*panel.model, kPersonal),
              (std::vector<std::string>{"Personal account: Max", "Up to date",
                                        "Claude: new data is requested at most every 5 minutes.",
                                        "Shown in the system tray."}));
    EXPECT_EQ(CardTexts::tooltipLines(*panel.model, "gemini"),
              (std::vector<std::string>{"Up to date", "Click to show this in the system tray."}));
    panel.model->states[kPersonal].loading = true;
    EXPECT_EQ(CardTexts::tooltipLines(*panel.model, kPersonal)[1], "Refreshing…");
}

TEST(SourceCard, TheSelectedCardHasTheAccentBorderAndAClickMovesIt) {
    PanelFixture panel;
    // Samples the rendered panel half a point inside the card's left edge at mid-height, where the
    // selection border is drawn.
    const auto edge = [&panel](const std::string& source) {
        const SourceCard* card = panel.card(source);
        const QPointF at = panel.origin(card) + QPointF(0.5, card->height() / 2.0);
        return testing::pixelAt(panel.render(), at);
    };
    const QColor gpt = DashboardPalette::forProvider("codex").selection;
    const QColor claude = DashboardPalette::forProvider("claude").selection;
    EXPECT_TRUE(panel.card("codex")->isSelected());
    EXPECT_TRUE(testing::near(edge("codex"), gpt, 12)) << ::testing::PrintToString(edge("codex"));
    // An unselected Claude card must not show its accent even with a wide tolerance, so only a
    // clear border would fail this.
    EXPECT_FALSE(testing::near(edge(kCompany), claude, 60))
        << ::testing::PrintToString(edge(kCompany));
    EXPECT_TRUE(panel.card("codex")->toolTip().endsWith("Ezt mutatja a rendszertálca."));

    // A click inside the company card selects it, which moves the model's state key, both cards'
    // selection flags, the accent border and the Codex tooltip's last line.
    QTest::mouseClick(panel.card(kCompany), Qt::LeftButton, {}, QPoint(80, 12));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.model->stateKey(), kCompany);
    EXPECT_TRUE(panel.card(kCompany)->isSelected());
    EXPECT_FALSE(panel.card("codex")->isSelected());
    EXPECT_TRUE(testing::near(edge(kCompany), claude, 12))
        << ::testing::PrintToString(edge(kCompany));
    EXPECT_TRUE(
        panel.card("codex")->toolTip().endsWith("Kattints, hogy ezt mutassa a rendszertálca."));
}

}  // namespace
}  // namespace omrivi::ui
