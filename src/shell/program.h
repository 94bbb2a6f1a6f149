// The program entry: start-up question, main loop, Quit and the farewell.
#pragma once

#include <string>

#include "state/context.h"

namespace vorn {

struct RunResult {
  int exitCode = 0;
  std::string report;  // for standard output, once the terminal is restored
};

// Runs the whole program; the result is how it ended.
RunResult runVornapp(Context& context);

void askStartQuestion(Context& context);
void runMainLoop(Context& context);  // never returns; ends through ProgramEnd
void runQuitMenu(Context& context);

}  // namespace vorn
