#include "QZMacCore/ModuleState.h"

namespace qz {

// Placeholder until the module lands.
void ResetLoginState() {}

}  // namespace qz
