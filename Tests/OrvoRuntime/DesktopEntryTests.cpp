// The desktop entry of an installed app: its text (escaping that keeps a name or a path
// from adding keys or arguments), the entry of a real stub bundle, installing and
// removing it, and the desktop opening an address of the app's scheme through it.
#include "OrvoCore/DesktopEntry.hpp"

#include "OrvoCore/StubBundle.hpp"
#include "RuntimeFixture.hpp"

#ifdef ORVO_HAVE_DESKTOP_SERVICES
#include "../Requirements.hpp"
#include "DesktopBus.hpp"
#endif

#include <gtest/gtest.h>

#include <sys/stat.h>


namespace {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using namespace OrvoCore;

TEST(DesktopEntryApplicationId, MakesAValidBusNameFromABundleIdentifier) {
    EXPECT_EQ(DesktopEntry::applicationId("io.nimbrel.orvo.app.3f2a9c1e-0b7d-4e5f-9a1b-2c3d4e5f6a7b"),
              "io.nimbrel.orvo.app._3f2a9c1e-0b7d-4e5f-9a1b-2c3d4e5f6a7b");
    EXPECT_EQ(DesktopEntry::applicationId("io.nimbrel.orvo.app.mail"), "io.nimbrel.orvo.app.mail");
    EXPECT_EQ(DesktopEntry::applicationId("com.ex ample..x/y"), "com.ex_ample._.x_y");
    EXPECT_EQ(DesktopEntry::applicationId("single"), std::nullopt);
    EXPECT_EQ(DesktopEntry::applicationId(""), std::nullopt);
    EXPECT_EQ(DesktopEntry::applicationId("a." + std::string(300, 'b')), std::nullopt);
}

DesktopEntry::Entry sampleEntry() {
    DesktopEntry::Entry entry;
    entry.applicationId = "io.nimbrel.orvo.web._0f8fad5b-d9cb";
    entry.name = " Mail\nDaily\\x\x01";
    entry.executable = "/home/u/Orvo Apps/Mail \"$HOME\" 100%.app/Contents/MacOS/stub";
    entry.schemes = {"orvo-0f8fad5b-d9cb", "orvo-x;text/html", "Orvo-Upper", "1bad", ""};
    entry.bundle = "/home/u/Orvo Apps/Mail \"$HOME\" 100%.app";
    return entry;
}

TEST(DesktopEntryText, EscapesNamesAndQuotesTheProgramAsOneArgument) {
    const auto text = DesktopEntry::text(sampleEntry());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.5\n"
              "Name=\\sMail\\nDaily\\\\x \n"
              "Exec=\"/home/u/Orvo Apps/Mail \\\\\"\\\\$HOME\\\\\" 100%%.app/Contents/MacOS/stub\" %u\n"
              "TryExec=/home/u/Orvo Apps/Mail \"$HOME\" 100%.app/Contents/MacOS/stub\n"
              "Terminal=false\n"
              "StartupNotify=true\n"
              // A scheme holding ";" cannot add a MIME type of its own (text/html here).
              "MimeType=x-scheme-handler/orvo-0f8fad5b-d9cb;x-scheme-handler/orvo-upper;\n"
              "X-Orvo-Bundle=/home/u/Orvo Apps/Mail \"$HOME\" 100%.app\n");

    // A plain path needs no quotes.
    auto plain = sampleEntry();
    plain.executable = "/opt/apps/Mail.app/Contents/MacOS/stub";
    EXPECT_NE(DesktopEntry::text(plain)->find("\nExec=/opt/apps/Mail.app/Contents/MacOS/stub %u\n"), std::string::npos);
}

TEST(DesktopEntryText, RefusesIdsThatAreNoFileNameAndPathsWithControlCharacters) {
    for (const std::string id : {"", "../evil", "a/b", ".hidden", "a..b", "with space", "a.b."}) {
        auto entry = sampleEntry();
        entry.applicationId = id;
        EXPECT_EQ(DesktopEntry::text(entry), std::nullopt) << id;
    }
    auto entry = sampleEntry();
    entry.executable = "/tmp/a\nExec=/bin/evil";
    EXPECT_EQ(DesktopEntry::text(entry), std::nullopt);
    entry = sampleEntry();
    entry.executable.clear();
    EXPECT_EQ(DesktopEntry::text(entry), std::nullopt);
}

class DesktopEntryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = Platform::Files::makeTemporaryFolder("orvo-desktop-entry");
        stub = root / "stub-source";
        // Stands in for the stub: writes the arguments it was started with beside itself.
        RuntimeTest::writeFile(stub,
                               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$(readlink -f \"$0\")\")/arguments.txt\"\n");
        ::chmod(stub.c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path makeBundle(const OrvoCore::AppRecord& record) {
        return OrvoCore::StubBundle::create(record, record.toJSON(), "/opt/Orvo.app", stub, std::nullopt, std::nullopt,
                                            root / "Applications" / "Orvo Apps");
    }

    fs::path root, stub;
};

TEST_F(DesktopEntryFiles, AStubBundlesEntryIsInstalledAndRemovedOnlyForItsBundle) {
    const auto record = RuntimeTest::makeRecord();
    const fs::path bundle = makeBundle(record);
    const auto entry = DesktopEntry::forBundle(bundle);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->applicationId, DesktopEntry::applicationId(record.bundleID()).value());
    EXPECT_EQ(entry->name, "Mail");
    EXPECT_EQ(entry->schemes, std::vector<std::string>{record.urlScheme()});
    EXPECT_EQ(entry->executable, bundle / "Contents" / "MacOS" / "stub");
    EXPECT_EQ(DesktopEntry::forBundle(root / "nothing.app"), std::nullopt);

    const fs::path folder = root / "share" / "applications";
    // The desktop's index of the folder, with entries of other apps.
    const std::string type = "x-scheme-handler/" + record.urlScheme();
    const std::string others = "[MIME Cache]\ntext/plain=vim.desktop;\n" + type + "=stale.desktop;\n\n[Other]\nk=v\n";
    RuntimeTest::writeFile(folder / "mimeinfo.cache", others);
    const auto file = DesktopEntry::install(*entry, folder);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, folder / (entry->applicationId + ".desktop"));
    EXPECT_NE(Platform::Files::read(*file)->find("MimeType=x-scheme-handler/" + record.urlScheme() + ";"),
              std::string::npos);
    const std::string desktopFile = entry->applicationId + ".desktop";
    EXPECT_EQ(Platform::Files::read(folder / "mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=vim.desktop;\n" + type + "=" + desktopFile + ";stale.desktop;\n\n[Other]\nk=v\n");
    // Installing again changes nothing.
    ASSERT_TRUE(DesktopEntry::install(*entry, folder));
    EXPECT_EQ(Platform::Files::read(folder / "mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=vim.desktop;\n" + type + "=" + desktopFile + ";stale.desktop;\n\n[Other]\nk=v\n");

    // Another bundle of the same app (a copy elsewhere) does not remove this one's entry.
    EXPECT_FALSE(DesktopEntry::remove(entry->applicationId, root / "elsewhere" / "Mail.app", folder));
    EXPECT_TRUE(fs::exists(*file));
    EXPECT_TRUE(DesktopEntry::remove(entry->applicationId, bundle, folder));
    EXPECT_FALSE(fs::exists(*file));
    EXPECT_EQ(Platform::Files::read(folder / "mimeinfo.cache"), others);
    EXPECT_FALSE(DesktopEntry::remove(entry->applicationId, bundle, folder));

    // A folder without an index gets one.
    const fs::path fresh = root / "fresh";
    ASSERT_TRUE(DesktopEntry::install(*entry, fresh));
    EXPECT_EQ(Platform::Files::read(fresh / "mimeinfo.cache"), "[MIME Cache]\n" + type + "=" + desktopFile + ";\n");
}

#ifdef ORVO_HAVE_DESKTOP_SERVICES

// The desktop's own launcher (GIO, as `gio open` and the file managers use it) finds the
// app for an address of its scheme and starts the stub with the address as its one
// argument, whatever characters the bundle's path holds ("%" included).
TEST_F(DesktopEntryFiles, TheDesktopOpensAnAddressOfTheSchemeWithTheStub) {
    ORVO_REQUIRE(DesktopTest::havePrograms({"gio"}), "needs gio");
    const auto record =
        RuntimeTest::makeRecord("0f8fad5b-d9cb-469f-a165-70867728950e", "Mail \"$HOME\" 100% `x` \\ 'q'");
    const fs::path bundle = makeBundle(record);
    const auto entry = DesktopEntry::forBundle(bundle);
    ASSERT_TRUE(entry.has_value());
    const fs::path data = root / "share";
    const auto file = DesktopEntry::install(*entry, data / "applications");
    ASSERT_TRUE(file);

    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.string(), "XDG_DATA_DIRS=" + (root / "none").string(),
                                                  "XDG_CONFIG_HOME=" + (root / "config").string(),
                                                  "HOME=" + root.string(), "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    {
        DesktopTest::Child query({"gio", "mime", "x-scheme-handler/" + record.urlScheme()}, environment);
        ASSERT_TRUE(query.started());
        std::string output;
        while (auto line = query.readLine()) output += *line + "\n";
        EXPECT_NE(output.find(entry->applicationId + ".desktop"), std::string::npos)
            << output << *Platform::Files::read(*file) << *Platform::Files::read(data / "applications" / "mimeinfo.cache");
    }

    const std::string address = record.urlScheme() + "://open?url=https%3A%2F%2Fmail.example.com%2Fa%20b&x=$HOME";
    DesktopTest::Child open({"gio", "open", address}, environment);
    ASSERT_TRUE(open.started());
    EXPECT_EQ(open.wait(), 0);
    const fs::path arguments = bundle / "Contents" / "MacOS" / "arguments.txt";
    // The stub writes its arguments as it starts: the whole line once it is there.
    EXPECT_TRUE(DesktopTest::pumpUntil([&] { return Platform::Files::read(arguments) == address + "\n"; }))
        << Platform::Files::read(arguments).value_or("(no arguments written)");
}

#endif  // ORVO_HAVE_DESKTOP_SERVICES

}  // namespace
