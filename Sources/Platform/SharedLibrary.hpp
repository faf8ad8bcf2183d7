#pragma once
// Functions of a library loaded while the program runs (dlopen), each taken with the type
// its own header gives it.
#include <dlfcn.h>

namespace Platform::SharedLibrary {

// Points `function` at `name` in the loaded library `handle`; false when it has none.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace Platform::SharedLibrary
