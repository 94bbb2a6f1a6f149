#include <array>
#include <cstdio>
#include <optional>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "editor/line_editor.h"
#include "effects/transitions.h"
#include "page/cp437.h"

namespace vorn {

namespace {

void writeTwoDigits(Console& c, int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  c.writeText(buf);
}

void waitForEnter(Console& c) {
  while (c.readKey() != 13) {
  }
}

// One line on the menu row, left until Enter is pressed.
void tellAndWait(Console& c, std::string line) {
  clearMenuRow(c);
  c.moveCursor(3, 2);
  if (line.size() > 77) line.resize(77);
  c.writeText(line);
  waitForEnter(c);
}

// Letters, digits, '-' and '_', at least one: a name that stays in its
// directory on every file system.
bool plainName(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name)
    if (!(ch >= 'A' && ch <= 'Z') && !(ch >= 'a' && ch <= 'z') && !(ch >= '0' && ch <= '9') && ch != '-' &&
        ch != '_')
      return false;
  return true;
}

// The typed name as the file system gets it, in the save directory.
std::string savePath(const Context& ctx) {
  std::string path = ctx.saveDirectory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + fileSystemName(ctx.lastAppName);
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

  ctx.lastAppName = "MYAPP";  // proposed afresh at every save
  // Until the file is written: a refused name or a failed write is told on
  // the menu row, and the name is asked again with the one just tried.
  for (;;) {
    c.currentAttr = 14;
    clearMenuRow(c);
    c.moveCursor(3, 2);
    c.writeText("Enter filename to save to (8 digits max, no extension):");
    c.setCursorShape(6, 7);
    editUpper(c, ctx.lastAppName, 8);
    c.setCursorShape(50, 50);

    if (ctx.restrictedNames && !plainName(ctx.lastAppName)) {
      tellAndWait(c, "Only letters, digits, - and _ make a name here (1 to 8 of them) !");
      continue;
    }

    clearMenuRow(c);
    c.moveCursor(3, 2);
    c.writeText("Saving " + ctx.lastAppName + ".VAF...");
    c.present();  // on the screen while the file is written
    const std::string base = ctx.saveDirectory.empty() ? "." : ctx.saveDirectory;
    const std::string path =
        ctx.doorMode && !ctx.callerFolder.empty()
            ? (base.back() == '/' ? base : base + "/") + ctx.callerFolder + "/" + fileSystemName(ctx.lastAppName)
            : savePath(ctx);
    const std::optional<SaveFailure> failed =
        ctx.doorMode ? writeApplicationFileInFolder(ctx.files, base, ctx.callerFolder, fileSystemName(ctx.lastAppName),
                                                    image)
                     : writeApplicationFile(ctx.files, savePath(ctx), image);
    if (ctx.onSave) ctx.onSave(ctx.lastAppName + ".VAF", path + ".VAF", failed ? failed->reason : std::string());
    if (failed) {
      tellAndWait(c, "Cannot save " + ctx.lastAppName + ".VAF: " + failed->reason);
      continue;
    }
    break;
  }
  c.writeText("Done. See end of program for info !   [KICK RETURN]");
  ctx.appSaved = true;
  waitForEnter(c);
}

std::string fileSystemName(const std::string& typed) {
  std::string out;
  for (char ch : typed) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80 && b >= 0x20 && b != 0x7f)
      out += ch;
    else
      out += cp437::utf8(cp437::toUnicode(b));
  }
  return out;
}

}  // namespace vorn
