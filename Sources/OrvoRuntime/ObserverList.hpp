#pragma once
// Lists of callbacks that platforms keep for observers: adding one hands out a token whose
// end removes it again, and a list may outlive its tokens or they it.
#include "OrvoRuntime/Platform.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace OrvoRuntime {

// A list of callbacks whose tokens remove them again.
template <typename... Args>
class ObserverList {
public:
    ObservationToken add(std::function<void(Args...)> callback);
    void notify(Args... args) const;
    std::size_t size() const { return entries_->size(); }

private:
    using Map = std::map<std::uint64_t, std::function<void(Args...)>>;
    std::shared_ptr<Map> entries_ = std::make_shared<Map>();
    std::uint64_t next_ = 0;
};

// An observation that removes nothing (for services that never report changes).
inline ObservationToken inertObservation() { return std::make_unique<Observation>(); }

// ------------------------------------------------------------------ template bodies

namespace ObserverListDetail {
template <typename Map>
class ListToken final : public Observation {
public:
    ListToken(std::weak_ptr<Map> map, std::uint64_t key) : map_(std::move(map)), key_(key) {}
    ~ListToken() override {
        if (auto map = map_.lock()) map->erase(key_);
    }

private:
    std::weak_ptr<Map> map_;
    std::uint64_t key_;
};
}  // namespace ObserverListDetail

template <typename... Args>
ObservationToken ObserverList<Args...>::add(std::function<void(Args...)> callback) {
    const auto key = next_++;
    entries_->emplace(key, std::move(callback));
    return std::make_unique<ObserverListDetail::ListToken<Map>>(entries_, key);
}

template <typename... Args>
void ObserverList<Args...>::notify(Args... args) const {
    // A callback may add or remove observers: run over a snapshot of the keys and skip
    // the ones removed meanwhile.
    std::vector<std::uint64_t> keys;
    for (const auto& entry : *entries_) keys.push_back(entry.first);
    auto entries = entries_;
    for (auto key : keys) {
        auto it = entries->find(key);
        if (it == entries->end()) continue;
        auto callback = it->second;
        callback(args...);
    }
}

}  // namespace OrvoRuntime
