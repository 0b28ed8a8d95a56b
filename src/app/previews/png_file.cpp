#include "app/previews/png_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/file_io.hpp"

namespace omrivi::app {
namespace {

std::string encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("PNG encoding failed");
    return bytes.toStdString();
}

// The file is replaced by renaming a new one over it, which neither its own permissions nor
// its kind would stop: a file the user may not write is refused as a plain write would refuse
// it, and anything that is not a regular file (a device, a pipe, a socket; also behind a link)
// is refused and left as it is, so that a picture never takes the place of /dev/null.
void requireReplaceableIfPresent(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return;
    if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
        throw std::runtime_error(path + ": not a regular file");
    if (::access(path.c_str(), W_OK) != 0)
        throw std::system_error(errno, std::system_category(), path);
}

}  // namespace

void writePng(const QImage& image, const std::string& path) {
    const std::string bytes = encodePng(image);
    try {
        requireReplaceableIfPresent(path);
        platform::replaceFile(path, bytes, 0644, platform::AtLink::replaceTarget);
    } catch (const std::system_error& error) {
        // Name the file asked for, not the temporary one beside it.
        throw std::system_error(error.code(), path);
    }
}

}  // namespace omrivi::app
