/*
 * Queues work onto GLib's default main context and pumps that context by hand until a condition
 * holds.
 */
#include "OrvoDesktop/Linux/MainLoop.hpp"

#include <glib.h>

#include <thread>

namespace OrvoRuntime::Linux {

void postToMainLoop(std::function<void()> work) {
    auto* kept = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        kept, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The iteration does not block, so the deadline is checked even when no event comes; the
        // short sleep keeps an idle loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace OrvoRuntime::Linux
