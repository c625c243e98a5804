// The five programs' constant profiles. Each program links only its own;
// the native tools and tests link all of them through kAllProfiles.
#pragma once

#include "unlock.h"

extern const ToolProfile kPlorixcgProfile;
extern const ToolProfile kYeldcgProfile;
extern const ToolProfile kNubicgProfile;
extern const ToolProfile kRagocgProfile;
extern const ToolProfile kRago2cgProfile;

struct NamedProfile {
    const char* name;  // the program's name, as its .EXE is called
    const ToolProfile* profile;
};

extern const NamedProfile kAllProfiles[];
extern const std::size_t kAllProfileCount;

// The profile of the program called `name` (case-sensitive), or null.
const ToolProfile* FindProfile(const char* name);
