/*
 * Shows the page in a WebView2 control inside the main window, serves its files and carries
 * messages between it and the dispatcher. Start-up is a chain of callbacks: begin asks for the
 * environment, on_environment for the controller, and on_controller runs set_up, which opens the
 * page last. Errors after begin reach the owner through on_failure, not through the result of
 * start. A request enters in receive_message_event; its reply crosses the window's message queue
 * and goes out through deliver_reply. State owns the runtime's objects, and close drops them in a
 * fixed order.
 */
#include "shell/windows/page_host.hpp"

#include <objbase.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <utility>

#include "assets/asset_protocol.hpp"
#include "assets/page_origin.hpp"
#include "build_settings.hpp"
#include "platform/windows/win32/wide_text.hpp"
#include "shell/bridge_key.hpp"
#include "shell/windows/com_callback.hpp"
#include "shell/windows/main_window.hpp"

namespace korven::shell::windows_shell {

using namespace webview2;
using platform::windows_impl::to_utf8_checked;
using platform::windows_impl::to_wide_checked;

namespace {

// The runtime that first answers custom schemes from WebResourceRequested; an older one cannot
// show the page at its origin.
constexpr const wchar_t* kOldestRuntime = L"110.0.1587.40";

// The longest result, such as 0x8007000E, takes ten characters and a terminator, which fits the
// buffer.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// A text the runtime handed out, freed here; nothing when it is missing or not valid UTF-16.
std::optional<std::string> take_text(HRESULT got, LPWSTR text) {
  // Callers start with a null pointer, so a getter that fails leaves nothing to free here.
  if (FAILED(got) || text == nullptr) return std::nullopt;
  auto utf8 = to_utf8_checked(text);
  ::CoTaskMemFree(text);
  // Checked after the text is freed, so a failed conversion does not leak it.
  if (!utf8) return std::nullopt;
  return std::move(*utf8);
}

// A text for the runtime to free with CoTaskMemFree.
HRESULT give_text(const wchar_t* text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Counts the terminator: "korven" takes 7 units of 2 bytes, 14 in all.
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text, bytes);
  return S_OK;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The page's scheme registered with the environment: secure, with a host, reachable from its
// own origin only, so that the page keeps korven://localhost as its origin as on Linux.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give_text(L"korven", name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return put(value, TRUE); }
  // The registration is fixed: its setters refuse, and the getters give the same answers each
  // time.
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *origins = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    // Two allocations go to the runtime, the array and the string in it. If the second fails, the
    // first is freed and the pointer nulled, so the caller is not left with a half-built list; the
    // count is written last for the same reason.
    const HRESULT given = give_text(L"korven://localhost", *origins);
    if (FAILED(given)) {
      ::CoTaskMemFree(*origins);
      *origins = nullptr;
      return given;
    }
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return put(value, TRUE); }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  static HRESULT put(BOOL* out, BOOL value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
};

// The environment's options: the oldest runtime that can serve the page, and its scheme.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // Ties the environment to a runtime that knows custom schemes: with an older one, creation fails
  // with an error instead of opening a window whose page cannot load.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_text(kOldestRuntime, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  // The runtime gets here by asking QueryInterface for ICoreWebView2EnvironmentOptions4, which
  // ComObject answers because the interface is in this class's base list. Take it out of that list
  // and the scheme goes unregistered.
  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (*registrations == nullptr) return E_OUTOFMEMORY;
    (*registrations)[0] = new SchemeRegistration();  // its one reference goes to the caller
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  static HRESULT empty(LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;  // none: the runtime's own default
    return S_OK;
  }
};

#pragma GCC diagnostic pop

}  // namespace

// Everything the runtime's callbacks reach; they hold it weakly, so a callback that arrives
// after the host is gone does nothing.
class PageHost::State : public std::enable_shared_from_this<PageHost::State> {
 public:
  // The key lives as long as the state. The same value goes into the bridge script and into the
  // check of incoming messages, so the two must not be made separately.
  explicit State(Parts parts) : parts_(std::move(parts)), key_(make_bridge_key()) {}

  Result<void> begin();
  void close();
  void fit_to_window();
  void take_focus();
  void deliver_reply(const std::string& text);

 private:
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  Result<void> set_up();
  HRESULT answer_resource_event(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT receive_message_event(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_got_focus(ICoreWebView2Controller*, IUnknown*) { return notify_focus(true); }
  HRESULT on_lost_focus(ICoreWebView2Controller*, IUnknown*) { return notify_focus(false); }
  HRESULT notify_focus(bool focused);
  void fail(const std::string& reason);

  // The handler of a `Handler` event around a member function, holding this state weakly.
  template <class Handler, class... Args>
  Handler* handler(HRESULT (State::*member)(Args...)) {
    // Needs a State already owned by a shared_ptr: in the constructor this would be an empty
    // pointer, and the callbacks would quietly do nothing.
    std::weak_ptr<State> weak = weak_from_this();
    return Callback<Handler, Args...>::make([weak, member](Args... args) -> HRESULT {
      // The strong reference lasts for the whole call, so the state survives even if the owner
      // deletes the PageHost from within it, for example in on_failure.
      const std::shared_ptr<State> self = weak.lock();
      return self ? ((*self).*member)(args...) : S_OK;
    });
  }

  Parts parts_;
  std::string key_;
  // Set by the first failure; later ones are not reported.
  bool failed_ = false;
  // Empty until the first focus event, so that event is passed on whichever way it goes.
  std::optional<bool> focused_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
};

Result<void> PageHost::State::begin() {
  // The folder's path is the system's own UTF-16 text already.
  const std::wstring folder = parts_.user_data_folder.wstring();
  // Adopted, not shared: a new ComObject already counts one reference, and adding another would
  // leak it.
  auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
  auto completed = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
      handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(&State::on_environment));
  // Success here means only that creation has started; the outcome arrives in on_environment. The
  // null first argument selects the installed runtime instead of a folder of its own. Both local
  // references end with this method, so the runtime keeps the handler by its own.
  const HRESULT started = parts_.create_environment(nullptr, folder.c_str(), options.get(), completed.get());
  if (FAILED(started)) return failure("creating the WebView2 environment failed (" + hresult_text(started) + ")");
  return {};
}

HRESULT PageHost::State::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // The failure has been handled once it is reported, hence S_OK to the runtime here and in
    // on_controller.
    fail("creating the WebView2 environment failed (" + hresult_text(result) + ")");
    return S_OK;
  }
  // The argument is only lent for the call, so keeping it takes a reference of our own.
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  auto completed = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
      handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(&State::on_controller));
  const HRESULT started = environment_->CreateCoreWebView2Controller(parts_.window, completed.get());
  if (FAILED(started)) fail("creating the WebView2 controller failed (" + hresult_text(started) + ")");
  return S_OK;
}

HRESULT PageHost::State::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail("creating the WebView2 controller failed (" + hresult_text(result) + ")");
    return S_OK;
  }
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  // An error halfway through set_up still closes the controller, since fail calls close before it
  // tells the owner.
  if (auto ready = set_up(); !ready) fail(ready.error());
  return S_OK;
}

// Handlers, filter and script are all in place before Navigate at the end, so the first document
// is already covered by them. The first step that returns an error stops the rest, and its
// description becomes part of the reason, as in "opening the page failed (0x80004005)".
Result<void> PageHost::State::set_up() {
  const auto check = [](HRESULT result, const char* what) -> Result<void> {
    if (FAILED(result)) return failure(std::string(what) + " failed (" + hresult_text(result) + ")");
    return {};
  };
  if (auto got = check(controller_->get_CoreWebView2(webview_.out()), "getting the web view"); !got) return got;

  ComPtr<ICoreWebView2Settings> settings;
  if (auto got = check(webview_->get_Settings(settings.out()), "getting the web view's settings"); !got) return got;
  // The bridge runs on web messages, so this one has to stay on.
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDevToolsEnabled(build_settings::development ? TRUE : FALSE);

  // Each registration overwrites the token. That loses nothing, as handlers are not removed one by
  // one but go with the web view.
  EventToken token{};
  // Only the page's own documents: every other navigation of the top frame is cancelled, and
  // no frame loads at all (the policy says frame-src 'none' as well).
  auto navigation = ComPtr<ICoreWebView2NavigationStartingEventHandler>::adopt(
      Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationStartingEventArgs*>::make([](ICoreWebView2*,
                                                                   ICoreWebView2NavigationStartingEventArgs* args) {
        // These handlers use no state, so they are plain callbacks without the weak pointer that
        // handler adds.
        LPWSTR uri = nullptr;
        const HRESULT got = args->get_Uri(&uri);
        const std::optional<std::string> target = take_text(got, uri);
        // An address that cannot be read is cancelled too: no target counts as a foreign one.
        if (!target || !assets::is_page_url(*target)) args->put_Cancel(TRUE);
        return S_OK;
      }));
  if (auto added = check(webview_->add_NavigationStarting(navigation.get(), &token), "watching navigations"); !added)
    return added;
  auto frames = ComPtr<ICoreWebView2NavigationStartingEventHandler>::adopt(
      Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationStartingEventArgs*>::make([](ICoreWebView2*,
                                                                   ICoreWebView2NavigationStartingEventArgs* args) {
        args->put_Cancel(TRUE);
        return S_OK;
      }));
  if (auto added = check(webview_->add_FrameNavigationStarting(frames.get(), &token), "refusing frames"); !added)
    return added;
  // A new window is marked handled with none given: nothing opens. Links reach the user's
  // browser through the bridge's "open" request and the link rule.
  auto windows = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>::adopt(
      Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2NewWindowRequestedEventArgs*>::make([](ICoreWebView2*,
                                                                   ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        return S_OK;
      }));
  if (auto added = check(webview_->add_NewWindowRequested(windows.get(), &token), "refusing new windows"); !added)
    return added;
  // Downloads: cancelled before anything is written or shown. Runtimes before ICoreWebView2_4
  // have no such event; the policy and the navigation rule leave them nothing to download.
  ComPtr<ICoreWebView2_4> with_downloads;
  // The query hands out a new reference into with_downloads; if it fails, the pointer stays null
  // and the block is skipped.
  if (SUCCEEDED(webview_->QueryInterface(ICoreWebView2_4::kIid, reinterpret_cast<void**>(with_downloads.out())))) {
    auto downloads = ComPtr<ICoreWebView2DownloadStartingEventHandler>::adopt(
        Callback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                 ICoreWebView2DownloadStartingEventArgs*>::make([](ICoreWebView2*,
                                                                   ICoreWebView2DownloadStartingEventArgs* args) {
          // Cancel stops the transfer, and Handled keeps the runtime's own download dialog away.
          args->put_Cancel(TRUE);
          args->put_Handled(TRUE);
          return S_OK;
        }));
    if (auto added = check(with_downloads->add_DownloadStarting(downloads.get(), &token), "refusing downloads"); !added)
      return added;
  }

  auto resources = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::adopt(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(&State::answer_resource_event));
  if (auto added = check(webview_->add_WebResourceRequested(resources.get(), &token), "serving the page"); !added)
    return added;
  // The event is raised just for addresses that match a filter, so the handler above would stay
  // silent without this. The star covers whatever follows the host, and the context argument
  // includes scripts, styles and images as well as documents.
  const std::wstring filter = L"korven://localhost/*";
  if (auto added = check(webview_->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll),
                         "serving the page's origin");
      !added)
    return added;

  auto messages = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::adopt(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(&State::receive_message_event));
  if (auto added = check(webview_->add_WebMessageReceived(messages.get(), &token), "receiving the page's messages");
      !added)
    return added;
  // The script runs in each new document before the page's own scripts, so the bridge is there
  // when they start. It carries the key that receive_message_event later passes to
  // accept_page_message.
  auto script = to_wide_checked(bridge_script_with_key(key_));
  if (!script) return failure("the bridge script: " + script.error());
  if (auto added =
          check(webview_->AddScriptToExecuteOnDocumentCreated(script->c_str(), nullptr), "injecting the bridge script");
      !added)
    return added;

  // Both focus events share one handler interface and do not say which of them fired, so each gets
  // its own member function.
  auto got_focus = ComPtr<ICoreWebView2FocusChangedEventHandler>::adopt(
      handler<ICoreWebView2FocusChangedEventHandler>(&State::on_got_focus));
  auto lost_focus = ComPtr<ICoreWebView2FocusChangedEventHandler>::adopt(
      handler<ICoreWebView2FocusChangedEventHandler>(&State::on_lost_focus));
  controller_->add_GotFocus(got_focus.get(), &token);
  controller_->add_LostFocus(lost_focus.get(), &token);

  // Sized before the page opens, so its first layout already has the window's dimensions. This
  // also makes up for resizes that came before the controller existed.
  fit_to_window();
  controller_->put_IsVisible(TRUE);
  // Widens one char at a time, which is right for ASCII only; a start address with other
  // characters would need to_wide_checked.
  const std::wstring start(assets::kPageStartUrl.begin(), assets::kPageStartUrl.end());
  // This navigation passes through the NavigationStarting handler as well, so the start address
  // must satisfy is_page_url or it would be cancelled. Success means that loading has begun, not
  // that the page is shown.
  return check(webview_->Navigate(start.c_str()), "opening the page");
}

void PageHost::State::fit_to_window() {
  // The window can change size while the controller is still being created; there is nothing to
  // fit yet.
  if (!controller_) return;
  RECT bounds{};
  ::GetClientRect(parts_.window, &bounds);
  controller_->put_Bounds(bounds);
}

void PageHost::State::take_focus() {
  if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
}

void PageHost::State::fail(const std::string& reason) {
  // Closing or a later callback may lead back here; the owner still hears of one reason only.
  if (failed_) return;
  failed_ = true;
  // Everything is released before the owner is told, so on_failure may delete the PageHost: its
  // destructor calls close again and finds the pointers null.
  close();
  if (parts_.on_failure) parts_.on_failure(reason);
}

void PageHost::State::close() {
  // Goes first, so a reply or focus event that arrives while the controller is closing finds no
  // web view and is dropped. The controller is closed explicitly because releasing our reference
  // alone need not end it. Calling close twice does no harm.
  webview_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  environment_.reset();
}

HRESULT PageHost::State::answer_resource_event(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  // Without the environment no response can be built; the request is then left to the runtime.
  if (!environment_ || FAILED(args->get_Request(request.out())) || !request) return S_OK;
  LPWSTR uri = nullptr;
  const HRESULT got = request->get_Uri(&uri);
  const std::optional<std::string> url = take_text(got, uri);

  // The same answers as the Linux scheme handler gives; what the table lacks is a 404.
  auto answer = url && assets::is_page_url(*url) ? assets::answer_asset_request(*url)
                                                 : Result<assets::AssetResponse>(failure("not on the page's origin"));
  int status = 200;
  const wchar_t* reason = L"OK";
  std::string body;
  std::string headers;
  if (answer) {
    body = std::move(answer->body);
    headers = assets::header_block(*answer);
  } else {
    // Reached by an address that cannot be read, one off the page's origin and one that
    // answer_asset_request refuses. The error text becomes the body.
    status = 404;
    reason = L"Not Found";
    body = answer.error();
    headers = "Content-Type: text/plain; charset=utf-8\r\n";
  }
  auto wide_headers = to_wide_checked(headers);
  if (!wide_headers) return S_OK;  // the runtime answers the request with its own error
  // The stream gets its own copy of the bytes, so body may end with this method while the runtime
  // is still reading.
  auto stream = ComPtr<IStream>::adopt(
      ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  if (!stream) return S_OK;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(
          environment_->CreateWebResourceResponse(stream.get(), status, reason, wide_headers->c_str(), response.out())))
    args->put_Response(response.get());
  return S_OK;
}

HRESULT PageHost::State::receive_message_event(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  // The address of the document that posted the message, as the runtime reports it and not as the
  // message claims it.
  const HRESULT got_source = args->get_Source(&source);
  const std::optional<std::string> sender = take_text(got_source, source);
  // Not a string (a page script posting an object) or not valid UTF-16: not ours, ignored.
  LPWSTR text = nullptr;
  const HRESULT got_text = args->TryGetWebMessageAsString(&text);
  const std::optional<std::string> envelope = take_text(got_text, text);
  if (!sender || !envelope) return S_OK;
  const std::optional<std::string> request = accept_page_message(*sender, *envelope, key_);
  if (!request) return S_OK;  // not from our script on our page: ignored, never answered

  // Replies of commands that run on workers come back on their threads; the window's message
  // queue carries every reply to the thread the web view lives on.
  const HWND window = parts_.window;
  // The callback captures the window handle and not the state, so a worker that finishes after the
  // host is gone touches nothing freed.
  route_request(*request, parts_.dispatcher, parts_.platform, parts_.window_action, [window](std::string reply) {
    // Owned here until the post succeeds: if the window is already destroyed, PostMessageW fails
    // and the text is freed on return.
    auto owned = std::make_unique<std::string>(std::move(reply));
    // Posted, the string belongs to the message until the window thread takes it back.
    if (::PostMessageW(window, kReplyMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) (void)owned.release();
  });
  return S_OK;
}

// Has to run on the web view's thread, which is why replies travel through the window's queue
// first. A reply that comes after close, or that cannot be converted to UTF-16, is dropped.
void PageHost::State::deliver_reply(const std::string& text) {
  if (!webview_) return;
  auto wide = to_wide_checked(text);
  if (wide) webview_->PostWebMessageAsString(wide->c_str());
}

HRESULT PageHost::State::notify_focus(bool focused) {
  // Once per change, as the GTK window tells it.
  if (!webview_ || focused_ == focused) return S_OK;
  // Two gains followed by a loss run two scripts, not three. Events that come without a web view
  // return before this line, so they do not count as told.
  focused_ = focused;
  auto script = to_wide_checked(focus_event_script(focused));
  if (script) webview_->ExecuteScript(script->c_str(), nullptr);
  return S_OK;
}

// The state must be in a shared_ptr before begin runs, as the callbacks take their weak pointers
// from it. If begin fails, the state is dropped and the reason is returned here, without a call of
// on_failure.
Result<std::unique_ptr<PageHost>> PageHost::start(Parts parts) {
  auto state = std::make_shared<State>(std::move(parts));
  if (auto begun = state->begin(); !begun) return failure(begun.error());
  return std::unique_ptr<PageHost>(new PageHost(std::move(state)));
}

// Closed explicitly and not left to State's destruction, since a callback still running may hold
// the state a little longer.
PageHost::~PageHost() { state_->close(); }

void PageHost::fit_to_window() { state_->fit_to_window(); }

void PageHost::take_focus() { state_->take_focus(); }

void PageHost::deliver_reply(const std::string& text) { state_->deliver_reply(text); }

}  // namespace korven::shell::windows_shell
