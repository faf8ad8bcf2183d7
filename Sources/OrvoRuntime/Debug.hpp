#pragma once
// The debug channel: log lines with ORVO_DEBUG=1, requests from a developer's tools
// (a snapshot of the page, or a script's answer, written to files the request names),
// and the page summary written to the file ORVO_DEBUG_DUMP names after every load.
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <string>
#include <string_view>

namespace OrvoRuntime {

class DebugChannel {
public:
    DebugChannel(RuntimePlatform& platform, const AppParts& app);
    DebugChannel(const DebugChannel&) = delete;
    DebugChannel& operator=(const DebugChannel&) = delete;

    // Whether ORVO_DEBUG is "1" (read once).
    bool enabled() const { return enabled_; }
    // Writes the line to the system log, only when enabled.
    void log(std::string_view line) const;
    // Starts taking debug requests (once).
    void listen();
    bool listening() const { return static_cast<bool>(observer_); }
    // Handles one debug request: its details as a JSON object with "app", "out" and
    // "snap" or "js".
    void handle(const std::string& userInfoJson);
    // Writes the page summary a while after a load, when the environment names a file.
    void dumpSoon();
    // The answer written for a script run by a debug request.
    static std::string answer(const ScriptResult& result);

private:
    RuntimePlatform& platform_;
    const AppParts& app_;
    const bool enabled_;
    Lifetime lifetime_;
    ObservationToken observer_;
};

}  // namespace OrvoRuntime
