// Reads korven.exe's windows through the window system, for tests/windows/app.sh: the main
// window's class, styles and size, and the text of a message box it shows; then presses the
// box's button or asks the main window to close, as a user would.
//   window_reader.exe main              "style popup=1 caption=0 thickframe=1 visible=1 size=380x600"
//   window_reader.exe box [press]       the message box titled KORVEN, once shown: its title and
//                                       texts, one a line (the icon's empty text left out); "press"
//                                       then clicks OK
//   window_reader.exe close             WM_CLOSE to the main window
//   window_reader.exe menu              the entries of the popup menu on screen, one a line ("-" for
//                                       a separator); status 3 where the system keeps them from
//                                       another process (wine does)
// Waits up to 60 s for the window (a loaded machine starts wine slowly); exit status 1 when it
// never shows.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// `shown`: only once visible. A message box is found the moment it is created, but its caption
// and texts are set while it initialises, before it shows; read earlier, it is blank.
HWND wait_for(const wchar_t* window_class, const wchar_t* title, bool shown = false) {
  for (int i = 0; i < 600; ++i) {
    HWND found = ::FindWindowW(window_class, title);
    if (found != nullptr && (!shown || ::IsWindowVisible(found))) return found;
    ::Sleep(100);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "main" || what == "close") {
    HWND main = wait_for(L"KorvenMainWindow", nullptr);
    if (main == nullptr) return 1;
    if (what == "close") return ::PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 1;
    const LONG style = ::GetWindowLongW(main, GWL_STYLE);
    RECT bounds;
    ::GetWindowRect(main, &bounds);
    std::printf("style popup=%d caption=%d thickframe=%d visible=%d size=%ldx%ld\n", (style & WS_POPUP) != 0,
                (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0, ::IsWindowVisible(main) != 0,
                bounds.right - bounds.left, bounds.bottom - bounds.top);
    return 0;
  }
  if (what == "box") {
    HWND box = wait_for(L"#32770", L"KORVEN", true);
    if (box == nullptr) return 1;
    std::printf("%s\n", utf8(text_of(box)).c_str());
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      wchar_t child_class[32] = {};
      ::GetClassNameW(child, child_class, 32);
      const std::wstring text = text_of(child);
      if (std::wstring(child_class) == L"Static" && !text.empty()) std::printf("%s\n", utf8(text).c_str());
    }
    std::fflush(stdout);
    if (argc > 2 && std::string(argv[2]) == "press") ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
  if (what == "menu") {
    HWND popup = nullptr;
    for (int i = 0; i < 600 && popup == nullptr; ++i) {
      HWND found = ::FindWindowW(L"#32768", nullptr);
      if (found != nullptr && ::IsWindowVisible(found))
        popup = found;
      else
        ::Sleep(100);
    }
    if (popup == nullptr) return 1;
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
    const int count = menu != nullptr ? ::GetMenuItemCount(menu) : -1;
    if (count < 0) {
      std::printf("the menu's entries cannot be read\n");
      return 3;
    }
    for (int i = 0; i < count; ++i) {
      wchar_t text[128] = {};
      MENUITEMINFOW item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_FTYPE | MIIM_STRING;
      item.dwTypeData = text;
      item.cch = 127;
      ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
      std::printf("%s\n", (item.fType & MFT_SEPARATOR) != 0 ? "-" : utf8(text).c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "usage: window_reader.exe main|close|menu|box [press]\n");
  return 2;
}
