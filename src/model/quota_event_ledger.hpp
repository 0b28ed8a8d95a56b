#pragma once

// The remembered events while announcements wait for the desktop's answer. An event counts as
// announced only once the desktop took it: judging goes against what was taken and what is on
// its way, so that nothing on its way is sent twice, while the file keeps only what was taken,
// so that an event the desktop never took (no service yet, a service that did not answer, a
// program that ended first) is announced again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/quota_events.hpp"

namespace omrivi::QuotaEvents {

// What one event changes in the remembered events: its window's entry, or its source's
// sign-in.
struct Mark {
    bool signIn = false;
    std::string source;
    std::string bucket;  // the window's; empty for a sign-in
    std::string window;

    bool operator==(const Mark&) const = default;
};

Mark markOf(const Event& event);

// The remembered events at a mark: the window's entry (none when not remembered), or whether
// the sign-in is remembered.
struct MarkState {
    std::optional<RememberedWindow> window;
    bool signIn = false;

    bool operator==(const MarkState&) const = default;
};

MarkState stateAt(const Remembered& remembered, const Mark& mark);
void setState(Remembered& remembered, const Mark& mark, const MarkState& state);

class Ledger {
  public:
    using Ticket = std::uint64_t;

    struct Filed {
        std::vector<Ticket> tickets;  // one per announced event, in their order
        bool takenChanged = false;    // taken() changed: the file is due
    };

    explicit Ledger(Remembered taken = {}) : taken_(std::move(taken)) {}

    // What the desktop took: what the file keeps.
    const Remembered& taken() const { return taken_; }
    // What to judge against: what was taken and what is on its way.
    Remembered judged() const;
    // Whether announcements still wait for the desktop's answer.
    bool waiting() const { return !onTheirWay_.empty(); }

    // Files a decision made on judged(); its events are on their way from now on.
    Filed file(const Decision& decision);
    // The desktop's answer for a ticket; true when taken() changed. A ticket that a later
    // event of the same window or sign-in replaced is answered for nothing: that later event
    // carries what is to be remembered.
    bool answer(Ticket ticket, bool taken);

  private:
    struct OnItsWay {
        Mark mark;
        Ticket ticket;
        MarkState state;  // what its mark holds once it is taken
    };

    Remembered taken_;
    std::vector<OnItsWay> onTheirWay_;  // at most one for each mark
    Ticket lastTicket_ = 0;
};

}  // namespace omrivi::QuotaEvents
