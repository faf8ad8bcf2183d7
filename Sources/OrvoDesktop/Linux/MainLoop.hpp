#pragma once
// The process's main loop (GLib's default main context), which the toolkit, the session
// bus and the X display connection of the desktop services all run on.
#include <chrono>
#include <functional>

namespace OrvoRuntime::Linux {

// Runs `work` on the main loop after the current event, never inside it. May be called
// from any thread.
void postToMainLoop(std::function<void()> work);

// Runs the main loop until `done` answers true or `limit` passes; true when `done` did.
// For tests that drive windows, web views and services without running an application.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace OrvoRuntime::Linux
