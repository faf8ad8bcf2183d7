#pragma once
// The main window's title bar: hidden over in-scope pages of apps that ask for it, with
// the window buttons floating over the page where the record places them, and window
// moves and the title-bar double click started from the page's own drag regions.
#include "OrvoCore/AppModel.hpp"
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <optional>

namespace OrvoRuntime {

class TitleBar {
public:
    TitleBar(RuntimePlatform& platform, const AppParts& app) : platform_(platform), app_(app) {}
    TitleBar(const TitleBar&) = delete;
    TitleBar& operator=(const TitleBar&) = delete;

    // Whether the title bar is hidden now: the record asks for it and the page shown is
    // inside the scope (or there is none yet).
    bool hidden() const;
    // Where the window buttons go while the title bar is hidden and the window is not in
    // full screen: the record's place, else the standard one beside the system's close
    // button (measured once and kept for the life of this title bar).
    std::optional<OrvoCore::TrafficLights> trafficLights();
    OrvoCore::WindowInsets insets();
    // Shows or hides the title bar for the page shown now and places the buttons; the
    // first time it hides, starts watching left presses for later drags.
    void apply();
    // Moves the window buttons to `trafficLights` and fits the title-bar strip to them.
    void placeTrafficLights();
    // Starts moving the window from the last left press; whether a move started.
    bool drag();
    // What the user's setting says a double click on the title bar does.
    void doubleClick();

    // The last left press seen in the application, once watching has started.
    const std::optional<MouseDown>& lastMouseDown() const { return lastMouseDown_; }
    // The system's close-button x, once measured.
    std::optional<double> systemLightsX() const { return systemLightsX_; }
    // Whether left presses are watched, and the title-bar strip's changes followed.
    bool watchesPresses() const { return static_cast<bool>(mouseMonitor_); }
    bool followsStrip() const { return static_cast<bool>(lightsObserver_); }
    // Whether a placement is under way.
    bool placing() const { return placingLights_; }

private:
    RuntimePlatform& platform_;
    const AppParts& app_;
    std::optional<MouseDown> lastMouseDown_;
    std::optional<double> systemLightsX_;
    bool placingLights_ = false;
    // The observations go first when the title bar ends: their callbacks reach its state.
    ObservationToken mouseMonitor_;
    ObservationToken lightsObserver_;
};

}  // namespace OrvoRuntime
