#pragma once
// The web view that shows the page: its web context (profile, private origin), its settings,
// and the navigation policy that keeps it on the page's own origin.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/glib_handle.hpp"
#include "result.hpp"

namespace korven::shell {

using platform::GObjectPtr;
using platform::Owned;

enum class Automation { Refused, Allowed };
// Compositing draws the page in layers through GL. With no GPU that GL is a software rasterizer,
// and painting straight into the window is faster and takes less memory.
enum class Compositing { Default, Off };

class PageView {
 public:
  // `profile_dir` keeps the page's local storage; it must exist.
  static Result<std::unique_ptr<PageView>> create(const std::filesystem::path& profile_dir, Automation automation,
                                                  Compositing compositing);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  WebKitWebView* view() const { return view_.get(); }
  WebKitUserContentManager* content_manager() const { return content_.get(); }
  // The mouse button press on the view that is still held down (a window drag starts from
  // it), or nothing once that button was released.
  const GdkEventButton* held_button_press() const;
  // Called when the page (or a driving automation session) closes the view.
  void on_close(std::function<void()> handler) { on_close_ = std::move(handler); }
  // Called each time the page has finished loading.
  void on_loaded(std::function<void()> handler) { on_loaded_ = std::move(handler); }
  void load_page();

 private:
  PageView() = default;

  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;  // a sunk reference of our own
  Owned<GdkEvent, gdk_event_free> last_press_;
  std::function<void()> on_close_;
  std::function<void()> on_loaded_;
};

}  // namespace korven::shell
