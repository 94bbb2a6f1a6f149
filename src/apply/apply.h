// The Apply command, the application forms, the save dialog and the
// viewing mode.
#pragma once

#include <string>

#include "state/context.h"

namespace vorn {

struct FormLayout;

void runApplyMenu(Context& context);
// The artist and the courier form share the personal form's picture.
void runPersonalForm(Context& context, const FormLayout& form);
void runSiteForm(Context& context);
// Runs the viewing mode on the second command-line argument; never returns.
[[noreturn]] void runViewingMode(Context& context);
// One try at the viewing password in its window (slot 3): a fresh prompt
// and an empty field; a wrong entry rings the two tones under
// "--- NOT VALID ---". The window closes either way. True when right.
bool askViewingPasswordOnce(Context& context);

// Today's date as MM-DD-YYYY and the time as HH:MM, at the cursor.
void writeDateStamp(Console& console);
void writeTimeStamp(Console& console);
// Takes the page as the application image, asks on the menu row whether to
// save it and, on Yes, under which name. Leaves the main menu's items, a
// count of 5, menuBarCurrent = currentAfter and the cursor hidden.
void runSaveDialog(Context& context, int currentAfter);
// A typed CP437 name as the file system gets it: in UTF-8, each character
// the glyph that the screen shows for it.
std::string fileSystemName(const std::string& typed);

}  // namespace vorn
