#include <array>
#include <cstdio>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "editor/line_editor.h"
#include "effects/transitions.h"

namespace vorn {

namespace {

void writeTwoDigits(Console& c, int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  c.writeText(buf);
}

}  // namespace

void writeDateStamp(Console& c) {
  DateTime t = c.now();
  writeTwoDigits(c, t.month);
  c.writeText("-");
  writeTwoDigits(c, t.day);
  c.writeText("-");
  c.writeText(std::to_string(t.year));
}

void writeTimeStamp(Console& c) {
  DateTime t = c.now();
  writeTwoDigits(c, t.hour);
  c.writeText(":");
  writeTwoDigits(c, t.minute);
}

void runSaveDialog(Context& ctx, int currentAfter) {
  Console& c = ctx.console;
  MenuState& m = ctx.menu;

  c.setCursorShape(50, 50);
  const ScreenImage image = c.page();  // the finished form, before the question shows

  std::array<std::string, 4> kept;
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = m.menuBarItems[i + 1];
  m.menuBarItems[1] = " Yes, Save this Application !     ";
  m.menuBarItems[2] = " No, dont save this bullshit !    ";
  m.menuBarCount = 2;
  clearMenuRow(c);
  m.menuBarCurrent = 1;
  const int choice = runMenuBar(c, m, 2);
  for (std::size_t i = 0; i < kept.size(); ++i) m.menuBarItems[i + 1] = kept[i];
  m.menuBarCount = 5;
  m.menuBarCurrent = currentAfter;
  if (choice != 1) return;

  c.currentAttr = 14;
  clearMenuRow(c);
  c.moveCursor(3, 2);
  c.writeText("Enter filename to save to (8 digits max, no extension):");
  c.setCursorShape(6, 7);
  ctx.lastAppName = "MYAPP";  // proposed afresh at every save
  editUpper(c, ctx.lastAppName, 8);
  c.setCursorShape(50, 50);

  clearMenuRow(c);
  c.moveCursor(3, 2);
  c.writeText("Saving " + ctx.lastAppName + ".VAF...");
  writeApplicationFile(ctx.files, ctx.lastAppName, image);
  c.writeText("Done. See end of program for info !   [KICK RETURN]");
  ctx.appSaved = true;
  while (c.readKey() != 13) {
  }
}

}  // namespace vorn
