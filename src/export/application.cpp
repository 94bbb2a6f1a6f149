#include "export/application.h"

#include "apply/app_file.h"

namespace vorn::art {

namespace {

bool digits(const std::string& s, std::size_t at, std::size_t n) {
  for (std::size_t i = at; i < at + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

int number(const std::string& s, std::size_t at, std::size_t n) { return std::stoi(s.substr(at, n)); }

}  // namespace

ApplicationInfo describeApplication(const ScreenImage& image) {
  ApplicationInfo info;
  info.title = imageField(image, kFormTitle);
  info.form = applicationForm(image);
  info.handle = imageField(image, kHandleField);
  info.dateStamp = applicationDateStamp(image);
  info.timeStamp = imageField(image, kTimeStamp);
  const std::string& d = info.dateStamp;
  if (d.size() == 10 && digits(d, 0, 2) && d[2] == '-' && digits(d, 3, 2) && d[5] == '-' && digits(d, 6, 4)) {
    const int month = number(d, 0, 2), day = number(d, 3, 2), year = number(d, 6, 4);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1000)
      info.date = d.substr(6, 4) + d.substr(0, 2) + d.substr(3, 2);
  }
  return info;
}

std::string sauceDateOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

SauceFields applicationSauce(const ApplicationInfo& info, std::time_t fileTime) {
  return SauceFields{info.title, info.handle, "VORN", info.date.empty() ? sauceDateOf(fileTime) : info.date};
}

}  // namespace vorn::art
