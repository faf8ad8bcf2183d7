#pragma once
// A window's frame as it is kept between runs under its autosave name: the size the user
// left it at and whether it was maximized or in full screen, in a small file of the app's
// own ("<name>.json" in the app's window-state folder). Desktops place windows themselves,
// so no position is kept.
#include "OrvoRuntime/Platform.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime {

struct SavedFrame {
    // The window's size in points, as its platform sets it again.
    Size size;
    bool maximized = false;
    bool fullScreen = false;
    friend bool operator==(const SavedFrame&, const SavedFrame&) = default;
};

namespace WindowFrameStore {

// A saved frame is a few dozen bytes; a file larger than this is not one.
inline constexpr std::size_t maxBytes = 4096;
// Sizes outside 1...maxSide points are not a window's.
inline constexpr double maxSide = 100000;

// The file of an autosave name in `folder`; absent when the name is not a safe file-name
// stem (empty, "." or "..", or holding "/", a NUL or another control character).
std::optional<std::filesystem::path> file(const std::filesystem::path& folder, std::string_view name);

// {"width": w, "height": h, "maximized": b, "fullScreen": b}; the two flags may be left
// out. Absent for anything else: not an object, a size that is not a finite number from 1
// to maxSide, a flag that is not a Boolean.
std::optional<SavedFrame> decode(std::string_view text);
std::string encode(const SavedFrame& frame);

// The frame saved under `name`; absent when there is none or it cannot be used. Only a
// regular file of at most maxBytes is read (a FIFO, a device or a link to one is not).
std::optional<SavedFrame> load(const std::filesystem::path& folder, std::string_view name);
// Replaces the saved frame atomically (creating the folder); false when it could not.
bool save(const std::filesystem::path& folder, std::string_view name, const SavedFrame& frame);

}  // namespace WindowFrameStore

}  // namespace OrvoRuntime
