// The main of the end-to-end programs. Each program is one test of the suite, and
// GoogleTest ends a run whose tests skipped (no display, no session bus, a program
// missing) with status 0, which the suite would count as passed. Here such a run ends
// with status 77, which the suite reports as skipped, and in CI (CI=true) as a failure.
#include "../Requirements.hpp"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (status != 0 || skipped == 0) return status;
    if (TestRequirements::inCI()) {
        std::fprintf(stderr, "%d test(s) skipped: in CI every end-to-end test must run\n", skipped);
        return 1;
    }
    std::fprintf(stderr, "%d test(s) skipped: reported as skipped\n", skipped);
    return 77;
}
