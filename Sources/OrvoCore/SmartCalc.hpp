#pragma once
// The step calculator: money and quantity questions written in words ("2 rooms at 300
// baht for 5 nights, in dollars"). A model only rewrites the question as short lines of
// arithmetic, currency and unit expressions ("step per night: 300*2"); this file runs
// those lines with the inline calculator, decides which of the two models' replies to
// show, and renders the shown reply as a small Markdown document. The host performs the
// requests: it gets the request bodies from here and hands back each streamed line.
// Nothing here throws.
#include "OrvoCore/AI.hpp"
#include "OrvoCore/Currency.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace SmartCalc {

// --- Requests ------------------------------------------------------------------------

// One model of an AI service: the id sent to the service, the name shown to the user,
// and the reasoning settings sent with the request (a JSON object), or none.
struct Model {
    std::string name;
    std::string label;
    std::shared_ptr<const Platform::Json::Value> options;

    Model(std::string name, std::string label, std::shared_ptr<const Platform::Json::Value> options = nullptr);

    // Names and labels exactly; options by JSON value (absent equals only absent).
    friend ORVO_EXPORT bool operator==(const Model& a, const Model& b);
};

// The two models of a service: a fast one, whose reply is shown first, and a careful
// one, whose reply confirms or replaces it.
struct Models {
    Model fast;
    Model check;
};

Models models(AIProvider provider);

// What the model is told to write: 22 lines joined by line feeds, 1223 characters,
// no line feed after the last line ("Request:").
const std::string& instruction();

// At least 6 characters, one of them numeric and one a letter.
bool worthAsking(std::string_view text);

// Whether a typed text reads like a sum: two numbers with something between them, a
// "%", a currency sign, a currency name, or a word such as "split", "tip" or "each".
bool looksLikeSum(std::string_view text);

// The request body (compact UTF-8 JSON) asking `model` of `provider` to rewrite the
// request; empty when it cannot be written (a text that is not UTF-8, options that are
// not an object).
std::string body(AIProvider provider, const Model& model, std::string_view request);

// --- Replies -------------------------------------------------------------------------

// One line of a reply after it ran: its label ("per night", "answer", "step 2"), the
// expression as the model wrote it (trimmed), the calculator's text for it ("600",
// "85.71 USD") and the number behind that text.
struct Line {
    std::string label;
    std::string expression;
    std::string result;
    double value = 0;

    friend bool operator==(const Line&, const Line&) = default;
};

// The run of one reply: the step and answer lines in reply order, the sentence that
// tells why the reply cannot be run (the lines before it stay), and whether the model
// said that the request is not a calculation.
struct Trace {
    std::vector<Line> steps;
    std::vector<Line> answers;
    std::optional<std::string> problem;
    bool none = false;

    // No problem, not "none", and at least one answer.
    bool usable() const;
    // The answer result texts are equal, in the same order (labels, expressions and
    // values are not compared).
    bool agrees(const Trace& other) const;

    friend bool operator==(const Trace&, const Trace&) = default;
};

// Runs a reply, complete or still streaming. While `complete` is false the last piece
// after the final line feed is left for later, since it may still be being written.
// Pass nullptr when the host has no rates.
Trace trace(std::string_view reply, const ExchangeRates* rates, bool complete);
Trace trace(std::string_view reply, const std::optional<ExchangeRates>& rates, bool complete);

// One expression with the values of the steps so far (step 1 first): the result text
// and value, or absent when the expression holds "=", is longer than 200 characters,
// refers to a step that does not exist yet, or cannot be calculated. Money must name
// both currencies ("step2 THB in USD"): no local currency is assumed.
std::optional<std::pair<std::string, double>> evaluate(std::string_view expression, const std::vector<double>& steps,
                                                       const ExchangeRates* rates);

// The state of the careful model's check.
enum class Check { pending, agreed, replaced, failed };

struct Decision {
    std::optional<Trace> shown;
    Check check = Check::pending;

    friend bool operator==(const Decision&, const Decision&) = default;
};

// Which trace to show while the fast and the careful replies arrive, and whether the
// careful one confirmed the fast one.
Decision decide(const std::optional<Trace>& fast, const std::optional<Trace>& careful, bool carefulDone);

// --- Display -------------------------------------------------------------------------

// What sets a step's label off from its value in the step list.
inline constexpr std::string_view stepSeparator = ": ";

// The request as a title, the steps as a list, each answer under its own heading and
// the status line (when not empty) in italics. A trace's problem and "none" are not
// rendered: a message about them reaches the text only through the status.
std::string markdown(std::string_view request, const Trace& trace, std::string_view status);

// The text with "," between groups of three digits in numbers of four or more digits
// ("1234567 THB" gives "1,234,567 THB"); fractions and numbers that already hold a
// comma are left alone.
std::string grouped(std::string_view text);

// A one-line summary: the last bold span of the text without its marks, or else its
// last non-empty line, trimmed and cut to 80 characters.
std::string headline(std::string_view text);

}  // namespace SmartCalc

namespace Gemini {

// The pieces of one line of a streamed reply, the model's reasoning marked as thought,
// in reply order (an empty text still gives a piece). Empty for any other line.
std::vector<StreamPart> parts(std::string_view line);

}  // namespace Gemini

}  // namespace OrvoCore

ORVO_EXPORT_END
