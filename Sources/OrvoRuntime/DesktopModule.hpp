#pragma once
// The desktop platform (GTK 4, WebKitGTK 6.0 and the Linux desktop services) is a module
// of its own, "orvo-runtime/OrvoDesktop.so" beside the library's file, loaded only when an
// app runs on a display: a host that calls only the core never maps the toolkit.
//
// The module carries its own copy of whatever of the runtime and the core it uses and
// exports nothing but its entry point, so no object, type or static state crosses between
// it and the library: the entry runs the whole app and hands back a number.

namespace OrvoRuntime::DesktopModule {

// Below the folder of the library's own file.
inline constexpr char path[] = "orvo-runtime/OrvoDesktop.so";

// The module's one exported function: runs the app of this process on the desktop
// (runProcessApp on the desktop platform) and returns its exit status; 1, after saying
// why on standard error, when the display cannot be opened.
inline constexpr char entryPointName[] = "orvo_desktop_main";
using EntryPoint = int (*)();

}  // namespace OrvoRuntime::DesktopModule
