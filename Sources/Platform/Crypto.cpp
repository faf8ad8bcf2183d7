/*
 * Binds to libcrypto at run time, so the program starts without it and callers must handle a null
 * result. The first library() call loads the functions through load() and publishes them in one
 * shared Loader; later calls read two atomics without locking. A failed load is remembered too and
 * not tried again until useLibraryForTesting() resets the state.
 */
#include "Platform/Crypto.hpp"

#include "Platform/SharedLibrary.hpp"

#include <dlfcn.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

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
    // One failed lookup discards the whole table, so a caller gets all twelve functions or none.
    if (!found) {
        ::dlclose(handle);
        return std::nullopt;
    }
    // The library stays loaded for the life of the process: the functions point into it.
    return f;
}

namespace {

constexpr const char* systemLibrary = "libcrypto.so.3";

// The mutex covers the name and the deque; the two atomics are also read without it.
struct Loader {
    std::mutex guard;
    std::string name = systemLibrary;
    std::atomic<bool> tried{false};
    std::atomic<const Functions*> current{nullptr};
    // Every set of functions loaded, never removed: a pointer handed out stays valid.
    std::deque<Functions> loaded;
};

Loader& loader() {
    static Loader instance;
    return instance;
}

}  // namespace

const Functions* library() {
    Loader& l = loader();
    if (l.tried.load(std::memory_order_acquire)) return l.current.load(std::memory_order_acquire);
    std::lock_guard lock(l.guard);
    // Another thread may have finished loading while this one waited for the lock.
    if (!l.tried.load(std::memory_order_relaxed)) {
        const Functions* functions = nullptr;
        // A deque leaves its elements in place when it grows at the end, so the address taken here
        // holds after later loads.
        if (auto found = load(l.name.c_str())) functions = &l.loaded.emplace_back(*found);
        l.current.store(functions, std::memory_order_release);
        // Set last: a thread that sees this flag without the lock must also see the pointer stored
        // before it.
        l.tried.store(true, std::memory_order_release);
    }
    return l.current.load(std::memory_order_acquire);
}

void useLibraryForTesting(const char* libraryName) {
    Loader& l = loader();
    std::lock_guard lock(l.guard);
    // Null goes back to the system library; the next library() call does the loading.
    l.name = libraryName ? libraryName : systemLibrary;
    l.current.store(nullptr, std::memory_order_release);
    l.tried.store(false, std::memory_order_release);
}

// A plain memset on memory about to be released may be optimized away; explicit_bzero is not.
void wipe(void* bytes, std::size_t count) noexcept {
    ::explicit_bzero(bytes, count);
}

}  // namespace Platform::Crypto
