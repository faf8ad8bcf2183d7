#pragma once
// The library's interface for the host. The library is built with hidden symbols; what
// the host application calls is marked with these macros and nothing else is exported:
//  - the core's types and operations (every OrvoCore header puts its declarations between
//    ORVO_EXPORT_BEGIN and ORVO_EXPORT_END), and the platform types the core's interface
//    is written in (addresses, dates, geometry, errors, JSON and property-list values, the
//    hot-key service), whose headers do the same;
//  - friend functions declared in a class and defined out of line (ORVO_EXPORT on the
//    friend declaration: the visibility push does not reach friend declarations);
//  - the runtime's entry point (ORVO_EXPORT).
// Tests and tools that need the layers' internals link the layers themselves.
//
// Every header of the interface includes this one first, so a program compiled in a way
// the library cannot serve stops here, at the first of them it includes, with a sentence
// that says what the library needs. Each #error is followed by an include that cannot be
// found: a missing include is a fatal error to GCC and clang, so compilation ends there
// instead of going on into the headers with a cascade of errors that hide the sentence.
// (GCC has no other way for a header to stop compiling: after its "#pragma GCC error" it
// goes on.) The compilers add their words for a file not found to that line, "No such
// file or directory" or "file not found", so the include's name says no header is missing.

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "libOrvoRuntime's interface is C++20: compile with -std=c++20 (or a later standard)."
#include <orvo: compilation stops at the error above, no header is missing>
#endif

#include <cstddef>  // the standard library's configuration: which library, which ABI

#if defined(_LIBCPP_VERSION)
#error "libOrvoRuntime is built with GNU libstdc++, whose strings and containers its interface passes: compile without -stdlib=libc++."
#include <orvo: compilation stops at the error above, no header is missing>
#elif defined(_GLIBCXX_USE_CXX11_ABI) && !_GLIBCXX_USE_CXX11_ABI
#error "libOrvoRuntime is built with libstdc++'s C++11 ABI (std::__cxx11::string), which its interface passes: compile without -D_GLIBCXX_USE_CXX11_ABI=0."
#include <orvo: compilation stops at the error above, no header is missing>
#endif

#define ORVO_EXPORT __attribute__((visibility("default")))
#define ORVO_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define ORVO_EXPORT_END _Pragma("GCC visibility pop")
