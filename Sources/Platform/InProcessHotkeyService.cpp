/*
 * Keeps hot-key claims in one table behind a mutex and turns simulated key presses into calls of
 * the installed handler. Immediate and delayed requests both end in the same claim step, which
 * needs a handler to be installed first and hands out a handle only when nothing conflicts.
 * Presses and releases search that table and report the id stored with the combination. Handlers
 * and completions run after the mutex is let go, since it is not recursive and they may call back
 * in.
 */
#include "Platform/InProcessHotkeyService.hpp"

namespace Platform {

bool InProcessHotkeyService::installEventHandler(EventHandler handler) {
    std::lock_guard lock(mutex_);
    // A refused call leaves any earlier handler in place.
    if (unavailable_) return false;
    handler_ = std::move(handler);
    return true;
}

HotkeyService::Result InProcessHotkeyService::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                             HotkeyID id) {
    std::lock_guard lock(mutex_);
    if (answersLater_) return Result::refused(Refusal::unavailable);
    return claim(keyCode, modifiers, id);
}

// Both registerHotkey and answerWaiting call this while holding mutex_, so it must not lock again.
// The order of the checks decides the reason given: unavailable comes before unknownKey, and that
// before taken. Modifiers 768 (256 + 512) pass the mask, 1024 does not.
HotkeyService::Result InProcessHotkeyService::claim(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyID id) {
    if (unavailable_ || !handler_) return Result::refused(Refusal::unavailable);
    // Virtual key codes are seven bits; other modifier bits have no key to hold.
    if (keyCode > 127 || (modifiers & ~knownModifiers) != 0) return Result::refused(Refusal::unknownKey);
    const Combination combination{keyCode, modifiers};
    if (heldElsewhere_.count(combination)) return Result::refused(Refusal::taken);
    // The table is keyed by handle, so a combination has to be searched for. Refusing duplicates
    // here is what lets send, revoke and registeredID stop at the first match.
    for (const auto& [handle, registration] : registrations_) {
        if (registration.combination == combination) return Result::refused(Refusal::taken);
    }
    // The counter starts at 1 and only goes up, so an old handle cannot match a later
    // registration.
    const Handle handle = nextHandle_++;
    registrations_.emplace(handle, Registration{combination, id});
    return Result::accepted(handle);
}

void InProcessHotkeyService::unregisterHotkey(Handle handle) {
    std::lock_guard lock(mutex_);
    registrations_.erase(handle);
}

void InProcessHotkeyService::requestHotkey(const Request& request, Completion done) {
    {
        // The lock ends with this block because registerHotkey below takes it again.
        std::lock_guard lock(mutex_);
        if (answersLater_) {
            waiting_.emplace_back(request, std::move(done));
            return;
        }
    }
    done(registerHotkey(request.keyCode, request.modifiers, request.id));
}

bool InProcessHotkeyService::answersAtOnce() const {
    std::lock_guard lock(mutex_);
    return !answersLater_;
}

bool InProcessHotkeyService::holds(Handle handle) const {
    std::lock_guard lock(mutex_);
    return registrations_.count(handle) != 0;
}

void InProcessHotkeyService::setAnswersLater(bool later) {
    std::lock_guard lock(mutex_);
    // Requests already queued stay queued when this is turned off; answerWaiting still answers
    // them.
    answersLater_ = later;
}

std::size_t InProcessHotkeyService::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::optional<HotkeyService::Request> InProcessHotkeyService::waitingRequest() const {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().first;
}

bool InProcessHotkeyService::answerWaiting(std::optional<Refusal> refusal, std::string trigger) {
    std::pair<Request, Completion> next;
    Result result;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return false;
        // Taken off the queue before it is answered, so a completion that calls back in finds the
        // next request at the front.
        next = std::move(waiting_.front());
        waiting_.pop_front();
        if (refusal) {
            result = Result::refused(*refusal);
        } else {
            // Conflicts are judged now, not when the request was made: of two waiting requests for
            // one combination, the first accepted gets the handle and the second is told taken.
            result = claim(next.first.keyCode, next.first.modifiers, next.first.id);
            if (result) result.trigger = std::move(trigger);
        }
    }
    // Outside the lock: the answer may register or unregister hot keys.
    next.second(std::move(result));
    return true;
}

bool InProcessHotkeyService::send(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyEvent event) {
    EventHandler handler;
    HotkeyID id;
    {
        std::lock_guard lock(mutex_);
        bool found = false;
        for (const auto& [handle, registration] : registrations_) {
            if (registration.combination == Combination{keyCode, modifiers}) {
                id = registration.id;
                found = true;
                break;
            }
        }
        if (!found || !handler_) return false;
        // A copy is called, so replacing the handler during the call does not destroy the one
        // running.
        handler = handler_;
    }
    // Outside the lock: the handler may register or unregister hot keys.
    handler(id, event);
    return true;
}

bool InProcessHotkeyService::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    return send(keyCode, modifiers, HotkeyEvent::pressed);
}

bool InProcessHotkeyService::release(std::uint32_t keyCode, std::uint32_t modifiers) {
    return send(keyCode, modifiers, HotkeyEvent::released);
}

void InProcessHotkeyService::deliver(HotkeyID id, HotkeyEvent event) {
    EventHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    // The table is not consulted, so the id need not belong to a registration; without a handler
    // the event is dropped.
    if (handler) handler(id, event);
}

void InProcessHotkeyService::holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::lock_guard lock(mutex_);
    // A set holds no counts: claiming twice still takes one releaseElsewhere to undo.
    // Registrations already in the table are unaffected.
    heldElsewhere_.insert({keyCode, modifiers});
}

void InProcessHotkeyService::releaseElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::lock_guard lock(mutex_);
    heldElsewhere_.erase({keyCode, modifiers});
}

bool InProcessHotkeyService::revoke(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::lock_guard lock(mutex_);
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
        if (it->second.combination == Combination{keyCode, modifiers}) {
            // Erasing invalidates the iterator, so the loop must end here.
            registrations_.erase(it);
            return true;
        }
    }
    return false;
}

void InProcessHotkeyService::setUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    // The handler and existing registrations are kept, and presses still reach them; only new
    // installs and claims are refused.
    unavailable_ = unavailable;
}

std::size_t InProcessHotkeyService::registeredCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

bool InProcessHotkeyService::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const {
    // Takes no lock itself, because registeredID does.
    return registeredID(keyCode, modifiers).has_value();
}

std::optional<HotkeyID> InProcessHotkeyService::registeredID(std::uint32_t keyCode, std::uint32_t modifiers) const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, registration] : registrations_) {
        if (registration.combination == Combination{keyCode, modifiers}) return registration.id;
    }
    return std::nullopt;
}

bool InProcessHotkeyService::hasEventHandler() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
}

}  // namespace Platform
