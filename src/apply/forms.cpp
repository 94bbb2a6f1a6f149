#include <array>
#include <string>

#include "apply/apply.h"
#include "editor/line_editor.h"
#include "effects/transitions.h"
#include "effects/typewriter.h"
#include "pictures/pictures.h"

namespace vorn {

namespace {

constexpr std::array<const char*, 4> affirmativeRetorts = {"Yes Sir !", "Sure dude !", "Yeps",
                                                           "Yo man!"};
constexpr std::array<const char*, 4> negativeRetorts = {"Naah!", "Nope!", "How could I ?",
                                                        "No way."};

const char* const kSiteTitle =
    "                           Dist. Site Application                         ";

// Backdrop out, form in; the stamps beside "Date:" and "Time:".
void bringInForm(Console& c, const ScreenImage& form) {
  curtainSink(c, pictures::main(), pictures::kBackdropRow, 3, false);
  curtainRise(c, form, 1, 3);
  c.currentAttr = 14;
}

void writeStamps(Console& c) {
  c.moveCursor(48, 5);
  writeDateStamp(c);
  c.moveCursor(48, 6);
  writeTimeStamp(c);
  c.setCursorShape(6, 7);
}

// Each field starts empty; what the editor leaves on the page is the answer.
void enterFields(Console& c, int column, int firstRow, int lastRow, int maxLength, EditVariant v) {
  for (int row = firstRow; row <= lastRow; ++row) {
    c.moveCursor(column, row);
    std::string scratch;
    editField(c, scratch, maxLength, v);
  }
}

// The empty form slides away, clearing behind it, and the Backdrop returns.
void takeOutForm(Console& c, const ScreenImage& form) {
  c.currentAttr = 14;
  curtainSink(c, form, 1, 3, true);
  curtainRise(c, pictures::main(), pictures::kBackdropRow, 3);
  clearMenuRow(c);
}

}  // namespace

void runPersonalForm(Context& ctx, const std::string& title) {
  Console& c = ctx.console;
  const ScreenImage& form = pictures::personal_form();
  bringInForm(c, form);
  writeCentred(c, 2, std::string(74, ' '));
  writeCentred(c, 2, title);
  writeStamps(c);

  enterFields(c, 16, 7, 15, 20, EditVariant::Text);
  enterFields(c, 16, 20, 24, 4, EditVariant::Upper);
  for (int question = 1; question <= 5; ++question) {
    const int row = 19 + question;
    std::string answer;
    do {
      c.moveCursor(58, row);
      answer.clear();
      editUpper(c, answer, 1);
    } while (answer != "Y" && answer != "N");
    c.moveCursor(58, row);
    if (answer == "Y")
      c.writeText(question == 5 ? "Zeb Quarrow !"
                                : affirmativeRetorts[static_cast<std::size_t>(c.randomBelow(4))]);
    else
      c.writeText(negativeRetorts[static_cast<std::size_t>(c.randomBelow(4))]);
  }
  enterFields(c, 42, 10, 16, 37, EditVariant::Text);

  runSaveDialog(ctx, 1);
  takeOutForm(c, form);
}

void runSiteForm(Context& ctx) {
  Console& c = ctx.console;
  const ScreenImage& form = pictures::site_form();
  bringInForm(c, form);
  writeCentred(c, 2, kSiteTitle);
  writeStamps(c);

  enterFields(c, 16, 7, 15, 20, EditVariant::Text);
  enterFields(c, 16, 19, 24, 20, EditVariant::Text);
  enterFields(c, 58, 19, 24, 20, EditVariant::Text);
  enterFields(c, 42, 10, 17, 37, EditVariant::Text);

  runSaveDialog(ctx, 2);
  takeOutForm(c, form);
}

void runApplyMenu(Context& ctx) {
  ctx.menu.setPullDown({"Apply as Artist", "Apply as Site", "Apply as Courier"});
  switch (runPullDown(ctx.console, ctx.windows, ctx.menu, 1, 4, 1)) {
    case 1: runPersonalForm(ctx, "Artist Application"); break;
    case 2: runSiteForm(ctx); break;
    case 3: runPersonalForm(ctx, "Courier Application"); break;
    default: break;
  }
}

}  // namespace vorn
