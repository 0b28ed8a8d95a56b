#include <sys/stat.h>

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
testing::CommandResult preview(const testing::TempHome& home, const std::string& arguments) {
    return testing::runWithHome(home.path(),
                                "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME "
                                "QT_QPA_PLATFORM=xcb " +
                                    std::string(OMRIVI_BINARY) + " " + arguments);
}

testing::CommandResult iconPreview(const testing::TempHome& home, const std::string& path) {
    return preview(home, "--icon-preview " + shellQuote(path));
}

QImage load(const std::string& path) {
    QImage image;
    image.load(QString::fromStdString(path), "PNG");
    return image;
}

// The orange pixels (bars from 90 %, warnings, failure texts) between `left` and `right` points.
int orangePixels(const QImage& image, double left, double right) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = qRound(2 * left); x < qRound(2 * right); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() > 110 && c.green() < 180 && c.blue() < 60;
        }
    return count;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    // A pipe, and a link to it: neither is replaced by a picture.
    fs::create_directories(home.path() + "/pipes");
    const std::string pipe = home.path() + "/pipes/fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string linkToPipe = home.path() + "/pipes/link.png";
    fs::create_symlink(pipe, linkToPipe);
    const Refusal refusals[] = {
        {"missing folder", home.path() + "/missing/icons.png", "", "No such file or directory"},
        {"read-only folder", folder + "/icons.png", folder, ""},
        {"read-only file", existing, existing, ""},
        {"a folder itself", folder, "", ""},
        {"a pipe", pipe, "", "not a regular file"},
        {"a link to a pipe", linkToPipe, "", "not a regular file"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto parent = fs::path(refusal.path).parent_path().string();
        const auto before = fs::exists(parent) ? namesIn(parent) : std::vector<std::string>{};
        std::optional<testing::WriteProtected> protection;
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
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(linkToPipe));
}

// The panel: 12 + 4 × 186 + 236 + 12 points for Codex, two Claude accounts and Gemini, at two
// pixels a point; "--error" changes the Gemini card alone.
TEST(PanelPreview, WritesTheFourSourcePanelAndItsFailureVariantWithNoDisplay) {
    testing::TempHome home;
    const std::string plain = home.path() + "/panel.png";
    const std::string failing = home.path() + "/panel-error.png";
    const auto run = preview(home, "--panel-preview " + shellQuote(plain));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const auto runError = preview(home, "--error --panel-preview " + shellQuote(failing));
    EXPECT_EQ(runError.status, 0) << runError.err;

    const QImage a = load(plain), b = load(failing);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(a.width(), 2008);
    EXPECT_EQ(b.width(), 2008);
    const double gemini = 12 + 3 * 186;
    // The personal Claude account's 93 % bar is orange in both; the failure only with --error.
    EXPECT_EQ(orangePixels(a, 0, gemini - 2), orangePixels(b, 0, gemini - 2));
    EXPECT_GT(orangePixels(a, 0, gemini - 2), 500);
    EXPECT_LT(orangePixels(a, gemini, gemini + 176), 100);  // the status dot
    EXPECT_GT(orangePixels(b, gemini, gemini + 176), 1000);
    // The corners are clear, the panel dark.
    EXPECT_EQ(a.pixelColor(1, 1).alpha(), 0);
    EXPECT_LT(a.pixelColor(1004, 8).lightness(), 40);
}

// The stored display mode shows: with "Dock" the middle display segment has the accent border.
TEST(PanelPreview, ShowsTheStoredSettings) {
    testing::TempHome home;
    // The middle segment's top edge: the column starts 12 + 4 × 186 points in, its rows 10
    // further; a row's segments start past the 18-point icon, 8 of spacing and 2 of padding, and
    // each takes a third of the 186 points left, less the 2-point gaps.
    const double segmentTop = 12 + 10 + 2 + 0.5;
    const double middleSegment = 12 + 4 * 186 + 10 + 18 + 8 + 2 + 182.0 / 3 + 2 + 182.0 / 6;
    const QColor accent = QColor::fromRgbF(0.2f, 0.58f, 0.6f);
    const auto borderAt = [&home, segmentTop, middleSegment](const std::string& name) {
        const std::string path = home.path() + "/" + name;
        const auto run = preview(home, "--panel-preview " + shellQuote(path));
        EXPECT_EQ(run.status, 0) << run.err;
        return load(path).pixelColor(qRound(2 * middleSegment), qRound(2 * segmentTop));
    };
    const QColor before = borderAt("default.png");
    home.writeFile(".config/Omrivi/Omrivi.conf", "[General]\nmode=Dock\nlanguage=en\n");
    const QColor after = borderAt("dock.png");
    const auto distance = [&accent](const QColor& c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue());
    };
    EXPECT_LT(distance(after), 40) << after.name().toStdString();
    EXPECT_GT(distance(before), 120) << before.name().toStdString();
}

// The history window of a sample source over a sample week kept in memory: both windows of the
// personal Claude account, Codex's weekly one alone; nothing is written but the picture.
TEST(HistoryPreview, DrawsASourcesWindowsOverASampleWeekWithNoDisplay) {
    testing::TempHome home;
    const std::string claude = home.path() + "/history.png";
    const std::string codex = home.path() + "/codex.png";
    const auto run = preview(home, "--history-preview " + shellQuote(claude));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(preview(home, "--history-preview " + shellQuote(codex) + " --source codex").status,
              0);
    EXPECT_EQ(namesIn(home.path()), (std::vector<std::string>{"codex.png", "history.png"}));

    const QImage a = load(claude), b = load(codex);
    // 640 points wide; a header and one 176-point chart row per window.
    EXPECT_EQ(a.size(), QSize(1280, 2 * (16 + 30 + 10 + 2 * 176 - 14 + 16)));
    EXPECT_EQ(b.size(), QSize(1280, 2 * (16 + 30 + 10 + 176 - 14 + 16)));
    const auto accentPixels = [](const QImage& image, const QColor& accent) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                             std::abs(c.blue() - accent.blue()) <
                         40;
            }
        return count;
    };
    const QColor claudeAccent = QColor::fromRgbF(0.82f, 0.37f, 0.25f);
    EXPECT_GT(accentPixels(a, claudeAccent), 3000);
    EXPECT_LT(accentPixels(b, claudeAccent), 100);
}

TEST(PanelPreview, AMissingFolderIsAnErrorThatLeavesNoFile) {
    testing::TempHome home;
    const std::string path = home.path() + "/missing/panel.png";
    const auto run = preview(home, "--panel-preview " + shellQuote(path));
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, path + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(home.path() + "/missing"));
}

// The tray application with neither DISPLAY nor WAYLAND_DISPLAY: one line that says why and
// where to go instead, status 1, and no abort of the toolkit.
TEST(Application, WithoutAGraphicalSessionSaysSoAndExits1) {
    testing::TempHome home;
    const auto run = testing::runWithHome(
        home.path(), "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(OMRIVI_BINARY));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no graphical session"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
}  // namespace omrivi::app
