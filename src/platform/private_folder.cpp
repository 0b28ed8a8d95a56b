#include "platform/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace omrivi::platform {

bool privateFolder(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace omrivi::platform
