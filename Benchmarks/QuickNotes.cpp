// A reload of an unchanged notes folder and one keystroke of note search.
#include "OrvoCore/QuickNotes.hpp"
#include "Platform/Files.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Must be declared before the store that uses it: locals are destroyed in reverse order, so the
// store is gone before its folder is deleted.
struct Folder {
    std::filesystem::path root = Platform::Files::makeTemporaryFolder("orvo-notes-bench");
    ~Folder() {
        // Taking an error code keeps a failed removal from throwing out of the destructor, which
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// Each note gets its own id and a date one second after the previous one.
void fill(OrvoCore::NoteStore& store, int count) {
    for (int i = 0; i < count; ++i) {
        store.upsert("note-" + std::to_string(i),
                     "# Meeting " + std::to_string(i) + "\nAgenda: budget review, hiring plan and the roadmap for Q" +
                         std::to_string(i % 4 + 1) + ".\n- item one\n- item two\n",
                     Platform::Date{1.7e9 + i});
    }
}

void ReloadUnchanged(benchmark::State& state) {
    Folder folder;
    OrvoCore::NoteStore store(folder.root / "notes");
    fill(store, static_cast<int>(state.range(0)));
    // This untimed reload comes first, so the timed ones find a folder that has not changed since
    // the last.
    store.reload();
    for (auto _ : state) store.reload();
}
BENCHMARK(ReloadUnchanged)->Arg(5000)->Unit(benchmark::kMillisecond);

void SearchKeystroke(benchmark::State& state) {
    Folder folder;
    OrvoCore::NoteStore store(folder.root / "notes");
    fill(store, static_cast<int>(state.range(0)));
    store.search("warm");  // prepares the cache
    // "roadm" is part of "roadmap", which every note contains.
    for (auto _ : state) benchmark::DoNotOptimize(store.search("roadm"));
}
BENCHMARK(SearchKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
