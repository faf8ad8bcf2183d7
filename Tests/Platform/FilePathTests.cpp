/*
 * Checks how paths are taken apart as text: the last component, its extension, and the split of a
 * relative path into pieces, which yields nothing when the path breaks a rule.
 */
#include "Platform/FilePath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform::FilePath;

TEST(FilePath, LastComponentAndExtension) {
    struct Case {
        std::string path, last, extension;
    };
    // Trailing slashes are ignored unless the path is nothing but slashes. A dot that starts or
    // ends the name begins no extension, and a dot in a folder's name does not count.
    const Case cases[] = {
        {"", "", ""},
        {"/", "/", ""},
        {"///", "/", ""},
        {"a/b/", "b", ""},
        {"/tmp/photo.PNG", "photo.PNG", "PNG"},
        {"archive.tar.gz", "archive.tar.gz", "gz"},
        {".env", ".env", ""},
        {"dir/name.", "name.", ""},
        {"dir.d/file", "file", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(extension(c.path), c.extension) << c.path;
    }
}

TEST(FilePath, RelativePiecesCheckThePathBeforeSplittingAtSlashBytes) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(relativePieces("a//b/c.txt/", 20), (Pieces{"a", "b", "c.txt"}));
    // A "/" followed by a combining mark is one character of text but still splits.
    EXPECT_EQ(relativePieces("a/\xCC\x81x", 10), (Pieces{"a", "\xCC\x81x"}));
    EXPECT_EQ(relativePieces(".//", 10), Pieces{"."});
    // The explicit length 3 keeps the NUL inside the string. The last entry has 11 bytes, one over
    // the limit of 10.
    for (std::string bad : {std::string(""), std::string("///"), std::string("/etc/passwd"), std::string("a\\b"), std::string("a\0b", 3),
                            std::string("\xff"), std::string("abcdefghijk")})
        EXPECT_FALSE(relativePieces(bad, 10)) << bad;
    EXPECT_TRUE(relativePieces("abcdefghij", 10));
}

}  // namespace
