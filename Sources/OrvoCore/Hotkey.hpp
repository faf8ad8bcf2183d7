#pragma once
// Global hot keys: a key combination with its text and glyph forms (Shift+Cmd+K, ⇧⌘K),
// and the process-wide center that registers named hot keys with the desktop's hot-key
// service and runs their callbacks on the main queue.
#include "OrvoCore/Export.hpp"
#include "Platform/HotkeyService.hpp"
#include "Platform/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// ------------------------------------------------------------------------------- Hotkey
struct Hotkey {
    // One row of the key table.
    struct Key {
        std::string_view name;
        std::uint32_t keyCode;
        std::string_view glyph;
    };

    // Modifier bits, as the hot-key service takes them.
    static constexpr std::uint32_t commandBit = 256;
    static constexpr std::uint32_t shiftBit = 512;
    static constexpr std::uint32_t optionBit = 2048;
    static constexpr std::uint32_t controlBit = 4096;

    std::uint32_t keyCode = 0;  // the virtual key code
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;

    constexpr explicit Hotkey(std::uint32_t key, bool withCommand = false, bool withOption = false,
                              bool withControl = false, bool withShift = false)
        : keyCode(key), command(withCommand), option(withOption), control(withControl), shift(withShift) {}

    // The hot key a text names: pieces joined with "+", the key last ("Cmd+Shift+K",
    // "ctrl + option + Digit1", "⌘+⇧+k"). Key names are matched ignoring case (the web's
    // "KeyK" and "Digit7" are read as "K" and "7"); modifier words are "cmd", "command",
    // "meta", "⌘", "opt", "option", "alt", "⌥", "ctrl", "control", "⌃", "shift" and "⇧"
    // in any case. Nothing for any other text.
    static std::optional<Hotkey> fromText(std::string_view text);

    // "Ctrl", "Option", "Shift", "Cmd" (those set, in this order) and the key's name,
    // joined with "+" ("?" for a key code the table lacks).
    std::string text() const;
    // "⌃⌥⇧⌘" (those set) followed by the key's glyph ("?" when unknown).
    std::string display() const;
    std::uint32_t carbonModifiers() const;
    // Command, option or control is held (shift alone does not count).
    bool hasModifier() const { return command || option || control; }

    // The 74 keys: 26 named keys, "A"-"Z", "0"-"9", "F1"-"F12". Lookups by key code take
    // the first row with that code.
    static const std::vector<Key>& keys();

    // {"keyCode": 40, "command": true, "option": false, "control": false, "shift": true}.
    Platform::Json::Value toJSONValue() const;
    std::string toJSON() const;
    // All five keys are required, "keyCode" a whole number from 0 to 4294967295 and the
    // flags booleans. Throws Platform::Json::DecodeError.
    static Hotkey fromJSONValue(const Platform::Json::Value& value);
    static Hotkey fromJSON(std::string_view text);

    friend constexpr bool operator==(const Hotkey&, const Hotkey&) = default;
};

// ------------------------------------------------------------------------- HotkeyCenter
// Named hot keys of this process. A hot key stays claimed until it is removed by name,
// replaced under its name, removed with a prefix of its name, or the center goes away.
// Pressed and released events run the hot key's callbacks through the poster (the main
// queue), never inside the service's event delivery when the poster queues them.
class HotkeyCenter {
public:
    using Callback = std::function<void()>;
    // Runs work on the main queue. The default (an empty poster) runs it at once.
    using Poster = std::function<void(std::function<void()>)>;

    // "ORVO": the signature of every hot key the center registers.
    static constexpr std::uint32_t signature = 0x4F52564Fu;

    explicit HotkeyCenter(std::shared_ptr<Platform::HotkeyService> service, Poster poster = {},
                          std::uint32_t firstID = 1);
    ~HotkeyCenter();
    HotkeyCenter(const HotkeyCenter&) = delete;
    HotkeyCenter& operator=(const HotkeyCenter&) = delete;

    // The process's center, made on first use over an in-process service (the headless
    // desktop) until setService gives it the desktop's own.
    static HotkeyCenter& shared();

    void setPoster(Poster poster);
    // Switches to another service. Refused (false) while hot keys are registered or
    // requested.
    bool setService(std::shared_ptr<Platform::HotkeyService> service);
    std::shared_ptr<Platform::HotkeyService> service() const;

    // What a registration came to: claimed, or the service's reason for refusing it.
    struct Outcome {
        bool registered = false;
        Platform::HotkeyService::Refusal refusal = Platform::HotkeyService::Refusal::unavailable;
        // The combination the desktop bound, in its own words, where it says so (the user
        // may have chosen another one than asked); empty otherwise.
        std::string trigger;
        // The request was overtaken before the service answered it (its name was
        // unregistered, or a newer registration of the name was answered first): not
        // registered, whatever the service said, and nothing stays claimed for it.
        bool withdrawn = false;
    };
    using Answer = std::function<void(const Outcome&)>;

    // Claims the hot key under the name; press runs on each press, release (when given)
    // on each release. The answer comes exactly once, on the main thread: inside this call
    // where the service knows at once, later where it asks the desktop (the portal). The
    // description is what the desktop shows the user for it.
    //
    // An earlier hot key under the name is given back only once the new one is claimed:
    // when the service refuses the new one, the earlier one keeps working. Registering the
    // same combination again under its name moves it to the new callbacks (a service that
    // asks the desktop is not asked again: the binding the user approved stays). A request
    // still waiting for its answer when its name is unregistered or registered anew is
    // given back as soon as it is claimed, unless it is the newest of its name, and is
    // answered as withdrawn (not registered).
    void requestHotkey(std::string_view name, const Hotkey& hotkey, std::string description, Callback release,
                       Callback press, Answer answer);
    // The same for a service that answers at once: true only when the service claimed the
    // hot key. A service that asks the desktop is not asked here (false).
    bool registerHotkey(std::string_view name, const Hotkey& hotkey, Callback release, Callback press);
    // Gives back the hot key under the name, if any.
    void unregister(std::string_view name);
    // Gives back every hot key whose name begins with the prefix (case-sensitive).
    void unregisterAll(std::string_view prefix);

    // --- Looking at it ------------------------------------------------------------------
    std::vector<std::string> names() const;  // in byte order
    std::optional<Hotkey> hotkey(std::string_view name) const;
    std::optional<std::uint32_t> id(std::string_view name) const;
    std::uint32_t nextID() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace OrvoCore

template <>
struct std::hash<OrvoCore::Hotkey> {
    std::size_t operator()(const OrvoCore::Hotkey& h) const noexcept {
        std::size_t bits = (h.command ? 1u : 0u) | (h.option ? 2u : 0u) | (h.control ? 4u : 0u) | (h.shift ? 8u : 0u);
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(h.keyCode) << 4) | bits);
    }
};

ORVO_EXPORT_END
