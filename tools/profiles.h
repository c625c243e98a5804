// The programs' constant profiles. Each program links only its own;
// the native tools and tests link all of them through kAllProfiles.
#pragma once

#include "unlock.h"

// extern const ToolProfile kPlorixcgProfile; ... one per program of
// tools/programs.txt, written into the build tree by cmake/programs.cmake.
#include "program_profiles.h"

struct NamedProfile {
    const char* name;  // the program's name, as its .EXE is called
    const ToolProfile* profile;
};

extern const NamedProfile kAllProfiles[];
extern const std::size_t kAllProfileCount;

// The profile of the program called `name` (case-sensitive), or null.
const ToolProfile* FindProfile(const char* name);
