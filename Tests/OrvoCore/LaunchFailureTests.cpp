/*
 * Checks how a failed launch is turned into text for the user, or into nothing when the launch was
 * cancelled. An error counts as a cancellation by its domain and code together, either directly or
 * through the errors it wraps. Otherwise the message joins the app name and the outermost error's
 * description. The walk along wrapped errors has to cope with foreign values, null pointers and
 * loops, so these are built by hand through userInfo.
 */
#include "OrvoCore/LaunchFailure.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using Platform::Error;
namespace LaunchFailure = OrvoCore::LaunchFailure;

namespace {

const std::string cocoa(Error::cocoaDomain);
const std::string osStatus(Error::osStatusDomain);

TEST(LaunchFailure, CancellationsGiveNoMessage) {
    struct Case {
        const char* what;
        Error error;
        bool cancel;
    };
    // Not a cancellation itself, so the wrapped cases depend only on what lies inside it.
    const Error other("SomeDomain", 7, "Something failed.");
    const Case cases[] = {
        {"cocoa user-cancelled", Error(cocoa, 3072, "Cancelled"), true},
        {"cocoa other code", Error(cocoa, 3073, "Other"), false},
        {"OSStatus -128", Error(osStatus, -128, "Cancelled"), true},
        {"OSStatus 128", Error(osStatus, 128, "Other"), false},
        {"code 3072 in another domain", Error("NSCocoaErrorDomainX", 3072, "x"), false},
        {"domain compared exactly", Error("nscocoaerrordomain", 3072, "x"), false},
        {"wrapped one level", other.wrapping(Error(osStatus, -128, "")), true},
        {"wrapped two levels", other.wrapping(other.wrapping(Error(cocoa, 3072, ""))), true},
        {"wrapped non-cancellation", other.wrapping(Error(cocoa, 3073, "")), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchFailure::isCancel(c.error), c.cancel) << c.what;
        // The two functions must agree: a message is present exactly when the error is no
        // cancellation.
        EXPECT_EQ(LaunchFailure::message("Mail", c.error).has_value(), !c.cancel) << c.what;
    }
}

TEST(LaunchFailure, MessageKeepsTheDescriptionAsItIs) {
    Error e("NSPOSIXErrorDomain", 2, "The file \xE2\x80\x9CMail\xE2\x80\x9D couldn't be opened.");
    EXPECT_EQ(LaunchFailure::message("Mail", e),
              "Couldn't open Mail: The file \xE2\x80\x9CMail\xE2\x80\x9D couldn't be opened.");
    // Empty parts are not replaced or left out, so the surrounding words remain.
    EXPECT_EQ(LaunchFailure::message("", Error("D", 1, "")), "Couldn't open : ");
    // The exception's text becomes the description untrimmed, which explains the two blanks after
    // the colon.
    EXPECT_EQ(LaunchFailure::message("Mail", Error::bridging(std::runtime_error(" Boom "))),
              "Couldn't open Mail:  Boom ");
}

TEST(LaunchFailure, NonErrorUnderlyingEntriesAreIgnored) {
    Error e("SomeDomain", 1, "Failed");
    // The text spells out a cancellation, but only an error object under this key is followed; a
    // string is not parsed.
    e.userInfo.emplace(std::string(Error::underlyingErrorKey), std::string("NSOSStatusErrorDomain -128"));
    EXPECT_FALSE(LaunchFailure::isCancel(e));
    EXPECT_EQ(LaunchFailure::message("Mail", e), "Couldn't open Mail: Failed");
    // The right type holding null must end the walk instead of being dereferenced.
    e.userInfo.insert_or_assign(std::string(Error::underlyingErrorKey), std::shared_ptr<const Error>());
    EXPECT_FALSE(LaunchFailure::isCancel(e));
}

TEST(LaunchFailure, ChainsAreWalkedWithABound) {
    // A chain that loops back on itself ends the walk instead of running forever.
    auto a = std::make_shared<Error>("A", 1, "a");
    auto b = std::make_shared<Error>("B", 2, "b");
    // Now a leads to b and b back to a, and neither is a cancellation, so only the bound can stop
    // the search.
    a->userInfo.emplace(std::string(Error::underlyingErrorKey), std::shared_ptr<const Error>(b));
    b->userInfo.emplace(std::string(Error::underlyingErrorKey), std::shared_ptr<const Error>(a));
    EXPECT_FALSE(LaunchFailure::isCancel(*a));
    EXPECT_EQ(LaunchFailure::message("X", *a), "Couldn't open X: a");
    b->userInfo.clear();  // break the cycle so both are freed

    // A cancellation within the bound counts; one deeper down does not.
    auto chain = [](int depth) {
        // The cancellation is innermost and each turn adds one wrapper, so depth is the number of
        // steps needed to reach it; chain(0) would be the cancellation itself.
        Error e(cocoa, 3072, "cancel");
        for (int i = 0; i < depth; ++i) e = Error("W", i, "wrap").wrapping(e);
        return e;
    };
    EXPECT_TRUE(LaunchFailure::isCancel(chain(Error::maxChainDepth)));
    EXPECT_FALSE(LaunchFailure::isCancel(chain(Error::maxChainDepth + 1)));
}

}  // namespace
