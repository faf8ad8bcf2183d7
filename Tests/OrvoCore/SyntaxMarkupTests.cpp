/*
 * Feeds short HTML, XML and Markdown texts to the highlighter and compares the tokens with tables
 * of expected (covered text, kind) pairs. A case goes from runCases through spans, which resolves
 * the language by name and has the shared helper turn token offsets back into text. Expected lists
 * are complete and in order, so text missing from a list is text that must get no token. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OrvoCore/Syntax.hpp"
#include "SyntaxSupport.hpp"
#include "Platform/Text.hpp"

using OrvoCore::Token;
namespace Syntax = OrvoCore::Syntax;
using K = Token::Kind;

namespace {

using SyntaxSupport::describe;
using SyntaxSupport::Spans;

Spans spans(const std::string& text, const char* language) { return SyntaxSupport::spans(text, Syntax::named(language)); }

// Compares whole lists, so an extra, missing or reordered token fails the case. EXPECT lets the
// remaining cases run after a failure, and the message prints the source text with the tokens
// actually found.
void runCases(const char* language, const std::vector<std::pair<std::string, Spans>>& cases) {
    for (const auto& [text, expected] : cases) {
        const Spans actual = spans(text, language);
        EXPECT_EQ(actual, expected) << text << "\n  got: " << describe(actual);
    }
}

// A tag token is "<" with its name, and ">" is a token of its own; the "/" of "<br/>" gets none. A
// "<" before a space, a digit, "=" or the end is plain text. Tag names may hold dots but keys may
// not, so "a:b-c.d" splits into "a:b-c" and "d". In "<!-->x<b>" the dashes of the opening cannot
// also close the comment, so it runs to the end.
TEST(SyntaxMarkup, TagsAttributesAndComments) {
    runCases("HTML", {
        {"<a href=\"x\" title='y'>",
         {{"<a", K::tag}, {"href", K::key}, {"\"x\"", K::string}, {"title", K::key}, {"'y'", K::string}, {">", K::tag}}},
        {"<br/>", {{"<br", K::tag}, {">", K::tag}}},
        {"<p>a &amp; b</p>", {{"<p", K::tag}, {">", K::tag}, {"</p", K::tag}, {">", K::tag}}},
        {"<!DOCTYPE html>", {{"<!DOCTYPE", K::tag}, {"html", K::key}, {">", K::tag}}},
        {"<?xml version=\"1.0\"?>", {{"<?xml", K::tag}, {"version", K::key}, {"\"1.0\"", K::string}, {">", K::tag}}},
        {"a < b, 1<2, x<=y, <", {}},
        {"<svg:my-el.x a:b-c.d=\"v\">",
         {{"<svg:my-el.x", K::tag}, {"a:b-c", K::key}, {"d", K::key}, {"\"v\"", K::string}, {">", K::tag}}},
        {"<!-- c --> <b>", {{"<!-- c -->", K::comment}, {"<b", K::tag}, {">", K::tag}}},
        {"<!-->x<b>", {{"<!-->x<b>", K::comment}}},
        {"<!-- open\n<b>", {{"<!-- open\n<b>", K::comment}}},
        {"<a title=\"open\nmore>", {{"<a", K::tag}, {"title", K::key}, {"\"open\nmore>", K::string}}},
        {"<a href", {{"<a", K::tag}, {"href", K::key}}},
        {"<a x='\"'>", {{"<a", K::tag}, {"x", K::key}, {"'\"'", K::string}, {">", K::tag}}},
    });
}

// Between the opening tag and the closing marker the code rules apply, then markup resumes, as
// "<b" after "</script" shows. An upper-case "</SCRIPT>" does not end the body, so SCRIPT is read
// as a capitalised type name and the last ">" gets no token.
TEST(SyntaxMarkup, ScriptAndStyleBodies) {
    runCases("HTML", {
        {"<script>if (x) { return \"s\"; } // c\n</script><b>",
         {{"<script", K::tag}, {">", K::tag}, {"if", K::keyword}, {"return", K::keyword}, {"\"s\"", K::string},
          {"// c", K::comment}, {"</script", K::tag}, {">", K::tag}, {"<b", K::tag}, {">", K::tag}}},
        {"<style>a { margin: 10px } @media x</style>",
         {{"<style", K::tag}, {">", K::tag}, {"10px", K::number}, {"media", K::keyword}, {"</style", K::tag},
          {">", K::tag}}},
        {"<script src=\"a.js\"></script>",
         {{"<script", K::tag}, {"src", K::key}, {"\"a.js\"", K::string}, {">", K::tag}, {"</script", K::tag},
          {">", K::tag}}},
        // The opening name matches in any case, the closing marker only in lower case.
        {"<SCRIPT>var x</script>",
         {{"<SCRIPT", K::tag}, {">", K::tag}, {"var", K::keyword}, {"</script", K::tag}, {">", K::tag}}},
        {"<SCRIPT>var x</SCRIPT>", {{"<SCRIPT", K::tag}, {">", K::tag}, {"var", K::keyword}, {"SCRIPT", K::type}}},
        // A "<" inside the body is code, not markup.
        {"<script>a < b && \"<p>\"</script>",
         {{"<script", K::tag}, {">", K::tag}, {"\"<p>\"", K::string}, {"</script", K::tag}, {">", K::tag}}},
        {"<script>let s = 'unclosed", {{"<script", K::tag}, {">", K::tag}, {"let", K::keyword}, {"'unclosed", K::string}}},
        {"<script", {{"<script", K::tag}}},
    });
    // XML follows the same rules.
    EXPECT_EQ(spans("<key>a</key>", "XML"),
              (Spans{{"<key", K::tag}, {">", K::tag}, {"</key", K::tag}, {">", K::tag}}));
}

// A fenced block is one string token with both fences; the line break after the closing fence
// stays outside. Without a closing fence the token runs to the end of the text. Headings need no
// space after "#", and their token takes in leading blanks and a final "\r", since "\n" is what
// ends the line. Inline code and links inside headings and quotes get no tokens of their own.
TEST(SyntaxMarkdown, Blocks) {
    runCases("Markdown", {
        {"```swift\nlet x\n```\nafter", {{"```swift\nlet x\n```", K::string}}},
        {"  ```\ncode\n\t ```  \n# h", {{"  ```\ncode\n\t ```  ", K::string}, {"# h", K::heading}}},
        {"```\nnever closed\n# h\n", {{"```\nnever closed\n# h\n", K::string}}},
        {"``\n```", {{"``", K::string}, {"```", K::string}}},
        {"# Title `code`\n  ##NoSpace\n\t# tab", {{"# Title `code`", K::heading}, {"  ##NoSpace", K::heading},
                                                  {"\t# tab", K::heading}}},
        {"> quote `x` [a](b)", {{"> quote `x` [a](b)", K::comment}}},
        {"# h\r\nx", {{"# h\r", K::heading}}},
        {"\n   \n\t\n", {}},
        {"", {}},
    });
}

// A marker counts when a space follows: "-text", a bare "-" and "3." before a tab give nothing. A
// link token runs from "(" to the first ")" on the same line, so "[a](b [c](d)" is one token that
// swallows the second "](". Whichever starts first wins: code hides the link in "`[a](b)`", and
// the link hides the code in "(`d`)".
TEST(SyntaxMarkdown, ListMarkersLinksAndCode) {
    runCases("Markdown", {
        {"- item\n-text\n* a\n+ b\n-\n- ", {{"-", K::keyword}, {"*", K::keyword}, {"+", K::keyword}, {"-", K::keyword}}},
        {"12. twelve\n12) no\n3.\tx\n4.", {{"12.", K::keyword}}},
        {"  - `x` [a](b)", {{"-", K::keyword}, {"`x`", K::string}, {"(b)", K::key}}},
        {"1. `x`", {{"1.", K::keyword}, {"`x`", K::string}}},
        {"[text](http://x) and ![img](a.png) [t] (no)", {{"(http://x)", K::key}, {"(a.png)", K::key}}},
        {"a](b ](c", {}},
        {"a](b) c](d)", {{"(b)", K::key}, {"(d)", K::key}}},
        {"[a](b [c](d)", {{"(b [c](d)", K::key}}},
        {"[a](\nb)", {}},
        {"`code` and ` lone", {{"`code`", K::string}}},
        {"`a\nb`", {}},
        {"`[a](b)` [c](`d`)", {{"`[a](b)`", K::string}, {"(`d`)", K::key}}},
    });
}

TEST(SyntaxMarkdown, ManyOpenLinksOnOneLine) {
    // Every "](" searches the rest of its line for ")": the search result is reused, and
    // the answer is the same as a fresh search each time.
    std::string line;
    // Builds 400,000 characters. Scanning to the end of the line afresh for each opening would
    // take about 4 × 10^10 steps.
    for (int i = 0; i < 200'000; ++i) line += "](";
    EXPECT_TRUE(spans(line, "Markdown").empty());
    // The first "](" takes the lone ")" at the very end, so one token covers all but the leading
    // "]"; substr(2) drops that first pair and the expected text puts its "(" back.
    EXPECT_EQ(spans(line + ")", "Markdown"), (Spans{{"(" + line.substr(2) + ")", K::key}}));
}

}  // namespace
