#pragma once
// The title bar of a desktop window. Windows draw their own: a header bar with the title
// and the desktop's window controls for the ordinary title bar, and, while the content
// fills the whole window (a hidden title bar), three buttons of our own — close, minimize,
// zoom — floating over the content's top-left corner where the runtime places them, so
// that the insets the page is told about stay true. Geometry is in points, y downwards
// from the window's top edge; the buttons' frames are in the button row's coordinates,
// whose origin is the window's top-left corner.
#include "OrvoRuntime/Platform.hpp"

#include <gtk/gtk.h>

#include <array>
#include <optional>
#include <string>

namespace OrvoRuntime::Gtk {

class TitleBar {
public:
    // Each button's frame: 14 by 16 points, 20 apart, the first at (7, 6).
    static constexpr double buttonWidth = 14, buttonHeight = 16;
    static constexpr double firstButtonX = 7, buttonSpacing = 20, buttonY = 6;

    explicit TitleBar(GtkWindow* window);
    ~TitleBar();
    TitleBar(const TitleBar&) = delete;
    TitleBar& operator=(const TitleBar&) = delete;

    // Shows the content under the floating buttons (nullptr removes it).
    void setContent(GtkWidget* content);
    GtkWidget* content() const { return content_; }
    // Takes the content out of the window, wherever it sits now.
    static void detach(GtkWidget* content);

    // Hidden title bar: no header bar, the own buttons over the content.
    void setFullSizeContent(bool fullSize);
    bool fullSizeContent() const { return fullSize_; }
    // In full screen the own buttons are not shown.
    void setFullScreen(bool fullScreen);
    // Whether the header bar draws the window's title; the window's name is not changed.
    void setTitleShown(bool shown);
    bool titleShown() const { return titleShown_; }

    std::optional<Rect> buttonFrame(WindowButton button) const;
    void setButtonOrigin(WindowButton button, Point origin);
    void setButtonRowFrame(Rect frame) { row_ = frame; }
    std::optional<Rect> buttonRowFrame() const { return row_; }
    // The strip along the top edge that holds the buttons, in the runtime's frame
    // coordinates (y upwards); until set, the top 28 points of the window.
    std::optional<Rect> stripFrame() const;
    void setStripFrame(Rect frame) { strip_ = frame; }

    // Light or dark title text and inactive buttons; absent follows the desktop.
    void setAppearance(const std::optional<Appearance>& appearance);
    std::optional<Appearance> appearance() const { return appearance_; }
    // The title bar shows through with the window's own colour (absent: the desktop's).
    void setBackground(const std::optional<Color>& colour);

    GtkWidget* header() const { return header_; }

private:
    void updateVisibility();
    void applyBackground();

    GtkWindow* window_;
    GtkWidget* header_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* content_ = nullptr;
    std::array<GtkWidget*, 3> buttons_{};
    std::array<Point, 3> origins_{};
    std::optional<Rect> row_, strip_;
    bool fullSize_ = false;
    bool fullScreen_ = false;
    bool titleShown_ = true;
    std::optional<Appearance> appearance_;
    std::optional<Color> background_;
    GtkCssProvider* colours_ = nullptr;
    std::string cssClass_;
};

}  // namespace OrvoRuntime::Gtk
