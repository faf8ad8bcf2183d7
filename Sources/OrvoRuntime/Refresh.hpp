#pragma once
// Background definition refresh: a remote app re-reads what its site declares about
// itself. The site is read on a worker thread with the platform's web session; the fresh
// record comes back through the main queue.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <functional>
#include <memory>

namespace OrvoRuntime {

class RefreshTask;

class DefinitionRefresh {
public:
    // What a refresh hands back on the main queue: the record it started from and the
    // one made from the site.
    using Fresh = std::function<void(const OrvoCore::AppRecord& start, const OrvoCore::AppRecord& fresh)>;

    DefinitionRefresh(RuntimePlatform& platform, const AppParts& app, const OrvoCore::Registry& registry)
        : platform_(platform), app_(app), registry_(registry) {}
    DefinitionRefresh(const DefinitionRefresh&) = delete;
    DefinitionRefresh& operator=(const DefinitionRefresh&) = delete;
    // Ends a running refresh as `end` does.
    ~DefinitionRefresh() { end(); }

    // Starts reading the site of a remote app, unless a refresh still runs; `fresh` gets
    // the result when the site gave something readable.
    void start(Fresh fresh);
    // Whether a refresh is still reading the site.
    bool running() const;
    // Cancels a running refresh and waits for its worker.
    void end() { task_.reset(); }

private:
    RuntimePlatform& platform_;
    const AppParts& app_;
    const OrvoCore::Registry& registry_;
    std::shared_ptr<RefreshTask> task_;
};

}  // namespace OrvoRuntime
