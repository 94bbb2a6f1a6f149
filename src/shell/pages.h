// The About, Ansi Artwork and Info commands with their pages.
#pragma once

#include "state/context.h"

namespace vorn {

void runAboutMenu(Context& context);
void runArtworkMenu(Context& context);
void runInfoMenu(Context& context);

// Shows a picture in place of the Backdrop until Enter.
void showPicturePage(Console& console, const ScreenImage& picture);

struct TextLine {
  int row;
  std::string text;
};
// A full-page framed window in the slot with the lines typed centred,
// until Enter; then the page as it was.
void showTextPage(Context& context, int slot, const std::vector<TextLine>& lines);

std::vector<TextLine> descriptionPageLines();
std::vector<TextLine> contactPageLines(const Settings& settings);
std::vector<TextLine> notesPageLines();

}  // namespace vorn
