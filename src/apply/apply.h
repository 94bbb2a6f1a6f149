// The Apply command, the application forms, the save dialog and the
// viewing mode.
#pragma once

#include <string>

#include "shell/context.h"

namespace vorn {

void runApplyMenu(Context& context);
void runPersonalForm(Context& context, const std::string& title);
void runSiteForm(Context& context);
// Runs the viewing mode on the second command-line argument; never returns.
[[noreturn]] void runViewingMode(Context& context);

}  // namespace vorn
