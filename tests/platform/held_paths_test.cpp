// The table of paths that the program holds as locks, and the ending that removes them. The
// ending cannot be undone, so each case runs in a child process of its own.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/held_paths.hpp"
#include "support/temp_home.hpp"

namespace omrivi {
namespace {

using platform::HeldPath;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<HeldPath> folderAt(const std::string& path) {
    return HeldPath::make(path, HeldPath::Kind::folder,
                          [&path] { return ::mkdir(path.c_str(), 0777) == 0; });
}

// Ends the child with status 0 when `holds`, else says why on standard error.
[[noreturn]] void check(bool holds, const char* what) {
    if (!holds)
        std::fprintf(stderr, "not so: %s\n", what);
    std::fflush(stderr);
    std::_Exit(holds ? 0 : 1);
}

TEST(HeldPaths, LettingGoRemovesThePath) {
    testing::TempHome home;
    const std::string folder = home.path() + "/lock", file = home.path() + "/owner";
    {
        auto lock = folderAt(folder);
        auto owner = HeldPath::make(file, HeldPath::Kind::file,
                                    [&file] { return std::ofstream(file).good(); });
        ASSERT_TRUE(lock && owner);
        EXPECT_TRUE(exists(folder) && exists(file));
        auto moved = std::move(*lock);
        lock.reset();
        EXPECT_TRUE(exists(folder));  // the moved-from one let go of nothing
    }
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(file));
    // A path that could not be made is not held: nothing of someone else's is removed later.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    EXPECT_FALSE(folderAt(folder));
    EXPECT_TRUE(exists(folder));
}

// The ending removes what is held, and only that: a lock that another program takes after
// it stays when the holder's own handle goes, and nothing is held from then on.
TEST(HeldPaths, TheEndingRemovesWhatIsHeldAndNothingElse) {
    testing::TempHome home;
    const std::string folder = home.path() + "/lock", file = home.path() + "/owner",
                      later = home.path() + "/later";
    EXPECT_EXIT(
        {
            auto lock = folderAt(folder);
            auto owner = HeldPath::make(file, HeldPath::Kind::file,
                                        [&file] { return std::ofstream(file).good(); });
            if (!lock || !owner)
                check(false, "both paths are held");
            platform::removeHeldPaths();
            if (exists(folder) || exists(file))
                check(false, "the ending removed both");
            ::mkdir(folder.c_str(), 0777);  // another program's lock now
            lock.reset();
            owner.reset();
            if (!exists(folder))
                check(false, "the other program's lock stays");
            check(!folderAt(later) && !exists(later), "nothing is held once ending");
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace omrivi
