#include "saves.h"

#include <algorithm>
#include <cstring>
#include <fstream>

// Parts too long for their place are cut, and what they leave short stays zero. The value sits
// after the whole name field, however short the name.
Bytes RecordBytes(const ToolProfile& profile, const Record& record) {
    const RecordLayout layout = profile.window.layout;
    Bytes bytes(RecordSize(layout), 0);
    std::copy_n(record.field.begin(), std::min(record.field.size(), NameFieldSize(layout)), bytes.begin());
    std::copy_n(record.value.begin(), std::min(record.value.size(), ValueSize(layout)),
                bytes.begin() + static_cast<long>(NameFieldSize(layout)));
    return bytes;
}

// Records past the window's count are dropped without a sign.
Bytes MakeWindow(const ToolProfile& profile, const std::vector<Record>& records) {
    Bytes window(WindowSize(profile.window), 0);
    const std::size_t size = RecordSize(profile.window.layout);
    for (std::size_t i = 0; i < records.size() && i < profile.window.count; ++i) {
        const Bytes r = RecordBytes(profile, records[i]);
        std::memcpy(window.data() + i * size, r.data(), size);
    }
    return window;
}

std::string DroppedName(const ToolProfile& profile, const SkipRule& rule) {
    // A marker rule needs '_' as the eighth character: "@END_" grows to "@END_ZZ", "@END_ZZ_",
    // then "@END_ZZ_99". Without a marker it is just "@END_99".
    std::string name(rule.prefix, rule.length);
    while (rule.marker && name.size() < 7) name += 'Z';
    if (rule.marker && name.size() == 7) name += '_';
    name += "99";
    // Leaves the field's last byte for the NUL.
    name.resize(std::min(name.size(), NameFieldSize(profile.window.layout) - 1));
    return name;
}

// Lowest byte first, cut to the layout's width: 65536 is 00 00 01 00 in four bytes but zero in
// two.
static Bytes Value(const ToolProfile& profile, std::uint32_t v) {
    Bytes value(ValueSize(profile.window.layout));
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return value;
}

Bytes RealisticSave(const ToolProfile& profile) {
    const RecordWindow& w = profile.window;
    Bytes file(w.offset + WindowSize(w) + 24);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(0xA0 + i % 23);
    if (profile.freshFile) {
        std::memcpy(file.data(), profile.freshFile->leadingBytes, profile.freshFile->leadingCount);
    }

    // Flags the game set so far, others it keeps, and some the tool must drop.
    static const char* const kOtherFlags[] = {"@SYS_VOICE", "@SYS_SKIP", "@FLAG_A01", "@FLAG_A02", "@END",
                                              "@end_", "@CLEAR_1", "@OPT_12"};
    const std::uint32_t values[] = {0, 1, 65536, 2, 0x01020304};
    std::vector<Record> records;
    std::size_t other = 0;
    const auto addOther = [&]() {
        std::string field = kOtherFlags[other];
        if (other % 3 == 1) field += std::string("\0~old", 5);  // leftovers of a longer name
        records.push_back({field, Value(profile, static_cast<std::uint32_t>(7 + other))});
        ++other;
    };
    // Every third row, so a run sets most; a table too short to reach each value that way, every row.
    const std::size_t step = profile.unlockTable.count >= 3 * std::size(values) - 2 ? 3 : 1;
    for (std::size_t i = 0; i < profile.unlockTable.count; i += step) {
        records.push_back({TableName(profile.unlockTable, i), Value(profile, values[i % std::size(values)])});
        if (other < std::size(kOtherFlags) && i % 2 == 0) addOther();
    }
    while (other < std::size(kOtherFlags)) addOther();  // a short table: the other flags after it
    for (std::size_t r = 0; r < profile.skipRules.count; ++r) {
        records.push_back({DroppedName(profile, profile.skipRules.rules[r]), Value(profile, 1)});
    }
    if (profile.carryRule) records.push_back({profile.carryRule->prefix, Value(profile, 3)});

    const Bytes window = MakeWindow(profile, records);
    std::memcpy(file.data() + w.offset, window.data(), window.size());
    return file;
}

Bytes StartingSave(const ToolProfile& profile, SaveState state) {
    Bytes bytes = RealisticSave(profile);
    const RecordWindow& w = profile.window;
    switch (state) {
        case SaveState::Realistic: break;
        case SaveState::Short: bytes.resize(w.offset + std::min<std::size_t>(100, WindowSize(w) / 2)); break;
        case SaveState::ShorterThanOffset: bytes.resize(w.offset / 2); break;
        case SaveState::TooManyToKeep: {
            std::vector<Record> records;
            for (std::size_t i = 0; i <= w.count - profile.unlockTable.count; ++i) {
                records.push_back({"@K" + std::to_string(i), {1}});
            }
            const Bytes window = MakeWindow(profile, records);
            std::copy(window.begin(), window.end(), bytes.begin() + w.offset);
            break;
        }
        case SaveState::Absent: bytes.clear(); break;
    }
    return bytes;
}

bool StartsFrom(const ToolProfile& profile, SaveState start) {
    return start != SaveState::Absent || profile.freshFile != nullptr;
}

std::optional<Bytes> FileAtStart(const ToolProfile& profile, SaveState start) {
    // StartingSave's empty bytes would mean a file of length zero, not a missing one.
    if (start == SaveState::Absent) return std::nullopt;
    return StartingSave(profile, start);
}

std::optional<Bytes> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in blocks: a byte at a time through an iterator is most of the sweeps' time under the sanitizers.
    Bytes bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
    return bytes;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
