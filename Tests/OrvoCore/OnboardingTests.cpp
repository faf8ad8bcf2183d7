/*
 * Checks which apps onboarding offers and which of the user's choices it accepts. Both functions
 * under test intersect the fixed featured list with a catalog, but they differ in order: picks
 * follows the featured list, while chosen follows the ids it is given. Catalogs are built from
 * small JSON indexes made on the spot, and results are compared by id alone.
 */
#include "OrvoCore/Onboarding.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using OrvoCore::Catalog;
using OrvoCore::CatalogEntry;
namespace Onboarding = OrvoCore::Onboarding;

namespace {

// A catalog listing these ids, in this order.
Catalog catalogOf(const std::vector<std::string>& ids) {
    // Ids are pasted into the JSON and the address without escaping, so pass only plain ids made
    // of letters, digits and dashes.
    std::string index = R"({"version":1,"apps":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) index += ",";
        index += R"({"id":")" + ids[i] + R"(","name":"App )" + ids[i] + R"(","url":"https://)" + ids[i] +
                 R"(.example.com/","category":"Other"})";
    }
    index += "]}";
    Catalog catalog(index);
    // A problem here means that the index made above no longer meets the catalog's rules, so later
    // failures in the same test follow from it. front() is reached only when the list has an
    // entry.
    EXPECT_TRUE(catalog.problems.empty()) << (catalog.problems.empty() ? "" : catalog.problems.front());
    EXPECT_EQ(catalog.entries.size(), ids.size());
    return catalog;
}

std::vector<std::string> ids(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

using Ids = std::vector<std::string>;

TEST(Onboarding, FeaturedIds) {
    // The order is part of the check, because picks returns apps in this order.
    const Ids expected = {"gmail", "notion", "linear", "chatgpt", "figma", "github", "google-calendar", "whatsapp",
                          "claude"};
    EXPECT_EQ(Ids(Onboarding::featured.begin(), Onboarding::featured.end()), expected);
}

TEST(Onboarding, Picks) {
    // Catalog order differs from featured order; "todo" is not featured; "figma" is missing.
    const Catalog catalog = catalogOf({"claude", "todo", "github", "chatgpt", "linear", "notion", "gmail",
                                       "google-calendar", "whatsapp"});
    struct Case {
        const char* what;
        // The transparent std::less<> lets a lookup take a string view without building a string.
        std::set<std::string, std::less<>> installed;
        std::size_t limit;
        Ids picks;
    };
    // The limit counts what is left after filtering. With "notion" installed and a limit of 3, the
    // list goes on to "chatgpt" rather than stopping at two apps. A limit above the number of
    // matches returns them all.
    const Case cases[] = {
        {"featured order, missing id skipped", {}, 100,
         {"gmail", "notion", "linear", "chatgpt", "github", "google-calendar", "whatsapp", "claude"}},
        {"installed dropped before the limit", {"notion"}, 3, {"gmail", "linear", "chatgpt"}},
        {"limit 0", {}, 0, {}},
        {"every featured app installed",
         {"gmail", "notion", "linear", "chatgpt", "figma", "github", "google-calendar", "whatsapp", "claude"}, 9, {}},
        {"installed ids compare exactly", {"Gmail", "todo"}, 2, {"gmail", "notion"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(Onboarding::picks(catalog, c.installed, c.limit)), c.picks) << c.what;
    EXPECT_TRUE(Onboarding::picks(Catalog(), {}, 9).empty());
}

TEST(Onboarding, Chosen) {
    const Catalog catalog = catalogOf({"gmail", "figma", "todo", "notion"});
    struct Case {
        Ids given;
        Ids chosen;
    };
    const Case cases[] = {
        {{"figma", "gmail", "figma", "todo"}, {"figma", "gmail"}},
        {{"claude", "notion"}, {"notion"}},  // featured but not in the catalog: skipped
        {{"GMAIL", "gmail"}, {"gmail"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(Onboarding::chosen(c.given, catalog)), c.chosen);
    EXPECT_TRUE(Onboarding::chosen({"gmail"}, Catalog()).empty());
}

}  // namespace
