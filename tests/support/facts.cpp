#include "facts.h"

#include <iconv.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "profiles.h"

// Used in messages alone; the path opened is UNLOCK_FACTS_INI. A constant pointer, so it is set
// before any dynamic initialisation could read the facts.
const char* const kFactsFile = "tests/support/facts.ini";

namespace {

using Section = std::map<std::string, std::string>;

// A test that asks for what the facts lack fails with this, naming the file, the
// section and the key; the other tests still run.
[[noreturn]] void Unusable(const std::string& what) {
    throw std::runtime_error(std::string(kFactsFile) + ": " + what);
}

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    // All blanks: without this, the substr below would start at npos and throw.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Each "key = value" of facts.ini as libinih reads it ("#" and ";" start comment
// lines); a key given twice, or continued on an indented line, is refused.
int Store(void* user, const char* section, const char* key, const char* value) {
    auto& sections = *static_cast<std::map<std::string, Section>*>(user);
    // emplace leaves an existing key alone and reports false; the 0 then makes ini_parse return
    // that line's number. A section opened twice goes on filling the same map.
    return sections[section].emplace(key, value).second ? 1 : 0;
}

std::map<std::string, Section> ReadIni() {
    std::map<std::string, Section> sections;
    // Negative when the file could not be opened or memory ran out, positive for the first line
    // that was refused.
    const int error = ini_parse(UNLOCK_FACTS_INI, Store, &sections);
    if (error < 0) Unusable("cannot be read");
    if (error > 0) Unusable("line " + std::to_string(error) + ": not [section] or key = value, or a key repeated");
    return sections;
}

const Section& SectionOf(const std::map<std::string, Section>& ini, const std::string& section) {
    const auto s = ini.find(section);
    if (s == ini.end()) Unusable("no section [" + section + "]");
    return s->second;
}

// The reference points into `ini`, so the map must outlive it. A key with an empty value is found
// and returned; only an absent one is refused.
const std::string& Get(const std::map<std::string, Section>& ini, const std::string& section,
                       const std::string& key) {
    const Section& s = SectionOf(ini, section);
    const auto v = s.find(key);
    if (v == s.end()) Unusable("no " + key + " in [" + section + "]");
    return v->second;
}

// The parts are trimmed and empty ones dropped, so "a  b" split at " " gives "a" and "b", and an
// empty string gives no parts.
std::vector<std::string> Split(const std::string& s, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (!s.empty()) {
        const std::size_t next = s.find(separator, at);
        // On the last part `next` is npos, and the huge length is cut to the end of the string.
        const std::string part = Trim(s.substr(at, next - at));
        if (!part.empty()) parts.push_back(part);
        if (next == std::string::npos) break;
        at = next + separator.size();
    }
    return parts;
}

unsigned long Number(const std::string& s, const std::string& what) {
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" is 16, "16" is 16 and "010" is 8.
    const unsigned long n = std::strtoul(s.c_str(), &end, 0);
    // strtoul stops at the first character it cannot use, so anything left over, as in "12k", is
    // refused.
    if (s.empty() || *end != 0) Unusable(what + " is not a number: " + s);
    return n;
}

Bytes HexBytes(const std::string& s, const std::string& what) {
    Bytes bytes;
    for (const std::string& b : Split(s, " ")) {
        // Two digits a byte, so "0a 01" gives 10 and 1. An empty value gives no bytes and is
        // accepted.
        if (b.size() != 2) Unusable(what + " is not hex bytes: " + s);
        bytes.push_back(static_cast<std::uint8_t>(Number("0x" + b, what)));
    }
    return bytes;
}

// A file beside facts.ini, by the name a key gives it.
std::string Beside(const std::string& name) {
    const std::string ini = UNLOCK_FACTS_INI;
    return ini.substr(0, ini.rfind('/') + 1) + name;
}

// The game's rows, one flag name a line; a line that is not one name is refused by its number.
std::vector<std::string> ReadTable(const std::string& program, const std::string& file) {
    const std::string where = "[" + program + "] table = " + file;
    std::ifstream in(Beside(file));
    if (!in) Unusable(where + ": cannot be read");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::string name = Trim(line);
        // Comparing with the trimmed name refuses blanks at either end, a carriage return among
        // them; an empty line falls to the length test.
        if (name != line || name.size() < 2 || name[0] != '@' || name.find_first_of(" \t\"") != std::string::npos) {
            // No line is skipped, so the names read so far plus one is this line's number, and row
            // i stays on line i + 1.
            Unusable(where + ", line " + std::to_string(names.size() + 1) + ": not one flag name (@...): " + line);
        }
        names.push_back(name);
    }
    if (names.empty()) Unusable(where + ": no rows");
    return names;
}

ProgramFacts ReadProgram(const std::map<std::string, Section>& ini, const std::string& name) {
    auto get = [&](const char* key) -> const std::string& { return Get(ini, name, key); };
    ProgramFacts f;
    f.name = name;
    // Converted before the title is cut from it, so that both sides of the search are code page
    // 932 bytes. A caption without the separator becomes the title whole.
    f.caption = ToCodePage932(get("caption"));
    // This literal is code page 932, as the caption now is.
    f.title = f.caption.substr(0, f.caption.find(" おまけ"));
    f.section = get("section");
    f.save = get("save");
    f.exe = get("exe");
    f.offset = static_cast<std::uint32_t>(Number(get("offset"), name + " offset"));
    f.records = static_cast<std::uint32_t>(Number(get("records"), name + " records"));
    if (get("layout") != "wide" && get("layout") != "narrow") Unusable(name + " layout: " + get("layout"));
    f.layout = get("layout") == "wide" ? RecordLayout::Wide : RecordLayout::Narrow;
    // The layout's name is also a key in [layouts], whose value gives the record size and then the
    // field size.
    const std::vector<std::string> sizes = Split(Get(ini, "layouts", get("layout")), " ");
    if (sizes.size() != 2) Unusable("[layouts] " + get("layout") + ": not RECORD FIELD");
    f.recordBytes = Number(sizes[0], "[layouts] " + get("layout"));
    f.fieldBytes = Number(sizes[1], "[layouts] " + get("layout"));
    f.setValue = HexBytes(get("set_value"), name + " set_value");
    // Rules stand between "|", each a prefix with an optional " +marker": "@A | @B +marker" gives
    // @A without the marker and @B with it. Their order is kept.
    for (const std::string& rule : Split(get("skip"), "|")) {
        const std::size_t space = rule.find(' ');
        if (space != std::string::npos && rule.substr(space) != " +marker") Unusable(name + " skip: " + rule);
        f.skip.push_back({rule.substr(0, space), space != std::string::npos});
    }
    f.tableFile = get("table");
    f.table = ReadTable(name, f.tableFile);
    // The key must be there, but an empty value means that the game carries nothing.
    if (!get("carry").empty()) {
        const std::string& flag = get("carry");
        std::size_t row = 0;
        while (row < f.table.size() && f.table[row] != flag) ++row;
        // The table must be read before this search. A flag without a row is refused here, so a
        // CarryFact's row is always inside the table.
        if (row == f.table.size()) Unusable("[" + name + "] carry = " + flag + ": no row of " + f.tableFile + " holds it");
        f.carry = CarryFact{flag, row};
    }
    if (get("name_copy") != "whole" && get("name_copy") != "terminator") Unusable(name + " name_copy");
    f.nameCopy = get("name_copy") == "whole" ? NameCopy::WholeField : NameCopy::UpToTerminator;
    f.freshSize = static_cast<std::uint32_t>(Number(get("fresh_size"), name + " fresh_size"));
    f.freshLeading = HexBytes(get("fresh_leading"), name + " fresh_leading");
    f.createFailed = ToCodePage932(get("create_failed"));
    return f;
}

// The text of `key`, KEY.2, KEY.3 ... going on with it, a line each.
std::string Joined(const Section& section, const std::string& key) {
    std::string whole = section.at(key);
    for (int line = 2; section.count(key + "." + std::to_string(line)); ++line) {
        whole += "\n" + section.at(key + "." + std::to_string(line));
    }
    return whole;
}

RestoreFacts ReadRestore(const std::map<std::string, Section>& ini) {
    static const std::set<std::string> kNotTexts = {"caption", "file_description", "kept"};
    RestoreFacts r;
    r.caption = ToCodePage932(Get(ini, "restore", "caption"));
    const Section& section = SectionOf(ini, "restore");
    for (const auto& [key, text] : section) {
        if (kNotTexts.count(key) || key.find('.') != std::string::npos) continue;
        r.texts.emplace_back(key, ToCodePage932(Joined(section, key)));
    }
    for (const auto& [key, style] : SectionOf(ini, "restore-styles")) {
        r.styles.emplace_back(key, static_cast<unsigned>(Number(style, "restore style " + key)));
    }
    // "k01-k99": a letter, then the numbers from the first to the last, two digits each.
    const std::string kept = Get(ini, "restore", "kept");
    if (kept.size() != 7 || kept[3] != '-' || kept[0] != kept[4]) Unusable("restore kept: " + kept);
    for (unsigned long n = Number(kept.substr(1, 2), "kept"); n <= Number(kept.substr(5, 2), "kept"); ++n) {
        r.keptExtensions.push_back(std::string(1, kept[0]) + char('0' + n / 10) + char('0' + n % 10));
    }
    return r;
}

Facts Read() {
    const std::map<std::string, Section> ini = ReadIni();
    Facts facts;
    facts.programs = Split(Get(ini, "programs", "names"), " ");
    const Section& texts = SectionOf(ini, "texts");
    for (const auto& [key, text] : texts) {
        if (key.find('.') == std::string::npos) facts.texts.emplace_back(key, ToCodePage932(Joined(texts, key)));
    }
    for (const auto& [key, style] : SectionOf(ini, "styles")) {
        facts.styles.emplace_back(key, static_cast<unsigned>(Number(style, "style " + key)));
    }
    facts.iniFile = Get(ini, "ini", "file");
    facts.iniKey = Get(ini, "ini", "key");
    facts.iniFallback = Get(ini, "ini", "fallback");
    facts.backupLargest = Number(Get(ini, "backup", "largest"), "[backup] largest");
    // A program's faulty section fails only what asks for that program (FactsOf).
    for (const std::string& name : facts.programs) {
        try {
            facts.facts.push_back(ReadProgram(ini, name));
        } catch (const std::runtime_error& e) {
            facts.unusable.emplace_back(name, e.what());
        }
    }
    facts.restore = ReadRestore(ini);
    return facts;
}

}  // namespace

bool Recode(const std::string& in, const char* from, const char* to, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) Unusable(std::string("no ") + from + " to " + to + " conversion here");
    // iconv takes a pointer to non-const input, so it gets a copy.
    std::string source = in;
    // Room for four output bytes per input byte and a little more; the part not written is cut off
    // below.
    out->assign(in.size() * 4 + 4, '\0');
    char* fromAt = source.data();
    char* toAt = out->data();
    std::size_t fromLeft = source.size();
    std::size_t toLeft = out->size();
    const std::size_t done = iconv(cd, &fromAt, &fromLeft, &toAt, &toLeft);
    iconv_close(cd);
    out->resize(out->size() - toLeft);
    // Both are needed: no conversion error, and no input left unread.
    return done != static_cast<std::size_t>(-1) && fromLeft == 0;
}

std::string ToCodePage932(const std::string& utf8) {
    std::string out;
    if (!Recode(utf8, "UTF-8", "CP932", &out)) Unusable("not code page 932 text: " + utf8);
    return out;
}

const Facts& TheFacts() {
    static std::string problem;
    static const std::optional<Facts> facts = []() -> std::optional<Facts> {
        try {
            return Read();
        } catch (const std::runtime_error& e) {
            problem = e.what();
            return std::nullopt;
        }
    }();
    if (!facts) throw std::runtime_error(problem);  // the same message for every test that asks
    return *facts;
}

const ProgramFacts& FactsOf(const std::string& name) {
    for (const ProgramFacts& f : TheFacts().facts) {
        if (f.name == name) return f;
    }
    for (const auto& [program, problem] : TheFacts().unusable) {
        if (program == name) throw std::runtime_error(problem);
    }
    Unusable("no " + name + " in [programs] names, though tools/programs.txt lists it");
}

const std::string& GameName(std::size_t i) {
    if (i >= kAllProfileCount) Unusable("no game " + std::to_string(i) + " in tools/programs.txt");
    const std::string name = kAllProfiles[i].name;
    const std::vector<std::string>& typed = TheFacts().programs;
    if (i >= typed.size() || typed[i] != name) {
        Unusable("[programs] names has " + (i < typed.size() ? typed[i] : std::string("no program")) + " where " +
                 "tools/programs.txt has " + name + " (game " + std::to_string(i + 1) + ")");
    }
    return typed[i];
}

const ProgramFacts& FactsOf(const ToolProfile& profile) {
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        // Compared by address, so a copy of a profile is not found even with equal contents.
        if (kAllProfiles[i].profile == &profile) return FactsOf(kAllProfiles[i].name);
    }
    Unusable("a profile that no program has");
}

std::string Text(const std::string& key) {
    for (const auto& [k, text] : TheFacts().texts) {
        if (k == key) return text;
    }
    return "(no text " + key + " in the facts)";  // fails the one comparison that asked
}

unsigned StyleOf(const std::string& key) {
    for (const auto& [k, style] : TheFacts().styles) {
        if (k == key) return style;
    }
    // A key not listed shares the error box's style, so [styles] must always have "error".
    for (const auto& [k, style] : TheFacts().styles) {
        if (k == "error") return style;
    }
    Unusable("no error style");
}

std::string RestoreText(const std::string& key, const std::string& backup, const std::string& kept,
                        const std::string& save) {
    for (const auto& [k, text] : TheFacts().restore.texts) {
        if (k != key) continue;
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char next = i + 1 < text.size() ? text[i + 1] : 0;
            // Byte by byte is sound here, since '%' is never the second byte of a code page 932
            // character. A '%' before another letter is kept as it is.
            if (text[i] == '%' && (next == 'B' || next == 'K' || next == 'S')) {
                // The names go straight to the output and are not searched again, so a "%K" inside
                // a file name stays.
                out += next == 'B' ? backup : next == 'K' ? kept : save;
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    }
    return "(no restore text " + key + " in the facts)";
}

unsigned RestoreStyleOf(const std::string& key) {
    for (const auto& [k, style] : TheFacts().restore.styles) {
        if (k == key) return style;
    }
    return StyleOf("error");
}
