// The injected page script as text: the values put into it and the scripts installed.
// (What it does in a page is tested with the real engine, in Tests/EndToEnd.)
#include "OrvoCore/Catalog.hpp"
#include "OrvoRuntime/DragRegions.hpp"
#include "OrvoRuntime/PageScripts.hpp"
#include "OrvoRuntime/Polyfill.hpp"
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

using OrvoCore::WindowInsets;

// The page API called with the runtime's values, as one JSON object.
std::string values(const std::string& grants, int height, int width, const std::string& permission) {
    return "(" + std::string(R"({"grants":)") + grants + R"(,"insets":{"controlsWidth":)" + std::to_string(width) +
           R"(,"titleBarHeight":)" + std::to_string(height) + R"(},"permission":")" + permission + "\"});";
}

TEST(PolyfillScript, CarriesGrantsInsetsAndPermission) {
    auto record = makeRecord();
    // The record's own order does not matter; only allowed capabilities count.
    record.grants = {Capability::commands, Capability::tray, Capability::badge, Capability::notifications};
    const auto text = Polyfill::script(record, "granted");
    const std::string function(PageScripts::PageApi);
    EXPECT_EQ(text.rfind(function.substr(0, function.find_last_not_of('\n') + 1), 0), 0u);
    EXPECT_EQ(text.substr(function.find_last_not_of('\n') + 1),
              values(R"(["notifications","badge","commands"])", 0, 0, "granted"));

    record.grants.clear();
    EXPECT_NE(Polyfill::script(record, "denied", WindowInsets(46.9, 75.2)).find(values("[]", 46, 75, "denied")),
              std::string::npos);
    // Nothing but the three permission words reaches the script string.
    EXPECT_NE(Polyfill::script(record, "x\";alert(1)//").find(values("[]", 0, 0, "default")), std::string::npos);
}

TEST(PolyfillScript, DragRegionsOnlyForAHiddenTitleBar) {
    auto record = makeRecord();
    record.window = WindowConfig(1200, 800, "hidden");
    const auto hidden = Polyfill::script(record, "default");
    EXPECT_NE(hidden.find(values("[\"notifications\",\"badge\"]", 28, 78, "default")), std::string::npos);
    const std::string& drag = DragRegions::script();
    ASSERT_GT(hidden.size(), drag.size());
    EXPECT_EQ(hidden.substr(hidden.size() - drag.size() - 1), "\n" + drag);

    for (const char* titleBar : {"default", "Hidden", "hidden "}) {
        record.window = WindowConfig(1200, 800, titleBar);
        EXPECT_EQ(Polyfill::script(record, "default").find("__orvoDrag"), std::string::npos) << titleBar;
    }
}

class InstalledScripts : public RuntimeFixture {};

TEST_F(InstalledScripts, PageScriptAtStartAndTheCatalogScriptAtEndWhenAllowed) {
    auto record = makeRecord();
    record.script = "document.body.dataset.seen = 1;";
    record.catalog = "mail";
    record.requested.push_back(Capability::script);
    record.grants.push_back(Capability::script);
    ASSERT_TRUE(record.allows(Capability::script));
    startWith(record);
    ASSERT_EQ(view().userScripts.size(), 2u);
    EXPECT_EQ(view().userScripts[0].source, Polyfill::script(*delegate->record(), "default", delegate->insets()));
    EXPECT_EQ(view().userScripts[0].when, UserScriptInjection::AtDocumentStart);
    EXPECT_EQ(view().userScripts[1].source,
              OrvoCore::CatalogScript::wrap("document.body.dataset.seen = 1;", "https://mail.example.com/"));
    EXPECT_EQ(view().userScripts[1].when, UserScriptInjection::AtDocumentEnd);

    // Installing again replaces them; without the grant there is no catalog script.
    auto revoked = *delegate->record();
    revoked.grants.pop_back();
    delegate->setRecord(revoked);
    delegate->installPolyfill();
    EXPECT_TRUE(journal().containsInOrder({"webview.removeAllUserScripts", "webview.addUserScript documentStart",
                                           "webview.removeAllUserScripts", "webview.addUserScript documentStart"}));
    ASSERT_EQ(view().userScripts.size(), 1u);
}

TEST_F(InstalledScripts, PermissionAndInsetsOfTheWindowAreUsed) {
    options.notificationAuthorization = NotificationAuthorization::Authorized;
    auto record = makeRecord();
    record.window = WindowConfig(1200, 800, "hidden");
    startWith(record);
    // The window exists by then: its buttons give the insets.
    EXPECT_NE(view().userScripts.at(0).source.find(values("[\"notifications\",\"badge\"]", 46, 75, "granted")),
              std::string::npos);
}

}  // namespace
}  // namespace RuntimeTest
