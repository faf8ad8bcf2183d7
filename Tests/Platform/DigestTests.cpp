#include "Platform/Digest.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Crypto.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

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

// Each test runs in a process of its own, so here the library is loaded by whichever of
// the threads asks first while the others ask too.
TEST(Digest, FirstUseFromManyThreadsAtOnce) {
    constexpr int threadCount = 8;
    std::latch start(threadCount);
    std::vector<std::string> sha1s(threadCount), sha256s(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            sha256s[i] = hex(sha256(""));
            sha1s[i] = hex(sha1("abc"));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(sha1s[i], "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(sha256s[i], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
}

TEST(Crypto, LoadsOnlyALibraryWithEveryFunction) {
    const auto crypto = Platform::Crypto::load("libcrypto.so.3");
    ASSERT_TRUE(crypto);
    EXPECT_NE(crypto->sha256, nullptr);
    EXPECT_NE(crypto->decryptFinal, nullptr);
    EXPECT_FALSE(Platform::Crypto::load("libOrvoNoSuchLibrary.so.3"));
    EXPECT_FALSE(Platform::Crypto::load("libc.so.6"));  // loads, but has none of them
}

}  // namespace
