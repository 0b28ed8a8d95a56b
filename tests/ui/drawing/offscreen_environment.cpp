// One QApplication (widgets included) on the offscreen platform for every test of this executable,
// so that the tests render their text with no display and whatever QT_QPA_PLATFORM says.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class OffscreenEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 3;
    char name_[16] = "omrivi_ui_test";
    char option_[16] = "-platform";
    char platform_[16] = "offscreen";
    char* argv_[4] = {name_, option_, platform_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenEnvironment);

}  // namespace
