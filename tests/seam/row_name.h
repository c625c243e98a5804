// A table row's text as a GoogleTest name: each run of other characters than
// letters and digits one '_', none at either end.
#pragma once

#include <cctype>
#include <string>

inline std::string RowTestName(const char* text) {
    std::string name;
    for (const char* c = text; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}
