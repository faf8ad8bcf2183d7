/*
 * Joins each chunk to the bytes left over from earlier ones, cuts out the lines that are now
 * complete and keeps only the unfinished tail.
 */
#include "OrvoCore/LineBuffer.hpp"

#include <cstring>

namespace OrvoCore {

std::vector<std::string> LineBuffer::append(std::string_view chunk) {
    pending_.append(chunk);
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t from = searched_;
    while (from < pending_.size()) {
        const void* hit = std::memchr(pending_.data() + from, '\n', pending_.size() - from);
        if (hit == nullptr) break;
        auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - pending_.data());
        lines.emplace_back(pending_, start, end - start);
        start = end + 1;
        from = start;
    }
    // Erased once, after the loop, because start and from are offsets into pending_ that an
    // earlier erase would shift.
    if (!lines.empty()) pending_.erase(0, start);
    searched_ = pending_.size();
    return lines;
}

}  // namespace OrvoCore
