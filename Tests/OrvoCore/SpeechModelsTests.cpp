/*
 * Covers the table of speech models, the traits of their engines and the list of languages, then
 * SharedLoad, which runs loads in the background and gives callers a shared future. Asking for the
 * current key joins its load, while another key replaces it. A replaced or dropped load still
 * delivers to those already waiting, but it must not count as ready. Most of the load tests hold a
 * load at a gate until the test opens it, so the order of events is chosen rather than left to
 * timing. A final stress test mixes joins, replacements and drops across threads.
 */
#include "OrvoCore/SpeechModels.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

using namespace OrvoCore;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------- catalogue and languages

TEST(SpeechModel, CatalogueRowsAndFind) {
    const auto& models = SpeechModel::catalog();
    ASSERT_EQ(models.size(), 7u);
    // Engines and variants are matched to the models by position, so adding or moving a model
    // means changing both arrays, the count and the index of the row without a size.
    const SpeechModel::Engine engines[] = {SpeechModel::Engine::parakeet, SpeechModel::Engine::parakeet,
                                           SpeechModel::Engine::senseVoice, SpeechModel::Engine::whisper,
                                           SpeechModel::Engine::whisper,   SpeechModel::Engine::whisper,
                                           SpeechModel::Engine::apple};
    const char* variants[] = {"v3", "v2", "small", "openai_whisper-large-v3-v20240930_turbo_632MB",
                              "openai_whisper-small_216MB", "openai_whisper-base", ""};
    std::set<std::string> ids;
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(models[i].engine, engines[i]) << i;
        EXPECT_EQ(models[i].variant, variants[i]) << i;
        EXPECT_FALSE(models[i].name.empty()) << i;
        EXPECT_FALSE(models[i].id.empty()) << i;
        EXPECT_EQ(models[i].size.empty(), i == 6) << i;  // only the built-in model has no download
        ids.insert(models[i].id);
        EXPECT_EQ(SpeechModel::find(models[i].id), models[i]);  // ids are unique: find gives the row
    }
    EXPECT_EQ(ids.size(), 7u);
    EXPECT_EQ(models[1].name, "Parakeet v2");
    EXPECT_EQ(models[0].languages, "25 European languages, detected as you speak. Fast.");
    EXPECT_EQ(models[2].id, "sensevoice-small");
    EXPECT_EQ(models[2].name, "SenseVoice Small");
    EXPECT_EQ(models[3].id, "whisper-large-v3-turbo");
    EXPECT_EQ(models[3].languages, "Almost any language. The most accurate, and the slowest.");
    EXPECT_EQ(models[4].id, "whisper-small");
    EXPECT_EQ(models[4].name, "Whisper small");
    EXPECT_EQ(models[4].size, "220 MB");
    EXPECT_EQ(models[5].id, "whisper-base");
    EXPECT_EQ(models[5].languages, "Almost any language. Small and quick, less accurate.");
    EXPECT_EQ(models[6].languages, "The model built into macOS 26 and later. Nothing to download here.");

    const auto apple = SpeechModel::find("apple");
    ASSERT_TRUE(apple.has_value());
    EXPECT_EQ(apple->engine, SpeechModel::Engine::apple);
    EXPECT_FALSE(apple->needsDownload());
    EXPECT_TRUE(apple->takesLanguage());
    // Ids must match in full: a change of case, a mere prefix or a trailing space finds nothing.
    for (const char* id : {"Apple", "", "whisper", "whisper-small "}) EXPECT_FALSE(SpeechModel::find(id)) << id;
}

TEST(SpeechModel, EngineTextsAndTraits) {
    // Rows stand in the order of allCases(), which is compared by index below.
    struct Row {
        SpeechModel::Engine engine;
        const char* raw;
        bool takesLanguage;
        bool needsDownload;
    };
    const Row rows[] = {
        {SpeechModel::Engine::parakeet, "parakeet", false, true},
        {SpeechModel::Engine::senseVoice, "senseVoice", false, true},
        {SpeechModel::Engine::whisper, "whisper", true, true},
        {SpeechModel::Engine::apple, "apple", true, false},
    };
    ASSERT_EQ(SpeechModel::Engine::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(SpeechModel::Engine::allCases()[i], row.engine);
        EXPECT_EQ(row.engine.rawValue(), row.raw);
        EXPECT_EQ(SpeechModel::Engine::fromRawValue(row.raw), row.engine);
        // The last three texts are left empty, so both answers must come from the engine and not,
        // say, from an empty size.
        const SpeechModel model{"id", "name", row.engine, "", "", ""};
        EXPECT_EQ(model.takesLanguage(), row.takesLanguage) << row.raw;
        EXPECT_EQ(model.needsDownload(), row.needsDownload) << row.raw;
    }
    for (const char* text : {"sensevoice", "Whisper", "", "apple "})
        EXPECT_FALSE(SpeechModel::Engine::fromRawValue(text)) << text;
}

TEST(VoiceLanguage, ListInOrder) {
    // Order is part of what is checked, with the empty code for automatic detection first.
    const auto& all = VoiceLanguage::all();
    const char* codes[] = {"", "en", "zh", "yue", "ja", "ko", "es", "fr", "de", "it", "pt", "hi"};
    // A null entry means the exact name is not fixed here. Those rows, "es" and "de", need only a
    // name that is not empty.
    const char* names[] = {"Automatic", "English", "Chinese", "Cantonese", "Japanese", "Korean",
                           nullptr,     "French",  nullptr,   "Italian",   "Portuguese", "Hindi"};
    ASSERT_EQ(all.size(), std::size(codes));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].code, codes[i]);
        if (names[i]) {
            EXPECT_EQ(all[i].name, names[i]);
        }
        EXPECT_FALSE(all[i].name.empty());
    }
}

// ---------------------------------------------------------------- SharedLoad

// A load the test finishes when it chooses, counting how often it was started.
struct GatedLoad {
    // A promise can be fulfilled once, so open() may be called once per object. Opening before the
    // load starts is fine: the wait then returns at once.
    std::promise<void> gate;
    // Must be declared after the gate, because members are initialised in order of declaration and
    // this one takes its future from it. Being shared, it lets several loads wait on the same
    // gate.
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> calls{0};
    // Read after the gate opens, so a test has to set it before calling open().
    std::atomic<bool> fail{false};

    // The returned callback refers to this object, which must stay alive until the load has run.
    // The value is copied into it. Callbacks made from one object share the counter, so a total of
    // 1 shows that a joining caller's callback did not run.
    SharedLoad<std::string>::Load make(std::string value) {
        return [this, value] {
            // Counted before the wait, so a load held at the gate already shows as started.
            ++calls;
            opened.wait();
            if (fail) throw std::runtime_error("load failed: " + value);
            return value;
        };
    }
    void open() { gate.set_value(); }
};

// The long limit makes a stuck load fail the test instead of hanging it. A load that works returns
// well before that.
bool finishesSoon(const std::shared_future<std::string>& future) {
    return future.wait_for(10s) == std::future_status::ready;
}

TEST(SharedLoad, ConcurrentRequestsShareOneLoad) {
    SharedLoad<std::string> loads;
    GatedLoad small;
    EXPECT_FALSE(loads.ready());

    auto first = loads.value("whisper-small", small.make("model S"));
    // A second caller on another thread joins the running load.
    std::shared_future<std::string> second;
    // The join can return only if value() does not wait for the load, since the gate is still
    // closed. It also makes sure the future is assigned before it is used below.
    std::thread([&] { second = loads.value("whisper-small", small.make("other")); }).join();
    EXPECT_FALSE(loads.isReady("whisper-small"));
    // Cannot fail on a slow machine, because the load has no way past the closed gate.
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout);

    small.open();
    ASSERT_TRUE(finishesSoon(first));
    ASSERT_TRUE(finishesSoon(second));
    EXPECT_EQ(first.get(), "model S");
    // The joining caller passed a callback that would give "other", so this text shows whose load
    // ran.
    EXPECT_EQ(second.get(), "model S");
    EXPECT_EQ(small.calls, 1);
    // Asked as soon as the futures are ready, so the load has to be marked ready no later than its
    // waiters wake.
    EXPECT_TRUE(loads.isReady("whisper-small"));
    EXPECT_FALSE(loads.isReady("whisper-base"));
    EXPECT_EQ(loads.ready(), "whisper-small");

    // A finished load hands back its value without calling the callback.
    bool called = false;
    auto again = loads.value("whisper-small", [&] {
        called = true;
        return std::string("fresh");
    });
    EXPECT_EQ(again.get(), "model S");
    EXPECT_FALSE(called);
}

TEST(SharedLoad, AnotherKeyReplacesTheLoadButOldWaitersGetTheirValue) {
    // Both orders of finishing: the replaced load must never mark itself ready.
    for (bool oldFinishesFirst : {true, false}) {
        SCOPED_TRACE(oldFinishesFirst ? "old load finishes first" : "new load finishes first");
        SharedLoad<std::string> loads;
        GatedLoad base, small;
        auto baseValue = loads.value("whisper-base", base.make("model B"));
        // From here "whisper-small" is the current key, while the first load is still held at its
        // own gate.
        auto smallValue = loads.value("whisper-small", small.make("model S"));

        if (oldFinishesFirst) {
            base.open();
            ASSERT_TRUE(finishesSoon(baseValue));
            // The old load has finished and the new one is still held, so no key may be reported
            // as ready.
            EXPECT_FALSE(loads.ready());
            small.open();
            ASSERT_TRUE(finishesSoon(smallValue));
        } else {
            small.open();
            ASSERT_TRUE(finishesSoon(smallValue));
            base.open();
            ASSERT_TRUE(finishesSoon(baseValue));
        }
        EXPECT_EQ(baseValue.get(), "model B");
        EXPECT_EQ(smallValue.get(), "model S");
        // The result is the same in both orders. With the new load first, the late finish of the
        // old one must not overwrite it.
        EXPECT_EQ(loads.ready(), "whisper-small");
        EXPECT_FALSE(loads.isReady("whisper-base"));

        // The replaced model is loaded again when asked for.
        GatedLoad baseAgain;
        baseAgain.open();
        // The different text tells a real reload from a kept "model B".
        auto reloaded = loads.value("whisper-base", baseAgain.make("model B2"));
        EXPECT_EQ(reloaded.get(), "model B2");
        EXPECT_EQ(baseAgain.calls, 1);
        EXPECT_EQ(loads.ready(), "whisper-base");
    }
}

TEST(SharedLoad, FailedLoadIsForgotten) {
    SharedLoad<std::string> loads;
    GatedLoad failing;
    failing.fail = true;
    auto first = loads.value("whisper-small", failing.make("x"));
    // Joins the load that is about to fail, so its own callback does not run and both callers
    // receive the one exception.
    auto joined = loads.value("whisper-small", failing.make("y"));
    failing.open();
    EXPECT_THROW(first.get(), std::runtime_error);
    EXPECT_THROW(joined.get(), std::runtime_error);
    EXPECT_EQ(failing.calls, 1);
    EXPECT_FALSE(loads.isReady("whisper-small"));
    EXPECT_FALSE(loads.ready());

    GatedLoad retry;
    retry.open();
    // The retry comes right after the failure reached its waiters. If the failed load could still
    // be joined at that point, this would throw again instead of starting a new load.
    EXPECT_EQ(loads.value("whisper-small", retry.make("model S")).get(), "model S");
    EXPECT_EQ(retry.calls, 1);
    EXPECT_TRUE(loads.isReady("whisper-small"));

    // An empty callback fails the same way instead of crashing the load thread.
    auto empty = loads.value("apple", SharedLoad<std::string>::Load());
    EXPECT_THROW(empty.get(), std::bad_function_call);
    // The request for "apple" had already displaced the finished "whisper-small", so once it fails
    // nothing is left to be ready.
    EXPECT_FALSE(loads.ready());
}

TEST(SharedLoad, FailureOfAReplacedLoadLeavesTheCurrentOne) {
    SharedLoad<std::string> loads;
    GatedLoad old, current;
    old.fail = true;
    auto oldValue = loads.value("whisper-base", old.make("B"));
    auto currentValue = loads.value("whisper-small", current.make("S"));
    old.open();
    // Cleaning up after a failure must remove the entry only if it still belongs to the failed
    // load. Here the entry is already that of "whisper-small", whose load is still running.
    EXPECT_THROW(oldValue.get(), std::runtime_error);
    // Still the current load: joining it does not start another.
    auto joined = loads.value("whisper-small", current.make("again"));
    current.open();
    EXPECT_EQ(joined.get(), "S");
    EXPECT_EQ(current.calls, 1);
    EXPECT_EQ(loads.ready(), "whisper-small");
}

TEST(SharedLoad, DropByKeyOrAll) {
    SharedLoad<std::string> loads;
    GatedLoad base;
    base.open();
    EXPECT_EQ(loads.value("whisper-base", base.make("B")).get(), "B");

    // Dropping a key that is not the current one changes nothing.
    loads.drop("apple");
    EXPECT_TRUE(loads.isReady("whisper-base"));
    loads.drop("whisper-base");
    EXPECT_FALSE(loads.ready());

    EXPECT_EQ(loads.value("whisper-base", base.make("B2")).get(), "B2");
    // The gate stays open, so the second load runs through at once. The count of 2 shows that the
    // drop forced a new load.
    EXPECT_EQ(base.calls, 2);
    loads.drop();
    EXPECT_FALSE(loads.ready());
    loads.drop();  // nothing to drop: harmless

    // Dropping a running load: its caller still gets the value, nothing becomes ready.
    GatedLoad running;
    auto value = loads.value("whisper-small", running.make("S"));
    // Dropping forgets the load but does not cancel it.
    loads.drop("whisper-small");
    running.open();
    EXPECT_EQ(value.get(), "S");
    EXPECT_FALSE(loads.ready());
}

TEST(SharedLoad, CallbackMayUseTheObjectAndOutliveIt) {
    // Declared outside the inner block so that the future outlives the object that gave it out.
    std::shared_future<std::string> value;
    GatedLoad gate;
    std::promise<void> used;
    {
        SharedLoad<std::string> loads;
        value = loads.value("whisper-small", [&loads, &gate, &used] {
            // Runs outside the lock: these must not deadlock.
            const bool ready = loads.isReady("whisper-small");
            loads.drop("apple");
            used.set_value();
            gate.opened.wait();  // the object is gone by now
            return std::string(ready ? "ready?" : "loaded");
        });
        // Keeps the object alive until the callback has made its last use of it. Without this wait
        // the block could end first and leave the callback with a dangling reference.
        ASSERT_EQ(used.get_future().wait_for(10s), std::future_status::ready);
    }
    // Reached only if destroying the object did not wait for its running load, which stays held
    // until this call.
    gate.open();
    ASSERT_TRUE(finishesSoon(value));
    EXPECT_EQ(value.get(), "loaded");
}

TEST(SharedLoad, ManyThreadsAlwaysGetTheirOwnKeysValue) {
    SharedLoad<std::string> loads;
    std::atomic<int> calls{0};
    const std::string keys[] = {"whisper-small", "whisper-base", "apple"};
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread keeps a key for seven rounds and then moves to the next, starting at
                // its own offset. Thread 0 uses "whisper-small" for rounds 0 to 6 and
                // "whisper-base" for 7 to 13, while thread 1 begins with "whisper-base". This
                // mixes joining with replacing.
                const std::string& key = keys[(t + i / 7) % 3];
                // The key is copied into the callback, which runs on another thread and must not
                // depend on the loop's reference.
                auto future = loads.value(key, [&calls, key] {
                    ++calls;
                    std::this_thread::yield();
                    return "value of " + key;
                });
                // Another thread may have replaced this load by now, yet the future must still
                // give the value of the key it was asked for.
                if (future.get() != "value of " + key) ++wrong;
                // Rounds 0, 50, 100 and 150 also drop the key, possibly while others are loading
                // it.
                if (i % 50 == 0) loads.drop(key);
                (void)loads.isReady(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    // How many loads run depends on how the threads interleave, so only a lower bound can be
    // checked.
    EXPECT_GE(calls.load(), 1);
    // Settled: the current load's key, if any, is ready once its value is asked for again.
    auto last = loads.value("apple", [] { return std::string("value of apple"); });
    // With the other threads joined, nothing can replace this load before the check that follows.
    EXPECT_EQ(last.get(), "value of apple");
    EXPECT_TRUE(loads.isReady("apple"));
}

}  // namespace
