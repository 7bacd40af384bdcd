#include "settings/CameraSetting.h"

#include "format/Url.h"
#include "platform/Translation.h"

namespace kadrel {

CameraName CameraSetting::stored(const XmlRecord& settings) {
  const Result<CameraName> name = CameraName::parse(settings.value(kElement));
  return name ? *name : CameraName{CameraName::Kind::Auto, {}};
}

std::string CameraSetting::label(const std::string& stored) {
  const Result<CameraName> name = CameraName::parse(stored);
  switch (name ? name->kind : CameraName::Kind::Auto) {
    case CameraName::Kind::Auto:
      return tr("Automatic");
    case CameraName::Kind::Test:
      return tr("Test pattern");
    case CameraName::Kind::None:
      return tr("No camera");
    default:
      return maskCredentials(name->source);
  }
}

void CameraSetting::apply(Services& services, const XmlRecord& settings) {
  if (services.cameraSwitch) services.cameraSwitch->use(stored(settings));
}

}  // namespace kadrel
