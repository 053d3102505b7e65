/*
 * Joins the window, the web view, the bridge and the tray into one shell and routes events between
 * them. build creates the parts in order of dependence, starts the page load and decides whether
 * the window appears; run then hands control to the GTK loop. Links that arrive before the page
 * has loaded wait in a queue, and later ones go straight to the bridge. The callbacks capture the
 * shell's raw pointer, so it must stay at one address once built.
 */
#include "shell/window_shell.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/app_folders.hpp"
#include "shell/app_icon.hpp"
#include "shell/automation.hpp"
#include "shell/bridge.hpp"
#include "shell/main_window.hpp"
#include "shell/page_view.hpp"
#include "shell/tray.hpp"
#include "shell/tray_host.hpp"
#include "shell/window_operations.hpp"

namespace korven::shell {
namespace {

class GtkWindowShell final : public WindowShell, public WindowControl {
 public:
  explicit GtkWindowShell(ShellParts parts) : parts_(std::move(parts)) {}

  // A failure at any step ends the build with an error, even when the window is already on screen:
  // the tray comes last, and its failure fails the whole shell.
  Result<void> build() {
    platform::Platform& platform = parts_.context.platform;
    // The folder is made first because PageView needs an existing profile.
    auto profile = prepare_folder(platform::AppFolder::Local, "the web view's profile");
    if (!profile) return failure(profile.error());

    const bool automation = automation_requested();
    auto page = PageView::create(*profile, automation ? Automation::Allowed : Automation::Refused,
                                 platform.has_gpu() ? Compositing::Default : Compositing::Off);
    if (!page) return failure(page.error());
    page_ = std::move(*page);
    page_->on_close([this] {
      // Only a driving session closes the view; it ends the program like the tray's quit.
      if (automation_requested()) parts_.quit();
    });

    window_ = std::make_unique<MainWindow>([this] { return parts_.on_close_request(*this) == CloseDecision::Veto; },
                                           [this](bool focused) {
                                             // The window exists before the bridge does, so a
                                             // focus change in between finds bridge_ null and is
                                             // dropped.
                                             if (bridge_) bridge_->notify_focus(focused);
                                           });
    gtk_application_add_window(parts_.instance->application(), window_->window());
    // Without a session bus there is no watch, tray_shown answers false, and even a background
    // start shows the window. The watch has to be made before that decision below.
    if (GDBusConnection* bus = parts_.instance->bus()) tray_host_ = std::make_unique<TrayHostWatch>(bus);
    bridge_ = std::make_unique<Bridge>(page_->view(), page_->content_manager(), parts_.dispatcher, platform,
                                       [this](ipc::WindowOperation operation) { return window_operation(operation); });
    window_->set_content(GTK_WIDGET(page_->view()));
    // The links of this start are queued, and the loaded handler is set, before load_page is
    // called, so the end of the load cannot be missed.
    pending_links_ = parts_.request.links;
    page_->on_loaded([this] {
      page_loaded_ = true;
      // This runs again after each reload, but the queue was emptied the first time, so no link is
      // offered twice from it.
      for (const std::string& link : pending_links_) bridge_->offer_link(link);
      pending_links_.clear();
    });
    // The web process starts loading the page while the tray registers on the session bus.
    page_->load_page();
    // From the login autostart the window stays hidden where a tray icon leads back to it.
    if (parts_.request.mode == StartMode::Background && tray_shown())
      std::fprintf(stderr, "KORVEN: started in the background\n");
    else
      window_->present();
    // Connected only now that the window and the bridge exist, since a later start both offers
    // links and presents the window.
    answer_later_starts();

    auto tray = make_tray();
    if (!tray) return failure(tray.error());
    tray_ = std::move(*tray);
    return {};
  }

  int run() override {
    gtk_main();
    return 0;
  }

  void show_traffic_blocked(bool blocked) override {
    struct Change {
      GtkWindowShell* shell;
      bool blocked;
    };
    // The tray is the event loop's: the change is handed over to it.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          // tray_ is the last part that build creates, so it can still be null when the change
          // arrives.
          const auto* change = static_cast<const Change*>(data);
          if (change->shell->tray_) change->shell->tray_->set_tooltip(tray_tooltip(change->blocked));
          return G_SOURCE_REMOVE;
        },
        new Change{this, blocked}, +[](gpointer data) { delete static_cast<Change*>(data); });
  }

  void present() override { window_->present(); }
  void hide() override { window_->hide(); }
  void minimize() override { window_->minimize(); }
  bool tray_shown() const override { return tray_host_ && tray_host_->host_present(); }

 private:
  // page_loaded_ never goes back to false, so the queue serves only the time before the first load
  // has finished.
  void offer_link(std::string link) {
    if (page_loaded_)
      bridge_->offer_link(link);
    else
      pending_links_.push_back(std::move(link));
  }

  void answer_later_starts() {
    GApplication* application = G_APPLICATION(parts_.instance->application());
    g_signal_connect(application, "activate",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<GtkWindowShell*>(self)->present(); }),
                     this);
    g_signal_connect(application, "open",
                     G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
                       auto* shell = static_cast<GtkWindowShell*>(self);
                       // Links are handed over before the window is presented. With the page still
                       // loading they join pending_links_, behind those of the first start, which
                       // keeps their order.
                       for (gint i = 0; i < count; ++i) {
                         const platform::GCharPtr uri(g_file_get_uri(files[i]));
                         if (uri) shell->offer_link(uri.get());
                       }
                       shell->present();
                     }),
                     this);
    // Clicking one of the program's notifications.
    const platform::GObjectPtr<GSimpleAction> show(g_simple_action_new("show-window", nullptr));
    g_signal_connect(show.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                       static_cast<GtkWindowShell*>(self)->present();
                     }),
                     this);
    // The action map takes a reference of its own, so the local one may go at the end of this
    // function.
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(show.get()));
  }

  // The indicator reads its icon from a folder by name, so the PNG has to be on disk before
  // Tray::create runs. Each failing step returns its own message.
  Result<std::unique_ptr<Tray>> make_tray() {
    platform::Platform& platform = parts_.context.platform;
    auto runtime = platform.runtime_dir();
    if (!runtime) return failure("no runtime folder for the tray icon: " + runtime.error());
    // A folder of this start's own: the runtime folder may be /tmp, where a fixed name could be
    // taken, or planted with a link, by another user.
    auto icon_dir = platform.create_private_dir(*runtime, kAppIdentifier);
    if (!icon_dir)
      return failure("cannot create a folder for the tray icon in " + runtime->string() + ": " + icon_dir.error());
    const auto png = app_icon_png();
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (auto written =
            platform.write_file(*icon_dir / (std::string(kTrayIconName) + ".png"), bytes, platform::FileAccess::Owner);
        !written)
      return failure("cannot write the tray icon: " + written.error());
    // The shell passes itself as the window control, so an item's handler can show, hide or
    // minimize the window.
    return Tray::create(parts_.tray, *icon_dir, [this](TrayItem item) { parts_.on_tray_item(item, *this); });
  }

  Result<std::filesystem::path> prepare_folder(platform::AppFolder which, std::string_view purpose) {
    platform::Platform& platform = parts_.context.platform;
    auto folder = platform::prepare_app_folder(platform, which);
    if (!folder) {
      // The path is asked for again only to word the error: if it can be named, creating the
      // folder failed; if not, there was no folder to create.
      const auto path = platform::app_folder(platform, which);
      return failure(path ? "cannot create " + path->string() + ": " + folder.error()
                          : "no folder for " + std::string(purpose) + ": " + folder.error());
    }
    return folder;
  }

  Result<void> window_operation(ipc::WindowOperation operation) {
    return run_window_operation(operation, *this, parts_.on_close_request, [this]() -> Result<void> {
      // The press is borrowed from the page view and used at once, before another mouse event can
      // replace it. With no button down the operation fails and no move loop starts.
      const GdkEventButton* press = page_->held_button_press();
      if (press == nullptr) return failure(std::string(kNoButtonHeld));
      window_->begin_drag(*press);
      return {};
    });
  }

  // Members are destroyed in reverse order, so the bridge goes before the window and the page view
  // it was built on. The window goes before the page, whose own reference keeps the view until its
  // handlers are cut.
  ShellParts parts_;
  std::unique_ptr<PageView> page_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<TrayHostWatch> tray_host_;
  std::vector<std::string> pending_links_;  // handed over before the page was there to take them
  bool page_loaded_ = false;
};

}  // namespace

// On failure the partly built shell is destroyed here, and the caller gets only the error.
Result<std::unique_ptr<WindowShell>> WindowShell::build(ShellParts parts) {
  auto shell = std::make_unique<GtkWindowShell>(std::move(parts));
  if (auto built = shell->build(); !built) return failure(built.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace korven::shell
