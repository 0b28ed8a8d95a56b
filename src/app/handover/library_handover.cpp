// Handing a mode over to the library that holds it, which the command line opens only when a
// mode needs Qt or HTTP: the modes that need neither start like a plain program.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "app/handover/library_entry.hpp"
#include "app/modes/cli_output.hpp"
#include "app/modes/modes.hpp"
#include "platform/paths.hpp"

namespace omrivi::app {
namespace {

// Beside the executable in a build folder; in lib/omrivi/ beside bin/ once installed. Never
// looked for anywhere else, so no other file can stand in for it.
std::string libraryPath(const std::string& name) {
    const std::string executable = platform::executablePath();
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    const std::string besideIt = folder + name;
    if (::access(besideIt.c_str(), F_OK) == 0)
        return besideIt;
    return folder + "../lib/omrivi/" + name;
}

}  // namespace

int runInLibrary(const char* library, std::string_view option, const ModeRequest& request) {
    const std::string path = libraryPath(library);
    // Never closed: Qt's own clean-up at exit runs code in it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        handle ? reinterpret_cast<OmriviLibraryEntry>(::dlsym(handle, OMRIVI_LIBRARY_ENTRY))
               : nullptr;
    if (!entry) {
        const char* reason = ::dlerror();
        printErrorLine("cannot open " + path + (reason ? std::string(": ") + reason : ""));
        return 1;
    }
    return entry(std::string(option).c_str(), &request);
}

}  // namespace omrivi::app
