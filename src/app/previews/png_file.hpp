#pragma once

// Writing a rendered image as a PNG file.

#include <QImage>
#include <string>

namespace omrivi::app {

// Encodes `image` as PNG in memory and puts it at `path` whole or not at all: an existing file
// that may not be written, a missing folder or one that may not be written throw
// std::system_error naming the path, and leave no file behind.
void writePng(const QImage& image, const std::string& path);

}  // namespace omrivi::app
