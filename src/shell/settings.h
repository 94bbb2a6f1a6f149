// The settings supplied with the build.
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
