// The sysop's side: a framed list of the application files below a folder
// on the main picture, each shown behind the viewing password exactly as
// the viewing mode shows it. Nothing here writes, moves or deletes a file.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "state/context.h"
#include "state/settings.h"

namespace vorn {

// What the list says of a file besides its kind.
enum class ReviewMark { None, Short, Long, Foreign, Unreadable, Link, Special };

// One row of the list.
struct ReviewEntry {
  std::string path;       // relative to the folder reviewed
  std::string folder;     // the path's folder part (the alias folder), "." for none
  std::string name;       // the file's own name
  std::string kind;       // "artist", "courier", "site", or "?" for a file that is no application
  std::string dateStamp;  // as the form shows it; empty where there is none
  ReviewMark mark = ReviewMark::None;
  std::time_t modified = 0;
};

// The mark as the list writes it ("short", "long", ...; empty for None).
const char* reviewMarkText(ReviewMark mark);

// The list's rows, newest first (then by path); searched with limits.
struct ReviewList {
  std::vector<ReviewEntry> entries;
  bool complete = true;  // false when the search stopped at a limit
};
ReviewList collectReviewEntries(FileLayer& files, const std::string& dir,
                                const SearchLimits& limits = {});

// Why dir cannot be reviewed (the line for standard error), empty when it can.
std::string reviewRefusal(const std::string& dir);

// The window's geometry: the frame's corners and the rows of the list.
inline constexpr int kReviewLeft = 2, kReviewTop = 4, kReviewRight = 77, kReviewBottom = 24;
inline constexpr int kReviewFirstRow = 7, kReviewRows = 17;

// Runs the review of dir in ctx until Esc on the list; how it ended (the
// exit code and a report for standard error) is the result.
ProgramEnd runReview(Context& context, const std::string& dir, const SearchLimits& limits = {});
// The same over a platform of its own: console, file layer and context.
ProgramEnd runReview(Platform& platform, const std::string& dir, Settings settings);

}  // namespace vorn
