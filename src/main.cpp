/*
 * Starts the application on the native platform, passing the command-line arguments without the
 * program name.
 */
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto platform = korven::platform::make_native_platform();
  return korven::app::run_application(*platform, args);
}
