/*
 * Checks that a box owns its JSON value: changing a copy leaves the source alone, while moving
 * from a box leaves null in it, after which it can be read and assigned again.
 */
#include "Platform/JsonBox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utility>

using Platform::Json::Box;
using nlohmann::json;

namespace {

TEST(JsonBox, CopiesAreDeepAndMovesLeaveNull) {
    Box a(json{{"k", json::array({1, 2})}});
    Box b = a;
    b->at("k").push_back(3);
    EXPECT_EQ(a->at("k").size(), 2u);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);

    Box c = std::move(a);
    EXPECT_TRUE(a->is_null());  // NOLINT(bugprone-use-after-move): a moved-from box is usable
    EXPECT_EQ(*c, json({{"k", {1, 2}}}));
    a = c;
    EXPECT_EQ(*a, *c);
    EXPECT_TRUE(Box()->is_null());
}

}  // namespace
