// Written for this project's compile check (make apple-check); not Apple's header. Every C header of
// Apple's SDK brings in the deployment target as __MAC_OS_X_VERSION_MIN_REQUIRED, and libraries test it
// (the JSON library leaves std::filesystem alone below 10.15 by it). The check's C headers are this
// machine's, so it is given to every file, from the target the compiler was given.
#pragma once

#ifndef __MAC_OS_X_VERSION_MIN_REQUIRED
#define __MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
#endif
