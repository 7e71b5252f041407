// Facts about the user's machine. Every query asks the platform afresh and answers null where the
// platform has no value.

#include "QZMacCore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QZMacCore/CoreQueries.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/Format.h"
#include "QZMacCore/ModuleState.h"
#include "platform/Platform.h"

namespace qz {

// Set by Unity_CoreInitialise; empty before its first call and after ResetCoreState.
std::string s_pluginObjectName;

void ResetCoreState() {
    s_pluginObjectName.clear();
}

}  // namespace qz

extern "C" {

// A later call replaces the earlier name; one the thread guard refuses leaves it as it was.
void Unity_CoreInitialise(const char* name) {
    QZ_ON_OWNER_THREAD_OR_RETURN();
    qz::s_pluginObjectName = qz::NSStringFromUnityString(name);
}

char* Unity_GetLocaleString(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return qz::MarshallString(platform::current().currentLocaleIdentifier());
}

char* Unity_GetLanguageCode(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    const std::vector<std::string> languages = platform::current().preferredLanguages();
    // front() on an empty vector is undefined, so an empty preference list must answer null before
    // the first entry is read.
    if (languages.empty()) return nullptr;
    return qz::MarshallString(std::string_view(languages.front()));
}

char* Unity_GetISO2CountryCode(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    return qz::MarshallString(platform::current().currentLocaleCountryCode());
}

char* Unity_GetClientCode(void) {
    QZ_ON_OWNER_THREAD_OR_RETURN(nullptr);
    // The number becomes plain decimal text, so 42 gives "42"; the named string keeps that text
    // alive while the view refers to it.
    const std::string clientCode = qz::format("%u", platform::current().mainBundleVersionNumber());
    return qz::MarshallString(std::string_view(clientCode));
}

}  // extern "C"
