/*
 * Shows a stored application page behind a password prompt that repeats until the entry matches,
 * then waits for a key and ends the program by throwing ProgramEnd.
 */
#include <algorithm>
#include <string>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "editor/line_editor.h"
#include "effects/typewriter.h"

namespace vorn {

bool askViewingPasswordOnce(Context& ctx) {
  Console& c = ctx.console;
  std::string entry;
  ctx.windows.openWindow(c, 3, 15, 7, 65, 13, true);
  writeCentredFaded(c, 9, "Viewing mode password please");
  c.moveCursor(36, 11);
  c.setCursorShape(1, 7);
  editMasked(c, entry, 8);
  c.setCursorShape(33, 50);
  // The result is taken before the wipe, since clear() alone would reset the length and could
  // leave the characters in memory.
  const bool right = entry == ctx.settings.viewingPassword;
  std::fill(entry.begin(), entry.end(), '\0');  // keep no copy of what was typed
  entry.clear();
  if (!right) {
    // This tone lasts while the text fades in, the next through the pause.
    c.toneOn(800);
    writeCentredFaded(c, 11, "--- NOT VALID ---");
    c.toneOn(600);
    c.pause(1000);
    c.toneOff();
  }
  ctx.windows.closeWindow(c, 3);
  return right;
}

void runViewingMode(Context& ctx) {
  Console& c = ctx.console;
  c.setFullScreen(true);
  c.currentAttr = 3;
  c.clearScreen();
  while (!askViewingPasswordOnce(ctx)) {
  }
  c.setCursorShape(50, 50);

  // Without a second argument the name stays empty, which the reader takes as standard input.
  const std::string fileName = ctx.args.size() > 1 ? ctx.args[1] : std::string();
  readApplicationFile(ctx.files, fileName, c);
  c.currentAttr = 3;
  // The key is left where it is: whatever reads the keyboard next gets it.
  while (!c.keyWaiting()) c.platform().waitForKey();
  c.clearScreen();
  c.setCursorShape(6, 7);
  throw ProgramEnd{0, {}};
}

}  // namespace vorn
