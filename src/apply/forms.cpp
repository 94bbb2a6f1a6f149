#include <array>
#include <string>

#include "apply/apply.h"
#include "apply/form_layout.h"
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

// Backdrop out, form in; the stamps beside "Date:" and "Time:".
void bringInForm(Console& c, const ScreenImage& form) {
  curtainSink(c, pictures::main(), pictures::kBackdropRow, 3, false);
  curtainRise(c, form, 1, 3);
  c.currentAttr = 14;
}

void writeStamps(Console& c) {
  c.moveCursor(kDateStamp.column, kDateStamp.row);
  writeDateStamp(c);
  c.moveCursor(kTimeStamp.column, kTimeStamp.row);
  writeTimeStamp(c);
  c.setCursorShape(6, 7);
}

// Each field starts empty; what the editor leaves on the page is the answer.
void enterFields(Console& c, const FieldRun& run) {
  for (int row = run.firstRow; row <= run.lastRow; ++row) {
    c.moveCursor(run.column, row);
    std::string scratch;
    editField(c, scratch, run.width, run.variant);
  }
}

// Y or N for each question, answered back with a retort; the last Yes
// earns its own.
void askQuestions(Console& c, const FieldRun& run) {
  for (int row = run.firstRow; row <= run.lastRow; ++row) {
    std::string answer;
    do {
      c.moveCursor(run.column, row);
      answer.clear();
      editUpper(c, answer, run.width);
    } while (answer != "Y" && answer != "N");
    c.moveCursor(run.column, row);
    if (answer == "Y")
      c.writeText(row == run.lastRow ? "Zeb Quarrow !"
                                     : affirmativeRetorts[static_cast<std::size_t>(c.randomBelow(4))]);
    else
      c.writeText(negativeRetorts[static_cast<std::size_t>(c.randomBelow(4))]);
  }
}

void fillIn(Console& c, const FormLayout& form) {
  for (const FieldRun& run : form.runs) {
    if (run.yesNo)
      askQuestions(c, run);
    else
      enterFields(c, run);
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

void runPersonalForm(Context& ctx, const FormLayout& layout) {
  Console& c = ctx.console;
  const ScreenImage& form = pictures::personal_form();
  bringInForm(c, form);
  writeCentred(c, kFormTitle.row, std::string(static_cast<std::size_t>(kFormTitle.width), ' '));
  writeCentred(c, kFormTitle.row, std::string(layout.title));
  writeStamps(c);
  fillIn(c, layout);
  runSaveDialog(ctx, 1);
  takeOutForm(c, form);
}

void runSiteForm(Context& ctx) {
  Console& c = ctx.console;
  const ScreenImage& form = pictures::site_form();
  bringInForm(c, form);
  // The site title comes padded to the frame's width, placed as the
  // whole row is centred.
  std::string title(static_cast<std::size_t>(kFormTitle.width), ' ');
  title.replace(27, kSiteForm.title.size(), kSiteForm.title);
  writeCentred(c, kFormTitle.row, title);
  writeStamps(c);
  fillIn(c, kSiteForm);
  runSaveDialog(ctx, 2);
  takeOutForm(c, form);
}

void runApplyMenu(Context& ctx) {
  ctx.menu.setPullDown({"Apply as Artist", "Apply as Site", "Apply as Courier"});
  switch (runPullDown(ctx.console, ctx.windows, ctx.menu, 1, 4, 1)) {
    case 1: runPersonalForm(ctx, kArtistForm); break;
    case 2: runSiteForm(ctx); break;
    case 3: runPersonalForm(ctx, kCourierForm); break;
    default: break;
  }
}

}  // namespace vorn
