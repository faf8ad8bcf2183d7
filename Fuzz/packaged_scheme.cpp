// Addresses of the packaged-files scheme come from web pages. Whatever the address, the
// handler answers exactly once, and what it serves is one of the package's own files.
#include "FuzzSupport.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Package {
    fs::path base;
    fs::path app;
    // A served body must equal one of these texts. "secret" is left out, so serving the file
    // outside the package aborts.
    std::set<std::string> contents;  // of every file inside the package
};

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const Package& package() {
    static const Package made = [] {
        Package p;
        p.base = FuzzSupport::scratchFolder("scheme");
        p.app = p.base / "app";
        std::error_code ignored;
        fs::create_directories(p.app / "sub", ignored);
        write(p.app / "index.html", "index");
        write(p.app / "sub" / "index.html", "sub index");
        write(p.app / "sub" / "a b.js", "spaced");
        // The percent sign is part of the name on disk. Decoding "%41.txt" once gives "A.txt",
        // which does not exist here.
        write(p.app / "%41.txt", "percent");
        write(p.base / "secret.txt", "secret");
        // This link leads out of the app folder, while "inner" below stays inside, so bodies
        // reached through "inner" are still in contents.
        fs::create_symlink("../secret.txt", p.app / "out", ignored);
        fs::create_symlink("sub", p.app / "inner", ignored);
        p.contents = {"index", "sub index", "spaced", "percent"};
        return p;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Package& p = package();
    static OrvoRuntime::HeadlessPlatform platform;
    // Built once and reused for every input. The platform is declared first, so it is destroyed
    // after the view.
    static std::unique_ptr<OrvoRuntime::WebView> view = [] {
        OrvoRuntime::WebViewConfiguration configuration;
        configuration.schemeHandlers.emplace_back("orvo-app",
                                                  std::make_shared<OrvoRuntime::PackagedSchemeHandler>(package().app));
        return platform.createWebView(configuration);
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Half the inputs are paths below the usual address, the rest whole addresses.
    const std::string url = (size > 0 && data[0] % 2 == 0) ? "orvo-app://app/" + input.substr(1) : "orvo-app:" + input.substr(size > 0 ? 1 : 0);
    auto outcome = static_cast<OrvoRuntime::HeadlessWebView&>(*view).requestScheme(url);
    if (!outcome) std::abort();
    if (outcome->callsAfterEnd != 0) std::abort();
    // Exactly one ending is allowed: finishing and failing together aborts, and so does neither.
    if (outcome->finished == outcome->error.has_value()) std::abort();
    if (outcome->finished) {
        // The response is checked here before its status code is read below.
        if (!outcome->response || p.contents.count(outcome->body) == 0) std::abort();
        if (outcome->response->statusCode != 200) std::abort();
    } else if (outcome->response || !outcome->body.empty()) {
        // A failed request must leave nothing behind, neither a response nor part of a body.
        std::abort();
    }
    return 0;
}
