#pragma once
// Runs a program as a child process with a chosen environment and working folder, and
// captures its exit status, standard output and standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace TestSupport {

struct ChildResult {
    int status = -1;        // exit status; -1 when it did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
};

inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The current environment without the display and the user's own folders, asking for the
// headless platform (ORVO_HEADLESS=1), with `overrides` added (an empty value removes the
// variable). A HOME given there brings its own cache, configuration and state folders:
// the graphics library and the toolkit find the user's real home through the password
// database when these are not set.
inline std::map<std::string, std::string> testEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        const auto eq = text.find('=');
        if (eq == std::string::npos) continue;
        env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const char* drop : {"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "ORVO_DEBUG", "ORVO_DEBUG_DUMP", "ORVO_HEADLESS_JOURNAL"})
        env.erase(drop);
    env["ORVO_HEADLESS"] = "1";
    if (const auto home = overrides.find("HOME"); home != overrides.end() && !home->second.empty()) {
        env["XDG_CACHE_HOME"] = home->second + "/.cache";
        env["XDG_CONFIG_HOME"] = home->second + "/.config";
        env["XDG_STATE_HOME"] = home->second + "/.local/state";
    }
    for (const auto& [name, value] : overrides) {
        if (value.empty())
            env.erase(name);
        else
            env[name] = value;
    }
    return env;
}

inline ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment,
                            const std::filesystem::path& workingFolder,
                            std::chrono::seconds timeout = std::chrono::seconds(60)) {
    ChildResult result;
    static int counter = 0;
    const auto outPath = std::filesystem::temp_directory_path() /
                         ("orvo-child-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    const auto errPath = outPath.string() + ".err";

    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace TestSupport
