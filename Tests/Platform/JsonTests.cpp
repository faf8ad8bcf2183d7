#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace Json = Platform::Json;

TEST(Json, DepthLimitIsCheckedBeforeParsing) {
    std::string deep(Json::maxDepth + 1, '[');
    deep += std::string(Json::maxDepth + 1, ']');
    EXPECT_THROW(Json::parse(deep), Json::DecodeError);
    EXPECT_FALSE(Json::tryParse(deep));
    std::string ok(Json::maxDepth, '[');
    ok += std::string(Json::maxDepth, ']');
    EXPECT_NO_THROW(Json::parse(ok));
    // Brackets inside strings do not count.
    EXPECT_FALSE(Json::exceedsDepth("\"" + std::string(1000, '[') + "\""));
    // Hostile depth never overflows the stack.
    EXPECT_FALSE(Json::tryParse(std::string(1000000, '[')));
}

TEST(Json, ParseErrorsAndTopLevelObjects) {
    EXPECT_THROW(Json::parse("{"), Json::DecodeError);
    EXPECT_THROW(Json::parse("\"\xFF\""), Json::DecodeError);
    EXPECT_THROW(Json::parseObject("[1]"), Json::DecodeError);
    EXPECT_THROW(Json::parseObject("5"), Json::DecodeError);
    EXPECT_EQ(Json::parseObject("{\"a\":1}")["a"], 1);
}

TEST(Json, StrictKinds) {
    auto v = Json::parse(R"({"b":true,"n":1,"f":2.5,"s":"x","z":null,"l":["a",1],"m":["a","b"],"big":1e300})");
    EXPECT_FALSE(Json::numberMember(v, "b"));
    EXPECT_FALSE(Json::integer(v["b"]));
    EXPECT_FALSE(Json::booleanMember(v, "n"));
    EXPECT_EQ(Json::numberMember(v, "n"), 1.0);
    EXPECT_EQ(Json::numberMember(v, "f"), 2.5);
    EXPECT_FALSE(Json::integer(v["f"]));
    EXPECT_FALSE(Json::integer(v["big"]));
    EXPECT_EQ(Json::booleanMember(v, "b"), true);
    EXPECT_EQ(Json::stringMember(v, "s"), "x");
    EXPECT_EQ(Json::member(v, "z"), nullptr);
    EXPECT_EQ(Json::member(v, "missing"), nullptr);
    EXPECT_FALSE(Json::stringArray(v["l"]));  // one element of another kind: the whole list is absent
    EXPECT_EQ(Json::stringArray(v["m"]), (std::vector<std::string>{"a", "b"}));
}

TEST(Json, WritingMatchesThePlatformsSpelling) {
    Json::Value v = {{"w", 1200.0}, {"x", 0.1}, {"neg", -0.0}, {"path", "a/b"}, {"b", true}, {"a", "\xC3\xA9"}};
    EXPECT_EQ(Json::writeCompact(v), R"({"a":"é","b":true,"neg":0,"path":"a/b","w":1200,"x":0.1})");
    EXPECT_EQ(Json::writePretty(Json::Value{{"k", 1}}), "{\n  \"k\": 1\n}");
}

TEST(Json, WritingRefusesWhatJsonCannotHold) {
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        Json::Value v = {{"a", {1, bad}}};
        EXPECT_THROW(Json::writeCompact(v), Json::EncodeError);
        EXPECT_FALSE(Json::tryWriteCompact(v));
    }
    EXPECT_THROW(Json::writeCompact(Json::Value{{"a", "\xFF"}}), Json::EncodeError);
    EXPECT_THROW(Json::writePretty(Json::Value{{"\xFF", 1}}), Json::EncodeError);
}
