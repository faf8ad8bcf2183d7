#pragma once
// Speech-to-text models: the fixed catalogue the launcher offers, the dictation
// languages, and SharedLoad, which keeps one loaded model for the most recently asked
// key so that concurrent requests for one model share a single load. Downloading,
// loading and running models is the host's work, passed in as the load callback.
#include "OrvoCore/Export.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct SpeechModel {
    // Which recogniser runs the model. Stored as "parakeet", "senseVoice", "whisper", "apple".
    class Engine {
    public:
        enum Case : std::uint8_t { parakeet, senseVoice, whisper, apple };

        constexpr Engine(Case value) : value_(value) {}
        constexpr operator Case() const { return value_; }

        std::string_view rawValue() const;
        // Exactly the four stored texts, case-sensitive.
        static std::optional<Engine> fromRawValue(std::string_view text);
        static const std::array<Engine, 4>& allCases();

    private:
        Case value_;
    };

    std::string id;
    std::string name;
    Engine engine;
    std::string variant;    // the engine's own name for the model files (empty when built in)
    std::string languages;  // one line on the languages covered and the speed
    std::string size;       // download size for display (empty when nothing is downloaded)

    // The engine accepts a chosen dictation language (whisper and the built-in model).
    bool takesLanguage() const { return engine == Engine::whisper || engine == Engine::apple; }
    // Everything but the built-in model is downloaded first.
    bool needsDownload() const { return engine != Engine::apple; }

    // The seven models the launcher offers, in menu order.
    static const std::vector<SpeechModel>& catalog();
    // The first catalogue entry with exactly this id (case-sensitive).
    static std::optional<SpeechModel> find(std::string_view id);

    // Texts compare by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const SpeechModel& a, const SpeechModel& b);
};

// One dictation language; the empty code means automatic detection.
struct VoiceLanguage {
    std::string code;
    std::string name;

    static const std::vector<VoiceLanguage>& all();

    friend bool operator==(const VoiceLanguage&, const VoiceLanguage&) = default;
};

// Keeps one loaded value for the most recently requested key.
//
// - Requests for the key of the current load share it: a running load is joined, a
//   finished one hands back its value without calling the load callback again.
// - A request for another key starts a new load in a thread of its own. The previous
//   load is let go, not cancelled: whoever waits on it still gets its outcome, but it
//   no longer changes this object (a counter tells current loads from replaced ones).
// - A current load that fails is forgotten, so the next request loads afresh.
//
// All operations are safe from any thread and never block on a load; value() returns a
// future whose get() waits for the outcome and rethrows the load's exception. The load
// callback runs outside the lock and may itself call isReady, ready or drop. Loads keep
// their bookkeeping alive on their own, so this object may go away while one runs.
template <typename Value>
class SharedLoad {
public:
    using Load = std::function<Value()>;

    SharedLoad() : shared_(std::make_shared<Shared>()) {}
    SharedLoad(const SharedLoad&) = delete;
    SharedLoad& operator=(const SharedLoad&) = delete;

    // The value for key: the current load's when its key is this one, otherwise a new
    // load that runs `load` in its own thread. The outcome is recorded here (ready, or
    // the load forgotten on failure) before the future delivers it.
    std::shared_future<Value> value(const std::string& key, Load load) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->key && *shared_->key == key && shared_->task) return *shared_->task;

        auto promise = std::make_shared<std::promise<Value>>();
        std::shared_future<Value> future = promise->get_future().share();
        shared_->key = key;
        shared_->ready.reset();
        ++shared_->serial;
        shared_->task = future;
        const std::int64_t serial = shared_->serial;
        try {
            std::thread(&SharedLoad::run, shared_, promise, std::move(load), key, serial).detach();
        } catch (...) {
            // No thread for the load: it fails at once, like a load that threw.
            shared_->forgetIfCurrent(serial);
            promise->set_exception(std::current_exception());
        }
        return future;
    }

    // True when the load for key finished successfully and is still current.
    bool isReady(std::string_view key) const {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->ready && *shared_->ready == key;
    }

    // The key whose load finished successfully and is still current.
    std::optional<std::string> ready() const {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->ready;
    }

    // Forgets the current load when its key is `key`, or whatever it is when no key is
    // given. A running load is let go, not cancelled.
    void drop(std::optional<std::string_view> key = std::nullopt) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (key && (!shared_->key || *shared_->key != *key)) return;
        shared_->forget();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::optional<std::string> key;
        std::optional<std::shared_future<Value>> task;
        std::int64_t serial = 0;
        std::optional<std::string> ready;

        // Callers hold the mutex.
        void forget() {
            key.reset();
            task.reset();
            ready.reset();
            ++serial;
        }
        void forgetIfCurrent(std::int64_t loadSerial) {
            if (serial == loadSerial) forget();
        }
    };

    static void run(std::shared_ptr<Shared> shared, std::shared_ptr<std::promise<Value>> promise, Load load,
                    std::string key, std::int64_t serial) {
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            if (!load) throw std::bad_function_call();
            value.emplace(load());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (value) {
                if (shared->serial == serial) shared->ready = std::move(key);
            } else {
                shared->forgetIfCurrent(serial);
            }
        }
        if (value)
            promise->set_value(std::move(*value));
        else
            promise->set_exception(error);
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace OrvoCore

template <>
struct std::hash<OrvoCore::SpeechModel::Engine> {
    std::size_t operator()(OrvoCore::SpeechModel::Engine engine) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<OrvoCore::SpeechModel::Engine::Case>(engine)));
    }
};

ORVO_EXPORT_END
