// How the desktop platform draws: GTK's cairo renderer, no GL in GTK and web views without
// compositing on a machine without a GPU for GL, unless the user chose; a machine with one
// keeps the toolkit's and the engine's own choices.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "OrvoDesktop/Gtk/GtkRendering.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace {

using OrvoRuntime::Gtk::chooseRendering;
using OrvoRuntime::Gtk::RenderingChoice;
using OrvoRuntime::Gtk::renderNodeOpens;

TEST(RenderingChoice, SoftwareDrawingOnlyWithoutARenderNodeAndWithoutTheUsersOwnSetting) {
    const RenderingChoice untouched;
    const RenderingChoice software{"cairo", true, true};
    const RenderingChoice withoutCompositing{"cairo", true, false};
    const RenderingChoice cairoOnly{"cairo", false, false};
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        bool renderNode;
        RenderingChoice expected;
    };
    const std::vector<Case> cases{
        {"no GPU, nothing set", {}, false, software},
        {"no GPU, an empty GSK_RENDERER", {{"GSK_RENDERER", ""}}, false, software},
        {"no GPU, the user's renderer", {{"GSK_RENDERER", "gl"}}, false, untouched},
        {"no GPU, the user's cairo", {{"GSK_RENDERER", "cairo"}}, false, untouched},
        {"no GPU, the user's GDK_DEBUG", {{"GDK_DEBUG", "events"}}, false, withoutCompositing},
        {"no GPU, compositing forced", {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, false, cairoOnly},
        {"no GPU, compositing off", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, false, cairoOnly},
        {"no GPU, no DMA-BUF renderer", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, false, cairoOnly},
        {"no GPU, the engine's CPU rendering", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}, false, cairoOnly},
        {"a GPU, nothing set", {}, true, untouched},
        {"a GPU, the user's renderer", {{"GSK_RENDERER", "cairo"}}, true, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
            auto it = c.environment.find(std::string(name));
            if (it == c.environment.end()) return std::nullopt;
            return it->second;
        };
        const RenderingChoice choice = chooseRendering(lookup, c.renderNode);
        EXPECT_EQ(choice.toolkitRenderer, c.expected.toolkitRenderer);
        EXPECT_EQ(choice.webViewsWithoutCompositing, c.expected.webViewsWithoutCompositing);
        EXPECT_EQ(choice.toolkitWithoutGL, c.expected.toolkitWithoutGL);
    }
}

TEST(RenderingChoice, OnlyARenderNodeThatOpensCounts) {
    char pattern[] = "/tmp/orvo-dri.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    EXPECT_FALSE(renderNodeOpens(folder / "missing"));
    EXPECT_FALSE(renderNodeOpens(folder));
    // A display card without a render node is not a GPU for GL.
    std::ofstream(folder / "card0").put('\0');
    EXPECT_FALSE(renderNodeOpens(folder));
    // A render node that cannot be opened (here: a dangling link) does not count either.
    std::filesystem::create_symlink(folder / "nowhere", folder / "renderD129");
    EXPECT_FALSE(renderNodeOpens(folder));
    std::ofstream(folder / "renderD128").put('\0');
    EXPECT_TRUE(renderNodeOpens(folder));
    std::filesystem::remove_all(folder);
}

}  // namespace

#endif
