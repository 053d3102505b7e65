// The page's window operations as both shells run them: minimize on the window, hide through
// the close handler, a drag through the shell's own mover whose refusal is the reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/window_operations.hpp"

namespace korven::shell {
namespace {

class RecordingWindow final : public WindowControl {
 public:
  void present() override { calls.emplace_back("present"); }
  void hide() override { calls.emplace_back("hide"); }
  void minimize() override { calls.emplace_back("minimize"); }
  bool tray_shown() const override { return true; }
  std::vector<std::string> calls;
};

TEST(WindowOperations, EachGoesWhereItBelongs) {
  RecordingWindow window;
  const CloseHandler close = [](WindowControl& target) {
    target.hide();
    return CloseDecision::Veto;
  };
  bool button_held = false;
  int drags = 0;
  const auto drag = [&]() -> Result<void> {
    if (!button_held) return failure(std::string(kNoButtonHeld));
    ++drags;
    return {};
  };

  EXPECT_TRUE(run_window_operation(ipc::WindowOperation::Minimize, window, close, drag));
  EXPECT_TRUE(run_window_operation(ipc::WindowOperation::Hide, window, close, drag));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"minimize", "hide"}));

  auto refused = run_window_operation(ipc::WindowOperation::Drag, window, close, drag);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNoButtonHeld);
  button_held = true;
  EXPECT_TRUE(run_window_operation(ipc::WindowOperation::Drag, window, close, drag));
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(window.calls.size(), 2u);
}

}  // namespace
}  // namespace korven::shell
