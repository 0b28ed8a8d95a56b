#include "app/png_file.hpp"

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

// The file is replaced by renaming a new one over it, which its own permissions do not stop;
// a file the user may not write is refused as a plain write would refuse it.
void requireWritableIfPresent(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        throw std::system_error(errno, std::system_category(), path);
}

}  // namespace

void writePng(const QImage& image, const std::string& path) {
    const std::string bytes = encodePng(image);
    try {
        requireWritableIfPresent(path);
        platform::replaceFile(path, bytes, 0644, platform::AtLink::replaceTarget);
    } catch (const std::system_error& error) {
        // Name the file asked for, not the temporary one beside it.
        throw std::system_error(error.code(), path);
    }
}

}  // namespace omrivi::app
