// Which extension folders have a running process, from a whole process listing: the
// host asks this on every refresh of its extension list.
#include "OrvoCore/ExtensionNaming.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Listing {
    std::string ps;
    std::vector<std::string> folders;
};

// `lines` listing lines like `ps -axo pid,command`, one in ten the node process of an
// extension folder; `folderCount` installed folders, half of them running.
Listing makeListing(int lines, int folderCount) {
    const std::string root = "/home/user/.local/share/Orvo/extensions/";
    Listing listing;
    for (int i = 0; i < folderCount; ++i) listing.folders.push_back(root + "raycast.author-" + std::to_string(i) + ".extension");
    for (int i = 0; i < lines; ++i) {
        listing.ps += "  " + std::to_string(1000 + i) + " ";
        if (i % 10 == 0 && (i / 10) % 2 == 0) {
            listing.ps += "/usr/bin/node --enable-source-maps /opt/orvo/runner.js " + listing.folders[(i / 20) % folderCount];
        } else {
            listing.ps += "/usr/lib/some/daemon --config /etc/daemon-" + std::to_string(i) + ".conf --verbose";
        }
        listing.ps += '\n';
    }
    return listing;
}

void BM_Running(benchmark::State& state) {
    const Listing listing = makeListing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto running = OrvoCore::ExtensionProcesses::running(listing.ps, listing.folders);
        benchmark::DoNotOptimize(running);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(listing.ps.size()));
}
BENCHMARK(BM_Running)->Args({1000, 200})->Args({300, 20})->Args({5000, 500})->Unit(benchmark::kMicrosecond);

void BM_Orphans(benchmark::State& state) {
    const Listing listing = makeListing(10, 200);
    std::set<std::string> installed(listing.folders.begin(), listing.folders.begin() + 150);
    for (auto _ : state) {
        auto orphans = OrvoCore::ExtensionProcesses::orphans(listing.folders, installed);
        benchmark::DoNotOptimize(orphans);
    }
}
BENCHMARK(BM_Orphans)->Unit(benchmark::kMicrosecond);

}  // namespace
