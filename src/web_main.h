// The web door's run: `vornapp --web [ADDR:]PORT`, an HTTP server that
// serves the page and, for each WebSocket caller at /door, a door call in
// a process of its own.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "door_main.h"
#include "web/site.h"

namespace vorn {

// The web door's command line.
// dir: the calls' folders go in dir/web; the record on standard error
// unless logFile names a file.
struct WebOptions : CallOptions {
  web::ListenAddress listen;
  int callers = 32;             // calls at once; the next one hears the lines are busy
  std::vector<std::string> origins;  // origins besides the page's own that may call
};

// The options after "--web"; an error is the line for standard error.
std::variant<WebOptions, std::string> parseWebArguments(const std::vector<std::string>& args);

// `vornapp --web [ADDR:]PORT [--dir DIR] [--idle MINUTES] [--log FILE]
// [--notify PROGRAM] [--callers N] [--origin URL]...` (args as given after
// the program name, "--web" first). Returns the exit code: 0 after SIGTERM.
int runWeb(const std::vector<std::string>& args);

}  // namespace vorn
