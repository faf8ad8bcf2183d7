// Install links and store answers come from any web page, program or server: reading them
// never crashes, the store parser throws nothing but its own problem, and every target is
// one of the three forms a caller expects.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/InstallLink.hpp"
#include "OrvoCore/OrvoStore.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace InstallLink = OrvoCore::InstallLink;
namespace OrvoStore = OrvoCore::OrvoStore;
using Platform::Url;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isCatalogID(std::string_view text) {
    if (text.empty() || text.size() > 40 || text[0] == '-') return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

void checkTarget(const std::string& target) {
    if (target.rfind("store:", 0) == 0) {
        check(OrvoStore::valid(target.substr(6)));
        return;
    }
    if (isCatalogID(target)) return;
    auto address = Url::parse(target);
    check(address && address->text() == target);
    auto scheme = Platform::Text::asciiLowercased(address->scheme().value_or(""));
    check(scheme == "https" || scheme == "http");
    check(address->host() && !address->host()->empty());
}

const std::vector<OrvoCore::AppRecord>& records() {
    static const std::vector<OrvoCore::AppRecord> list = [] {
        std::vector<OrvoCore::AppRecord> out;
        for (const char* scope : {"https://a.example/app/", "https://b.example:8080/", "http://localhost/"}) {
            out.emplace_back("id", "App", OrvoCore::AppKind::remote, scope, scope, std::nullopt, false,
                             std::vector<OrvoCore::Capability>{}, std::vector<OrvoCore::Capability>{},
                             std::vector<OrvoCore::AppCommand>{}, OrvoCore::WindowConfig(800, 600, "default"), "/x",
                             Platform::Date{0}, "fuzz");
        }
        out.back().catalog = "gmail";
        return out;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // As an address: an install link, or a target looked up among installed apps.
    if (auto address = Url::parse(input)) {
        auto target = InstallLink::target(*address);
        if (target) checkTarget(*target);
        if (auto id = InstallLink::store(*address)) check(target == "store:" + *id);
        (void)InstallLink::installed(address->text(), records());
    }
    (void)InstallLink::installed(input, records());

    // As a store answer, with a status from the first two bytes.
    const int status = size >= 2 ? (data[0] | (data[1] << 8)) % 600 : 200;
    const std::string_view body = size >= 2 ? input.substr(2) : input;
    try {
        auto info = OrvoStore::parse(body, status);
        check(status >= 200 && status <= 299 && OrvoStore::valid(info.id));
    } catch (const OrvoStore::Problem& problem) {
        check(problem.status == status && !problem.message.empty());
    }

    // As a page and an author name.
    if (auto title = OrvoStore::title(input)) {
        check(!title->empty() && title->front() != ' ');
        check(Platform::Text::characterCount(*title) <= 60);
    }
    check(Platform::Text::characterCount(OrvoStore::author(input)) <= 40);
    (void)OrvoStore::includes(input, {"search"});
    return 0;
}
