// What an application image tells about itself: its form, the handle typed
// in, the date and time stamps; and a plain read of an application file.
#pragma once

#include <ctime>
#include <optional>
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

struct ApplicationFile {
  ScreenImage image;
  std::time_t modified = 0;
  std::size_t size = 0;       // the file's length in bytes (as far as read)
  bool headerMatches = false;  // the first 62 bytes are the program's header
};

// Reads the first 4062 bytes of path (header, then image). nullopt with a
// reason in *why when the file cannot be read or ends early; like the
// viewing mode, any header is taken.
std::optional<ApplicationFile> readApplication(const std::string& path, std::string* why);

}  // namespace vorn::art
