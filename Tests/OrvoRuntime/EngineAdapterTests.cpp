// The engine adapter's toolkit-free parts: the load cycle, the bridge's envelope and the
// user agent.
#include "OrvoRuntime/BridgeTransport.hpp"
#include "OrvoRuntime/LoadCycle.hpp"
#include "OrvoRuntime/PageScripts.hpp"
#include "OrvoRuntime/UserAgent.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using OrvoRuntime::LoadCycle;
using Event = LoadCycle::Event;
using Delivery = LoadCycle::Delivery;

// What the engine reports, one letter each: s started, c committed, f finished, x failed.
std::vector<Delivery> play(const std::string& reports) {
    LoadCycle cycle;
    std::vector<Delivery> out;
    for (char report : reports) {
        std::optional<Delivery> delivered;
        switch (report) {
            case 's': delivered = cycle.started(); break;
            case 'c': delivered = cycle.committed(); break;
            case 'f': delivered = cycle.finished(); break;
            case 'x': delivered = cycle.failed(); break;
            case 'r': cycle.reset(); break;
        }
        if (delivered) out.push_back(*delivered);
    }
    return out;
}

const Delivery started{Event::Started};
const Delivery committed{Event::Committed};
const Delivery finished{Event::Finished};
const Delivery failedProvisional{Event::Failed, true};
const Delivery failedCommitted{Event::Failed, false};

TEST(LoadCycle, MapsTheEnginesReportsOntoTheRuntimesSequence) {
    struct Case {
        const char* reports;
        std::vector<Delivery> expected;
    };
    const std::vector<Case> cases = {
        {"scf", {started, committed, finished}},
        // The engine reports the end of a failed load too: swallowed.
        {"sxf", {started, failedProvisional}},
        {"scxf", {started, committed, failedCommitted}},
        // A load that replaces one under way: the old one's cancellation, then the new one.
        {"sxfscf", {started, failedProvisional, started, committed, finished}},
        // Nothing twice, nothing after a failure.
        {"scff", {started, committed, finished}},
        {"sxxcf", {started, failedProvisional}},
        {"scfx", {started, committed, finished}},
        // Reports without a load under way.
        {"cfx", {}},
        // A load that ends without committing still ends.
        {"sf", {started, finished}},
        // The content process ended mid-load: nothing more of that load.
        {"scrf", {started, committed}},
        {"srscf", {started, started, committed, finished}},
    };
    for (const auto& c : cases) EXPECT_EQ(play(c.reports), c.expected) << c.reports;
}

TEST(LoadCycle, TellsWhetherALoadIsUnderWay) {
    LoadCycle cycle;
    EXPECT_FALSE(cycle.loading());
    cycle.started();
    EXPECT_TRUE(cycle.loading());
    EXPECT_TRUE(cycle.provisional());
    cycle.committed();
    EXPECT_TRUE(cycle.loading());
    EXPECT_FALSE(cycle.provisional());
    cycle.failed();
    EXPECT_FALSE(cycle.loading());
}

TEST(BridgeEnvelope, ReadsTheForwardersMessageAndRefusesAnythingElse) {
    using OrvoRuntime::BridgeTransport::readEnvelope;
    const auto good = readEnvelope("\norvo-app://app/\n{\"method\":\"ping\",\"params\":{}}");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->frameURL, "orvo-app://app/");
    EXPECT_EQ(good->bodyJson, R"({"method":"ping","params":{}})");
    ASSERT_TRUE(good->body);
    EXPECT_EQ(*good->body, nlohmann::json::parse(good->bodyJson));
    EXPECT_FALSE(good->key);
    EXPECT_EQ(readEnvelope("\na:\nnull")->bodyJson, "null");
    // The document's key when it has one; an empty one is none.
    EXPECT_EQ(readEnvelope("k-1\na:\n1")->key, "k-1");
    EXPECT_FALSE(readEnvelope("\na:\n1")->key);
    // The body is the rest, whatever it holds.
    EXPECT_EQ(readEnvelope("k\na:\n\"x\\ny\"\n")->bodyJson, "\"x\\ny\"\n");

    const std::string deep = std::string(600, '[') + std::string(600, ']');
    for (const std::string& bad : {
             std::string("k\na:"),                  // no body
             std::string("k\na:\n"),               // an empty body
             std::string("\na:\n{not json"),       // body not JSON
             std::string("k\na\nb\n1"),            // an address ends at its line
             std::string("\na:\n" + deep),         // body too deep
             std::string("not the forwarder's text at all"),
         })
        EXPECT_FALSE(readEnvelope(bad)) << bad;
}

TEST(BridgeTransport, ScriptsTakeTheHandlerNameInTheirJsonConfiguration) {
    using namespace OrvoRuntime;
    using namespace OrvoRuntime::BridgeTransport;
    // The scripts are the embedded functions, called with one JSON object; a name that
    // would end a string stays inside it.
    const std::string config =
        R"(({"keyProperty":"__orvoBridgeKey","name":"or\"vo\u2028","reply":"orvobridge:reply:or\"vo\u2028",)"
        R"("request":"orvobridge:request:or\"vo\u2028","wait":5000});)";
    const std::string forwarder = forwarderScript("or\"vo\xE2\x80\xA8");
    const std::string function(PageScripts::BridgeForwarder);
    EXPECT_EQ(forwarder, function.substr(0, function.find_last_not_of('\n') + 1) + config);
    EXPECT_NE(forwarder.find("window !== window.top"), std::string::npos);
    const std::string page = pageScript("orvo");
    EXPECT_EQ(page.rfind(std::string(PageScripts::BridgePage).substr(0, 200), 0), 0u);
    EXPECT_NE(page.find(R"("request":"orvobridge:request:orvo")"), std::string::npos);
    EXPECT_EQ(keyScript("k\"1"), R"(window["__orvoBridgeKey"] = "k\"1";)");
}

TEST(UserAgent, ReplacesTheEnginesBrowserVersionWithTheApplicationName) {
    using OrvoRuntime::userAgentWithApplicationName;
    const std::string engine =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15";
    const std::string app = "Version/18.0 Safari/605.1.15";
    EXPECT_EQ(userAgentWithApplicationName(engine, app),
              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15");
    // An engine agent without that tail keeps everything.
    EXPECT_EQ(userAgentWithApplicationName("Mozilla/5.0 (X11) AppleWebKit/605.1.15", "Orvo/1"),
              "Mozilla/5.0 (X11) AppleWebKit/605.1.15 Orvo/1");
    EXPECT_EQ(userAgentWithApplicationName("Engine Version/1 Safari/2 Extra/3", "App"),
              "Engine Version/1 Safari/2 Extra/3 App");
    EXPECT_EQ(userAgentWithApplicationName(engine, ""), engine);
}

}  // namespace
