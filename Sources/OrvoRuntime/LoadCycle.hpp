#pragma once
// The desktop engine's load events mapped onto the load cycle the runtime expects. The
// GTK platform drives it; it needs no toolkit, so it is tested without a display.
#include <optional>

namespace OrvoRuntime {

// The engine reports a main-frame load as started, (redirected,) committed and finished,
// and a failure as a separate report that is still followed by "finished". The runtime
// expects started, committed, finished — or started then failed (provisional), or
// committed then failed — with nothing after a failure and nothing twice. Each input
// returns what to deliver, if anything.
class LoadCycle {
public:
    enum class Event { Started, Committed, Finished, Failed };
    struct Delivery {
        Event event;
        // For Failed: whether the load failed before it committed.
        bool provisional = false;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    // A new main-frame load started (also when it replaces one under way).
    std::optional<Delivery> started();
    std::optional<Delivery> committed();
    std::optional<Delivery> finished();
    std::optional<Delivery> failed();
    // The content process ended: whatever load was under way is gone.
    void reset() { phase_ = Phase::Idle; }

    // Whether a load started and has neither finished nor failed.
    bool loading() const { return phase_ == Phase::Provisional || phase_ == Phase::Committed; }
    bool provisional() const { return phase_ == Phase::Provisional; }

private:
    enum class Phase { Idle, Provisional, Committed, Failed };
    Phase phase_ = Phase::Idle;
};

}  // namespace OrvoRuntime
