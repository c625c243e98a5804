// Byte comparisons whose failure says where: the first offset that differs and
// the record around it in each, rather than the heads of two long vectors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "facts.h"
#include "unlock.h"

namespace same_bytes {

// Bytes [from, from + n) of `b` as hex, then as text ('.' for what is not printable).
inline std::string Dump(const Bytes& b, std::size_t from, std::size_t n) {
    std::string hex, text;
    char h[4];
    for (std::size_t i = from; i < from + n; ++i) {
        if (i >= b.size()) {
            hex += " --";
            continue;
        }
        std::snprintf(h, sizeof h, " %02x", b[i]);
        hex += h;
        text += b[i] >= 0x20 && b[i] < 0x7f ? static_cast<char>(b[i]) : '.';
    }
    return hex.substr(1) + "  |" + text + "|";
}

inline std::string Size(const std::optional<Bytes>& b) {
    return b ? std::to_string(b->size()) + " bytes" : "no file";
}

}  // namespace same_bytes

// Whether `found` holds exactly `expected` (either may be no file). When not,
// the first differing offset and, in both, the record holding it: the row of
// the profile's window, whose first byte is at `windowAt` in these bytes (the
// window's offset for a whole save, 0 for a window alone), or outside the
// window the 16 bytes around the offset. Without a profile, 16-byte rows.
inline ::testing::AssertionResult SameBytes(const std::optional<Bytes>& expected, const std::optional<Bytes>& found,
                                            const ToolProfile* p = nullptr, std::size_t windowAt = 0) {
    using namespace same_bytes;
    if (expected == found) return ::testing::AssertionSuccess();
    if (!expected || !found) {
        return ::testing::AssertionFailure() << "expected " << Size(expected) << ", found " << Size(found);
    }
    const Bytes& e = *expected;
    const Bytes& f = *found;
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(e.begin(), e.begin() + static_cast<long>(std::min(e.size(), f.size())), f.begin()).first -
        e.begin());
    std::size_t from = at / 16 * 16;
    std::size_t n = 16;
    std::string where = "bytes " + std::to_string(from) + "-" + std::to_string(from + n - 1);
    if (p) {
        const std::size_t size = RecordSize(p->window.layout);
        if (at >= windowAt && at < windowAt + WindowSize(p->window)) {
            const std::size_t row = (at - windowAt) / size;
            from = windowAt + row * size;
            n = size;
            where = "window row " + std::to_string(row) + " (bytes " + std::to_string(from) + "-" +
                    std::to_string(from + n - 1) + ")";
        }
    }
    return ::testing::AssertionFailure() << "first difference at byte " << at << " (expected " << Size(expected)
                                         << ", found " << Size(found) << "), in " << where
                                         << ":\n  expected: " << Dump(e, from, n) << "\n  found:    " << Dump(f, from, n);
}

// A whole save of program `p`, and its record window alone.
inline ::testing::AssertionResult SameSave(const ToolProfile& p, const std::optional<Bytes>& expected,
                                           const std::optional<Bytes>& found) {
    return SameBytes(expected, found, &p, p.window.offset);
}
inline ::testing::AssertionResult SameWindow(const ToolProfile& p, const Bytes& expected, const Bytes& found) {
    return SameBytes(expected, found, &p, 0);
}

// Each file of a folder, byte for byte: a file expected and missing, one found and
// not expected, and for each that differs where (SameBytes), by its path.
inline ::testing::AssertionResult SameFiles(const std::map<std::string, Bytes>& expected,
                                            const std::map<std::string, Bytes>& found) {
    if (expected == found) return ::testing::AssertionSuccess();
    ::testing::AssertionResult out = ::testing::AssertionFailure();
    for (const auto& [path, bytes] : expected) {
        const auto f = found.find(path);
        if (f == found.end()) {
            out << "\n" << path << ": expected " << bytes.size() << " bytes, found no file";
        } else if (f->second != bytes) {
            out << "\n" << path << ": " << SameBytes(bytes, f->second).message();
        }
    }
    for (const auto& [path, bytes] : found) {
        if (!expected.count(path)) out << "\n" << path << ": expected no file, found " << bytes.size() << " bytes";
    }
    return out;
}

// A dialog's caption or text (code page 932 bytes, as the program shows them), and
// when they differ both as Japanese, the first byte that differs and both lengths.
inline ::testing::AssertionResult SameText(const std::string& expected, const std::string& found) {
    if (expected == found) return ::testing::AssertionSuccess();
    const auto japanese = [](const std::string& cp932) {
        std::string utf8;
        return Recode(cp932, "CP932", "UTF-8", &utf8) ? "\"" + utf8 + "\"" : "(not code page 932) \"" + utf8 + "...\"";
    };
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.begin() + static_cast<long>(std::min(expected.size(), found.size())),
                      found.begin()).first - expected.begin());
    const auto byte = [at](const std::string& s) {
        if (at >= s.size()) return std::string("the end");
        char h[8];
        std::snprintf(h, sizeof h, "0x%02x", static_cast<unsigned char>(s[at]));
        return std::string(h);
    };
    return ::testing::AssertionFailure() << "expected " << japanese(expected) << "\n  found    " << japanese(found)
                                         << "\n  first difference at byte " << at << ": expected " << byte(expected)
                                         << ", found " << byte(found) << " (" << expected.size() << " and "
                                         << found.size() << " bytes)";
}
