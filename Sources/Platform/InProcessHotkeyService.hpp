#pragma once
// A hot-key service that lives inside the process: registrations are kept in a table,
// and "pressing" a key is a call. Used by tests and by the headless runtime, which have
// no keyboard; it follows the contract of HotkeyService exactly, refusals included.
#include "Platform/HotkeyService.hpp"

#include <cstddef>
#include <deque>
#include <string>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace Platform {

class InProcessHotkeyService final : public HotkeyService {
public:
    bool installEventHandler(EventHandler handler) override;
    Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyID id) override;
    void unregisterHotkey(Handle handle) override;
    void requestHotkey(const Request& request, Completion done) override;
    bool answersAtOnce() const override;
    bool holds(Handle handle) const override;

    // --- Answering later, as a desktop that asks the user first ---------------------------
    // While set, requestHotkey keeps each request (and registerHotkey refuses) until the
    // test answers it.
    void setAnswersLater(bool later);
    std::size_t waitingCount() const;
    // The oldest request still waiting.
    std::optional<Request> waitingRequest() const;
    // Answers the oldest waiting request: claims it as registerHotkey would (with the
    // trigger the desktop reports), or, given a refusal, refuses it. False when none waits.
    bool answerWaiting(std::optional<Refusal> refusal = std::nullopt, std::string trigger = {});

    // --- Driving it ---------------------------------------------------------------------
    // Delivers a pressed (released) event for the registration that holds the
    // combination. False when none does (nothing is delivered then).
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);
    bool release(std::uint32_t keyCode, std::uint32_t modifiers);
    // Delivers an event with any id, as a confused system might.
    void deliver(HotkeyID id, HotkeyEvent event);

    // Another program claims (or gives back) a combination: registering it is refused
    // as taken while it is held.
    void holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);
    void releaseElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);
    // The desktop ends the registration of a combination itself (the user revoked it): it
    // no longer holds, and no event comes for it. False when none holds the combination.
    bool revoke(std::uint32_t keyCode, std::uint32_t modifiers);
    // installEventHandler fails while set (a desktop without the service).
    void setUnavailable(bool unavailable);

    // --- Looking at it ------------------------------------------------------------------
    std::size_t registeredCount() const;
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    // The id a combination was registered under.
    std::optional<HotkeyID> registeredID(std::uint32_t keyCode, std::uint32_t modifiers) const;
    bool hasEventHandler() const;


private:
    using Combination = std::pair<std::uint32_t, std::uint32_t>;
    struct Registration {
        Combination combination;
        HotkeyID id;
    };
    bool send(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyEvent event);
    // registerHotkey with the lock held.
    Result claim(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyID id);

    mutable std::mutex mutex_;
    EventHandler handler_;
    bool unavailable_ = false;
    bool answersLater_ = false;
    std::deque<std::pair<Request, Completion>> waiting_;
    Handle nextHandle_ = 1;
    std::map<Handle, Registration> registrations_;
    std::set<Combination> heldElsewhere_;
};

}  // namespace Platform
