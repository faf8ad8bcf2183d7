#pragma once
// The Dock badge: set by the page ("badge.set") or taken from the count in its title, and
// stored in the registry for the host. A burst of changes is not stored change by change:
// the first is stored at once, the rest wait until the write interval has passed since
// the last write, and only the latest is stored then.
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace OrvoRuntime {

class DockBadge {
public:
    static constexpr std::chrono::milliseconds writeInterval{200};

    DockBadge(RuntimePlatform& platform, const AppParts& app, const OrvoCore::Registry& registry)
        : platform_(platform), app_(app), registry_(registry) {}
    DockBadge(const DockBadge&) = delete;
    DockBadge& operator=(const DockBadge&) = delete;

    // The page's badge: a count (none below 1), or absent for a badge without a number
    // (the bullet, stored as 1).
    void set(std::optional<std::int64_t> count);
    // The count in the page's title, for an app that takes its badge from the title, while
    // the page shown is inside the scope; nothing when it equals the last title count.
    void fromTitle(const std::string& title);
    // Stores the number a burst of changes left waiting, and tells the host.
    void storePending();

    // The count the page title gave last.
    std::int64_t titleCount() const { return titleCount_; }

private:
    void show(const std::optional<std::string>& label, std::int64_t stored);

    RuntimePlatform& platform_;
    const AppParts& app_;
    const OrvoCore::Registry& registry_;
    std::int64_t titleCount_ = 0;
    std::optional<std::int64_t> pending_;
    std::optional<double> lastWrite_;
    bool scheduled_ = false;
    Lifetime lifetime_;
};

}  // namespace OrvoRuntime
