// What an application image tells about itself: its form, the handle typed
// in, the date and time stamps, read off the page where the forms put them.
#pragma once

#include <ctime>
#include <string>

#include "export/sauce.h"
#include "page/screen_image.h"

namespace vorn::art {

struct ApplicationInfo {
  std::string form;       // "artist", "courier", "site", or empty for any other title
  std::string title;      // row 2, trimmed (CP437)
  std::string handle;     // the first field (row 7 from column 16), trimmed
  std::string dateStamp;  // as written next to "Date:" (MM-DD-YYYY), trimmed
  std::string timeStamp;  // next to "Time:" (HH:MM), trimmed
  std::string date;       // the date stamp as CCYYMMDD, empty when it is not a date
};

ApplicationInfo describeApplication(const ScreenImage& image);

// The SAUCE fields of an application: its title, the handle as author, the
// group "VORN", the stamp's date or else fileTime's local date.
SauceFields applicationSauce(const ApplicationInfo& info, std::time_t fileTime);

// The local date of t as CCYYMMDD.
std::string sauceDateOf(std::time_t t);

}  // namespace vorn::art
