/*
 * Builds one source's card from the model at construction. The card holds a header with the
 * provider's logo, title, status dot and optional warning, then an optional group picker, then
 * usage rows or a failure view. A left click inside the card selects the source, a right click
 * offers its history when the bridge has a handler, and the group picker pops up a menu of the
 * provider's buckets. Recovery buttons take their CommandClipboard from the shared ClipboardShelf,
 * keyed by command and language, so the copied state survives a rebuilt card.
 */
#include "ui/widgets/source_card.hpp"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/icons/icons.hpp"
#include "ui/widgets/action_menu_item.hpp"
#include "ui/widgets/card_texts.hpp"
#include "ui/widgets/model_bridge.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/panel_button.hpp"
#include "ui/widgets/panel_font.hpp"
#include "ui/widgets/panel_painting.hpp"
#include "ui/widgets/recovery_button.hpp"
#include "ui/widgets/symbol_view.hpp"
#include "ui/widgets/text_views.hpp"
#include "ui/widgets/usage_row.hpp"

namespace omrivi::ui {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The provider's mark, 18 points square below a 1-point gap.
class LogoView : public QWidget {
  public:
    LogoView(std::string provider, QWidget* parent)
        : QWidget(parent), provider_(std::move(provider)) {
        // The view is 19 points tall: the 18-point mark is drawn one point down.
        setFixedSize(18, 19);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        Icons::paintLogo(painter, provider_, QRectF(0, 1, 18, 18));
    }

  private:
    std::string provider_;
};

// The 5-point status dot: green, or orange over stale data; faint while refreshing.
class StatusDot : public QWidget {
  public:
    StatusDot(QColor color, double opacity, QWidget* parent)
        : QWidget(parent), color_(color), opacity_(opacity) {
        setFixedSize(5, 5);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity dims the whole dot; the header passes 0.35 while the source is loading.
        painter.setOpacity(opacity_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0, 0, 5, 5));
    }

  private:
    QColor color_;
    double opacity_;
};

// column installs its layout on owner, while row returns an unowned layout for the caller to nest
// or set.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

SourceCard::SourceCard(ModelBridge& bridge, std::string source, ClipboardShelf& clipboards,
                       QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      source_(std::move(source)),
      provider_(UsageModel::providerOf(source_)),
      accent_(DashboardPalette::forProvider(provider_).selection),
      selected_(CardTexts::selected(bridge.model(), source_)) {
    // The selection and accent are read once here, so paintEvent draws the selection state as it
    // was at construction.
    setFixedWidth(kWidth);
    setCursor(Qt::PointingHandCursor);
    const auto& model = bridge.model();

    QString tooltip;
    for (const std::string& line : CardTexts::tooltipLines(model, source_))
        tooltip += (tooltip.isEmpty() ? "" : "\n") + qt(line);
    setToolTip(tooltip);
    setAccessibleName(qt(CardTexts::accessibleLabel(model, source_)));

    auto* layout = column(this, 0);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(makeHeader());
    // This expanding 10-point gap pushes the lower part to the bottom when the card is taller than
    // its content.
    layout->addSpacerItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* lower = new QWidget(this);
    auto* lowerLayout = column(lower, 12);
    // The group picker is added only for sources that have groups.
    if (CardTexts::hasGroups(model, source_))
        lowerLayout->addWidget(makeGroupPicker());
    lowerLayout->addWidget(makeContent(clipboards));
    layout->addWidget(lower);
}

QWidget* SourceCard::makeHeader() {
    const auto& model = bridge_.model();
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* layout = row(7);
    header->setLayout(layout);
    if (Icons::hasLogo(provider_))
        layout->addWidget(new LogoView(provider_, header), 0, Qt::AlignTop);

    auto* names = new QWidget(header);
    auto* namesLayout = column(names, 1);
    auto* titleRow = row(5);
    auto* title =
        new TextLine(qt(CardTexts::title(provider_)),
                     {panelFont(13, QFont::DemiBold), DashboardPalette::foreground()}, 1, names);
    titleRow->addWidget(title);
    const bool stale = model.isStale(source_);
    auto* dot = new StatusDot(stale ? PanelColors::orange() : PanelColors::green(),
                              model.state(source_).loading ? 0.35 : 1, names);
    dot->setAccessibleName(bridge_.text(CardTexts::status(model, source_)));
    titleRow->addWidget(dot, 0, Qt::AlignVCenter);
    titleRow->addStretch();
    namesLayout->addLayout(titleRow);
    // The subtitle is left out when the source has groups, since the picker then shows the current
    // group's name.
    if (const auto sub = CardTexts::subtitle(model, source_);
        sub && !CardTexts::hasGroups(model, source_))
        namesLayout->addWidget(new TextLine(
            bridge_.text(*sub), {panelFont(10), DashboardPalette::secondary()}, 1, names));
    namesLayout->addStretch();
    layout->addWidget(names, 1);

    const SourceState state = model.state(source_);
    // The triangle is shown only when a bucket exists alongside the failure; its tooltip carries
    // the translated failure text.
    if (state.failure && model.bucket(source_)) {
        auto* warning =
            new SymbolView(Symbol::warningTriangle, 10, PanelColors::orange(), 0, header);
        warning->setToolTip(bridge_.text(*state.failure));
        layout->addWidget(warning, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* SourceCard::makeGroupPicker() {
    const auto& model = bridge_.model();
    ButtonLook look;
    look.trailingSymbol = Symbol::chevronUpDown;
    look.trailingSide = 8;
    look.font = panelFont(10.5, QFont::Medium);
    look.color = PanelColors::withOpacity(DashboardPalette::foreground(), 0.9);
    look.background = PanelColors::white(0.07);
    look.border = PanelColors::white(0.08);
    look.radius = 6;
    look.padding = 8;
    look.height = 22;
    // The picker's text is the name of the provider's current group.
    const std::string current = CardTexts::currentGroup(model, provider_);
    auto* picker = new PanelButton(qt(CardTexts::groupName(model, current)), look, this);
    picker->setAccessibleName(bridge_.text(provider_ == "gemini" ? "Gemini-keret" : "Codex-keret"));
    connect(picker, &QAbstractButton::clicked, this, [this] { showGroupMenu(); });
    return picker;
}

void SourceCard::showGroupMenu() {
    const auto& model = bridge_.model();
    const auto chosen = model.choice(provider_);
    auto* menu = new QMenu(this);
    // The menu is deleted when it closes, so each click builds a fresh menu from the model's
    // current bucket keys.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const std::string& key : model.bucketKeys(provider_)) {
        auto* item = new ActionMenuItem(
            qt(CardTexts::groupName(model, key)), [this, key] { bridge_.choose(key); }, menu);
        item->setCheckable(true);
        // Only the key matching the model's choice is checked; with no choice, none is.
        item->setChecked(chosen && *chosen == key);
        menu->addAction(item);
    }
    menu->popup(QCursor::pos());
}

QWidget* SourceCard::makeContent(ClipboardShelf& clipboards) {
    const auto& model = bridge_.model();
    auto* content = new QWidget(this);
    auto* layout = column(content, 12);
    const auto bucket = model.bucket(source_);
    // There are three cases: usage rows for a bucket with windows; otherwise the failure view if
    // the source failed; otherwise two placeholder rows with no window and fixed titles.
    if (bucket && !bucket->windows().empty()) {
        for (const LimitWindow& window : bucket->windows())
            layout->addWidget(new UsageRow(bridge_, window, {}, accent_, content));
    } else if (model.state(source_).failure) {
        layout->addWidget(makeFailureView(clipboards));
    } else {
        layout->addWidget(
            new UsageRow(bridge_, std::nullopt, bridge_.text("5 órás keret"), accent_, content));
        layout->addWidget(
            new UsageRow(bridge_, std::nullopt, bridge_.text("Heti keret"), accent_, content));
    }
    return content;
}

QWidget* SourceCard::makeFailureView(ClipboardShelf& clipboards) {
    const SourceState state = bridge_.model().state(source_);
    auto* view = new QWidget(this);
    auto* layout = column(view, 7);
    auto* message = row(4);
    const QString failure = bridge_.text(*state.failure);
    message->addWidget(new SymbolView(Symbol::warningCircle, 10, PanelColors::orange(), 0, view), 0,
                       Qt::AlignTop);
    auto* text = new TextBlock(failure, {panelFont(10), PanelColors::orange()}, 5, view);
    text->setToolTip(failure);
    message->addWidget(text, 1);
    layout->addLayout(message);
    if (state.recoveryCommand) {
        const QString command = qt(*state.recoveryCommand);
        const AppLanguage language = bridge_.model().language;
        // The key joins the command with the language's raw value. The same command in the same
        // language reuses one CommandClipboard across rebuilt cards, so the copied look stays,
        // while a new command or language gets a fresh, not-copied one.
        const QString identity = command + QString::fromStdString(Language::rawValue(language));
        auto& clipboard = clipboards[identity];
        // An empty entry gets a new clipboard that writes to the desktop clipboard.
        if (!clipboard)
            clipboard = std::make_shared<CommandClipboard>();
        layout->addWidget(new RecoveryButton(command, accent_, language, clipboard, view), 0,
                          Qt::AlignLeft);
    }
    return view;
}

void SourceCard::activate() {
    bridge_.select(source_);
}

void SourceCard::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the card selects it, so a press dragged off the card does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SourceCard::contextMenuEvent(QContextMenuEvent* event) {
    // Without an openHistory handler, the event goes to the default handling and no menu is shown.
    if (!bridge_.openHistory) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The action captures the bridge pointer and a copy of the source instead of the card, and
    // checks for the handler again when it runs.
    menu->addAction(new ActionMenuItem(
        bridge_.text("Előzmények"),
        [bridge = &bridge_, source = source_] {
            if (bridge->openHistory)
                bridge->openHistory(source);
        },
        menu));
    // The menu is shown at the event's global position and deleted when it closes.
    menu->popup(event->globalPos());
}

void SourceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    // The fill fades from the accent at 16 % opacity at the top to 3 % at the bottom. A selected
    // card gets a 1.5-point accent line, and others get a faint 1-point one.
    paintRoundedPanel(painter, bounds, kRadius,
                      verticalGradient(bounds, PanelColors::withOpacity(accent_, 0.16),
                                       PanelColors::withOpacity(accent_, 0.03)),
                      selected_ ? accent_ : PanelColors::white(0.07), selected_ ? 1.5 : 1);
}

}  // namespace omrivi::ui
