#pragma once
// What the features of a web app share: the app's record, its main window and the main
// web view. The delegate owns and changes them; a feature only reads them through this
// interface, and keeps its own state to itself.
#include "OrvoCore/AppModel.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "Platform/Url.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace OrvoRuntime {

class AppParts {
public:
    // The record the app runs with; absent until start-up has loaded it.
    virtual const std::optional<OrvoCore::AppRecord>& record() const = 0;
    // The main window and its web view; null until they are built.
    virtual Window* window() const = 0;
    virtual WebView* webView() const = 0;

    // The record's scope as an address, else its start address.
    std::optional<Platform::Url> scopeURL() const {
        const auto& current = record();
        if (!current) return std::nullopt;
        if (auto scope = Platform::Url::parse(current->scope)) return scope;
        return Platform::Url::parse(current->startURL);
    }

protected:
    AppParts() = default;
    AppParts(const AppParts&) = default;
    AppParts& operator=(const AppParts&) = default;
    ~AppParts() = default;
};

// Work a feature hands to the main queue or to a callback that may outlive it: it runs
// only while the feature that made it still exists.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    template <typename... Args>
    std::function<void(Args...)> guard(std::function<void(Args...)> work) const {
        return [alive = token(), work = std::move(work)](Args... args) {
            if (alive.lock()) work(std::forward<Args>(args)...);
        };
    }
    // Expires when the feature ends.
    std::weak_ptr<const char> token() const { return alive_; }

private:
    std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

}  // namespace OrvoRuntime
