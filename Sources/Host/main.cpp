// orvo: a small stand-in for the launcher application, enough to install (web sites and
// packaged web apps), list, open and remove web apps through the library's public interface. It lives in the host
// application folder (Orvo.app/Contents/MacOS/orvo) whose runtime library and stub the
// installed apps use.
#include "OrvoCore/AppDefinition.hpp"
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Catalog.hpp"
#include "OrvoCore/DefinitionReader.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoCore/StubBundle.hpp"
#include "OrvoRuntime/Fetch.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"
#include "Platform/PropertyList.hpp"
#include "Platform/Url.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OrvoCore::AppRecord;

// A failure reported to the user as one sentence.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where packaged files are served from: every packaged app's pages live under this base.
constexpr char packagedBase[] = "orvo-app://app/";
// A package's definition is small; anything larger is not one.
constexpr std::size_t maxDefinitionBytes = 1 << 20;
// The local catalog copy is written by the launcher; anything this large is not one.
constexpr std::size_t maxCatalogBytes = 64u << 20;

const char usage[] =
    "usage: orvo install ADDRESS          install the web site at ADDRESS as an app\n"
    "                                     and print its id and bundle path\n"
    "       orvo install-package FOLDER   install the packaged web app in FOLDER (with its app.json)\n"
    "                                     and print its id and bundle path\n"
    "       orvo list                     list the installed apps, one a line: id, kind, name, bundle path\n"
    "                                     (tab-separated; tabs, line breaks and backslashes escaped)\n"
    "       orvo open ID [ADDRESS...]     open an installed app\n"
    "       orvo remove ID                remove an installed app and its bundle\n";

OrvoCore::Registry registry() { return OrvoCore::Registry(OrvoCore::OrvoPaths::standard().apps()); }

// The host application folder: the Orvo.app this program lies in.
fs::path hostFolder() {
    auto folder = OrvoRuntime::MainBundle::folder();
    if (!folder) throw Failure("orvo must run from inside its Orvo.app folder (Orvo.app/Contents/MacOS/orvo).");
    return *folder;
}

AppRecord installedRecord(const std::string& id) {
    auto record = registry().get(id);
    if (!record) throw Failure("No installed app has the id \"" + id + "\".");
    return *record;
}

// Writes the record's bundle, saves the record and prints its id and bundle path.
int finishInstall(AppRecord record, const std::optional<fs::path>& packagedFolder) {
    const fs::path host = hostFolder();
    const fs::path stub = host / OrvoCore::StubBundle::stubRelativePath;
    std::error_code error;
    if (!fs::is_regular_file(stub, error)) throw Failure("The stub launcher is missing at " + stub.string() + ".");

    fs::path bundle;
    try {
        bundle = OrvoCore::StubBundle::create(record, record.toJSON(), host.string(), stub, std::nullopt, packagedFolder,
                                              OrvoCore::OrvoPaths::installedApps());
    } catch (const std::exception& e) {
        throw Failure(std::string("Could not write the app's bundle: ") + e.what() + ".");
    }
    record.bundlePath = bundle.string();
    try {
        registry().save(record);
    } catch (const std::exception& e) {
        OrvoCore::StubBundle::defaultFileManager().removeAll(bundle);
        throw Failure(std::string("Could not save the app in the registry: ") + e.what() + ".");
    }
    // The desktop finds the app, and hands it the addresses of its own scheme, through its
    // desktop entry. The app is installed without one, so a failure here is only a warning.
    const auto entry = OrvoCore::DesktopEntry::forBundle(bundle);
    if (!entry || !OrvoCore::DesktopEntry::install(*entry, OrvoCore::DesktopEntry::applicationsFolder()))
        std::cerr << "orvo: could not write the desktop entry of " << record.name
                  << "; the desktop will not list it.\n";
    std::cout << record.id << '\n' << bundle.string() << '\n';
    return 0;
}

// The entry of the launcher's local catalog copy that the address belongs to, if any.
std::optional<OrvoCore::CatalogEntry> catalogEntryFor(const Platform::Url& address) {
    const auto bytes = Platform::Files::read(OrvoCore::OrvoPaths::standard().catalog(), maxCatalogBytes);
    if (!bytes) return std::nullopt;
    return OrvoCore::Catalog(*bytes).match(address);
}

int installSite(const std::string& typed) {
    // Typed addresses follow the launcher's rule: https, or http on this machine only.
    const auto address = OrvoCore::AppDefinition::normalizeAddress(typed);
    if (!address)
        throw Failure("\"" + typed + "\" is not a web address Orvo can install (https, or http on localhost).");

    const auto entry = catalogEntryFor(*address);
    const std::optional<OrvoCore::AppDefinition> catalogDefinition =
        entry ? std::optional<OrvoCore::AppDefinition>(entry->definition) : std::nullopt;
    // The same web session a running app refreshes its definition with.
    OrvoRuntime::HttpFetcher fetcher;
    const auto result = OrvoCore::DefinitionReader::read(
        *address, false, catalogDefinition,
        [&fetcher](const Platform::Url& url,
                   std::int64_t byteLimit) -> std::optional<OrvoCore::DefinitionReader::Response> {
            auto fetched = fetcher.get(url.text(), byteLimit);
            if (!fetched) return std::nullopt;
            const auto finalURL = Platform::Url::parse(fetched->url);
            return OrvoCore::DefinitionReader::Response{std::move(fetched->body), finalURL ? *finalURL : url};
        });
    if (!result) throw Failure("Could not read a web app from " + address->text() + ".");

    AppRecord record = result->definition.record(result->page, OrvoCore::AppKind::remote);
    if (entry) entry->stamp(record);
    return finishInstall(std::move(record), std::nullopt);
}

int installPackage(const fs::path& given) {
    std::error_code error;
    const fs::path folder = fs::absolute(given, error);
    if (error || !fs::is_directory(folder, error)) throw Failure("There is no folder at " + given.string() + ".");
    const auto bytes = Platform::Files::read(folder / "app.json", maxDefinitionBytes);
    if (!bytes) throw Failure("The folder " + folder.string() + " has no readable app.json.");

    const auto base = Platform::Url::parse(packagedBase);
    OrvoCore::AppDefinition definition;
    try {
        definition = OrvoCore::AppDefinition::parse(*bytes, *base, false);
    } catch (const std::exception&) {
        throw Failure("The app.json in " + folder.string() + " is not a JSON object of an app definition.");
    }
    AppRecord record = definition.record(*base, OrvoCore::AppKind::packaged);

    // The start page must be one of the package's own files.
    const auto start = Platform::Url::parse(record.startURL);
    const auto startFile = start && start->scheme() == "orvo-app"
                               ? OrvoCore::StubBundle::packagedFile(folder, start->path())
                               : std::nullopt;
    if (!startFile || !fs::is_regular_file(*startFile, error))
        throw Failure("The package's start page " + record.startURL + " is not a file in " + folder.string() + ".");
    return finishInstall(std::move(record), folder);
}

// A field of `orvo list` as one piece of a line: a backslash, tab, line break or other
// control character (C0, DEL, C1, and the Unicode line and paragraph separators) is written
// escaped, so every app stays on its own line and its fields stay apart.
std::string listField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned value, int digits) {
        static constexpr char digitsOf[] = "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(digitsOf[(value >> shift) & 0xf]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            hex(byte, 2);
            continue;
        }
        // C1 controls (U+0080 to U+009F) and U+2028, U+2029 in their UTF-8 form.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                out += "\\u";
                hex(next, 4);
                ++i;
                continue;
            }
        }
        if (byte == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xa8 || last == 0xa9) {
                out += "\\u";
                hex(0x2000u + (last - 0x80u), 4);
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

int list() {
    for (const auto& record : registry().all())
        std::cout << listField(record.id) << '\t' << record.kind.text() << '\t' << listField(record.name) << '\t'
                  << listField(record.bundlePath) << '\n';
    return 0;
}

// The app's bundle, when the folder at its recorded path really is that app's bundle.
std::optional<fs::path> bundleOf(const AppRecord& record) {
    if (record.bundlePath.empty()) return std::nullopt;
    const fs::path bundle = record.bundlePath;
    const auto info = Platform::PropertyList::readDictionary(bundle / "Contents" / "Info.plist");
    if (!info || Platform::PropertyList::stringValue(*info, "CFBundleIdentifier") != record.bundleID())
        return std::nullopt;
    return bundle;
}

int open(const std::string& id, const std::vector<std::string>& addresses) {
    const AppRecord record = installedRecord(id);
    const auto bundle = bundleOf(record);
    if (!bundle) throw Failure("The bundle of \"" + record.name + "\" is missing; install the app again.");
    const std::string stub = (*bundle / "Contents" / "MacOS" / "stub").string();
    std::vector<std::string> text{stub};
    text.insert(text.end(), addresses.begin(), addresses.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.flush();
    ::execv(stub.c_str(), argv.data());
    throw Failure("Could not start " + stub + ": " + std::strerror(errno) + ".");
}

int remove(const std::string& id) {
    const AppRecord record = installedRecord(id);
    // Only a folder that is this app's bundle is deleted, never another path a record names.
    if (const auto bundle = bundleOf(record)) {
        if (const auto applicationId = OrvoCore::DesktopEntry::applicationId(record.bundleID())) {
            OrvoCore::DesktopEntry::remove(*applicationId, *bundle, OrvoCore::DesktopEntry::applicationsFolder());
            // The window frame the app kept goes with it (the id is one safe path component).
            std::error_code ignored;
            std::filesystem::remove_all(OrvoCore::OrvoPaths::standard().windowState() / *applicationId, ignored);
        }
        OrvoCore::StubBundle::defaultFileManager().removeAll(*bundle);
    }
    registry().remove(id);
    std::cout << "Removed " << record.name << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "install") return installSite(args[1]);
        if (args.size() == 2 && args[0] == "install-package") return installPackage(args[1]);
        if (args.size() == 1 && args[0] == "list") return list();
        if (args.size() >= 2 && args[0] == "open")
            return open(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
        if (args.size() == 2 && args[0] == "remove") return remove(args[1]);
        if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
            std::cout << usage;
            return 0;
        }
        std::cerr << usage;
        return 2;
    } catch (const Failure& failure) {
        std::cerr << "orvo: " << failure.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "orvo: Something went wrong: " << e.what() << ".\n";
        return 1;
    }
}
