#include "Platform/Crypto.hpp"

#include <dlfcn.h>
#include <string.h>

namespace Platform::Crypto {

namespace {

template <typename Function>
bool resolveCryptoFunction(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace

std::optional<Functions> load(const char* libraryName) {
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    Functions f{};
    const bool found = resolveCryptoFunction(handle, "SHA1", f.sha1) &&
                       resolveCryptoFunction(handle, "SHA256", f.sha256) &&
                       resolveCryptoFunction(handle, "EVP_chacha20_poly1305", f.chacha20Poly1305) &&
                       resolveCryptoFunction(handle, "EVP_CIPHER_CTX_new", f.cipherContextNew) &&
                       resolveCryptoFunction(handle, "EVP_CIPHER_CTX_free", f.cipherContextFree) &&
                       resolveCryptoFunction(handle, "EVP_CIPHER_CTX_ctrl", f.cipherContextControl) &&
                       resolveCryptoFunction(handle, "EVP_EncryptInit_ex", f.encryptInit) &&
                       resolveCryptoFunction(handle, "EVP_EncryptUpdate", f.encryptUpdate) &&
                       resolveCryptoFunction(handle, "EVP_EncryptFinal_ex", f.encryptFinal) &&
                       resolveCryptoFunction(handle, "EVP_DecryptInit_ex", f.decryptInit) &&
                       resolveCryptoFunction(handle, "EVP_DecryptUpdate", f.decryptUpdate) &&
                       resolveCryptoFunction(handle, "EVP_DecryptFinal_ex", f.decryptFinal);
    if (!found) {
        ::dlclose(handle);
        return std::nullopt;
    }
    // The library stays loaded for the life of the process: the functions point into it.
    return f;
}

const Functions* library() {
    static const std::optional<Functions> loaded = load("libcrypto.so.3");
    return loaded ? &*loaded : nullptr;
}

void wipe(void* bytes, std::size_t count) noexcept {
    ::explicit_bzero(bytes, count);
}

}  // namespace Platform::Crypto
