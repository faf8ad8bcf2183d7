// MCP server configurations from untrusted text: the server list reads and writes back
// unchanged, adding servers keeps names unique, and splitting a command line never
// crashes and reads back its own quoting.
#include "OrvoCore/MCPConfig.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

using namespace OrvoCore;

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Each word in single quotes, a quote inside written as '\''.
std::string quoted(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += '\'';
        for (char c : word) {
            if (c == '\'') out += "'\\''";
            else out += c;
        }
        out += '\'';
    }
    return out;
}

void commandLine(std::string_view text) {
    std::vector<std::string> words;
    try {
        words = MCPServerConfig::words(text);
    } catch (const MCPServerConfig::Problem& problem) {
        if (problem.message != "A quote is not closed") std::abort();
        return;
    }
    // Outside ASCII a quote may join a following combining mark into one character.
    if (isAscii(text) && MCPServerConfig::words(quoted(words)) != words) std::abort();

    MCPServerConfig local("server", std::nullopt, std::string(text), words);
    MCPServerConfig remote("server", std::nullopt, std::nullopt, std::nullopt, std::string(text));
    (void)local.target();
    try {
        remote.check();
        if (!MCPServerConfig::allowedURL(text)) std::abort();
    } catch (const MCPServerConfig::Problem&) {
        if (MCPServerConfig::allowedURL(text)) std::abort();
    }
}

void serverList(std::string_view text) {
    MCPServerList list;
    try {
        list = MCPServerList::decode(text);
    } catch (const Platform::Json::DecodeError&) {
        return;
    }
    if (!(MCPServerList::decode(list.encode()) == list)) std::abort();

    MCPServerList built;
    for (const auto& server : list.servers) {
        try {
            built.set(server);
        } catch (const MCPServerConfig::Problem&) {
            continue;
        }
        built.allow("ext", server.name, true);
        if (!built.allows("ext", server.name)) std::abort();
    }
    std::set<std::string> names;
    for (const auto& server : built.servers) {
        if (!names.insert(server.name).second) std::abort();
    }
    built.forget("ext");
    for (const auto& server : built.servers) {
        if (built.allows("ext", server.name)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    commandLine(text);
    serverList(text);
    return 0;
}
