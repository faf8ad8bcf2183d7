/*
 * Tests the property list writer and reader against each other and against libxml2. sample()
 * builds the value that the first two tests write: one walks the result with libxml2 through
 * XmlDoc, nextElement and content, the other reads it back with parse and compares. Refusals
 * differ by direction: write throws WriteError, while parse, read and readDictionary return an
 * empty result. Tests that need files work in a temporary folder and remove it at the end.
 */
#include "Platform/PropertyList.hpp"

#include "Platform/Files.hpp"
#include "../Support/InChild.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

namespace fs = std::filesystem;
using namespace Platform;
namespace Plist = Platform::PropertyList;

namespace {

// Texts that need escaping or that XML readers like to change (CR, CRLF, blanks).
const std::string trickyText = "a & b < c > d ]]> \"q\" 'a' \t tab\nline\r\nCRLF\rCR  caf\u00e9 \xF0\x9F\x93\xAC ";

Plist::Value sample() {
    Plist::Dictionary inner{{"CFBundleURLName", "io.nimbrel.orvo.web.x"},
                            {"CFBundleURLSchemes", Plist::Array{Plist::Value("orvo-x")}}};
    // The count is -(2^53 + 1), which a double cannot hold, so a detour through double would
    // change it. The bytes start with NUL and need the explicit length 6; their literal is split
    // because "abc" would otherwise be read as part of the \xFF escape.
    return Plist::Dictionary{
        {"text", trickyText},
        {"empty", ""},
        {"blank", "   "},
        {"yes", true},
        {"no", false},
        {"count", std::int64_t(-9007199254740993)},
        {"ratio", 0.1},
        {"bytes", Plist::Data{std::string("\0\x01\xFF" "abc", 6)}},
        {"when", Plist::DateText{"2025-03-01T09:30:00Z"}},
        {"list", Plist::Array{Plist::Value(inner), Plist::Value(Plist::Array{}), Plist::Value(Plist::Dictionary{})}},
        {"key & <key>", "value"},
    };
}

// Owns the libxml2 tree, so nodes taken from it are valid only while this object lives. The
// pointer is null when the text does not parse.
struct XmlDoc {
    xmlDoc* doc;
    explicit XmlDoc(const std::string& xml) : doc(xmlReadMemory(xml.data(), int(xml.size()), "t.plist", nullptr, XML_PARSE_NONET)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
};

// libxml2 hands out an allocated copy with entities already resolved; it is copied into a
// std::string so that it can be freed here.
std::string content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

// Looks at the given node first, so callers pass a first child or a next sibling. Skips the text
// nodes between elements and returns null at the end.
const xmlNode* nextElement(const xmlNode* node) {
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

}  // namespace

TEST(PropertyList, WrittenDocumentIsAStandardPropertyListThatLibxmlReads) {
    std::string xml = Plist::write(sample());
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC", 0), 0u);

    // Read back with libxml2 itself, not through our reader.
    XmlDoc parsed(xml);
    ASSERT_NE(parsed.doc, nullptr);
    ASSERT_NE(parsed.doc->intSubset, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(parsed.doc->intSubset->name), "plist");
    const xmlNode* root = xmlDocGetRootElement(parsed.doc);
    ASSERT_STREQ(reinterpret_cast<const char*>(root->name), "plist");
    xmlChar* version = xmlGetProp(root, BAD_CAST "version");
    EXPECT_STREQ(reinterpret_cast<const char*>(version), "1.0");
    xmlFree(version);
    const xmlNode* dict = nextElement(root->children);
    ASSERT_STREQ(reinterpret_cast<const char*>(dict->name), "dict");

    // Keys come in byte order, each followed by its value; the tricky text survives.
    std::vector<std::string> keys;
    std::string text;
    // Each step passes two elements: the inner nextElement finds the value of this key, the outer
    // one the key after it.
    for (const xmlNode* key = nextElement(dict->children); key; key = nextElement(nextElement(key->next)->next)) {
        ASSERT_STREQ(reinterpret_cast<const char*>(key->name), "key");
        keys.push_back(content(key));
        const xmlNode* value = nextElement(key->next);
        if (keys.back() == "text") {
            EXPECT_STREQ(reinterpret_cast<const char*>(value->name), "string");
            text = content(value);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"blank", "bytes", "count", "empty", "key & <key>", "list", "no", "ratio",
                                              "text", "when", "yes"}));
    // XML readers turn a literal CR or CRLF into LF, so this holds only if the writer puts out CR
    // as a character reference.
    EXPECT_EQ(text, trickyText);
}

TEST(PropertyList, RoundTripThroughOurReader) {
    auto back = Plist::parse(Plist::write(sample()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());

    // Special reals and the integer extremes.
    Plist::Array numbers{Plist::Value(INT64_MIN), Plist::Value(INT64_MAX), Plist::Value(HUGE_VAL),
                         Plist::Value(-HUGE_VAL), Plist::Value(5e-324), Plist::Value(-0.0)};
    auto numbersBack = Plist::parse(Plist::write(numbers));
    ASSERT_TRUE(numbersBack);
    EXPECT_EQ(*numbersBack, Plist::Value(numbers));
    // NaN is not equal to itself, so it is checked with isnan instead of joining the array above.
    auto nan = Plist::parse(Plist::write(Plist::Value(std::nan(""))));
    ASSERT_TRUE(nan && nan->real());
    EXPECT_TRUE(std::isnan(*nan->real()));
}

TEST(PropertyList, RefusesTextThatXmlCannotCarry) {
    // In order: three control characters (the NUL needs an explicit length), the noncharacter
    // U+FFFF, a cut-off sequence, an encoded surrogate and an overlong form. The last three are
    // not valid UTF-8.
    for (std::string bad : {std::string("a\x01z"), std::string("a\0z", 3), std::string("\x1b[0m"),
                            std::string("\xEF\xBF\xBF"), std::string("\xC3"), std::string("\xED\xA0\x80"),
                            std::string("\xC0\xAF")}) {
        EXPECT_THROW(Plist::write(Plist::Value(bad)), Plist::WriteError) << bad;
        // Keys are held to the same rule as values.
        EXPECT_THROW(Plist::write(Plist::Dictionary{{bad, "key"}}), Plist::WriteError) << bad;
    }
    // DEL and C1 controls are allowed characters in XML 1.0.
    EXPECT_NO_THROW(Plist::write(Plist::Value("\x7f \xC2\x85")));
}

TEST(PropertyList, ReaderRefusesWhatIsNoPropertyList) {
    // Leaves plist open, so each case that uses it must close the element itself, except
    // "unclosed".
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string xml;
    };
    // The integer out of range is INT64_MAX + 1. The real 1e999 is refused as well, although
    // Numbers::parseDouble turns 1e400 into infinity; an infinite real has to be spelled out, as
    // "-Infinity" is in the next test.
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "hello"},
        {"unclosed", head + "<string>x</string>"},
        {"other root", "<dict><key>a</key><string>b</string></dict>"},
        {"empty plist", head + "</plist>"},
        {"two values", head + "<string>a</string><string>b</string></plist>"},
        {"text beside the value", head + "x<string>a</string></plist>"},
        {"unknown element", head + "<number>1</number></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"element in a string", head + "<string>a<b/></string></plist>"},
        {"integer with letters", head + "<integer>12x</integer></plist>"},
        {"integer out of range", head + "<integer>9223372036854775808</integer></plist>"},
        {"empty integer", head + "<integer></integer></plist>"},
        {"real with letters", head + "<real>1.5e</real></plist>"},
        {"real out of range", head + "<real>1e999</real></plist>"},
        {"true with content", head + "<true>yes</true></plist>"},
        {"bad base64", head + "<data>ab$c</data></plist>"},
    };
    for (const auto& c : cases) EXPECT_FALSE(Plist::parse(c.xml)) << c.name;

    // Entities of the document's own type are refused, so nothing is expanded or fetched.
    fs::path dir = Files::makeTemporaryFolder("plist-test");
    // The file really exists, so the refusal below cannot come from a missing target.
    Files::writeAtomically(dir / "secret", "top secret");
    std::string external = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" +
                           (dir / "secret").string() + "\">]><plist><string>&x;</string></plist>";
    EXPECT_FALSE(Plist::parse(external));
    // Expands to only 8 * 8 * 10 = 640 characters, so it is the entities that are refused here,
    // not a huge result.
    std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist><string>&c;</string></plist>";
    EXPECT_FALSE(Plist::parse(laughs));
    fs::remove_all(dir);
}

TEST(PropertyList, ReaderAcceptsTheUsualSpellings) {
    // Gathers spellings that write need not produce itself: a comment before the DOCTYPE,
    // hexadecimal and padded integers, a plus sign, CDATA, character references, base64 broken
    // over indented lines and a repeated key.
    auto value = Plist::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>hex</key> <integer> 0x1F </integer>\n"
        "  <key>neg</key><integer>-12</integer>\n"
        "  <key>real</key><real>+2.5</real>\n"
        "  <key>inf</key><real>-Infinity</real>\n"
        "  <key>cdata</key><string><![CDATA[<b>&amp;</b>]]></string>\n"
        "  <key>refs</key><string>&#x263A;&amp;&#13;</string>\n"
        "  <key>data</key><data>\n  AAH/\n  YWJj\n</data>\n"
        "  <key>dup</key><string>first</string><key>dup</key><string>second</string>\n"
        "  <key>t</key><true/>\n"
        "</dict></plist>");
    ASSERT_TRUE(value && value->dictionary());
    const auto& d = *value->dictionary();
    EXPECT_EQ(d.at("hex"), Plist::Value(std::int64_t(31)));
    EXPECT_EQ(d.at("neg"), Plist::Value(std::int64_t(-12)));
    EXPECT_EQ(d.at("real"), Plist::Value(2.5));
    EXPECT_EQ(d.at("inf"), Plist::Value(-HUGE_VAL));
    // Inside CDATA, markup and "&amp;" are plain text and stay as written.
    EXPECT_EQ(Plist::stringValue(d, "cdata"), "<b>&amp;</b>");
    // A CR given as a reference is exempt from line-end conversion and must arrive unchanged.
    EXPECT_EQ(Plist::stringValue(d, "refs"), "\u263A&\r");
    EXPECT_EQ(d.at("data"), Plist::Value(Plist::Data{std::string("\0\x01\xFF" "abc", 6)}));
    // For a repeated key the last value wins.
    EXPECT_EQ(Plist::stringValue(d, "dup"), "second");
    EXPECT_EQ(d.at("t"), Plist::Value(true));
    // stringValue only answers for texts.
    EXPECT_FALSE(Plist::stringValue(d, "t"));
    EXPECT_FALSE(Plist::stringValue(d, "missing"));
}

TEST(PropertyList, ReadDictionaryFromFiles) {
    fs::path dir = Files::makeTemporaryFolder("plist-test");
    Files::writeAtomically(dir / "Info.plist", Plist::write(Plist::Dictionary{{"OrvoHostPath", "/Applications/Orvo.app"},
                                                                              {"OrvoHostBundleID", std::int64_t(5)}}));
    Files::writeAtomically(dir / "array.plist", Plist::write(Plist::Array{Plist::Value("a")}));
    auto info = Plist::readDictionary(dir / "Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(Plist::stringValue(*info, "OrvoHostPath"), "/Applications/Orvo.app");
    EXPECT_FALSE(Plist::stringValue(*info, "OrvoHostBundleID"));  // a number, not a text
    // A valid property list, but its top value is an array.
    EXPECT_FALSE(Plist::readDictionary(dir / "array.plist"));
    EXPECT_FALSE(Plist::readDictionary(dir / "missing.plist"));
    EXPECT_FALSE(Plist::readDictionary(dir));  // a folder
    EXPECT_FALSE(Plist::read(dir / "Info.plist", 10));  // larger than the limit
    // An application folder anyone can place: its Info.plist may be a pipe.
    ASSERT_EQ(::mkfifo((dir / "pipe.plist").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears. The call is therefore
    // tried in a child first, and the assertion ends the test before the same call could hang this
    // process.
    ASSERT_TRUE(TestSupport::finishesInChild([&] { Plist::readDictionary(dir / "pipe.plist"); }));
    EXPECT_FALSE(Plist::readDictionary(dir / "pipe.plist"));
    fs::remove_all(dir);
}

TEST(PropertyList, DeepNestingIsRefusedNotACrash) {
    std::string deep = "<plist>";
    // The document is well-formed, so only its depth can be the reason for refusal.
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(Plist::parse(deep));

    Plist::Value nested = Plist::Array{};
    // Wraps from the inside out: 600 rounds around the empty array give 601 levels. The test only
    // shows that the writer's limit lies below that, not where it is.
    for (int i = 0; i < 600; ++i) nested = Plist::Array{nested};
    EXPECT_THROW(Plist::write(nested), Plist::WriteError);
}
