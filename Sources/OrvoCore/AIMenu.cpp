/*
 * Two parts work here: a word-level text comparison and the logic behind a menu of prompts. The
 * comparison cuts both texts into tokens, gives equivalent tokens the same number, sets aside the
 * common start and end, and searches only the differing middle for a longest common subsequence,
 * which it turns into equal, removed and added chunks. The menu part groups and searches prompts,
 * decides how an answer is put into the text, places a panel on the screen and judges whether an
 * edit arrived. It reaches the comparison through one function that turns the chunks into marker
 * and text pairs. The functions keep no state between calls.
 */
#include "OrvoCore/AIMenu.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

namespace OrvoCore {

namespace Text = Platform::Text;

// --- Word diff -------------------------------------------------------------------------------

namespace WordDiff {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isSeparator(char32_t first) {
    return Text::hasWhiteSpaceProperty(first) || Text::isPunctuation(first) || Text::isSymbol(first);
}

// A UTF-8 scalar takes at most four bytes, so four are enough to read the first one. The cut may
// split a later scalar, which does no harm because only the front is used. Empty input gives
// U+FFFD.
char32_t firstScalar(std::string_view character) {
    auto scalars = Text::scalars(character.substr(0, std::min<std::size_t>(character.size(), 4)));
    return scalars.empty() ? U'\uFFFD' : scalars.front();
}

// A token and the number that every canonically equivalent token shares.
struct Token {
    // Comparisons use this number alone, so two spellings of the same accented letter match even
    // though their bytes differ.
    int id;
    // A view into the string the token was made from, which must outlive the token.
    std::string_view text;
};

using Tokens = std::span<const Token>;

// Extends the last chunk when the kind is the same, so a list built only through this function
// never has two neighbours of one kind.
void append(std::vector<Chunk>& chunks, Chunk::Kind kind, std::string text) {
    if (!chunks.empty() && chunks.back().kind == kind) {
        chunks.back().text += text;
    } else {
        chunks.push_back({kind, std::move(text)});
    }
}

std::string joined(Tokens tokens) {
    std::string out;
    for (const auto& token : tokens) out += token.text;
    return out;
}

// Entry j: the length of the longest common subsequence of u and the first j tokens of
// v, where both may be read backwards.
std::vector<int> lengthRow(Tokens u, bool uBackwards, Tokens v, bool vBackwards) {
    const std::size_t n = v.size();
    // Two rows replace the full table, so memory grows with v only, while time still grows with
    // the product of both lengths.
    std::vector<int> previous(n + 1, 0), current(n + 1, 0);
    for (std::size_t i = 0; i < u.size(); ++i) {
        const int token = u[uBackwards ? u.size() - 1 - i : i].id;
        current[0] = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const int other = v[vBackwards ? n - 1 - j : j].id;
            current[j + 1] = token == other ? 1 + previous[j] : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    // After the last swap the finished row is in previous. With an empty u the loop never runs and
    // the row is all zeros, as it should be.
    return previous;
}

bool holds(Tokens tokens, int id) {
    return std::any_of(tokens.begin(), tokens.end(), [id](const Token& t) { return t.id == id; });
}

// Longest common subsequence in linear space, splitting x in halves.
void commonSubsequence(Tokens x, Tokens y, std::vector<Token>& out) {
    if (x.empty() || y.empty()) return;
    // Single tokens must be settled here: halving a length of one would give an empty top and a
    // bottom equal to x, and the recursion might never end.
    if (x.size() == 1) {
        if (holds(y, x[0].id)) out.push_back(x[0]);
        return;
    }
    if (y.size() == 1) {
        // Here the token comes from y, so its text has the spelling of y, which can differ in
        // bytes from the equivalent token in x.
        if (holds(x, y[0].id)) out.push_back(y[0]);
        return;
    }
    const std::size_t m = x.size() / 2;
    const std::size_t n = y.size();
    Tokens top = x.subspan(0, m);
    Tokens bottom = x.subspan(m);
    std::vector<int> forward = lengthRow(top, false, y, false);
    std::vector<int> backward = lengthRow(bottom, true, y, true);
    std::size_t k = 0;
    int best = -1;
    // Finds where to cut y so that the two halves of x together keep the most. For x = A B C D and
    // y = B D, forward is 0 1 1 and backward is 0 1 1; the totals for j = 0, 1, 2 are 1, 2, 1, so
    // k = 1 and B goes with A B, D with C D. On a tie the smallest j wins.
    for (std::size_t j = 0; j <= n; ++j) {
        int total = forward[j] + backward[n - j];
        if (total > best) {
            best = total;
            k = j;
        }
    }
    commonSubsequence(top, y.subspan(0, k), out);
    commonSubsequence(bottom, y.subspan(k), out);
}

void middleDiff(Tokens x, Tokens y, std::vector<Chunk>& chunks) {
    if (x.empty() && y.empty()) return;
    if (x.empty()) {
        append(chunks, Chunk::Kind::added, joined(y));
        return;
    }
    if (y.empty()) {
        append(chunks, Chunk::Kind::removed, joined(x));
        return;
    }
    std::vector<Token> common;
    commonSubsequence(x, y, common);
    std::size_t i = 0, j = 0;
    // Walks both sides to the next common token. Taking the earliest match is enough because
    // common is a subsequence of both, so the later tokens are still ahead. What was skipped comes
    // out as removed, then added, before the equal token.
    for (const Token& t : common) {
        std::size_t i2 = i;
        while (i2 < x.size() && x[i2].id != t.id) ++i2;
        std::size_t j2 = j;
        while (j2 < y.size() && y[j2].id != t.id) ++j2;
        std::string removed = joined(x.subspan(i, i2 - i));
        std::string added = joined(y.subspan(j, j2 - j));
        if (!removed.empty()) append(chunks, Chunk::Kind::removed, std::move(removed));
        if (!added.empty()) append(chunks, Chunk::Kind::added, std::move(added));
        append(chunks, Chunk::Kind::equal, std::string(t.text));
        i = std::min(i2 + 1, x.size());
        j = std::min(j2 + 1, y.size());
    }
    if (i < x.size()) append(chunks, Chunk::Kind::removed, joined(x.subspan(i)));
    if (j < y.size()) append(chunks, Chunk::Kind::added, joined(y.subspan(j)));
}

// Numbers tokens so that canonically equivalent tokens share one number.
class Interner {
public:
    // The tokens refer to the strings in texts, so that vector must stay alive and unchanged while
    // they are in use.
    std::vector<Token> tokens(const std::vector<std::string>& texts) {
        std::vector<Token> out;
        out.reserve(texts.size());
        for (const auto& text : texts) {
            // ASCII text is already in normal form C, so the normalisation can be skipped.
            std::string key = isAscii(text) ? text : Text::nfc(text);
            // A new key gets the count of keys so far, giving 0, 1, 2 and so on; a known key keeps
            // its first number.
            auto [it, inserted] = ids_.try_emplace(std::move(key), static_cast<int>(ids_.size()));
            out.push_back({it->second, text});
        }
        return out;
    }

private:
    std::unordered_map<std::string, int> ids_;
};

}  // namespace

// Separators are kept as tokens of their own, so nothing is lost between words: "a, b" gives "a",
// ",", " ", "b". Runs of spaces give one token per space.
std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    if (isAscii(text)) {
        // Every ASCII byte is one character, but for "\r\n", which is one.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (isSeparator(static_cast<char32_t>(c))) {
                if (!word.empty()) tokens.push_back(std::move(word));
                word.clear();
                const std::size_t length = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
                tokens.emplace_back(text.substr(i, length));
                // The loop adds one itself, so only the second byte of "\r\n" is skipped here.
                i += length - 1;
            } else {
                word.push_back(c);
            }
        }
        if (!word.empty()) tokens.push_back(std::move(word));
        return tokens;
    }
    for (auto& character : Text::characters(text)) {
        if (isSeparator(firstScalar(character))) {
            if (!word.empty()) tokens.push_back(std::move(word));
            word.clear();
            tokens.push_back(std::move(character));
        } else {
            word += character;
        }
    }
    if (!word.empty()) tokens.push_back(std::move(word));
    return tokens;
}

std::optional<std::vector<Chunk>> diff(std::string_view oldText, std::string_view newText) {
    const std::vector<std::string> oldTokens = tokenize(oldText);
    const std::vector<std::string> newTokens = tokenize(newText);
    // Both texts must go through the same interner, or their numbers could not be compared.
    Interner interner;
    const std::vector<Token> a = interner.tokens(oldTokens);
    const std::vector<Token> b = interner.tokens(newTokens);

    std::size_t p = 0;
    while (p < a.size() && p < b.size() && a[p].id == b[p].id) ++p;
    // Limits the common end to what the common start left over. For "a a" against "a" the start
    // takes one token and room is 0; without the limit the same "a" would be counted twice and the
    // subspan lengths below would wrap around.
    const std::size_t room = std::min(a.size(), b.size()) - p;
    std::size_t s = 0;
    while (s < room && a[a.size() - 1 - s].id == b[b.size() - 1 - s].id) ++s;

    Tokens all(a), allNew(b);
    Tokens x = all.subspan(p, a.size() - s - p);
    Tokens y = allNew.subspan(p, b.size() - s - p);
    // The limit applies to the differing middle, so long texts with a small change still get a
    // result. No value means too much to compare, whereas two empty texts give an empty list.
    if (x.size() > maxTokens || y.size() > maxTokens) return std::nullopt;

    std::vector<Chunk> chunks;
    if (p > 0) append(chunks, Chunk::Kind::equal, joined(all.subspan(0, p)));
    middleDiff(x, y, chunks);
    // Equal start and end are written with the old text's spelling.
    if (s > 0) append(chunks, Chunk::Kind::equal, joined(all.subspan(a.size() - s)));
    return chunks;
}

}  // namespace WordDiff

// --- Menu ------------------------------------------------------------------------------------

namespace AIMenu {

const std::vector<std::string>& icons() {
    static const std::vector<std::string> names{"spark", "check", "briefcase", "scissors", "translate", "globe",
                                                "doc",   "bulb",  "bubble",    "text",     "mail",      "code"};
    return names;
}

std::vector<Section> sections(const std::vector<AIPrompt>& custom, const std::vector<AIPrompt>& builtIn) {
    std::vector<Section> result;
    if (!custom.empty()) result.push_back({"Your prompts", custom});
    // The search for a group starts after the custom section, so a built-in group that is also
    // titled "Your prompts" gets its own section.
    const std::size_t firstGroup = result.size();
    for (const auto& prompt : builtIn) {
        const std::string title = prompt.group.value_or("Prompts");
        // Groups appear in the order of their first prompt. The search runs anew for each prompt,
        // since adding a section can invalidate earlier iterators.
        auto section = std::find_if(result.begin() + static_cast<std::ptrdiff_t>(firstGroup), result.end(),
                                    [&](const Section& s) { return Text::equal(s.title, title); });
        if (section == result.end()) {
            result.push_back({title, {prompt}});
        } else {
            section->prompts.push_back(prompt);
        }
    }
    return result;
}

std::vector<AIPrompt> filter(const std::vector<AIPrompt>& prompts, std::string_view query) {
    // Words of the lower-cased query, split at white-space characters (a character is
    // white space when its first scalar is).
    std::vector<std::string> words;
    std::string word;
    for (auto& character : Text::characters(Text::lowercased(query))) {
        auto first = Text::scalars(character.substr(0, std::min<std::size_t>(character.size(), 4)));
        if (!first.empty() && Text::hasWhiteSpaceProperty(first.front())) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += character;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // An empty or blank query keeps the whole list.
    if (words.empty()) return prompts;

    std::vector<AIPrompt> kept;
    for (const auto& prompt : prompts) {
        const std::string name = Text::lowercased(prompt.name);
        // Each word has to occur somewhere in the name, in no set order, so "fix gr" finds
        // "Grammar fix". The order of the prompts is kept.
        if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return Text::contains(name, w); }))
            kept.push_back(prompt);
    }
    return kept;
}

// Without a selection the answer is inserted, whatever the mode or alternate say; with one,
// alternate swaps the prompt's own mode.
AIMode action(AIMode mode, bool alternate, bool fromSelection) {
    if (!fromSelection) return AIMode::insert;
    return alternate ? mode.other() : mode;
}

// Only the last character of after matters. For the answer "Hi", an after ending in a line feed
// gives "Hi\n", and any other, even an empty one, gives "\n\nHi".
std::string insertion(std::string_view answer, std::string_view after, bool fromSelection) {
    if (!fromSelection) return std::string(answer);
    if (!after.empty() && after.back() == '\n') return std::string(answer) + "\n";
    return "\n\n" + std::string(answer);
}

Platform::Rect frame(const std::optional<Platform::Rect>& anchor, Platform::Point pointer, Platform::Size size,
                     const Platform::Rect& screen) {
    // The fallback is an empty rectangle at the pointer, used when the anchor is absent, has an
    // unusable size or lies off the screen. An anchor of zero width can still pass the size
    // checks.
    Platform::Rect reference(pointer, Platform::Size{0, 0});
    if (anchor && std::isfinite(anchor->size.width) && std::isfinite(anchor->size.height) && anchor->height() > 0 &&
        anchor->height() < largestAnchorHeight && anchor->intersects(screen)) {
        reference = *anchor;
    }
    const double width = size.width;
    const double height = size.height;

    double x = reference.minX();
    double y = reference.minY() - gap - height;
    // The panel goes on the minY side first and moves past maxY only when it is too close to the
    // edge there and fits on the other side. If neither side fits, the limits below push it back
    // and it may cover the reference.
    if (y < screen.minY() + verticalMargin && reference.maxY() + gap + height <= screen.maxY() - verticalMargin) {
        y = reference.maxY() + gap;
    }
    if (x <= screen.minX() + horizontalMargin) x = screen.minX() + horizontalMargin;
    // The maximum edge is applied last, so a panel too wide for the screen keeps its margin there
    // and runs over at minX. The vertical limits work the same way.
    if (screen.maxX() - width - horizontalMargin < x) x = screen.maxX() - width - horizontalMargin;
    if (y <= screen.minY() + verticalMargin) y = screen.minY() + verticalMargin;
    if (screen.maxY() - height - verticalMargin < y) y = screen.maxY() - height - verticalMargin;
    return Platform::Rect(Platform::Point{x, y}, size);
}

namespace {

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    // Scalars above U+FFFF take a surrogate pair, hence two units.
    for (char32_t c : Text::scalars(text)) length += c > 0xFFFF ? 2 : 1;
    return length;
}

}  // namespace

bool landed(std::optional<std::int64_t> before, std::optional<std::int64_t> after, std::string_view inserted,
            std::string_view removed) {
    if (!before || !after) return true;
    // An unchanged number counts as a failure only if the edit should have changed it: replacing
    // "cat" with "dog" leaves a length as it was, so equal lengths prove nothing and pass. A
    // missing number passes too, as there is nothing to compare.
    return *after != *before || utf16Length(inserted) == utf16Length(removed);
}

std::optional<std::vector<std::array<std::string, 2>>> diffPairs(std::string_view oldText, std::string_view newText) {
    auto chunks = WordDiff::diff(oldText, newText);
    // Passes on the too-large result, which callers must tell apart from an empty list.
    if (!chunks) return std::nullopt;
    std::vector<std::array<std::string, 2>> pairs;
    pairs.reserve(chunks->size());
    for (auto& chunk : *chunks) {
        const char* marker = chunk.kind == WordDiff::Chunk::Kind::equal     ? "="
                             : chunk.kind == WordDiff::Chunk::Kind::removed ? "-"
                                                                            : "+";
        pairs.push_back({marker, std::move(chunk.text)});
    }
    return pairs;
}

}  // namespace AIMenu

}  // namespace OrvoCore
