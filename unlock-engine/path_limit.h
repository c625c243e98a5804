// The platform's path limit, terminator included: every path buffer of the
// engine, and the largest the INI lookup fills.
#pragma once

#include <cstddef>

constexpr std::size_t kPathSize = 260;
