// The one reader of whole files that a user or a site may have placed: regular files
// only, with a bound. Kept apart from the writers so that the stub, which reads
// property lists and nothing else, can build it alone.
#include "Platform/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Platform::Files {

std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, std::error_code* why,
                                FinalLink link) {
    auto failure = [why](int error) -> std::optional<std::string> {
        if (why) *why = std::error_code(error, std::generic_category());
        return std::nullopt;
    };
    // Non-blocking, so that opening a pipe with no writer returns at once.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (link == FinalLink::refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return failure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return failure(error);
    }
    std::string bytes;
    if (info.st_size > 0) bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), maxBytes));
    char buffer[65536];
    while (true) {
        // One byte more than the limit at most: a file that reaches it is too large.
        const std::size_t room = maxBytes - bytes.size();
        const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > room) {
            ::close(fd);
            return failure(EFBIG);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace Platform::Files
