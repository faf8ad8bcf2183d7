// OrvoStub: the executable of every installed web app. It finds the host application
// Orvo.app, loads the runtime library from it and hands control to the runtime's entry
// point, which runs the web app until it quits.
//
// Where the host is looked for, in this order:
//   1. the path under "OrvoHostPath" in the bundle's Info.plist;
//   2. every application registered for the bundle identifier under "OrvoHostBundleID":
//      the "*.app" folders in /Applications and ~/Applications whose Info.plist has that
//      CFBundleIdentifier, each folder's entries in name order;
//   3. "/Applications/Orvo.app".
// Exit status 0 when the runtime returns, 1 when no host library loads (after the
// alert), 2 when the loaded library has no entry point.
#include "Platform/PropertyList.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Plist = Platform::PropertyList;

// The host path in UTF-8 must fit this many bytes with its terminating zero.
constexpr std::size_t hostPathCapacity = 982;
constexpr char runtimeSuffix[] = "/Contents/Frameworks/libOrvoRuntime.dylib";
constexpr char defaultHost[] = "/Applications/Orvo.app";
constexpr char entryPointName[] = "orvo_runtime_main";
constexpr char noEntryPoint[] = "orvo: runtime has no entry point\n";

constexpr char alertHeader[] = "Orvo is needed to open this app";
constexpr char alertMessage[] =
    "This app runs on Orvo, which could not be found. Reinstall Orvo, then open the app again.";

static_assert(sizeof runtimeSuffix - 1 == 41);
static_assert(sizeof noEntryPoint - 1 == 33);
static_assert(hostPathCapacity - 1 + sizeof runtimeSuffix <= 1024);

// The bundle the program runs in: the folder holding "Contents/MacOS/<program>".
std::optional<fs::path> mainBundle() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return std::nullopt;
    const fs::path macos = program.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    return contents.parent_path();
}

std::optional<Plist::Dictionary> infoDictionary(const fs::path& bundle) {
    return Plist::readDictionary(bundle / "Contents" / "Info.plist");
}

// Writes all of `text` to standard error, retrying short writes.
void writeStandardError(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// The applications registered for a bundle identifier.
std::vector<std::string> applicationsFor(const std::string& bundleIdentifier) {
    std::vector<std::string> found;
    std::vector<fs::path> folders{"/Applications"};
    if (const auto home = homeFolder(); !home.empty()) folders.push_back(home / "Applications");
    for (const auto& folder : folders) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const auto info = infoDictionary(folder / name);
            if (!info) continue;
            if (Plist::stringValue(*info, "CFBundleIdentifier") == bundleIdentifier)
                found.push_back((folder / name).string());
        }
    }
    return found;
}

using GtkInitCheck = int (*)();
using GtkMessageDialogNew = void* (*)(void*, int, int, int, const char*, ...);
using GtkFormatSecondary = void (*)(void*, const char*, ...);
using GtkWindowPresent = void (*)(void*);
using GtkWindowDestroy = void (*)(void*);
using GSignalConnectData = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
using GMainContextIteration = int (*)(void*, int);

void dialogResponded(void*, int, void* done) { *static_cast<bool*>(done) = true; }

// Shows the alert as a dialog and waits until the user closes it. The toolkit is loaded
// only here, so a normal start never pays for it. False when no dialog could be shown.
bool showDialog() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    void* gtk = ::dlopen("libgtk-4.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!gtk) return false;
    auto initCheck = reinterpret_cast<GtkInitCheck>(::dlsym(gtk, "gtk_init_check"));
    auto dialogNew = reinterpret_cast<GtkMessageDialogNew>(::dlsym(gtk, "gtk_message_dialog_new"));
    auto secondary = reinterpret_cast<GtkFormatSecondary>(::dlsym(gtk, "gtk_message_dialog_format_secondary_text"));
    auto present = reinterpret_cast<GtkWindowPresent>(::dlsym(gtk, "gtk_window_present"));
    auto destroy = reinterpret_cast<GtkWindowDestroy>(::dlsym(gtk, "gtk_window_destroy"));
    auto connect = reinterpret_cast<GSignalConnectData>(::dlsym(gtk, "g_signal_connect_data"));
    auto iterate = reinterpret_cast<GMainContextIteration>(::dlsym(gtk, "g_main_context_iteration"));
    if (!initCheck || !dialogNew || !secondary || !present || !destroy || !connect || !iterate) return false;
    if (!initCheck()) return false;
    // A modal error dialog with the single button "OK".
    constexpr int modal = 1, errorMessage = 3, okButton = 1;
    void* dialog = dialogNew(nullptr, modal, errorMessage, okButton, "%s", alertHeader);
    if (!dialog) return false;
    secondary(dialog, "%s", alertMessage);
    bool done = false;
    connect(dialog, "response", reinterpret_cast<void (*)()>(&dialogResponded), &done, nullptr, 0);
    present(dialog);
    while (!done) iterate(nullptr, 1);
    destroy(dialog);
    while (iterate(nullptr, 0)) {
    }
    return true;
}

// The alert shown when no host is found: its texts go to standard error, and a dialog
// shows them when a display is there. Returns once the user has dismissed it.
void showHostMissingAlert() {
    const std::string text = std::string(alertHeader) + "\n" + alertMessage + "\n";
    writeStandardError(text.data(), text.size());
    showDialog();
}

// Loads the runtime library of the host at `host`; nullptr when the path is absent,
// too long, not absolute, or the loader refuses the library.
void* load_from(const std::optional<std::string>& host) {
    if (!host) return nullptr;
    // Its UTF-8 bytes and the terminating zero must fit; a text with a zero byte inside
    // cannot be a path.
    if (host->size() + 1 > hostPathCapacity || host->find('\0') != std::string::npos) return nullptr;
    // A relative path would load whatever library lies below the current folder.
    if (host->empty() || host->front() != '/') return nullptr;
    char path[1024];
    std::memcpy(path, host->data(), host->size());
    std::memcpy(path + host->size(), runtimeSuffix, sizeof runtimeSuffix);
    return ::dlopen(path, RTLD_NOW | RTLD_GLOBAL);
}

}  // namespace

int main() {
    void* library = nullptr;
    if (const auto bundle = mainBundle()) {
        const auto info = infoDictionary(*bundle);
        if (info) library = load_from(Plist::stringValue(*info, "OrvoHostPath"));
        if (!library && info) {
            if (const auto identifier = Plist::stringValue(*info, "OrvoHostBundleID")) {
                for (const auto& candidate : applicationsFor(*identifier)) {
                    library = load_from(candidate);
                    if (library) break;
                }
            }
        }
    }
    if (!library) library = load_from(std::string(defaultHost));
    if (!library) {
        showHostMissingAlert();
        return 1;
    }
    void* symbol = ::dlsym(library, entryPointName);
    if (!symbol) {
        writeStandardError(noEntryPoint, sizeof noEntryPoint - 1);
        return 2;
    }
    auto entryPoint = reinterpret_cast<void (*)()>(symbol);
    entryPoint();
    return 0;
}
