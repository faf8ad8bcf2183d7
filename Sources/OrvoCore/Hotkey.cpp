/*
 * Turns hot keys between text, JSON and a key code with four modifier flags, and binds named hot
 * keys to callbacks through a platform service. Parsing and printing share one key table. A
 * request gets a fresh id and either renews the name's current claim or waits as pending until the
 * service answers; settling then stores it or gives it back. Events arrive with an id, which
 * selects the press or release callback. The shared state is guarded by one mutex, which is
 * released before callbacks and answers run, so they may call the center again.
 */
#include "OrvoCore/Hotkey.hpp"

#include "Platform/InProcessHotkeyService.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>

namespace OrvoCore {

namespace Text = Platform::Text;
using Platform::Json::DecodeError;
using Platform::Json::Value;

// ------------------------------------------------------------------------------ keys
const std::vector<Hotkey::Key>& Hotkey::keys() {
    // Built once on first use and never changed afterwards, so pointers into the table stay valid
    // and other lists can run parallel to it by index.
    static const std::vector<Key> table = [] {
        // Several names may share a code, and lookups by code take the first row. The order
        // therefore decides what is printed: code 36 comes out as "Return" rather than "Enter",
        // and 123 as "Left" rather than "ArrowLeft".
        std::vector<Key> rows = {
            {"Space", 49, "Space"},        {"Return", 36, "\u21A9"},     {"Enter", 36, "\u21A9"},
            {"Tab", 48, "\u21E5"},         {"Escape", 53, "\u238B"},     {"Delete", 51, "\u232B"},
            {"Backspace", 51, "\u232B"},   {"Left", 123, "\u2190"},      {"Right", 124, "\u2192"},
            {"Up", 126, "\u2191"},         {"Down", 125, "\u2193"},      {"ArrowLeft", 123, "\u2190"},
            {"ArrowRight", 124, "\u2192"}, {"ArrowUp", 126, "\u2191"},   {"ArrowDown", 125, "\u2193"},
            {"Minus", 27, "-"},            {"Equal", 24, "="},           {"Comma", 43, ","},
            {"Period", 47, "."},           {"Slash", 44, "/"},           {"Semicolon", 41, ";"},
            {"Quote", 39, "'"},            {"BracketLeft", 33, "["},     {"BracketRight", 30, "]"},
            {"Backslash", 42, "\\"},       {"Backquote", 50, "`"},
        };
        // Indexed by position in the alphabet, so the order must follow the letters string below:
        // A is 0, B is 11, C is 8. The codes themselves follow no alphabetical order.
        static constexpr std::array<std::uint32_t, 26> letterCodes = {0,  11, 8,  2,  14, 3,  5,  4,  34,
                                                                      38, 40, 37, 46, 45, 31, 35, 12, 15,
                                                                      1,  17, 32, 9,  13, 7,  16, 6};
        static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (std::size_t i = 0; i < letters.size(); ++i) {
            rows.push_back({letters.substr(i, 1), letterCodes[i], letters.substr(i, 1)});
        }
        // Indexed by the digit's value. The codes are not monotonic (5 is 23 but 6 is 22), so they
        // cannot be computed from the digit.
        static constexpr std::array<std::uint32_t, 10> digitCodes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
        static constexpr std::string_view digits = "0123456789";
        for (std::size_t i = 0; i < digits.size(); ++i) {
            rows.push_back({digits.substr(i, 1), digitCodes[i], digits.substr(i, 1)});
        }
        static constexpr std::array<std::string_view, 12> functionNames = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                                           "F7", "F8", "F9", "F10", "F11", "F12"};
        // Parallel to functionNames: F1 is 122, F5 is 96, F12 is 111. An entry added to one array
        // needs its partner at the same index in the other.
        static constexpr std::array<std::uint32_t, 12> functionCodes = {122, 120, 99,  118, 96,  97,
                                                                        98,  100, 101, 109, 103, 111};
        for (std::size_t i = 0; i < functionNames.size(); ++i) {
            rows.push_back({functionNames[i], functionCodes[i], functionNames[i]});
        }
        return rows;
    }();
    return table;
}

namespace {

// Returns the first row with this code, or null for a code outside the table; the callers print
// "?" in that case.
const Hotkey::Key* keyForCode(std::uint32_t keyCode) {
    for (const Hotkey::Key& key : Hotkey::keys()) {
        if (key.keyCode == keyCode) return &key;
    }
    return nullptr;
}

// The canonical caseless form (NFD of the full case folding of the NFD form): two texts
// that are equal ignoring case have the same form ("K" with the Kelvin sign is "k").
std::string caseless(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If the normalizer cannot be had, plain lower-casing still matches ordinary names, though
    // without the equivalences described above.
    if (U_FAILURE(status)) return Text::lowercased(text);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString folded = nfd->normalize(s, status);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave text that is no longer in normal form, so it is normalized once more
    // before forms are compared byte by byte.
    icu::UnicodeString result = nfd->normalize(folded, status);
    if (U_FAILURE(status)) return Text::lowercased(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

enum class Modifier { command, option, control, shift };

std::optional<Modifier> modifierWord(std::string_view piece) {
    static const std::map<std::string, Modifier, std::less<>> words = {
        {"cmd", Modifier::command},    {"command", Modifier::command}, {"meta", Modifier::command},
        {"\u2318", Modifier::command}, {"opt", Modifier::option},      {"option", Modifier::option},
        {"alt", Modifier::option},     {"\u2325", Modifier::option},   {"ctrl", Modifier::control},
        {"control", Modifier::control}, {"\u2303", Modifier::control}, {"shift", Modifier::shift},
        {"\u21E7", Modifier::shift},
    };
    // The table holds lower-case words and single symbols, so the piece is brought to the same
    // form first: "CMD" is found as "cmd". An unknown or empty word gives no modifier, which makes
    // the whole parse fail.
    auto it = words.find(Text::nfc(Text::lowercased(piece)));
    if (it == words.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// --------------------------------------------------------------------------- parsing
std::optional<Hotkey> Hotkey::fromText(std::string_view text) {
    // Split at every "+" character (a "+" with a combining mark on it is not one),
    // drop the empty pieces, then trim each.
    std::vector<std::string> pieces;
    std::string current;
    for (std::string& character : Text::characters(text)) {
        if (character == "+") {
            // Emptiness is tested before trimming, so a blank piece survives as an empty string.
            // "Cmd++K" gives "Cmd" and "K" and parses, while "Cmd+ +K" gives an empty middle piece
            // and is rejected as an unknown modifier.
            if (!current.empty()) pieces.push_back(Text::trimmingWhitespace(current));
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.empty()) pieces.push_back(Text::trimmingWhitespace(current));
    // The last piece has to be the key. Text such as "Cmd+ " ends in a blank piece and is refused
    // here, as is text with no pieces at all.
    if (pieces.empty() || pieces.back().empty()) return std::nullopt;

    std::string word = pieces.back();
    const std::size_t length = Text::characterCount(word);
    // Accepts code-style names: "KeyK" becomes "K" and "Digit5" becomes "5". The exact length
    // ensures that just one character follows the prefix, so longer words are left whole and must
    // match a row themselves.
    if (length == 4 && Text::hasPrefix(word, "Key")) {
        word = Text::dropFirst(word, 3);
    } else if (length == 6 && Text::hasPrefix(word, "Digit")) {
        word = Text::dropFirst(word, 5);
    }
    // Caseless row names, computed once and in the same order as keys(), so an index found here is
    // also the row's index there.
    static const std::vector<std::string> rowNames = [] {
        std::vector<std::string> names;
        for (const Key& row : keys()) names.push_back(caseless(row.name));
        return names;
    }();
    const std::string wanted = caseless(word);
    const Key* key = nullptr;
    for (std::size_t i = 0; i < rowNames.size(); ++i) {
        if (rowNames[i] == wanted) {
            key = &keys()[i];
            break;
        }
    }
    if (!key) return std::nullopt;

    Hotkey result(key->keyCode);
    // Every piece before the key must be a modifier, in any order. Repeats are harmless because
    // they set the same flag again, and none are needed: "F5" alone is a valid hot key.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto modifier = modifierWord(pieces[i]);
        if (!modifier) return std::nullopt;
        switch (*modifier) {
            case Modifier::command: result.command = true; break;
            case Modifier::option: result.option = true; break;
            case Modifier::control: result.control = true; break;
            case Modifier::shift: result.shift = true; break;
        }
    }
    return result;
}

// --------------------------------------------------------------------------- forms
std::string Hotkey::text() const {
    // The modifiers are printed in a fixed order, whatever order they were typed in, with words
    // that fromText accepts. "cmd+shift+k" becomes "Shift+Cmd+K", which parses to the same hot
    // key. A code outside the table prints "?", which does not parse back.
    std::string out;
    if (control) out += "Ctrl+";
    if (option) out += "Option+";
    if (shift) out += "Shift+";
    if (command) out += "Cmd+";
    const Key* key = keyForCode(keyCode);
    out += key ? key->name : "?";
    return out;
}

std::string Hotkey::display() const {
    std::string out;
    if (control) out += "\u2303";
    if (option) out += "\u2325";
    if (shift) out += "\u21E7";
    if (command) out += "\u2318";
    const Key* key = keyForCode(keyCode);
    out += key ? key->glyph : "?";
    return out;
}

std::uint32_t Hotkey::carbonModifiers() const {
    std::uint32_t bits = 0;
    if (command) bits |= commandBit;
    if (shift) bits |= shiftBit;
    if (option) bits |= optionBit;
    if (control) bits |= controlBit;
    return bits;
}

// ---------------------------------------------------------------------------- JSON
Value Hotkey::toJSONValue() const {
    // All five members are written, false flags included, because fromJSONValue requires each of
    // them.
    Value out = Value::object();
    out["keyCode"] = keyCode;
    out["command"] = command;
    out["option"] = option;
    out["control"] = control;
    out["shift"] = shift;
    return out;
}

std::string Hotkey::toJSON() const { return Platform::Json::writeCompact(toJSONValue()); }

Hotkey Hotkey::fromJSONValue(const Value& value) {
    if (!value.is_object()) throw DecodeError("a hot key is not a JSON object");
    // Every member is required; null is a value of the wrong kind.
    const Platform::Json::FieldReader fields(value, Platform::Json::Wording::text,
                                             Platform::Json::FieldReader::Null::wrongKind);
    auto code = Platform::Json::integer(fields.required("keyCode"));
    // The range is checked on the wide integer before narrowing. Without this, 4294967296 would
    // wrap to 0, which is the code of the A key.
    if (!code || *code < 0 || *code > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
        throw DecodeError("\"keyCode\" is not a key code");
    }
    return Hotkey(static_cast<std::uint32_t>(*code), fields.boolean("command"), fields.boolean("option"),
                  fields.boolean("control"), fields.boolean("shift"));
}

Hotkey Hotkey::fromJSON(std::string_view text) { return fromJSONValue(Platform::Json::parseObject(text)); }

// ---------------------------------------------------------------------- HotkeyCenter
struct HotkeyCenter::State {
    // A hot key currently claimed from the service. The handle is what gives it back, and the id
    // is its key in both callback tables.
    struct Entry {
        Platform::HotkeyService::Handle handle;
        Hotkey hotkey;
        std::uint32_t id;
        std::string trigger;
    };
    // A request the service has not answered yet.
    struct Pending {
        std::string name;
        Hotkey hotkey;
        Callback release;
        Callback press;
        // Remembers which service was asked, without keeping it alive, so that a late claim goes
        // back to the service that granted it.
        std::weak_ptr<Platform::HotkeyService> service;
    };

    // Guards all the fields below. It is not recursive: dispatch locks it itself, while the other
    // helpers expect the caller to hold it.
    mutable std::mutex mutex;
    std::shared_ptr<Platform::HotkeyService> service;
    // Receives callbacks to run elsewhere, such as on another thread; when empty, a callback runs
    // directly in the service's event call.
    Poster poster;
    // At most one claimed entry per name. Entries belong to the current service, since the service
    // cannot be replaced while any exist.
    std::map<std::string, Entry, std::less<>> refs;
    std::map<std::uint32_t, Callback> handlers;
    std::map<std::uint32_t, Callback> releaseHandlers;
    std::map<std::uint32_t, Pending> pending;  // by id
    // Per name with requests waiting: those with ids up to this one were withdrawn (the
    // name was unregistered since), so they are given back once claimed.
    std::map<std::string, std::uint32_t, std::less<>> withdrawnUpTo;
    // The next id to hand out. The largest value is never used as an id; reaching it means the ids
    // have run out.
    std::uint32_t nextID = 1;
    bool installed = false;

    // Called by the service for every pressed or released event.
    void dispatch(Platform::HotkeyID hotkeyID, Platform::HotkeyEvent event) {
        Callback callback;
        Poster post;
        {
            // The callback and poster are copied under the lock and used after it is released. A
            // callback that registers or unregisters a hot key would otherwise deadlock, and one
            // that removes its own entry would destroy the function being run.
            std::lock_guard lock(mutex);
            const auto& table = event == Platform::HotkeyEvent::released ? releaseHandlers : handlers;
            auto it = table.find(hotkeyID.id);
            // Events for a dropped id, or releases with no release callback, are ignored.
            if (it == table.end() || !it->second) return;
            callback = it->second;
            post = poster;
        }
        if (post) {
            post(std::move(callback));
        } else {
            callback();
        }
    }

    // Forgets the entry's callbacks; the caller gives its handle back to the service.
    void forget(const Entry& entry) {
        handlers.erase(entry.id);
        releaseHandlers.erase(entry.id);
    }

    // Gives the entry's hot key back and forgets it (with the lock held).
    void drop(std::map<std::string, Entry, std::less<>>::iterator entry) {
        // The handle is read before the entry is erased, and the caller's iterator is invalid
        // afterwards.
        service->unregisterHotkey(entry->second.handle);
        forget(entry->second);
        refs.erase(entry);
    }

    bool waitingFor(std::string_view name) const {
        for (const auto& [id, request] : pending)
            if (request.name == name) return true;
        return false;
    }

    // Withdraws every request of the name made so far (with the lock held).
    void withdraw(std::string_view name) {
        // The mark is the last id handed out. With requests 4 and 5 waiting and nextID at 6, it
        // becomes 5, so a new request for the name, id 6, is unaffected. Nothing is recorded when
        // no request waits, as there would be no answer to clear it.
        if (waitingFor(name)) withdrawnUpTo[std::string(name)] = nextID - 1;
    }

    // The service answered request `id` (with the lock held).
    Outcome settle(std::uint32_t id, const Platform::HotkeyService::Result& result) {
        Outcome outcome;
        outcome.refusal = result.refusal;
        auto it = pending.find(id);
        if (it == pending.end()) {
            // Not asked by this center: nothing may stay claimed for it.
            if (result && service) service->unregisterHotkey(*result.handle);
            outcome.refusal = Platform::HotkeyService::Refusal::unavailable;
            return outcome;
        }
        // Taken out of pending first, so that the waitingFor check at the end sees just the other
        // requests for this name.
        Pending request = std::move(it->second);
        pending.erase(it);
        auto from = request.service.lock();
        auto old = refs.find(request.name);
        auto withdrawn = withdrawnUpTo.find(request.name);
        // An answer is stale if its service is no longer the current one, its name was
        // unregistered after it was made, or a newer request has already won. If requests 7 and 8
        // are answered in the order 8, 7, then 8 stays registered and 7 is given back.
        const bool stale = from != service || (withdrawn != withdrawnUpTo.end() && withdrawn->second >= id) ||
                           (old != refs.end() && old->second.id > id);
        if (stale) {
            if (result && from) from->unregisterHotkey(*result.handle);
            outcome.withdrawn = true;
            outcome.refusal = Platform::HotkeyService::Refusal::unavailable;
        } else if (result) {
            // The new claim is already held when the old entry is dropped. A refusal skips this
            // branch and leaves the old entry and its callbacks alone.
            outcome.registered = true;
            outcome.trigger = result.trigger;
            if (old != refs.end()) drop(old);
            refs.emplace(request.name, Entry{*result.handle, request.hotkey, id, result.trigger});
            handlers[id] = std::move(request.press);
            if (request.release) releaseHandlers[id] = std::move(request.release);
        }
        // Once the last waiting request of the name is settled, the mark has no more use and is
        // removed, whichever way the answer went.
        if (!waitingFor(request.name)) withdrawnUpTo.erase(request.name);
        return outcome;
    }
};

HotkeyCenter::HotkeyCenter(std::shared_ptr<Platform::HotkeyService> service, Poster poster, std::uint32_t firstID)
    : state_(std::make_shared<State>()) {
    state_->service = std::move(service);
    state_->poster = std::move(poster);
    // Zero is replaced by 1, so ids start above zero. The event handler is not installed here but
    // on the first request.
    state_->nextID = firstID == 0 ? 1 : firstID;
}

HotkeyCenter::~HotkeyCenter() {
    std::lock_guard lock(state_->mutex);
    // Only claimed hot keys are given back here. Requests still waiting find the state gone when
    // their answer arrives, and return their claim then.
    for (const auto& [name, entry] : state_->refs) state_->service->unregisterHotkey(entry.handle);
    state_->refs.clear();
}

HotkeyCenter& HotkeyCenter::shared() {
    static HotkeyCenter center(std::make_shared<Platform::InProcessHotkeyService>());
    return center;
}

void HotkeyCenter::setPoster(Poster poster) {
    std::lock_guard lock(state_->mutex);
    state_->poster = std::move(poster);
}

bool HotkeyCenter::setService(std::shared_ptr<Platform::HotkeyService> service) {
    std::lock_guard lock(state_->mutex);
    // Handles and waiting answers belong to the service that issued them, so a swap is refused
    // until everything is unregistered and answered.
    if (!service || !state_->refs.empty() || !state_->pending.empty()) return false;
    state_->service = std::move(service);
    // The new service has no event handler from this center yet; the next request installs one.
    state_->installed = false;
    return true;
}

std::shared_ptr<Platform::HotkeyService> HotkeyCenter::service() const {
    std::lock_guard lock(state_->mutex);
    return state_->service;
}

bool HotkeyCenter::registerHotkey(std::string_view name, const Hotkey& hotkey, Callback release, Callback press) {
    // A service that answers later cannot give a result in time for the return value, so nothing
    // is requested from it and the result is false.
    if (!service()->answersAtOnce()) return false;
    // The slot is shared with the answer callback, so it stays valid even if the callback outlives
    // this call. No answer by the time of return counts as failure. False does not mean the name
    // is unbound, since an earlier registration may still stand.
    auto answered = std::make_shared<std::optional<Outcome>>();
    requestHotkey(name, hotkey, std::string(name), std::move(release), std::move(press),
                  [answered](const Outcome& outcome) { *answered = outcome; });
    return answered->has_value() && (*answered)->registered;
}

void HotkeyCenter::requestHotkey(std::string_view name, const Hotkey& hotkey, std::string description,
                                 Callback release, Callback press, Answer answer) {
    using Refusal = Platform::HotkeyService::Refusal;
    // Used for answers given before this function returns. Each caller unlocks first, because the
    // answer may call back into the center.
    const auto reply = [&answer](Outcome outcome) {
        if (answer) answer(outcome);
    };
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    // Ids are never reused: once the last one is handed out, nothing more is registered.
    if (s.nextID == std::numeric_limits<std::uint32_t>::max()) {
        lock.unlock();
        return reply(Outcome{false, Refusal::unavailable, {}});
    }
    if (!s.installed) {
        // Without the event handler no hot key would ever fire: report that as a failure,
        // and try again on the next registration.
        std::weak_ptr<State> weak = state_;
        s.installed = s.service->installEventHandler([weak](Platform::HotkeyID id, Platform::HotkeyEvent event) {
            if (auto state = weak.lock()) state->dispatch(id, event);
        });
        if (!s.installed) {
            lock.unlock();
            return reply(Outcome{false, Refusal::unavailable, {}});
        }
    }
    // The id is used up whatever the outcome, so a failed or renewed registration leaves a gap in
    // the numbering.
    const std::uint32_t id = s.nextID++;
    const Platform::HotkeyID hotkeyID{signature, id};

    auto old = s.refs.find(name);
    const bool atOnce = s.service->answersAtOnce();
    // The short way is for the same combination under the same name. It is not taken while another
    // request for the name waits, since that answer could replace the entry, nor when a service
    // that answers later no longer holds the claim.
    if (old != s.refs.end() && old->second.hotkey == hotkey && !s.waitingFor(name) &&
        (atOnce || s.service->holds(old->second.handle))) {
        Outcome outcome{true, Refusal::unavailable, old->second.trigger};
        if (!atOnce) {
            // The desktop asked the user for this binding once: it stays, with the new
            // callbacks, rather than asking again (a page registers its shortcuts on every load).
            s.forget(old->second);
            // Stored under the old id, because the claim was made with it and events still carry
            // it. The forget call above also clears the old release callback, which would
            // otherwise remain when none is passed now.
            s.handlers[old->second.id] = std::move(press);
            if (release) s.releaseHandlers[old->second.id] = std::move(release);
            lock.unlock();
            return reply(outcome);
        }
        // The service already holds the combination for this name, so it is given back
        // first and claimed again under the new id. Should the service refuse it now, the
        // old registration is restored.
        s.service->unregisterHotkey(old->second.handle);
        auto result = s.service->registerHotkey(hotkey.keyCode, hotkey.carbonModifiers(), hotkeyID);
        if (!result) {
            // Claimed again with the old id, so the callbacks still stored under that id keep
            // working. If this fails too, the name loses its registration.
            auto again = s.service->registerHotkey(hotkey.keyCode, hotkey.carbonModifiers(),
                                                   Platform::HotkeyID{signature, old->second.id});
            if (again) {
                old->second.handle = *again.handle;
            } else {
                s.forget(old->second);
                s.refs.erase(old);
            }
            lock.unlock();
            return reply(Outcome{false, result.refusal, {}});
        }
        // Callbacks are forgotten before the entry is erased, because the old id is read from the
        // entry.
        s.forget(old->second);
        s.refs.erase(old);
        s.refs.emplace(std::string(name), State::Entry{*result.handle, hotkey, id, result.trigger});
        s.handlers[id] = std::move(press);
        if (release) s.releaseHandlers[id] = std::move(release);
        outcome.trigger = result.trigger;
        lock.unlock();
        return reply(outcome);
    }

    // Claim the new combination before giving back the old one, so a refusal leaves the
    // working shortcut in place.
    std::shared_ptr<Platform::HotkeyService> service = s.service;
    // Recorded before the service is asked, since it may answer inside the call. An answer whose
    // id is not pending is treated as foreign and its claim is given back.
    s.pending.emplace(id, State::Pending{std::string(name), hotkey, std::move(release), std::move(press), service});
    Platform::HotkeyService::Request request{hotkey.keyCode, hotkey.carbonModifiers(), hotkeyID, std::string(name),
                                             std::move(description)};
    // The answer callback locks the same mutex, so calling the service with the lock held would
    // deadlock when it answers at once. The local service pointer keeps the service alive during
    // the call.
    lock.unlock();
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<Platform::HotkeyService> from = service;
    service->requestHotkey(request, [weak, from, id, answer = std::move(answer)](Platform::HotkeyService::Result result) {
        Outcome outcome;
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            outcome = state->settle(id, result);
        } else {
            // The center is gone: nothing stays claimed for it.
            if (auto service = from.lock(); service && result) service->unregisterHotkey(*result.handle);
            outcome.refusal = Platform::HotkeyService::Refusal::unavailable;
        }
        // Runs after the lock taken for settling has gone out of scope, and also when the center
        // no longer exists, so the requester still hears the outcome.
        if (answer) answer(outcome);
    });
}

void HotkeyCenter::unregister(std::string_view name) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    // Besides the claimed entry, requests still waiting are withdrawn; without this, a later
    // answer would bring the name back.
    s.withdraw(name);
    if (auto it = s.refs.find(name); it != s.refs.end()) s.drop(it);
}

void HotkeyCenter::unregisterAll(std::string_view prefix) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    // A name appears once per waiting request, but withdrawing it again just stores the same mark.
    std::vector<std::string> waiting;
    for (const auto& [id, request] : s.pending)
        if (Text::hasPrefix(request.name, prefix)) waiting.push_back(request.name);
    for (const auto& name : waiting) s.withdraw(name);
    for (auto it = s.refs.begin(); it != s.refs.end();) {
        // The next position is taken first because drop erases the current entry; erasing from a
        // map leaves its other iterators valid.
        auto next = std::next(it);
        if (Text::hasPrefix(it->first, prefix)) s.drop(it);
        it = next;
    }
}

// Claimed names in sorted order; a name whose first request is still waiting is not listed.
std::vector<std::string> HotkeyCenter::names() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (const auto& [name, entry] : state_->refs) out.push_back(name);
    return out;
}

// While a replacement waits for its answer, this still returns the old combination, which is the
// one in force.
std::optional<Hotkey> HotkeyCenter::hotkey(std::string_view name) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->refs.find(name);
    if (it == state_->refs.end()) return std::nullopt;
    return it->second.hotkey;
}

// Registering the same combination again gives a new id with a service that answers at once, but
// keeps the old id when a later-answering service still holds the claim.
std::optional<std::uint32_t> HotkeyCenter::id(std::string_view name) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->refs.find(name);
    if (it == state_->refs.end()) return std::nullopt;
    return it->second.id;
}

// A center constructed with this value as its firstID continues the numbering without reusing an
// id.
std::uint32_t HotkeyCenter::nextID() const {
    std::lock_guard lock(state_->mutex);
    return state_->nextID;
}

}  // namespace OrvoCore
