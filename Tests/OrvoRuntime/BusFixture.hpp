#pragma once
// A test of the desktop services on a private session bus: the desktop's side of the bus
// (`desktop`, where the test plays the services) and the app's (`app`), with what the
// app's services log.
#include "../Requirements.hpp"
#include "DesktopBus.hpp"
#include "OrvoDesktop/Linux/SessionBus.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DesktopTest {

class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE(havePrograms({"dbus-daemon"}), "needs dbus-daemon");
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->ok()) << "the private bus did not start";
        desktop = bus->connect();
        ASSERT_NE(desktop, nullptr);
        app = OrvoRuntime::Linux::SessionBus::connect(bus->address(), logger());
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override {
        app.reset();
        if (desktop) {
            g_dbus_connection_close_sync(desktop, nullptr, nullptr);
            g_object_unref(desktop);
        }
        pumpFor(std::chrono::milliseconds(20));
    }

    OrvoRuntime::Linux::ServiceLog logger() {
        return [this](std::string_view line) { log.emplace_back(line); };
    }
    bool logged(std::string_view part) const {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<PrivateBus> bus;
    GDBusConnection* desktop = nullptr;  // the desktop's side
    std::shared_ptr<OrvoRuntime::Linux::SessionBus> app;
    std::vector<std::string> log;
};

}  // namespace DesktopTest
