// SHA-256 (FIPS 180-4), for the digest of a flag table.
#pragma once

#include <string>

// The digest of `data` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& data);
