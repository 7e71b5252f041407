#include "support/CommaLocale.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qztest {

#ifdef _WIN32

// Windows has locales with a decimal comma built in; the C runtime knows them by these names.
CommaLocale::CommaLocale() {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = previous ? previous : "C";
    for (const char* name : {"German_Germany.1252", "French_France.1252", "de-DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            m_active = true;
            return;
        }
    }
}

#else

namespace {

// The directory holding the built locale for the life of the process; empty when it could not be built.
struct BuiltLocale {
    std::string dir;

    BuiltLocale() {
        char pattern[] = "/tmp/qz-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        {
            std::ofstream source(dir + "/comma.src");
            source
                << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        // -c: the other categories are left undefined on purpose.
        const std::string command =
            "localedef -c -i '" + dir + "/comma.src' '" + dir + "/qz_COMMA' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) dir.clear();
    }
    ~BuiltLocale() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace

CommaLocale::CommaLocale() {
    static const BuiltLocale built;
    const std::string& dir = built.dir;
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = previous ? previous : "C";
    if (dir.empty()) return;
    setenv("LOCPATH", dir.c_str(), 1);
    m_active = std::setlocale(LC_NUMERIC, "qz_COMMA") != nullptr;
    unsetenv("LOCPATH");
}

#endif

CommaLocale::~CommaLocale() {
    std::setlocale(LC_NUMERIC, m_previous.c_str());
}

}  // namespace qztest
