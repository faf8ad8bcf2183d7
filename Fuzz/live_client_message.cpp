// Any text as a client's message: reading it, applying it to a session's settings and
// echoing its metadata never crash, and every event written is one JSON object.
#include "OrvoCore/LiveSession.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Parses the event's text again and aborts unless it is a JSON object with a "type" member; only
// the exact text "{}" may lack one.
void checkEvent(const std::string& event) {
    auto value = Platform::Json::tryParse(event);
    if (!value || !value->is_object()) std::abort();
    if (event != "{}" && !value->contains("type")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = OrvoCore::LiveClientMessage::parse(text);
    if (!message) return 0;
    OrvoCore::LiveConfig config;
    using Kind = OrvoCore::LiveClientMessage::Kind;
    switch (message->kind) {
    case Kind::update:
        // An update must carry its object, because the apply calls below dereference it.
        if (!message->object) std::abort();
        config.apply(*message->object);
        config.apply(*message->object);  // applying twice changes nothing more
        {
            // Both configs start from the defaults, so a setting that apply toggled or added to,
            // rather than replaced, would differ here.
            OrvoCore::LiveConfig once;
            once.apply(*message->object);
            if (!(once == config)) std::abort();
        }
        checkEvent(OrvoCore::LiveEvent::updated(config, config.model, config.polishing));
        break;
    case Kind::append:
        checkEvent(OrvoCore::LiveEvent::completed("item", std::nullopt, std::nullopt, 0, 20, 5, config.language,
                                                  message->metadata.get()));
        // The timestamp takes the same last argument as the metadata above, so a second client
        // value is tried in that place.
        if (message->timestamp)
            checkEvent(OrvoCore::LiveEvent::completed("item", "t", "p", 0, 20, 5, "en", message->timestamp.get()));
        break;
    case Kind::unknown:
        // The type is the client's own text, so any quote in it must be escaped for the event to
        // parse.
        checkEvent(OrvoCore::LiveEvent::error("unknown_type", message->type, false));
        break;
    case Kind::close:
        checkEvent(OrvoCore::LiveEvent::closed("client"));
        break;
    }
    return 0;
}
