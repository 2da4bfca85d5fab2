// Tests that need the fixture images (or the samples, or The Sleuth Kit) skip, with the reason,
// when a developer runs them without those. A run that has made them says so with
// QUENRITH_REQUIRE_FIXTURES=1 (tests/run, the native test preset): a missing one then fails the
// test instead of skipping it in silence.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool FixturesRequired() {
  const char* Value = std::getenv("QUENRITH_REQUIRE_FIXTURES");
  return Value != nullptr && std::strcmp(Value, "1") == 0;
}

#define FIXTURE_MISSING(Why)     \
  do {                           \
    if (FixturesRequired()) {    \
      FAIL() << Why;             \
    } else {                     \
      GTEST_SKIP() << Why;       \
    }                            \
  } while (0)
