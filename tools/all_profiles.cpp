/*
 * Collects the games' profiles under their program names and finds one by its exact name; the
 * pointers handed out stay valid for the whole run.
 */
#include <cstring>
#include <iterator>

#include "profiles.h"

const NamedProfile kAllProfiles[] = {
    {"PLORIXCG", &kPlorixcgProfile}, {"YELDCG", &kYeldcgProfile},   {"NUBICG", &kNubicgProfile},
    {"RAGOCG", &kRagocgProfile},     {"RAGO2CG", &kRago2cgProfile},
};
const std::size_t kAllProfileCount = std::size(kAllProfiles);

const ToolProfile* FindProfile(const char* name) {
    for (const NamedProfile& named : kAllProfiles) {
        if (std::strcmp(named.name, name) == 0) return named.profile;
    }
    return nullptr;
}
