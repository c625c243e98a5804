// A sweep over every program as one test a program, named for it, so that
// ctest runs them side by side: INSTANTIATE_TEST_SUITE_P(Programs, Suite, EveryProgram(), ProgramName).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "profiles.h"

inline auto EveryProgram() { return ::testing::Range<std::size_t>(0, kAllProfileCount); }
inline std::string ProgramName(const ::testing::TestParamInfo<std::size_t>& info) {
    return kAllProfiles[info.param].name;
}
