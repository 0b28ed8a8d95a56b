#pragma once

// Functions of a library opened at run time (dlopen) rather than linked, so that it is loaded
// only while, or once, it is used.

#include <dlfcn.h>

namespace omrivi::platform {

// Sets `function` to the library's function of that name; false when it has none.
template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace omrivi::platform
