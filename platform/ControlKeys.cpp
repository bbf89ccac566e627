// The keys that press a window's buttons (see WindowDefinition.h).
#include "platform/Events.h"
#include "platform/WindowDefinition.h"

namespace songloft::platform {

int ControlKey(const ControlDefinition& control) {
  if (control.key != 0) return control.key;
  if (control.kind == ControlKind::Button && control.action == StandardAction::Help) {
    return VirtualKey::F1;
  }
  return 0;
}

}  // namespace songloft::platform
