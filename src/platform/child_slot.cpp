/*
 * Ties each started child to the slot that launched it: launch starts a ChildProcess under the
 * lock and records it as active, and the returned RunningChild clears that record and ends the
 * child when it leaves scope. stop marks the slot and ends the active child, sharing ownership so
 * the process outlives either holder.
 */
#include "platform/child_slot.hpp"

#include "records/records.hpp"

namespace omrivi::platform {

RunningChild::RunningChild(ChildSlot& slot, std::shared_ptr<ChildProcess> process)
    : slot_(&slot), process_(std::move(process)) {}

// The moved-from object keeps a null process, so its destructor does nothing.
RunningChild::RunningChild(RunningChild&& other) noexcept
    : slot_(other.slot_), process_(std::move(other.process_)) {}

RunningChild::~RunningChild() {
    if (!process_)
        return;
    // Released before ending, so a later stop no longer targets this child.
    slot_->release(process_.get());
    process_->closeInput();
    process_->end(ChildSlot::kGrace);
    process_->closeOutput();
}

RunningChild ChildSlot::launch(const ChildSpec& spec) {
    std::lock_guard guard(lock_);
    if (stopping_)
        throw UsageError(kShuttingDownText);
    auto process = std::make_shared<ChildProcess>(spec);
    active_ = process;
    return RunningChild(*this, std::move(process));
}

void ChildSlot::release(const ChildProcess* process) {
    std::lock_guard guard(lock_);
    // The pointer check keeps an older child's cleanup from clearing a newer active one.
    if (active_.get() == process)
        active_.reset();
}

void ChildSlot::stop() {
    std::shared_ptr<ChildProcess> active;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        active = active_;
    }
    if (active)
        active->terminateAndKill(kGrace);
}

bool ChildSlot::stopping() {
    std::lock_guard guard(lock_);
    return stopping_;
}

}  // namespace omrivi::platform
