// Tests that need an independent reference (an oracle: astropy, ERFA, casacore, node with
// astronomia, Ghostscript, ffprobe, Xvfb, INDI, openssl) or the built data kit: without it a
// test skips on a developer's machine, but where PORLA8_REQUIRE_ORACLES=1 (CI sets it) the
// test fails instead, so that a green CI run has run every check it reports.
//   if (!have_gs) ORACLE_MISSING() << "no Ghostscript";
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

inline ::testing::TestPartResult::Type porla_oracle_outcome() {
    const char* required = std::getenv("PORLA8_REQUIRE_ORACLES");
    return required && std::strcmp(required, "1") == 0 ? ::testing::TestPartResult::kFatalFailure
                                                        : ::testing::TestPartResult::kSkip;
}

// Used as ORACLE_MISSING() is: returns from the test with the streamed text.
#define ORACLE_MISSING()                                                                        \
    return ::testing::internal::AssertHelper(porla_oracle_outcome(), __FILE__, __LINE__,       \
                                             "missing oracle or data kit: ") = ::testing::Message()
