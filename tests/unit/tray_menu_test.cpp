#include <gtest/gtest.h>

#include "shell/tray_menu.hpp"

namespace korven {
namespace {

// The tray starts with the product's name and says when the internet is blocked with no engine.
TEST(TrayMenu, TheTooltipSaysWhenTheInternetIsBlocked) {
  EXPECT_EQ(shell::describe_tray().tooltip, "KORVEN");
  EXPECT_EQ(shell::tray_tooltip(false), "KORVEN");
  EXPECT_EQ(shell::tray_tooltip(true), "KORVEN — интернет заблокирован");
}

}  // namespace
}  // namespace korven
