#pragma once
// The system's cryptography library (OpenSSL's libcrypto), loaded when a digest or a
// cipher is first needed: a process that never uses one neither loads nor relocates it.
// Only the functions this program calls are resolved; OpenSSL's own headers give their
// types and signatures.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstddef>
#include <optional>

namespace Platform::Crypto {

struct Functions {
    decltype(&::SHA1) sha1;
    decltype(&::SHA256) sha256;
    decltype(&::EVP_chacha20_poly1305) chacha20Poly1305;
    decltype(&::EVP_CIPHER_CTX_new) cipherContextNew;
    decltype(&::EVP_CIPHER_CTX_free) cipherContextFree;
    decltype(&::EVP_CIPHER_CTX_ctrl) cipherContextControl;
    decltype(&::EVP_EncryptInit_ex) encryptInit;
    decltype(&::EVP_EncryptUpdate) encryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal;
    decltype(&::EVP_DecryptInit_ex) decryptInit;
    decltype(&::EVP_DecryptUpdate) decryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) decryptFinal;
};

// The library's functions, loaded by the first call from whichever thread makes it;
// nullptr when the library or one of its functions cannot be loaded (then every digest
// and cipher fails).
const Functions* library();

// The functions of the shared library of that name, or nothing when it cannot be
// loaded or lacks one of them. library() is this of "libcrypto.so.3", made once.
std::optional<Functions> load(const char* libraryName);

// For tests: library() loads the library of this name from its next call on (nullptr:
// "libcrypto.so.3" again), so that a test can see what callers do without one. Pointers
// library() gave before stay valid.
void useLibraryForTesting(const char* libraryName);

// Overwrites secrets in a way the compiler cannot leave out; needs no library.
void wipe(void* bytes, std::size_t count) noexcept;

}  // namespace Platform::Crypto
