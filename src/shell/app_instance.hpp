#pragma once
// The one running instance of the program in a user's session: the application's name on the
// session bus. A later start finds the name taken and hands its request to the holder.
#include <memory>
#include <string>
#include <vector>

#include "result.hpp"

// GTK's types by name only, so that the header serves the Windows shell as well.
typedef struct _GtkApplication GtkApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace korven::shell {

enum class StartMode {
  Shown,       // a start by the user: the window comes forward
  Background,  // the login autostart: the window stays hidden where a tray icon leads back to it
};

// What one start of the program asks for.
struct LaunchRequest {
  StartMode mode = StartMode::Shown;
  std::vector<std::string> links;  // vless:// links to offer as the custom server, untrusted text
};

class AppInstance {
 public:
  // Opens the display and claims the name. Without a session bus the program runs on alone:
  // nothing could reach it then, and it says so.
  static Result<std::unique_ptr<AppInstance>> claim();
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  // Whether an instance started earlier holds the name: this start then only hands over.
  bool remote() const;
  // Brings the running instance's window forward and hands it the request's links, nothing else.
  Result<void> hand_over(const LaunchRequest& request);

  GtkApplication* application() const { return application_; }
  // The session bus the name is held on; null without one.
  GDBusConnection* bus() const;

 private:
  explicit AppInstance(GtkApplication* application) : application_(application) {}

  GtkApplication* application_;  // a reference of our own; none on Windows
};

}  // namespace korven::shell
