#include "Platform/Crypto.hpp"

#include "Platform/SharedLibrary.hpp"

#include <dlfcn.h>
#include <string.h>

namespace Platform::Crypto {

std::optional<Functions> load(const char* libraryName) {
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    using SharedLibrary::resolve;
    Functions f{};
    const bool found = resolve(handle, "SHA1", f.sha1) &&
                       resolve(handle, "SHA256", f.sha256) &&
                       resolve(handle, "EVP_chacha20_poly1305", f.chacha20Poly1305) &&
                       resolve(handle, "EVP_CIPHER_CTX_new", f.cipherContextNew) &&
                       resolve(handle, "EVP_CIPHER_CTX_free", f.cipherContextFree) &&
                       resolve(handle, "EVP_CIPHER_CTX_ctrl", f.cipherContextControl) &&
                       resolve(handle, "EVP_EncryptInit_ex", f.encryptInit) &&
                       resolve(handle, "EVP_EncryptUpdate", f.encryptUpdate) &&
                       resolve(handle, "EVP_EncryptFinal_ex", f.encryptFinal) &&
                       resolve(handle, "EVP_DecryptInit_ex", f.decryptInit) &&
                       resolve(handle, "EVP_DecryptUpdate", f.decryptUpdate) &&
                       resolve(handle, "EVP_DecryptFinal_ex", f.decryptFinal);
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
