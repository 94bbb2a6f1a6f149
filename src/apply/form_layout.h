// Where the application forms keep their parts on the page: the one table
// that the forms are filled in by and that the export reads them back by.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "editor/line_editor.h"

namespace vorn {

// A column of fields, one per row from firstRow to lastRow, each width
// cells from column; yesNo: the Y/N questions with their retorts.
struct FieldRun {
  int column, firstRow, lastRow, width;
  EditVariant variant = EditVariant::Text;
  bool yesNo = false;
};

// A place on the page and the cells it spans.
struct Span {
  int column, row, width;
};

// The form's title on row 2, centred in the 74 cells inside the frame.
inline constexpr Span kFormTitle{3, 2, 74};
// The stamps beside "Date:" (MM-DD-YYYY) and "Time:" (HH:MM).
inline constexpr Span kDateStamp{48, 5, 10};
inline constexpr Span kTimeStamp{48, 6, 5};

inline constexpr std::array kPersonalRuns{
    FieldRun{16, 7, 15, 20},                     // handle, name, ...
    FieldRun{16, 20, 24, 4, EditVariant::Upper},
    FieldRun{58, 20, 24, 1, EditVariant::Upper, true},
    FieldRun{42, 10, 16, 37},
};
inline constexpr std::array kSiteRuns{
    FieldRun{16, 7, 15, 20},
    FieldRun{16, 19, 24, 20},
    FieldRun{58, 19, 24, 20},
    FieldRun{42, 10, 17, 37},
};

struct FormLayout {
  std::string_view id;     // the short name a listing gives: "artist", "site", "courier"
  std::string_view title;  // as it stands on row 2
  std::span<const FieldRun> runs;  // in the order they are filled in
};

inline constexpr FormLayout kArtistForm{"artist", "Artist Application", kPersonalRuns};
inline constexpr FormLayout kSiteForm{"site", "Dist. Site Application", kSiteRuns};
inline constexpr FormLayout kCourierForm{"courier", "Courier Application", kPersonalRuns};
inline constexpr std::array kForms{&kArtistForm, &kSiteForm, &kCourierForm};

// Every form begins with the handle: the first field of its first run.
inline constexpr Span kHandleField{kPersonalRuns[0].column, kPersonalRuns[0].firstRow, kPersonalRuns[0].width};
static_assert(kSiteRuns[0].column == kHandleField.column && kSiteRuns[0].firstRow == kHandleField.row &&
              kSiteRuns[0].width == kHandleField.width);

}  // namespace vorn
