#include "shell/program.h"

#include "apply/apply.h"
#include "effects/transitions.h"
#include "effects/typewriter.h"
#include "page/cp437.h"
#include "editor/line_editor.h"
#include "pictures/pictures.h"
#include "shell/pages.h"

namespace vorn {

namespace {

constexpr const char* kMainItems[5] = {" Apply as...   ", " About VORN    ", " Ansi Artwork  ",
                                       " Info          ", " Quit       "};

}  // namespace

RunResult runVornapp(Context& ctx) {
  RunResult result;
  try {
    Console& c = ctx.console;
    c.seedRandom();
    ctx.startAttr = c.currentAttr;
    askStartQuestion(ctx);
    c.setCursorShape(50, 50);
    const std::string first = ctx.args.empty() ? std::string() : ctx.args[0];
    if (upperCased(first) == "VIEW") runViewingMode(ctx);
    runMainLoop(ctx);
  } catch (const ProgramEnd& end) {
    result.exitCode = end.code;
    result.report = end.report;
  }
  ctx.console.present();
  return result;
}

void askStartQuestion(Context& ctx) {
  Console& c = ctx.console;
  writeFaded(c, "Do you wear sportshoes (Y/N) ? ");
  std::string answer;
  do editUpper(c, answer, 1);
  while (answer != "Y" && answer != "N");
  if (answer == "N") {
    c.newLine();
    c.newLine();
    writeFadedLine(c, "Sorry.");
    writeFadedLine(c, "You have to wear sportshoes to run this program.");
    writeFadedLine(c, "Buy some and try again later.");
    c.currentAttr = ctx.startAttr;
    throw ProgramEnd{5, {}};
  }
  c.newLine();
}

void runMainLoop(Context& ctx) {
  Console& c = ctx.console;
  ctx.appSaved = false;
  // Take the user's screen: it comes back, as it was, at Quit.
  ctx.savedDosScreen = c.page();
  ctx.savedCursorX = c.cursorX();
  ctx.savedCursorY = c.cursorY();
  c.setFullScreen(true);
  c.clearScreen();
  curtainRise(c, pictures::main(), pictures::kBackdropRow, 3);
  c.page() = pictures::main();

  MenuState& m = ctx.menu;
  for (int i = 0; i < 5; ++i) m.menuBarItems[static_cast<std::size_t>(i + 1)] = kMainItems[i];
  m.menuBarCount = 5;
  m.menuBarCurrent = 1;

  for (;;) {
    runMenuBar(c, m, 2);
    switch (m.menuBarCurrent) {
      case 1: runApplyMenu(ctx); break;
      case 2: runAboutMenu(ctx); break;
      case 3: runArtworkMenu(ctx); break;
      case 4: runInfoMenu(ctx); break;
      case 5: runQuitMenu(ctx); break;
      default: break;
    }
  }
}

void runQuitMenu(Context& ctx) {
  Console& c = ctx.console;
  ctx.menu.setPullDown({"Yes", "Nah"});
  if (runPullDown(c, ctx.windows, ctx.menu, 67, 4, 1) != 1) return;

  curtainSink(c, pictures::main(), pictures::kBackdropRow, 3, false);
  c.page() = ctx.savedDosScreen;
  c.moveCursor(ctx.savedCursorX, ctx.savedCursorY);
  c.setFullScreen(false);

  c.currentAttr = 2;
  c.writeText("Thank you for using the ");
  c.currentAttr = 10;
  c.writeText("VORN Application Maker 3.00");
  c.newLine();
  if (ctx.appSaved) {
    c.newLine();
    if (ctx.doorMode) {
      // Run as a door, the file is on the board already.
      writeFadedLine(c, "Your application file (" + ctx.lastAppName + ".VAF) is now on this board:");
      writeFadedLine(c, "there is nothing left to upload. The sysop passes it on to");
      writeFadedLine(c, "MORROW KASK. You will be contacted in less than 48 hours.");
    } else {
      writeFadedLine(c, "And do not forget to upload your application file (" + ctx.lastAppName + ".VAF)");
      writeFadedLine(c, "to The Quiet Lantern (" + ctx.settings.uploadBbsPhone + "). Put it into the");
      writeFadedLine(c, "VORN section (in the art conference) and make it private to");
      writeFadedLine(c, "MORROW KASK. You will be contacted in less than 48 hours.");
    }
    c.newLine();
    writeFadedLine(c, "Thank you for applying!");
  }
  c.currentAttr = ctx.startAttr;
  c.setCursorShape(6, 7);
  throw ProgramEnd{0, {}};
}

}  // namespace vorn
