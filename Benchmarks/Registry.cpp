// Listing the registry (file reads, record decoding, name order) and mapping a
// packaged-file request, the two registry-side operations that run often.
#include "OrvoCore/Registry.hpp"
#include "OrvoCore/StubBundle.hpp"
#include "Platform/Files.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace fs = std::filesystem;
using namespace OrvoCore;

namespace {

// Each benchmark prepares its own temporary folder outside the timed loop and removes it
// afterwards, so the cases share no state. The records come from one builder whose output depends
// only on the index, which keeps the data the same from run to run. Listing works on as many
// records as the argument asks for, saving repeats one record, and the packaged lookup resolves
// one encoded path again and again.
AppRecord record(int i) {
    std::string id = "app-" + std::to_string(i);
    // Names do not follow the index, so name order differs from the order of saving: 1 gives "Mail
    // 919", 2 gives "chat 838" and 3 gives "Mail 757".
    return AppRecord(id, (i % 2 ? "Mail " : "chat ") + std::to_string(i * 7919 % 1000), AppKind::remote,
                     "https://example.com/" + id, "https://example.com/", "#112233", false,
                     {Capability::notifications, Capability::badge}, {Capability::badge},
                     {AppCommand("compose", "Compose", std::nullopt, {"write", "new"})},
                     WindowConfig(1200, 800, "default"), "/home/me/Applications/Orvo Apps/" + id + ".app",
                     Platform::Date{1740821400}, "example.com");
}

void RegistryAll(benchmark::State& state) {
    fs::path dir = Platform::Files::makeTemporaryFolder("registry-bench");
    Registry registry(dir);
    for (int i = 0; i < state.range(0); ++i) {
        registry.save(record(i));
        registry.setBadge(record(i).id, i);
    }
    for (auto _ : state) benchmark::DoNotOptimize(registry.all());
    // The rate counts records, not listings: with the argument 50, one pass adds 50 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(RegistryAll)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void RegistrySave(benchmark::State& state) {
    fs::path dir = Platform::Files::makeTemporaryFolder("registry-bench");
    Registry registry(dir);
    AppRecord r = record(1);
    for (auto _ : state) registry.save(r);
    fs::remove_all(dir);
}
BENCHMARK(RegistrySave)->Unit(benchmark::kMicrosecond);

void PackagedFile(benchmark::State& state) {
    fs::path root = Platform::Files::makeTemporaryFolder("packaged-bench");
    fs::create_directories(root / "assets" / "js");
    Platform::Files::writeAtomically(root / "assets" / "js" / "main.js", "x");
    // "%2E" is an encoded dot, so the path has to be decoded before it names the main.js written
    // above.
    for (auto _ : state) benchmark::DoNotOptimize(StubBundle::packagedFile(root, "/assets/js/main%2Ejs"));
    fs::remove_all(root);
}
BENCHMARK(PackagedFile)->Unit(benchmark::kMicrosecond);

}  // namespace
