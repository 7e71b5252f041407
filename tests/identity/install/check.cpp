// A game server's check in C++, built against the installed verifier's C++ interface: the same as
// check.c through qzverify::Verifier.
#include <qzverify/Verifier.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: check BUNDLE-ID ROOTS.pem NOW-MS REQUEST.json\n";
        return 64;
    }
    std::ifstream file(argv[4], std::ios::binary);
    const std::string request{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    qzverify::Verifier verifier(argv[1]);
    std::string error;
    // Reading through istreambuf_iterator goes straight to the buffer and leaves the stream's
    // state alone, so a false file here still means that the open failed, not that the end was
    // reached. The file is tested first because error is still empty in that case.
    if (!file || !verifier.trustRootsFile(argv[2], error) || !verifier.allowOrigin("file://", error)) {
        std::cerr << "check: " << (file ? error : "cannot read the request") << "\n";
        return 64;
    }
    const uint64_t now = std::strtoull(argv[3], nullptr, 10);
    // The lambda holds its own copy of the time, so unlike the C check nothing here depends on how
    // long the local variable lives.
    verifier.setClock([now] { return now; });
    const qzverify::Outcome outcome = verifier.verifyJSON(request);
    std::cout << QZVerify_ResultName(outcome.result) << ": " << outcome.detail << "\n";
    return static_cast<int>(outcome.result);
}
