#pragma once
// The rules behind the AI prompt menu: its icon names, its sections and filter, what
// an answer does to the text, where the menu panel goes, and the word-level view of a
// replacement. All are pure functions that may run on any thread.
#include "OrvoCore/AI.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// The word-level difference between an old and a new text.
namespace WordDiff {

struct Chunk {
    enum class Kind : std::uint8_t { equal, removed, added };
    Kind kind;
    std::string text;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};

// The most tokens the differing middle of either text may have.
inline constexpr std::size_t maxTokens = 3000;

// Words (runs of characters that are not white space, punctuation or symbols) and
// single white-space, punctuation and symbol characters; joined they give the text.
std::vector<std::string> tokenize(std::string_view text);

// The chunks that turn old into new, in order; absent when either differing middle
// has more than maxTokens tokens.
std::optional<std::vector<Chunk>> diff(std::string_view oldText, std::string_view newText);

}  // namespace WordDiff

namespace AIMenu {

// The twelve icon names a prompt may carry, in order.
const std::vector<std::string>& icons();

// One titled part of the menu.
struct Section {
    std::string title;
    std::vector<AIPrompt> prompts;
    friend bool operator==(const Section&, const Section&) = default;
};

// "Your prompts" with the custom prompts (when any), then one section per group of
// the built-in prompts in the order the groups first occur ("Prompts" for none).
std::vector<Section> sections(const std::vector<AIPrompt>& custom, const std::vector<AIPrompt>& builtIn);

// The prompts whose lower-cased name contains every word of the query.
std::vector<AIPrompt> filter(const std::vector<AIPrompt>& prompts, std::string_view query);

// The mode an answer gets: always insert for text that was not a selection.
AIMode action(AIMode mode, bool alternate, bool fromSelection);

// The text to insert after `after`.
std::string insertion(std::string_view answer, std::string_view after, bool fromSelection);

// The largest anchor height that is used, and the gaps kept around the panel.
inline constexpr double largestAnchorHeight = 300;
inline constexpr double gap = 6;
inline constexpr double horizontalMargin = 8;
inline constexpr double verticalMargin = 4;

// The panel's frame on the screen (y grows upwards): below the anchor, or above it
// when there is no room below, kept inside the screen's margins.
Platform::Rect frame(const std::optional<Platform::Rect>& anchor, Platform::Point pointer, Platform::Size size,
                     const Platform::Rect& screen);

// Whether an edit took effect, from the target's lengths in UTF-16 code units.
bool landed(std::optional<std::int64_t> before, std::optional<std::int64_t> after, std::string_view inserted,
            std::string_view removed);

// The word diff as (marker, text) pairs, markers "=", "-" and "+"; absent exactly
// when the diff is.
std::optional<std::vector<std::array<std::string, 2>>> diffPairs(std::string_view oldText, std::string_view newText);

}  // namespace AIMenu

}  // namespace OrvoCore

ORVO_EXPORT_END
