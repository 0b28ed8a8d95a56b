#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace omrivi::app {
namespace {

namespace fs = std::filesystem;
using testing::shellQuote;

// The preview runs with no display and with an environment that names another platform: the
// program picks the offscreen one itself.
testing::CommandResult iconPreview(const testing::TempHome& home, const std::string& path) {
    return testing::runWithHome(
        home.path(), "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                         std::string(OMRIVI_BINARY) + " --icon-preview " + shellQuote(path));
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a file or folder refuse writes while it lives: by its permissions, or for the
// superuser, who writes anyway, by the immutable flag.
class WriteProtected {
  public:
    explicit WriteProtected(std::string path) : path_(std::move(path)) {
        works_ = ::geteuid() != 0
                     ? ::chmod(path_.c_str(), fs::is_directory(path_) ? 0555 : 0444) == 0
                     : setImmutable(true);
    }
    ~WriteProtected() {
        if (::geteuid() != 0)
            ::chmod(path_.c_str(), fs::is_directory(path_) ? 0755 : 0644);
        else
            setImmutable(false);
    }
    bool works() const { return works_; }

  private:
    bool setImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    std::string path_;
    bool works_ = false;
};

TEST(IconPreview, WritesTheSheetAsA1440By480PngWithNoDisplay) {
    testing::TempHome home;
    // An older file at the path is replaced.
    const std::string path = home.writeFile("out/icons.png", "not a picture");
    const auto run = iconPreview(home, path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(namesIn(home.path() + "/out"), std::vector<std::string>{"icons.png"});
    QImage sheet;
    ASSERT_TRUE(sheet.load(QString::fromStdString(path), "PNG"));
    EXPECT_EQ(sheet.size(), QSize(1440, 480));
    // The first robot's left eye in each band is green; the last one's red. The eye's middle
    // stands 7.75 and 10 units of 24 from the large robot's bottom left corner, which stands 22
    // + 180 per column across and 59 points above the band's bottom edge (y upwards).
    const auto leftEye = [&sheet](int column, double bandTop) {
        const double x = 22 + 180 * column + 7.75 * 44 / 24;
        const double y = bandTop + 120 - 59 - 10.0 * 44 / 24;
        return sheet.pixelColor(qRound(2 * x), qRound(2 * y)).rgb();
    };
    for (const double bandTop : {0.0, 120.0}) {
        EXPECT_EQ(leftEye(0, bandTop), QColor::fromRgbF(0.16f, 0.80f, 0.36f).rgb()) << bandTop;
        EXPECT_EQ(leftEye(3, bandTop), QColor::fromRgbF(1.0f, 0.25f, 0.23f).rgb()) << bandTop;
    }
}

struct Refusal {
    const char* name;
    std::string path;           // where the sheet is asked for
    std::string protectedPath;  // made read-only first; empty: nothing
    const char* reason;
};

TEST(IconPreview, BadPathsFailWithTheReasonAndLeaveNoFile) {
    testing::TempHome home;
    const std::string folder = home.path() + "/folder";
    const std::string existing = home.writeFile("files/old.png", "old");
    fs::create_directories(folder);
    const Refusal refusals[] = {
        {"missing folder", home.path() + "/missing/icons.png", "", "No such file or directory"},
        {"read-only folder", folder + "/icons.png", folder, ""},
        {"read-only file", existing, existing, ""},
        {"a folder itself", folder, "", ""},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto parent = fs::path(refusal.path).parent_path().string();
        const auto before = fs::exists(parent) ? namesIn(parent) : std::vector<std::string>{};
        std::optional<WriteProtected> protection;
        if (!refusal.protectedPath.empty()) {
            protection.emplace(refusal.protectedPath);
            if (!protection->works()) {
                ADD_FAILURE() << "this file system cannot refuse writes";
                continue;
            }
        }
        const auto run = iconPreview(home, refusal.path);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        // One line: the path asked for and the system's reason.
        EXPECT_EQ(run.err.rfind(refusal.path + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        protection.reset();
        if (fs::exists(parent))
            EXPECT_EQ(namesIn(parent), before);
        else
            EXPECT_FALSE(fs::exists(parent));
    }
    EXPECT_EQ(testing::readFile(existing), "old");
}

}  // namespace
}  // namespace omrivi::app
