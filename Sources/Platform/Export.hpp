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

#define ORVO_EXPORT __attribute__((visibility("default")))
#define ORVO_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define ORVO_EXPORT_END _Pragma("GCC visibility pop")
