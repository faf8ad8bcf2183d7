#pragma once
// Install links: addresses "orvo://install?..." with which web pages and other programs
// ask the launcher to install a web app, the installed app a link refers to, the product
// site's install and welcome pages, and when the welcome page is shown.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::InstallLink {

// The product's own URL scheme.
inline constexpr std::string_view scheme = "orvo";
// The prefix of a target that names a store item.
inline constexpr std::string_view storePrefix = "store:";
// The most characters a "url" item may hold.
inline constexpr std::size_t maxAddressLength = 2000;

// The product's web site (https, ending in "/"). Its host is a build setting
// (ORVO_PRODUCT_SITE); made once, on first use.
const Platform::Url& site();
// <site>/welcome/
const Platform::Url& welcome();

// The store item id of an install link: the first "store" item's value, lower-cased,
// when it is a valid store id (it is not trimmed).
std::optional<std::string> store(const Platform::Url& address);

// What an install link asks to install: "store:" and a store id; else a catalog id (the
// "app" item trimmed and lower-cased: 1 to 40 of "a"-"z", "0"-"9" and "-", not starting
// with "-"); else the normalised absolute text of the "url" item (trimmed, at most 2000
// characters, http or https). Nothing for any other address.
std::optional<std::string> target(const Platform::Url& address);

// The product site's install page: <site>/get/ with "app=<catalog id>" when one is
// given, else "url=<address>" when an address is given, else no query.
Platform::Url page(const std::optional<std::string>& catalogID, const std::optional<Platform::Url>& address);

// The installed app a target refers to: the first record whose catalog id is the
// target; else the first remote record whose scope (same host, same explicit port)
// covers the target address. Schemes are not compared.
std::optional<AppRecord> installed(std::string_view target, const std::vector<AppRecord>& records);

// The welcome page is shown on the first run when nothing else is being opened.
bool welcomes(bool firstRun, bool opening);

}  // namespace OrvoCore::InstallLink

ORVO_EXPORT_END
