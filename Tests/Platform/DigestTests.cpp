#include "Platform/Digest.hpp"

#include "Platform/Base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Platform::Digest;

TEST(Digest, KnownAnswers) {
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The WebSocket handshake's own example.
    EXPECT_EQ(Platform::Base64::encode(sha1("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11")),
              "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The proof-key example of the OAuth extension for public clients.
    EXPECT_EQ(Platform::Base64::encodeURL(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
