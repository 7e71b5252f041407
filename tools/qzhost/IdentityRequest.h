#pragma once
// `qzhost identity-request`: signs the local player in on the simulated platform, asks for identity
// verification as a game does, and writes the request the game would send its server, as the JSON
// qzverify reads. The signature and salt appear nowhere else the host prints.

#include <string>
#include <vector>

namespace qzhost {

// The command's arguments after "identity-request"; the exit status (0 written, 1 the platform gave no
// signed request, 2 bad input or a library that cannot be loaded).
int identityRequest(const std::vector<std::string>& arguments, const std::string& defaultLibrary);

}  // namespace qzhost
