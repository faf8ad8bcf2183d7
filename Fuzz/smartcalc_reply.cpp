// Model replies and stream lines of the step calculator from arbitrary bytes: running a
// reply, complete or still streaming, never fails; what it gives is consistent; the
// rendering and summary of any trace and text never fail; the linear reading of the last
// bold span agrees with the pattern that defines it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "OrvoCore/Currency.hpp"
#include "OrvoCore/SmartCalc.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace {

namespace SmartCalc = OrvoCore::SmartCalc;
namespace Text = Platform::Text;

// The last bold span as the defining pattern reads it.
std::string headlineByPattern(const std::string& text) {
    static const Platform::Regex lastBold(R"(\*\*[^*\n]+\*\*(?![\s\S]*\*\*[^*\n]+\*\*))");
    auto match = lastBold.firstMatch(text);
    if (!match) return "";
    std::string span = *match->groups[0];
    std::size_t begin = span.find_first_not_of("* ");
    if (begin == std::string::npos) return "";
    return span.substr(begin, span.find_last_not_of("* ") + 1 - begin);
}

bool hasBoldSpan(const std::string& text) {
    static const Platform::Regex bold(R"(\*\*[^*\n]+\*\*)");
    return bold.search(text);
}

std::string withoutCommas(std::string text) {
    std::erase(text, ',');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const OrvoCore::ExchangeRates rates({{"USD", 1}, {"THB", 35}, {"EUR", 0.9}, {"JPY", 150}},
                                               Platform::Date{1740821400});

    auto complete = SmartCalc::trace(input, &rates, true);
    auto streaming = SmartCalc::trace(input, &rates, false);
    if (complete.usable() && complete.answers.empty()) std::abort();
    if (complete.none && complete.problem) std::abort();
    // A finished reply always ends in answers, "none" or a problem.
    if (!complete.none && !complete.problem && complete.answers.empty()) std::abort();
    // What a stream shows so far is the start of what the whole reply gives.
    if (streaming.steps.size() > complete.steps.size() + 1 || streaming.answers.size() > complete.answers.size())
        std::abort();
    for (std::size_t i = 0; i < streaming.answers.size(); ++i) {
        if (!(streaming.answers[i] == complete.answers[i])) std::abort();
    }
    SmartCalc::decide(streaming, complete, true);

    std::string markdown = SmartCalc::markdown(input, complete, input.substr(0, 40));
    SmartCalc::headline(markdown);

    std::string text = Text::decodeUtf8(input);
    std::string summary = SmartCalc::headline(input);
    if (size < 400) {
        if (hasBoldSpan(text) && summary != headlineByPattern(text)) std::abort();
    }
    if (!hasBoldSpan(text) && Text::characterCount(summary) > 80) std::abort();

    // Grouping only ever adds commas.
    if (withoutCommas(SmartCalc::grouped(input)) != withoutCommas(text)) std::abort();

    SmartCalc::worthAsking(input);
    SmartCalc::looksLikeSum(input);
    for (const auto& part : OrvoCore::Gemini::parts(input)) (void)part;
    return 0;
}
