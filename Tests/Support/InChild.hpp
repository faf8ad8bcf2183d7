#pragma once
// Runs work that must neither hang nor read without end in a child process, so that a
// test of it fails instead of blocking the suite or exhausting the machine's memory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>

// The address sanitizer reserves far more address space than any limit would allow.
#if defined(__SANITIZE_ADDRESS__)
#define ORVO_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef ORVO_TEST_UNDER_ASAN
#define ORVO_TEST_UNDER_ASAN 0
#endif

namespace TestSupport {

// True when `work` returned in a child process. The child is ended by an alarm after
// `seconds` (only ever reached when the work blocks) and, outside the address sanitizer,
// cannot map more than 4 GiB, so that reading a device without end fails quickly.
inline bool finishesInChild(const std::function<void()>& work, unsigned seconds = 60) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(seconds);
#if !ORVO_TEST_UNDER_ASAN
        const rlimit limit{4ull << 30, 4ull << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace TestSupport
