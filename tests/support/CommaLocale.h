#pragma once
// Switches the C library's numeric locale to one whose decimal separator is a comma, as a game's
// runtime may do, for the life of the object. With glibc the locale is built once per process from a
// four-line definition (localedef), so the test does not depend on the locales a machine has; on
// Windows it is one of the system's own (German or French).

#include <string>

namespace qztest {

class CommaLocale {
  public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the switch took place; printf then writes 0.5 as "0,5".
    bool active() const { return m_active; }

  private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace qztest
