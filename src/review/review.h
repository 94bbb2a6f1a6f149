// The sysop's side: a framed list of the application files below a folder
// on the main picture, each shown behind the viewing password exactly as
// the viewing mode shows it. Nothing here writes, moves or deletes a file.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "apply/found_file.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "state/context.h"
#include "state/settings.h"

namespace vorn {

// What the list says of a file besides its kind: the one verdict on a
// found file that --list gives too.
using ReviewMark = FileCheck;

// One row of the list.
struct ReviewEntry {
  std::string path;       // relative to the folder reviewed
  std::string folder;     // the path's folder part (the alias folder), "." for none
  std::string name;       // the file's own name
  std::string kind;       // "artist", "courier", "site", or "?" for a file that is no application
  std::string dateStamp;  // as the form shows it; empty where there is none
  ReviewMark mark = ReviewMark::None;
  std::time_t modified = 0;
  long long size = 0;             // as listed; the file is shown only while it has it
  bool unreadableFolder = false;  // a folder the search could not read: no file to show
};

// The mark as the list writes it ("short", "long", ...; empty for None).
const char* reviewMarkText(ReviewMark mark);

// The list's rows, newest first (then by path); searched with limits.
struct ReviewList {
  std::vector<ReviewEntry> entries;
  bool complete = true;     // false when the search stopped at its depth or entries limit
  std::size_t leftOut = 0;  // older files beyond the limit of files kept
};
ReviewList collectReviewEntries(FileLayer& files, const std::string& dir,
                                const SearchLimits& limits = {});

// Why dir cannot be reviewed (the line for standard error), empty when it can.
std::string reviewRefusal(const std::string& dir);

// The window's geometry: the frame's corners and the rows of the list.
inline constexpr int kReviewLeft = 2, kReviewTop = 4, kReviewRight = 77, kReviewBottom = 24;
inline constexpr int kReviewFirstRow = 7, kReviewRows = 17;

// The pause after the n-th wrong viewing password of a review (1, 2, 4,
// then 8 s each), before the list comes back: the password cannot be
// tried as fast as a caller types.
inline constexpr int kWrongPasswordPauseMaxMs = 8000;
int wrongPasswordPauseMs(int wrongSoFar);

// Runs the review of dir in ctx until Esc on the list; how it ended (the
// exit code and a report for standard error) is the result. wrongPasswords,
// where given, holds how many wrong viewing passwords were typed so far,
// however the review ends.
ProgramEnd runReview(Context& context, const std::string& dir, const SearchLimits& limits = {},
                     int* wrongPasswords = nullptr);
// The same over a platform of its own: console, file layer and context.
ProgramEnd runReview(Platform& platform, const std::string& dir, Settings settings, int* wrongPasswords = nullptr);

}  // namespace vorn
