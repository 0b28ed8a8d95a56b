/*
 * Keeps the notification memory consistent while announcements await the desktop's answer. judged
 * overlays each pending event's target state onto taken_, and file records a decision, giving each
 * announced event a ticket. answer moves a ticket's state into taken_ once it was taken. The
 * expected order is decide against judged(), then file, then one answer per ticket.
 */
#include "model/quota_event_ledger.hpp"

#include <algorithm>

namespace omrivi::QuotaEvents {
namespace {

// The signIn flag is not compared; only window marks are matched this way.
bool atMark(const RememberedWindow& entry, const Mark& mark) {
    return entry.source == mark.source && entry.bucket == mark.bucket &&
           entry.window == mark.window;
}

}  // namespace

// An event without a window counts as a sign-in mark, keyed by its source alone.
Mark markOf(const Event& event) {
    if (event.kind == Kind::signIn || !event.window)
        return {true, event.source, {}, {}};
    return {false, event.source, event.window->bucket, event.window->window};
}

MarkState stateAt(const Remembered& remembered, const Mark& mark) {
    if (mark.signIn)
        return {std::nullopt, remembered.signIn.contains(mark.source)};
    const auto found =
        std::find_if(remembered.windows.begin(), remembered.windows.end(),
                     [&](const RememberedWindow& entry) { return atMark(entry, mark); });
    if (found == remembered.windows.end())
        return {};
    return {*found, false};
}

void setState(Remembered& remembered, const Mark& mark, const MarkState& state) {
    if (mark.signIn) {
        if (state.signIn)
            remembered.signIn.insert(mark.source);
        else
            remembered.signIn.erase(mark.source);
        return;
    }
    auto& windows = remembered.windows;
    const auto found =
        std::find_if(windows.begin(), windows.end(),
                     [&](const RememberedWindow& entry) { return atMark(entry, mark); });
    // An empty window erases the entry, an existing one is overwritten, and otherwise it is
    // appended.
    if (!state.window) {
        if (found != windows.end())
            windows.erase(found);
    } else if (found != windows.end()) {
        *found = *state.window;
    } else {
        windows.push_back(*state.window);
    }
}

Remembered Ledger::judged() const {
    Remembered judged = taken_;
    for (const auto& way : onTheirWay_)
        setState(judged, way.mark, way.state);
    return judged;
}

Ledger::Filed Ledger::file(const Decision& decision) {
    // What is on its way follows the decision too: a window's period may have moved on.
    for (auto& way : onTheirWay_)
        way.state = stateAt(decision.remembered, way.mark);
    Filed filed;
    for (const Event& event : decision.announce) {
        const Mark mark = markOf(event);
        // A pending event of the same mark is dropped, which keeps one per mark; its old ticket
        // then answers false.
        std::erase_if(onTheirWay_, [&](const OnItsWay& way) { return way.mark == mark; });
        // Its state is what the decision left at the mark, which is what taken_ receives once the
        // desktop takes it.
        onTheirWay_.push_back({mark, ++lastTicket_, stateAt(decision.remembered, mark)});
        filed.tickets.push_back(lastTicket_);
    }
    // The file keeps every mark on its way as it was before it was sent.
    Remembered kept = decision.remembered;
    for (const auto& way : onTheirWay_)
        setState(kept, way.mark, stateAt(taken_, way.mark));
    filed.takenChanged = kept != taken_;
    taken_ = std::move(kept);
    return filed;
}

bool Ledger::answer(Ticket ticket, bool taken) {
    const auto found = std::find_if(onTheirWay_.begin(), onTheirWay_.end(),
                                    [&](const OnItsWay& way) { return way.ticket == ticket; });
    if (found == onTheirWay_.end())
        return false;
    const OnItsWay way = *found;
    onTheirWay_.erase(found);
    // The entry is gone either way, so a refused event is judged against taken_ again and
    // announced anew.
    if (!taken || stateAt(taken_, way.mark) == way.state)
        return false;
    setState(taken_, way.mark, way.state);
    return true;
}

}  // namespace omrivi::QuotaEvents
