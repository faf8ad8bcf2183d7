/*
 * Replaces files so that a reader of the target path finds either the old content or the new, not
 * a half-written mix: data goes to a randomly named sibling, is flushed, then renamed over the
 * target. A failure after the sibling is created removes it and throws with the system's error.
 * Two helpers make temporary folders and find the home folder.
 */
#include "Platform/Files.hpp"

#include "Platform/Digest.hpp"
#include "Platform/Random.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace Platform::Files {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A short name of fixed length, whatever the final name's length: a dot name ending in
// ".tmp", which no listing of records or notes picks up.
std::string temporaryName() {
    const auto random = Random::bytes(8);
    return "." + Digest::hex(random.data(), random.size()) + ".tmp";
}

}  // namespace

void writeAtomically(const fs::path& path, std::string_view data, mode_t mode) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    fs::path temporary = folder / temporaryName();
    // O_EXCL makes a name that already exists fail here instead of overwriting that file.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) fail("cannot create a temporary file", temporary, errno);
    // This does not return, so no later step runs; the error is passed by value before close and
    // unlink can change errno.
    auto cleanup = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail("cannot write the file", path, error);
    };
    // open() applies the umask; give the file exactly the mode asked for.
    if (::fchmod(fd, mode) != 0) cleanup(errno);
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            cleanup(errno);
        }
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten one.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) cleanup(errno);
    // Handled without cleanup, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write the file", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace the file", path, error);
    }
}

fs::path makeTemporaryFolder(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so pattern becomes the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a temporary folder", pattern, errno);
    return pattern;
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

}  // namespace Platform::Files
