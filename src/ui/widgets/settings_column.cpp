/*
 * Builds the settings column once, from the model's values at construction. Each segment row is a
 * list of Choice records turned into Segment buttons whose clicks call the bridge. The switches
 * start from the model's values without firing their handlers, and the bottom row holds the
 * refresh and quit buttons. Nothing here updates the widgets after construction, and refresh_ is
 * the only child kept in a field.
 */
#include "ui/widgets/settings_column.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "platform/paths.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_button.hpp"
#include "ui/widgets/panel_font.hpp"
#include "ui/widgets/panel_painting.hpp"
#include "ui/widgets/panel_switch.hpp"
#include "ui/widgets/symbol_view.hpp"
#include "ui/widgets/text_views.hpp"

namespace omrivi::ui {
namespace {

// Refresh intervals in minutes, in the order their segments appear.
constexpr std::array kIntervals{1, 5, 15};

QHBoxLayout* rowLayout(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void SegmentGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedPanel(painter, rect(), 8, PanelColors::white(0.05));
}

Segment::Segment(const QString& title, std::optional<Symbol> symbol, const QString& tooltip,
                 bool selected, QColor accent, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), selected_(selected), accent_(accent) {
    setText(title);
    setToolTip(tooltip);
    // Icon-only segments have an empty title, so their tooltip becomes the name read out to
    // assistive technology.
    setAccessibleName(title.isEmpty() ? tooltip : title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The expanding width lets a row's segments share its width, while the height stays fixed at
    // 22.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(22);
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (selected_)
        paintRoundedPanel(painter, bounds, 6, PanelColors::white(0.1), accent_);
    const QColor color = selected_ ? DashboardPalette::foreground() : DashboardPalette::secondary();
    // With no text, the segment draws only its symbol, 12 points square and centred; with neither
    // text nor symbol, it draws just the selection background.
    if (text().isEmpty()) {
        if (symbol_) {
            const double side = 12;
            Icons::paint(
                painter, *symbol_,
                QRectF((bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side),
                color);
        }
        return;
    }
    QFont font = panelFont(10.5, QFont::Medium);
    const double natural = QFontMetricsF(font).horizontalAdvance(text());
    const double room = bounds.width() - 4;
    // A title too wide for the room (the width less 2 points each side) shrinks by room / natural,
    // but never below 80 %. For example, natural 50 in a room of 36 gives 0.72, which is raised to
    // 0.8, and whatever still does not fit is elided.
    if (natural > room)
        font.setPointSizeF(font.pointSizeF() * std::max(0.8, room / natural));
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    painter.setFont(font);
    painter.setPen(color);
    const double width = metrics.horizontalAdvance(shown);
    // The baseline is placed so that the text's ascent-to-descent box is centred vertically.
    painter.drawText(QPointF((bounds.width() - width) / 2,
                             (bounds.height() + metrics.ascent() - metrics.descent()) / 2),
                     shown);
}

SettingsColumn::SettingsColumn(ModelBridge& bridge, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      accent_(DashboardPalette::forProvider(bridge.model().provider).selection) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(8);
    layout->addWidget(displayRow());
    layout->addWidget(intervalRow());
    layout->addWidget(languageRow());
    layout->addWidget(switchRow(Symbol::notifications, "Értesítések",
                                bridge_.model().notificationsEnabled(),
                                [this](bool on) { bridge_.setNotifications(on); }));
    layout->addWidget(switchRow(Symbol::loginAtStart, "Induljon bejelentkezéskor",
                                bridge_.model().loginEnabled,
                                [this](bool on) { bridge_.setLogin(on); }));
    // The message and its button are added only when the model carries a login message.
    if (bridge_.model().loginMessage)
        addLoginMessage(layout);
    // This stretch takes up any spare height, keeping the bottom row at the foot of the column.
    layout->addStretch(1);
    layout->addWidget(bottomRow());
}

QWidget* SettingsColumn::settingsRow(const QString& title, Symbol symbol,
                                     const std::vector<Choice>& choices) {
    auto* row = new QWidget(this);
    row->setAccessibleName(title);
    auto* layout = rowLayout(row, 8);
    auto* icon = new SymbolView(symbol, 12, DashboardPalette::secondary(), 18, row);
    icon->setToolTip(title);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* group = new SegmentGroup(row);
    auto* segments = rowLayout(group, 2);
    segments->setContentsMargins(2, 2, 2, 2);
    for (const Choice& choice : choices) {
        auto* segment = new Segment(choice.title, choice.symbol, choice.tooltip, choice.selected,
                                    accent_, group);
        // A click runs the choice's action on the bridge; the segment's selected look is fixed at
        // construction and does not change by itself.
        connect(segment, &QAbstractButton::clicked, this, choice.action);
        // Giving every segment a stretch of 1 gives each the same share of the group's width.
        segments->addWidget(segment, 1);
    }
    layout->addWidget(group, 1);
    return row;
}

QWidget* SettingsColumn::displayRow() {
    const auto& model = bridge_.model();
    const std::array<std::pair<const char*, Symbol>, 3> modes{{
        {UsageModel::kMenuBar, Symbol::menuBar},
        {UsageModel::kDock, Symbol::dock},
        {UsageModel::kBoth, Symbol::both},
    }};
    std::vector<Choice> choices;
    for (const auto& [mode, symbol] : modes) {
        // The lambda captures its own string copy of the mode.
        const std::string value = mode;
        // Display choices have no title; their translated mode name becomes the tooltip and,
        // through Segment, the accessible name.
        choices.push_back({{}, symbol, bridge_.text(mode), model.mode == value, [this, value] {
                               bridge_.setMode(value);
                           }});
    }
    return settingsRow(bridge_.text("Megjelenés"), Symbol::eye, choices);
}

QWidget* SettingsColumn::intervalRow() {
    const auto& model = bridge_.model();
    std::vector<Choice> choices;
    for (const int minutes : kIntervals) {
        const std::string count = std::to_string(minutes);
        // The one-minute choice has a tooltip of its own; the others build theirs from the count,
        // as their titles do.
        const std::string tooltip =
            minutes == 1 ? "Frissítés 1 percenként. A Claude legfeljebb 5 percenként frissíthető."
                         : "Frissítés " + count + " percenként";
        choices.push_back({bridge_.text(count + " perc"), std::nullopt, bridge_.text(tooltip),
                           model.interval == minutes,
                           [this, minutes] { bridge_.setInterval(minutes); }});
    }
    return settingsRow(bridge_.text("Frissítési idő"), Symbol::clock, choices);
}

QWidget* SettingsColumn::languageRow() {
    const auto& model = bridge_.model();
    std::vector<Choice> choices;
    // Language names go through qt rather than the bridge, so they read the same whichever
    // language is chosen.
    for (const auto& [title, language] : {std::pair{"Magyar", AppLanguage::hungarian},
                                          std::pair{"English", AppLanguage::english}}) {
        const AppLanguage chosen = language;
        choices.push_back({qt(title), std::nullopt, qt(title), model.language == chosen,
                           [this, chosen] { bridge_.setLanguage(chosen); }});
    }
    return settingsRow(bridge_.text("Nyelv"), Symbol::globe, choices);
}

QWidget* SettingsColumn::switchRow(Symbol symbol, const char* label, bool on,
                                   std::function<void(bool)> change) {
    auto* row = new QWidget(this);
    row->setFixedHeight(24);
    auto* layout = rowLayout(row, 8);
    layout->addWidget(new SymbolView(symbol, 12, DashboardPalette::secondary(), 18, row), 0,
                      Qt::AlignVCenter);
    const QString text = bridge_.text(label);
    layout->addWidget(
        new TextLine(text, {panelFont(11), DashboardPalette::foreground()}, 0.85, row), 0,
        Qt::AlignVCenter);
    // The expanding spacer pushes the switch to the right end of the row.
    layout->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* toggle = new PanelSwitch(accent_, row);
    // setOn blocks signals and runs before the connect, so the initial value never calls change;
    // only later toggles from clicks do.
    toggle->setOn(on);
    toggle->setAccessibleName(text);
    toggle->setValueTexts(bridge_.text("Be"), bridge_.text("Ki"));
    connect(toggle, &QAbstractButton::toggled, this, std::move(change));
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

void SettingsColumn::addLoginMessage(QVBoxLayout* layout) {
    layout->addWidget(new TextBlock(bridge_.text(*bridge_.model().loginMessage),
                                    {panelFont(10), PanelColors::orange()}, 0, this));
    ButtonLook look;
    look.symbol = Symbol::gear;
    look.font = panelFont(10, QFont::Medium);
    look.color = accent_;
    look.height = 18;
    look.wraps = true;  // in Hungarian, opening the autostart folder takes more than a line
    auto* open = new PanelButton(bridge_.text("Bejelentkezési elemek megnyitása"), look, this);
    connect(open, &QAbstractButton::clicked, this, [this] {
        // openLoginItems may be unset, in which case the button does nothing.
        if (bridge_.openLoginItems)
            bridge_.openLoginItems();
    });
    layout->addWidget(open, 0, Qt::AlignLeft);
}

QWidget* SettingsColumn::bottomRow() {
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 6);

    ButtonLook refreshLook;
    refreshLook.symbol = Symbol::refresh;
    refreshLook.symbolSide = 11;
    refreshLook.font = panelFont(11, QFont::Medium);
    refreshLook.color = DashboardPalette::foreground();
    refreshLook.background = PanelColors::white(0.07);
    refreshLook.radius = 8;
    refreshLook.padding = 10;
    refreshLook.height = 26;
    refresh_ = new PanelButton(bridge_.text("Frissítés"), refreshLook, row);
    // The button is disabled while the model is loading; that state is read only once, when the
    // row is built.
    refresh_->setEnabled(!bridge_.model().loading());
    connect(refresh_, &QAbstractButton::clicked, this, [this] { bridge_.refresh(); });
    layout->addWidget(refresh_, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    const QString version = QString::fromUtf8(platform::applicationVersion());
    // An empty version string shows an em dash instead.
    auto* versionText = new TextLine(
        version.isEmpty() ? QStringLiteral("—") : version,
        {panelFont(10), PanelColors::withOpacity(DashboardPalette::secondary(), 0.8)}, 1, row);
    // The accessible name is built from a fixed key plus the shown version text, then passed
    // through the bridge's translation.
    versionText->setAccessibleName(bridge_.text("Verzió: " + versionText->text().toStdString()));
    layout->addWidget(versionText, 0, Qt::AlignVCenter);
    // A stretch on each side keeps the version text between the two buttons.
    layout->addStretch(1);

    ButtonLook quitLook;
    quitLook.symbol = Symbol::power;
    quitLook.symbolSide = 12;
    quitLook.color = PanelColors::red();
    quitLook.background = PanelColors::withOpacity(PanelColors::red(), 0.16);
    quitLook.radius = 8;
    quitLook.height = 26;
    // With no text, the fixed width of 28 holds just the power symbol.
    quitLook.width = 28;
    auto* quit = new PanelButton({}, quitLook, row);
    quit->setToolTip(bridge_.text("Kilépés"));
    // The tooltip doubles as the accessible name, since the button shows no text.
    quit->setAccessibleName(quit->toolTip());
    connect(quit, &QAbstractButton::clicked, this, [this] {
        // quit may be unset, in which case clicking does nothing.
        if (bridge_.quit)
            bridge_.quit();
    });
    layout->addWidget(quit, 0, Qt::AlignVCenter);
    return row;
}

void SettingsColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The column's background is a faint fill with a slightly brighter 1-point line just inside
    // the edge.
    paintRoundedPanel(painter, rect(), kRadius, PanelColors::white(0.035),
                      PanelColors::white(0.06));
}

}  // namespace omrivi::ui
