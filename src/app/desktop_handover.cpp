// Handing a mode over to the desktop library, which the command line opens only when a mode
// needs Qt or HTTP: the modes that need neither start like a plain program.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "app/cli_output.hpp"
#include "app/desktop_entry.hpp"
#include "app/modes.hpp"
#include "platform/paths.hpp"

namespace omrivi::app {
namespace {

constexpr const char* kLibraryName = "omrivi-desktop.so";

// Beside the executable in a build folder; in lib/omrivi/ beside bin/ once installed. Never
// looked for anywhere else, so no other file can stand in for it.
std::string libraryPath() {
    const std::string executable = platform::executablePath();
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    const std::string besideIt = folder + kLibraryName;
    if (::access(besideIt.c_str(), F_OK) == 0)
        return besideIt;
    return folder + "../lib/omrivi/" + kLibraryName;
}

}  // namespace

int runInDesktopLibrary(std::string_view option, const ModeRequest& request) {
    const std::string path = libraryPath();
    // Never closed: Qt's own clean-up at exit runs code in it.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library ? reinterpret_cast<OmriviDesktopEntry>(::dlsym(library, OMRIVI_DESKTOP_ENTRY))
                : nullptr;
    if (!entry) {
        const char* reason = ::dlerror();
        printErrorLine(std::string("cannot open the desktop part: ") + (reason ? reason : path));
        return 1;
    }
    return entry(std::string(option).c_str(), &request);
}

}  // namespace omrivi::app
