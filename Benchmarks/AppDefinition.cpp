// Reading a site's definition: the HTML head of a large page (an ordinary one and pages
// built to make pattern scans slow) and a web manifest of about 20 KB.
#include "OrvoCore/AppDefinition.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using OrvoCore::AppDefinition;
namespace HTMLMeta = OrvoCore::HTMLMeta;

// Target size shared by the generated pages, not an exact length: repeated() stays at or below it,
// while typicalPage() stops only once it is reached and then adds the closing markup. Throughput
// is therefore computed from the real page size.
const std::size_t pageSize = 600000;

// The literal has to parse, because the result is dereferenced without a check. As a local static
// it is parsed on the first call and then shared by all page benchmarks.
const Platform::Url& base() {
    static const Platform::Url url = *Platform::Url::parse("https://mail.example.com/app/inbox");
    return url;
}

// Appends whole copies only, so the text never ends in a partial unit and never exceeds size:
// "<title>" has 7 bytes and fits 85714 times, giving 599998 bytes. The unit must not be empty, or
// the loop would not end.
std::string repeated(std::string_view unit, std::size_t size) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() + unit.size() <= size) s += unit;
    return s;
}

// A page as sites ship them: a head with the usual tags, then a body with markup, inline
// script and style.
std::string typicalPage() {
    std::string head = R"html(<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Inbox (3) - Example Mail</title>
<meta name="description" content="Mail for everyone">
<meta name="theme-color" content="#1a73e8" media="(prefers-color-scheme: light)">
<meta name="theme-color" content="#202124" media="(prefers-color-scheme: dark)">
<meta name="application-name" content="Example Mail">
<link rel="icon" href="/favicon.ico" sizes="32x32"><link rel="icon" href="/icon.svg" type="image/svg+xml">
<link rel="apple-touch-icon" href="/apple-touch-icon.png"><link rel="manifest" href="/manifest.webmanifest">
<link rel="stylesheet" href="/static/app.css"><link rel="preconnect" href="https://fonts.example.net" crossorigin>
)html";
    std::string body;
    const std::string row = R"(<div class="row unread" data-id="18c2f" role="row"><span class="from">Ada Lovelace</span>)"
                            R"(<span class="subject">Re: the analytical engine &amp; notes</span><a href="/m/18c2f">open</a>)"
                            R"(<img src="/avatars/ada.png" alt="" width="24" height="24"></div>)"
                            "\n";
    const std::string script = "<script>window.__STATE__={\"threads\":[1,2,3],\"user\":{\"id\":42}};"
                               "for(var i=0;i<10;i++){if(i>5&&i<8){console.log(i)}}</script>\n";
    // The size test places script blocks without a random source, so every run gets the same page.
    // A row has 247 bytes and a script 123: the length first becomes a multiple of 7 after seven
    // rows, and after each script it does so again five rows later.
    while (head.size() + body.size() < pageSize) {
        body += row;
        if (body.size() % 7 == 0) body += script;
    }
    return head + "</head><body>" + body + "</body></html>";
}

// Times nothing but the parse: callers hand over a finished page, and DoNotOptimize keeps the
// compiler from dropping a result that nobody reads.
void run(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        HTMLMeta::Result r = HTMLMeta::parse(page, base());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

void BM_HTMLMetaTypicalPage(benchmark::State& state) {
    // Static because the library may call a benchmark function several times while it settles on
    // an iteration count; the page is then built once and not on each call.
    static const std::string page = typicalPage();
    run(state, page);
}
BENCHMARK(BM_HTMLMetaTypicalPage)->Unit(benchmark::kMillisecond);

// Every "<title" opens a title that never closes.
void BM_HTMLMetaUnclosedTitles(benchmark::State& state) {
    static const std::string page = repeated("<title>", pageSize);
    run(state, page);
}
BENCHMARK(BM_HTMLMetaUnclosedTitles)->Unit(benchmark::kMillisecond);

// "<title" without any ">" after it.
void BM_HTMLMetaTitlesWithoutEnd(benchmark::State& state) {
    // Six bytes per copy fit exactly 100000 times. The page holds no ">" at all, so a search for
    // the end of any of these tags runs to the end of the text.
    static const std::string page = repeated("<title", pageSize);
    run(state, page);
}
BENCHMARK(BM_HTMLMetaTitlesWithoutEnd)->Unit(benchmark::kMillisecond);

// Link tags that never close.
void BM_HTMLMetaUnclosedLinks(benchmark::State& state) {
    static const std::string page = repeated("<link ", pageSize);
    run(state, page);
}
BENCHMARK(BM_HTMLMetaUnclosedLinks)->Unit(benchmark::kMillisecond);

// One tag that is one long attribute name without "=".
void BM_HTMLMetaLongAttributeName(benchmark::State& state) {
    // The name alone fills pageSize bytes, and the only ">" is the last of 600007 bytes.
    static const std::string page = "<meta " + std::string(pageSize, 'a') + ">";
    run(state, page);
}
BENCHMARK(BM_HTMLMetaLongAttributeName)->Unit(benchmark::kMillisecond);

// Many small tags, each of which the attribute pattern reads.
void BM_HTMLMetaManyTags(benchmark::State& state) {
    // The unit has 40 bytes, so the page is 15000 complete tags, all with the same name and
    // content.
    static const std::string page = repeated(R"(<meta name="theme-color" content="#fff">)", pageSize);
    run(state, page);
}
BENCHMARK(BM_HTMLMetaManyTags)->Unit(benchmark::kMillisecond);

// A closed title first, then titles that never close.
void BM_HTMLMetaClosedThenUnclosedTitles(benchmark::State& state) {
    // The only closing tag lies before the unclosed titles. A test for whether the page contains
    // one succeeds, yet a search from any later title still finds none.
    static const std::string page = "<title></title>" + repeated("<title>", pageSize);
    run(state, page);
}
BENCHMARK(BM_HTMLMetaClosedThenUnclosedTitles)->Unit(benchmark::kMillisecond);

// An attribute name followed by a long run of spaces and no "=".
void BM_HTMLMetaSpacesWithoutEquals(benchmark::State& state) {
    static const std::string page = "<meta a" + std::string(pageSize, ' ') + ">";
    run(state, page);
}
BENCHMARK(BM_HTMLMetaSpacesWithoutEquals)->Unit(benchmark::kMillisecond);

// One tag with tens of thousands of different attributes.
void BM_HTMLMetaDistinctAttributes(benchmark::State& state) {
    static const std::string page = [] {
        std::string s = "<meta ";
        // Bounded by size, not by count: each attribute such as "aaaa=1 " takes 7 bytes, so 85714
        // of them bring the text to 600004 bytes before the final ">".
        for (std::size_t i = 0; s.size() < pageSize; ++i) {
            std::string name;
            // Writes i in base 26 with the lowest digit first, always as four letters: 0 gives
            // "aaaa", 1 gives "baaa", 26 gives "abaa". Names stay distinct up to 26^4 = 456976,
            // far above the number needed here. With fewer letters they would start to repeat.
            for (std::size_t n = i; name.size() < 4; n /= 26) name += static_cast<char>('a' + n % 26);
            s += name + "=1 ";
        }
        return s + ">";
    }();
    run(state, page);
}
BENCHMARK(BM_HTMLMetaDistinctAttributes)->Unit(benchmark::kMillisecond);

// Builds the three lists separately and then sets them into the outer object. The "if (i)" tests
// put a comma before every entry but the first, since JSON allows no trailing comma.
std::string manifest20k() {
    std::string icons, shortcuts, commands;
    for (int i = 0; i < 40; ++i) {
        // Icon edge length in steps of 16, from 16 for the first icon to 640 for the fortieth.
        std::string n = std::to_string(16 * (i + 1));
        if (i) icons += ",";
        icons += R"({"src": "/icons/icon-)" + n + R"(.png", "sizes": ")" + n + "x" + n +
                 R"(", "type": "image/png", "purpose": ")" + (i % 3 ? "any" : "maskable") + "\"}";
    }
    for (int i = 0; i < 30; ++i) {
        if (i) shortcuts += ",";
        shortcuts += R"({"name": "Shortcut number )" + std::to_string(i) + R"(", "short_name": "S)" +
                     std::to_string(i) + R"(", "url": "/go/)" + std::to_string(i) +
                     R"(?utm_source=pwa", "icons": [{"src": "/s.png", "sizes": "96x96"}]})";
    }
    // The commands make up more of the text than icons and shortcuts together, so changing this
    // count moves the total size most.
    for (int i = 0; i < 110; ++i) {
        if (i) commands += ",";
        commands += R"({"id": "command-)" + std::to_string(i) + R"(", "title": "Do thing )" + std::to_string(i) +
                    R"(", "url": "/do/)" + std::to_string(i) + R"(", "keywords": ["alpha", "beta", "gamma"]})";
    }
    // The commands sit inside the "orvo" object, so the closing "]}}" ends the list, that object
    // and the manifest, in this order.
    return R"({"name": "Example Mail", "short_name": "Mail", "id": "/mail", "start_url": "/inbox",
        "scope": "/", "display": "standalone", "theme_color": "#1a73e8", "background_color": "#ffffff",
        "description": "Mail for everyone", "icons": [)" +
           icons + R"(], "shortcuts": [)" + shortcuts +
           R"(], "orvo": {"capabilities": ["notifications", "badge", "commands", "tray"],
        "window": {"width": 1200, "height": 800, "titleBar": "hidden", "trafficLights": {"x": 12, "y": 16}},
        "commands": [)" +
           commands + "]}}";
}

void BM_ParseManifest20KB(benchmark::State& state) {
    static const std::string json = manifest20k();
    static const Platform::Url manifestURL = *Platform::Url::parse("https://mail.example.com/manifest.json");
    for (auto _ : state) {
        AppDefinition d = AppDefinition::parse(json, manifestURL, false);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
    // Reports the real size beside the time, as the text is only roughly 20 KB and changes with
    // the loop counts above.
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ParseManifest20KB)->Unit(benchmark::kMicrosecond);

}  // namespace
