// Downloads, page dialogs, camera and microphone requests, failed loads and the failure page.
#include "OrvoRuntime/Downloads.hpp"
#include "RuntimeFixture.hpp"

#include <set>
#include <thread>

namespace RuntimeTest {
namespace {

// Each instance reports the same address and ignores cancel(), so a test that has to tell
// downloads apart must keep separate objects, as the finish and failure test below does.
class FakeDownload final : public Download {
public:
    std::optional<std::string> sourceURL() const override { return "https://mail.example.com/file"; }
    void cancel() override {}
};

class Downloads : public RuntimeFixture {
protected:
    // Only names the folder and does not create it, so a test can see it being made. The path goes
    // into the options here because each test calls startWith() itself afterwards.
    void SetUp() override {
        RuntimeFixture::SetUp();
        downloads = root / "Downloads";
        options.downloadsFolder = downloads;
    }

    // The name the delegate picks (and reserves) for a suggested name.
    std::string destination(const std::string& suggested, FakeDownload* download = nullptr) {
        // Used when the caller does not care which download it is. It ends with this call, so a
        // test that later reports the outcome must pass an object of its own.
        FakeDownload local;
        std::optional<fs::path> chosen;
        int calls = 0;
        // The callback captures locals by reference, so the answer must come before the call
        // returns. The count checks that it came exactly once.
        delegate->decideDownloadDestination(download ? *download : local, suggested,
                                            [&](std::optional<fs::path> path) {
                                                ++calls;
                                                chosen = std::move(path);
                                            });
        EXPECT_EQ(calls, 1);
        // A refusal becomes plain text, so the caller's comparison fails readably and the empty
        // optional is not dereferenced below.
        if (!chosen) return "(none)";
        EXPECT_EQ(chosen->parent_path(), downloads);
        // The file must already be on disk when the answer arrives. That is the reservation, and
        // it is why asking again for the same name gives the next number.
        EXPECT_TRUE(fs::is_regular_file(*chosen)) << *chosen;
        return chosen->filename().string();
    }

    fs::path downloads;
};

TEST_F(Downloads, NamesAreCleanAndNeverClash) {
    startWith(makeRecord());
    // The folder is made when it is missing.
    EXPECT_EQ(destination("report.pdf"), "report.pdf");
    // The call above left report.pdf behind, so numbering starts at 2. The next call finds both
    // names taken and gets 3.
    EXPECT_EQ(destination("report.pdf"), "report 2.pdf");
    EXPECT_EQ(destination("report.pdf"), "report 3.pdf");
    writeFile(downloads / "report.final.pdf", "x");
    EXPECT_EQ(destination("report.final.pdf"), "report.final 2.pdf");
    writeFile(downloads / "README", "x");
    EXPECT_EQ(destination("README"), "README 2");
    // A folder takes a name just as a file does.
    fs::create_directories(downloads / "photos.zip");
    EXPECT_EQ(destination("photos.zip"), "photos 2.zip");
    // A name ending in "." has no extension.
    writeFile(downloads / "draft.", "x");
    EXPECT_EQ(destination("draft."), "draft. 2");
    // Cleaned before the clash rule.
    EXPECT_EQ(destination("../etc/pass:wd.txt"), " etc pass wd.txt");
    // The leading dot is dropped. When nothing is left of a name, the fixed "Web App" is used, not
    // the record's own name, and it is numbered like a name without an extension.
    EXPECT_EQ(destination(".profile"), "profile");
    EXPECT_EQ(destination(""), "Web App");
    EXPECT_EQ(destination(""), "Web App 2");
}

// Checks the naming rule alone, without a disk or a delegate: attempt 1 is the cleaned name
// itself, and later attempts carry their number.
TEST(DownloadNames, NumberGoesBeforeTheLastExtension) {
    struct Case {
        const char* suggested;
        unsigned long attempt;
        const char* name;
    };
    // Cleaning comes before numbering: "a/b.txt" turns into "a b.txt" and then "a b 2.txt", while
    // "..." is cleaned to nothing, becomes "Web App" and then "Web App 2".
    for (const auto& c : {Case{"report.pdf", 1, "report.pdf"}, Case{"report.pdf", 3, "report 3.pdf"},
                          Case{"archive.tar.gz", 2, "archive.tar 2.gz"}, Case{"README", 2, "README 2"},
                          Case{"draft.", 2, "draft. 2"}, Case{"a/b.txt", 2, "a b 2.txt"},
                          Case{"", 1, "Web App"}, Case{"...", 2, "Web App 2"}})
        EXPECT_EQ(OrvoRuntime::DownloadNames::candidate(c.suggested, c.attempt), c.name) << c.suggested;
}

TEST_F(Downloads, ALinkInTheWayIsNeverFollowed) {
    startWith(makeRecord());
    fs::create_directories(downloads);
    const fs::path outside = root / "outside.txt";
    // The link's target does not exist, so a check that follows links would call the name free,
    // and creating the file would then make outside.txt beyond the downloads folder.
    fs::create_symlink(outside, downloads / "notes.txt");
    EXPECT_EQ(destination("notes.txt"), "notes 2.txt");
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(Downloads, LongNamesFitTheFileSystem) {
    startWith(makeRecord());
    std::string name;
    for (int i = 0; i < 76; ++i) name += "\xF0\x9F\x98\x80";  // 4 bytes each, 80 characters in all
    // The name is now 76 * 4 + 4 = 308 bytes but only 80 characters, so a limit counted in
    // characters would let it through and the 255-byte checks below would fail.
    name += ".txt";
    const auto first = destination(name);
    const auto second = destination(name);
    EXPECT_LE(first.size(), 255u);
    EXPECT_LE(second.size(), 255u);
    EXPECT_NE(first, second);
    // The number and extension survive the shortening, so the cut has to come out of the stem.
    // Cutting the end off instead would lose the number and make both names equal.
    EXPECT_EQ(second.substr(second.size() - 6), " 2.txt");
}

TEST_F(Downloads, TwoProcessesNeverTakeTheSameName) {
    startWith(makeRecord());
    // A second app process with the same downloads folder, deciding at the same time.
    HeadlessPlatform otherPlatform(options);
    // A separate delegate on its own platform, given the same options and so the same downloads
    // folder. A list of taken names kept inside one delegate could not prevent a clash here; the
    // claim has to be settled on disk.
    auto other = std::make_shared<WebAppDelegate>(otherPlatform, OrvoCore::Registry(registryFolder()));
    std::vector<fs::path> mine, theirs;
    // Each thread fills a vector of its own, so they need no lock, and both are read only after
    // the joins. A refused request adds nothing and shows up as a total below 80.
    auto run = [](WebAppDelegate& app, std::vector<fs::path>& out) {
        for (int i = 0; i < 40; ++i) {
            FakeDownload download;
            app.decideDownloadDestination(download, "same.bin", [&](std::optional<fs::path> path) {
                if (path) out.push_back(*path);
            });
        }
    };
    std::thread a([&] { run(*delegate, mine); });
    std::thread b([&] { run(*other, theirs); });
    a.join();
    b.join();
    std::set<fs::path> all(mine.begin(), mine.end());
    all.insert(theirs.begin(), theirs.end());
    // Two runs of 40 must give 80 answers. The set then drops duplicates, so a full total with a
    // smaller set means that one name was handed out twice.
    EXPECT_EQ(mine.size() + theirs.size(), 80u);
    EXPECT_EQ(all.size(), 80u);
    other.reset();
}

TEST_F(Downloads, FinishTellsTheSystemAndAFailureGivesTheNameBack) {
    startWith(makeRecord());
    // These outlive the calls that pick their names, because the delegate is told about the same
    // objects again further down.
    FakeDownload done, failed, partial;
    EXPECT_EQ(destination("a.txt", &done), "a.txt");
    EXPECT_EQ(destination("b.txt", &failed), "b.txt");
    EXPECT_EQ(destination("c.txt", &partial), "c.txt");
    // Gives c.txt some content, while b.txt stays as it was reserved. That is the only difference
    // between the two failures below.
    writeFile(downloads / "c.txt", "half");

    delegate->downloadDidFinish(done);
    EXPECT_EQ(platform->distributed().posted.size(), 1u);
    // On macOS this distributed notification makes the Downloads stack in the Dock bounce.
    EXPECT_EQ(platform->distributed().posted[0].first, "com.apple.DownloadFileFinished");
    EXPECT_TRUE(journal().contains("app.requestUserAttention"));
    EXPECT_TRUE(fs::exists(downloads / "a.txt"));

    // A failure removes a reserved file that was never written to, which frees its name, but keeps
    // one that already holds data.
    delegate->downloadDidFail(failed, "network");
    delegate->downloadDidFail(partial, "network");
    EXPECT_FALSE(fs::exists(downloads / "b.txt"));
    EXPECT_TRUE(fs::exists(downloads / "c.txt"));
    // Finished and failed downloads both leave the list, even the one whose partial file stays.
    EXPECT_TRUE(delegate->downloads().underWay().empty());
}

// ------------------------------------------------------------------ failed loads

TEST(FailurePage, IsTheFixedPageWithEscapedValues) {
    // The fixed part is spelled out in full, so any change to the page's markup or style must be
    // made here too.
    const std::string head =
        "<meta name=\"viewport\" content=\"width=device-width\"><style>\n"
        "body{font:15px -apple-system;display:flex;flex-direction:column;align-items:center;justify-content:center;"
        "height:90vh;gap:10px;color:#52625F;background:#F6F9F8}\n"
        "h1{font-size:19px;color:#132220;margin:0}button{font:inherit;padding:6px 16px;border-radius:8px;"
        "border:1px solid #c5d0cd;background:#fff}\n"
        "@media(prefers-color-scheme:dark){body{background:#161E20;color:#A9B8B5}h1{color:#F2F6F5}"
        "button{background:#243033;color:#F2F6F5;border-color:#3a484b}}\n"
        "</style><h1>";
    // The address sits in a script string inside an HTML attribute, so it is escaped for the
    // script first and for HTML second. In the second example below a quote becomes \' and then
    // \&#39;, which the browser decodes back to \', still inside the string.
    EXPECT_EQ(WebAppDelegate::failurePage("Mail", "Could not connect to <server>.", "https://mail.example.com/"),
              head +
                  "Mail can't load</h1><div>Could not connect to &lt;server&gt;.</div>"
                  "<button onclick=\"location.href='https://mail.example.com/'\">Try Again</button>");
    // Neither the name nor the address can bring markup or script of their own.
    EXPECT_EQ(WebAppDelegate::failurePage("<img src=x onerror=alert(1)> & Co", "x",
                                          "https://a.example/?q=');alert(1)//\"><b>"),
              head +
                  "&lt;img src=x onerror=alert(1)&gt; &amp; Co can't load</h1><div>x</div>"
                  "<button onclick=\"location.href='https://a.example/?q=\\&#39;);alert(1)//\\&quot;&gt;\\x3Cb&gt;'\">"
                  "Try Again</button>");
}

class FailedLoads : public RuntimeFixture {};

TEST_F(FailedLoads, ProvisionalFailuresShowTheFailurePage) {
    options.environment["ORVO_DEBUG"] = "1";
    startWith(makeRecord());
    auto& host = platform->hostState();
    // The error below carries only a text, so the address behind Try Again has to come from the
    // load started here.
    view().startProvisional("https://mail.example.com/inbox");
    view().failProvisional({NavigationErrorKind::Other, "The Internet connection appears to be offline.", {}});
    ASSERT_EQ(view().loadedHTML.size(), 1u);
    EXPECT_EQ(view().loadedHTML[0], WebAppDelegate::failurePage("Mail", "The Internet connection appears to be offline.",
                                                                "https://mail.example.com/inbox"));
    EXPECT_TRUE(journal().contains("webview.loadHTML (no base)"));
    EXPECT_EQ(host.logLines.back(), "orvo: didFailProvisional The Internet connection appears to be offline.");

    // Cancelled and interrupted loads, and failures after the commit, show nothing.
    view().failProvisional({NavigationErrorKind::Cancelled, "cancelled", {}});
    view().failProvisional({NavigationErrorKind::InterruptedByPolicy, "Frame load interrupted", {}});
    // A failure after the commit is logged, but the page already showing is not replaced, so the
    // count stays at the one page from above.
    view().fail({NavigationErrorKind::Other, "reset", {}});
    EXPECT_EQ(view().loadedHTML.size(), 1u);
    EXPECT_EQ(host.logLines.back(), "orvo: didFail reset");

    // A content process that ends leads to one reload, not to the failure page.
    view().terminateContentProcess();
    EXPECT_EQ(view().reloads, 1);
    EXPECT_EQ(host.logLines.back(), "orvo: web content process ended");
}

TEST_F(FailedLoads, NothingIsLoggedWithoutDebug) {
    startWith(makeRecord());
    view().failProvisional({NavigationErrorKind::Other, "offline", {}});
    view().terminateContentProcess();
    EXPECT_TRUE(platform->hostState().logLines.empty());
    // Only the log depends on ORVO_DEBUG; the failure page is shown either way.
    EXPECT_EQ(view().loadedHTML.size(), 1u);
}

// ------------------------------------------------------------------ page dialogs

class PageDialogs : public RuntimeFixture {};

TEST_F(PageDialogs, AlertConfirmAndPromptAreSheetsWithTheAppsName) {
    startWith(makeRecord());
    int alerts = 0;
    delegate->runAlertPanel(view(), "Saved", [&] { ++alerts; });
    ASSERT_TRUE(mainWindow().sheetAlert);
    EXPECT_EQ(mainWindow().sheetAlert->text.message, "Mail");
    EXPECT_EQ(mainWindow().sheetAlert->text.informative, "Saved");
    EXPECT_TRUE(mainWindow().sheetAlert->buttons.empty());
    EXPECT_FALSE(mainWindow().sheetAlert->textField);
    // The page's callback must wait until the sheet ends; answering earlier would let the page's
    // script run on behind an open alert.
    EXPECT_EQ(alerts, 0);
    mainWindow().endSheetAlert(0);
    EXPECT_EQ(alerts, 1);

    std::vector<bool> confirms;
    // Buttons are counted from 0 in the order listed, so 0 is OK and gives true, and 1 is Cancel
    // and gives false.
    for (std::size_t button : {0u, 1u}) {
        delegate->runConfirmPanel(view(), "Delete?", [&](bool ok) { confirms.push_back(ok); });
        ASSERT_TRUE(mainWindow().sheetAlert);
        EXPECT_EQ(mainWindow().sheetAlert->buttons, (std::vector<std::string>{"OK", "Cancel"}));
        mainWindow().endSheetAlert(button);
    }
    EXPECT_EQ(confirms, (std::vector<bool>{true, false}));

    std::vector<std::optional<std::string>> prompts;
    delegate->runPromptPanel(view(), "Name?", std::string("draft"), [&](auto text) { prompts.push_back(text); });
    EXPECT_EQ(mainWindow().sheetAlert->textField, "draft");
    mainWindow().endSheetAlert(0, "final");
    delegate->runPromptPanel(view(), "Name?", std::nullopt, [&](auto text) { prompts.push_back(text); });
    // Without a default text the field is still there but empty, unlike the alert above, which has
    // no field at all.
    EXPECT_EQ(mainWindow().sheetAlert->textField, "");
    // Cancel drops whatever was typed and answers with no value, which the page can tell from an
    // empty text.
    mainWindow().endSheetAlert(1, "ignored");
    EXPECT_EQ(prompts, (std::vector<std::optional<std::string>>{"final", std::nullopt}));
}

TEST_F(PageDialogs, FileChooserAndMediaCapture) {
    startWith(makeRecord());
    std::vector<OpenPanelResult> results;
    OpenPanelOptions several;
    several.allowsMultipleSelection = true;
    delegate->runOpenPanel(view(), several, [&](OpenPanelResult r) { results.push_back(r); });
    ASSERT_TRUE(mainWindow().openPanel);
    EXPECT_TRUE(mainWindow().openPanel->allowsMultipleSelection);
    EXPECT_FALSE(mainWindow().openPanel->canChooseDirectories);
    mainWindow().endOpenPanel(std::vector<fs::path>{"/tmp/a.png", "/tmp/b.png"});

    // Both flags are the reverse of the first request's, so swapped flags or ones left over from
    // the earlier panel would show.
    OpenPanelOptions one;
    one.canChooseDirectories = true;
    delegate->runOpenPanel(view(), one, [&](OpenPanelResult r) { results.push_back(r); });
    EXPECT_FALSE(mainWindow().openPanel->allowsMultipleSelection);
    EXPECT_TRUE(mainWindow().openPanel->canChooseDirectories);
    // A cancelled panel must still answer, with no value instead of an empty list.
    mainWindow().endOpenPanel(std::nullopt);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (std::vector<fs::path>{"/tmp/a.png", "/tmp/b.png"}));
    EXPECT_EQ(results[1], std::nullopt);

    // Starts empty, so a callback that never runs fails the comparison. Prompt neither grants nor
    // denies; it leaves the question to be put to the user.
    std::optional<MediaCaptureDecision> decision;
    delegate->decideMediaCapture(view(), "https://mail.example.com", MediaCaptureType::CameraAndMicrophone,
                                 [&](MediaCaptureDecision d) { decision = d; });
    EXPECT_EQ(decision, MediaCaptureDecision::Prompt);
}

}  // namespace
}  // namespace RuntimeTest
