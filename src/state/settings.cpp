#include "state/settings.h"

#include "settings_config.h"

namespace vorn {

Settings buildSettings() {
  return Settings{build::kViewingPassword, build::kUploadBbsPhone, build::kGroupBbsPhone,
                  build::kContactCareOf,   build::kContactStreet,  build::kContactCity,
                  build::kContactCountry};
}

}  // namespace vorn
