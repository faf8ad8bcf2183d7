#include "OrvoRuntime/LoadCycle.hpp"

namespace OrvoRuntime {

std::optional<LoadCycle::Delivery> LoadCycle::started() {
    phase_ = Phase::Provisional;
    return Delivery{Event::Started};
}

std::optional<LoadCycle::Delivery> LoadCycle::committed() {
    if (phase_ != Phase::Provisional) return std::nullopt;
    phase_ = Phase::Committed;
    return Delivery{Event::Committed};
}

std::optional<LoadCycle::Delivery> LoadCycle::finished() {
    const Phase was = phase_;
    phase_ = Phase::Idle;
    // A failed load still reports its end: the failure was its last word.
    if (was == Phase::Idle || was == Phase::Failed) return std::nullopt;
    // A load that ends without committing (nothing replaced the document) still ends,
    // so that events held for it are delivered.
    return Delivery{Event::Finished};
}

std::optional<LoadCycle::Delivery> LoadCycle::failed() {
    if (!loading()) return std::nullopt;
    const bool beforeCommit = phase_ == Phase::Provisional;
    phase_ = Phase::Failed;
    return Delivery{Event::Failed, beforeCommit};
}

}  // namespace OrvoRuntime
