// Addresses: parse, take apart, compose and parse again must agree, and no host may hold
// a character that would move the address elsewhere.
#include "Platform/Url.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using Platform::Url;
using Platform::UrlComponents;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameParts(const Url& a, const Url& b) {
    return a.text() == b.text() && a.scheme() == b.scheme() && a.percentEncodedUser() == b.percentEncodedUser() &&
           a.percentEncodedPassword() == b.percentEncodedPassword() && a.host() == b.host() && a.port() == b.port() &&
           a.percentEncodedPath() == b.percentEncodedPath() && a.percentEncodedQuery() == b.percentEncodedQuery() &&
           a.percentEncodedFragment() == b.percentEncodedFragment() && a.path() == b.path();
}

void checkAddress(const Url& url) {
    if (auto host = url.host()) check(host->find_first_of("/\\@") == std::string_view::npos);
    for (unsigned char c : url.text()) check(c > 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '<' && c != '>');

    auto again = Url::parse(url.text());
    check(again.has_value());
    check(sameParts(url, *again));

    auto composed = UrlComponents(url).url();
    check(composed.has_value());
    check(sameParts(url, *composed));

    // Items rebuilt as written give back the same query.
    UrlComponents rebuilt(url);
    rebuilt.setPercentEncodedQueryItems(rebuilt.percentEncodedQueryItems());
    check(rebuilt.percentEncodedQuery() == UrlComponents(url).percentEncodedQuery());

    (void)url.queryItems();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.deletingLastPathComponent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto url = Url::parse(input);
    if (url) checkAddress(*url);

    // The same text as a reference against a few bases.
    static const Url bases[] = {*Url::parse("http://a/b/c/d;p?q"), *Url::parse("https://u@[::1]:8443/app/"),
                                *Url::parse("orvo-app://x/a/b"), *Url::parse("foo:/a/b")};
    for (const Url& base : bases)
        if (auto resolved = Url::parse(input, base)) {
            check(resolved->isAbsolute());
            checkAddress(*resolved);
        }
    return 0;
}
