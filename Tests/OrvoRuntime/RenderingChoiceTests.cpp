// How the desktop platform draws: on a machine without a GPU for GL, GTK's cairo renderer
// and the engine's compositing with its layers painted on the CPU, each part left to the
// user's own setting for it, and GDK_DEBUG never touched; a machine with one keeps the
// toolkit's and the engine's own choices.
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

TEST(RenderingChoice, SoftwareDrawingOnlyWithoutARenderNodeAndEachPartLeftToTheUsersOwnSetting) {
    const RenderingChoice untouched;
    const RenderingChoice software{"cairo", true};
    const RenderingChoice engineOnly{std::nullopt, true};
    const RenderingChoice toolkitOnly{"cairo", false};
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        bool renderNode;
        RenderingChoice expected;
    };
    const std::vector<Case> cases{
        {"no GPU, nothing set", {}, false, software},
        {"no GPU, an empty GSK_RENDERER", {{"GSK_RENDERER", ""}}, false, software},
        {"no GPU, the user's renderer", {{"GSK_RENDERER", "gl"}}, false, engineOnly},
        {"no GPU, the user's cairo", {{"GSK_RENDERER", "cairo"}}, false, engineOnly},
        {"no GPU, the user's renderer and GDK_DEBUG", {{"GSK_RENDERER", "gl"}, {"GDK_DEBUG", "gl-glx"}}, false,
         engineOnly},
        {"no GPU, the user's GDK_DEBUG", {{"GDK_DEBUG", "events"}}, false, software},
        {"no GPU, the user's GL off", {{"GDK_DEBUG", "gl-disable"}}, false, software},
        {"no GPU, compositing forced", {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, false, toolkitOnly},
        {"no GPU, compositing off", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, false, toolkitOnly},
        {"no GPU, no DMA-BUF renderer", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, false, toolkitOnly},
        {"no GPU, the engine's GPU rendering", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false, toolkitOnly},
        {"no GPU, the engine's painting threads", {{"WEBKIT_SKIA_CPU_PAINTING_THREADS", "2"}}, false, toolkitOnly},
        {"no GPU, the reference of the pixel test",
         {{"GSK_RENDERER", "gl"}, {"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, false, untouched},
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
        EXPECT_EQ(choice.engineCPURendering, c.expected.engineCPURendering);
    }
}

TEST(RenderingChoice, TheVariablesOfAChoice) {
    using Variables = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(RenderingChoice{}.variables(), Variables{});
    EXPECT_EQ((RenderingChoice{"cairo", true}.variables()),
              (Variables{{"GSK_RENDERER", "cairo"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}));
    EXPECT_EQ((RenderingChoice{std::nullopt, true}.variables()),
              (Variables{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}));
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
