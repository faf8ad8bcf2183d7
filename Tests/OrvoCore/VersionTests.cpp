/*
 * Checks that the version in the root CMakeLists.txt, the value returned by libraryVersion() and
 * the header's macros all agree, by parsing the build script at run time.
 */
#include "OrvoCore/Version.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

// The version the library reports, its header's macros and the project's own version
// (its CMakeLists.txt) are one.
TEST(LibraryVersion, IsTheProjectsVersion) {
    std::ifstream file(ORVO_SOURCE_DIR "/CMakeLists.txt");
    std::stringstream text;
    text << file.rdbuf();
    std::smatch match;
    // The regex matches point into this string, so it must outlive them. An unreadable file leaves
    // it empty and the search below fails.
    const std::string lists = text.str();
    ASSERT_TRUE(std::regex_search(lists, match, std::regex(R"(project\(Orvo VERSION (\d+)\.(\d+)\.(\d+))")));

    const OrvoCore::LibraryVersion version = OrvoCore::libraryVersion();
    EXPECT_EQ(version.major, std::stoi(match[1]));
    EXPECT_EQ(version.minor, std::stoi(match[2]));
    EXPECT_EQ(version.patch, std::stoi(match[3]));
    EXPECT_EQ(version.text, match[1].str() + "." + match[2].str() + "." + match[3].str());
    EXPECT_EQ(ORVO_VERSION_MAJOR, version.major);
    EXPECT_EQ(ORVO_VERSION_MINOR, version.minor);
    EXPECT_EQ(ORVO_VERSION_PATCH, version.patch);
    EXPECT_STREQ(ORVO_VERSION_STRING, version.text);
    // Two decimal digits each for minor and patch: 1.2.3 gives 10203.
    EXPECT_EQ(ORVO_VERSION_NUMBER, version.major * 10000 + version.minor * 100 + version.patch);
}
