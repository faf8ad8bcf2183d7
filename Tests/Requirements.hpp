#pragma once
// What a test needs of the machine: a display, a session bus, a program. Outside CI a
// test whose needs are missing is skipped; in CI (CI=true), where scripts/setup.sh has
// installed everything, it fails, so that a green run means every test ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace TestRequirements {

inline bool inCI() {
    const char* ci = std::getenv("CI");
    return ci && (std::string_view(ci) == "true" || std::string_view(ci) == "1");
}

}  // namespace TestRequirements

// Skips the test (outside CI) or fails it (in CI) when `available` is false; `what` says
// what is missing. Used in a test body or in SetUp.
#define ORVO_REQUIRE(available, what)                                                  \
    do {                                                                               \
        if (!(available)) {                                                            \
            if (::TestRequirements::inCI()) GTEST_FAIL() << what << " (needed in CI)"; \
            GTEST_SKIP() << what;                                                      \
        }                                                                              \
    } while (false)
