#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Platform::Digest;

TEST(Digest, KnownAnswers) {
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The WebSocket handshake's own example.
    EXPECT_EQ(base64(sha1("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11")),
              "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The proof-key example of the OAuth extension for public clients.
    EXPECT_EQ(base64URL(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Digest, Base64RoundTripsAndRefusesMalformedText) {
    struct Case {
        std::string bytes, standard, url;
    };
    const Case cases[] = {
        {"", "", ""},           {"f", "Zg==", "Zg"},        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"\xfb\xff", "+/8=", "-_8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64(c.bytes), c.standard);
        EXPECT_EQ(base64URL(c.bytes), c.url);
        EXPECT_EQ(fromBase64(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(fromBase64URL(c.url), c.bytes) << c.url;
    }
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v\n", "-_8=", "Zm9v=", "=", "Zm 9v"})
        EXPECT_FALSE(fromBase64(bad)) << bad;
    for (const char* bad : {"Z", "+/8", "Zh", "Zm9vY"}) EXPECT_FALSE(fromBase64URL(bad)) << bad;
    EXPECT_EQ(fromBase64URL("Zg=="), "f");
}

}  // namespace
