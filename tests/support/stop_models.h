// The ways the crash sweeps stop a run at a platform call.
#pragma once

#include "standin.h"

struct ModelCase {
    const char* name;
    standin::Stop stop;
    bool writesOnly;  // differs from a plain stop only at a write
};

inline constexpr ModelCase kModels[] = {
    {"process died", standin::Stop::Process, false},
    {"process died inside a write", standin::Stop::Torn, true},
    {"power failed", standin::Stop::Power, false},
};
