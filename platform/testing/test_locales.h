// The locales a user's machine may hand a program, for tests that read, write or compare
// texts: the plain one, a decimal-comma one and the Turkish one (whose 'I' and 'i' are no
// case pair). scripts/install-deps --test generates them; where one is missing the test that
// needs it counts as missing an oracle (platform/testing/oracle.h).
#pragma once

#include <clocale>
#include <locale.h>
#include <string>

inline constexpr const char* kTestLocales[] = {"C.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8"};

// True when the C library can load the locale.
inline bool test_locale_available(const char* name) {
    locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!l) return false;
    ::freelocale(l);
    return true;
}

// The process in `name` as a program is after its start: LC_ALL from the environment, then
// LC_NUMERIC back to "C" (as porla8 and fetchsky2 set it); the locale before is restored at
// the end of the scope.
class ScopedProgramLocale {
  public:
    explicit ScopedProgramLocale(const char* name) {
        const char* before = std::setlocale(LC_ALL, nullptr);
        before_ = before ? before : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~ScopedProgramLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    ScopedProgramLocale(const ScopedProgramLocale&) = delete;
    ScopedProgramLocale& operator=(const ScopedProgramLocale&) = delete;
    bool ok() const { return ok_; }

  private:
    std::string before_;
    bool ok_ = false;
};
