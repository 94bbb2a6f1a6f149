// The settings supplied with the build: texts of the page, in code page 437
// (the build turns the UTF-8 it is given into CP437 bytes, one per character).
#pragma once

#include <string>

namespace vorn {

struct Settings {
  std::string viewingPassword;
  std::string uploadBbsPhone;
  std::string groupBbsPhone;
  std::string contactCareOf;
  std::string contactStreet;
  std::string contactCity;
  std::string contactCountry;
};

// The values this build was configured with.
Settings buildSettings();

}  // namespace vorn
