#pragma once
// The desktop platform with the Linux desktop services in place of its logged stand-ins:
// notifications, the launcher badge, the status item and notices between processes on the
// session bus, and global hot keys on the X display (given to the process's hot-key
// center). Where the desktop lacks a service, that service is a logged no-op and the app
// runs on. Every service line goes to the platform's journal, and to the log when
// ORVO_DEBUG is "1".
#include "OrvoRuntime/Platform.hpp"

#include <memory>
#include <optional>
#include <string>

namespace OrvoRuntime::Gtk {

class DesktopPlatform;

// `applicationId`: the app's identity on the desktop (its desktop entry's name); the app's
// name is read from the Info.plist of the bundle the process runs in.
std::unique_ptr<RuntimePlatform> withLinuxServices(std::unique_ptr<DesktopPlatform> platform,
                                                   const std::optional<std::string>& applicationId);

}  // namespace OrvoRuntime::Gtk
