// flagdump PROFILE FILE: the record window of a save file as the unlock engine
// reads it, what a run would do with each record, and how much of the extras
// is set. Everything comes from the program's profile; the file is only read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "profiles.h"
#include "unlock.h"

namespace {

// The exit status tells only whether a listing was made, not what it found. A save with too many
// flags to keep still exits 0, and so does a listing whose extras could not be counted for lack of
// memory.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 2;  // bad arguments, unknown program, unreadable file

// The stream is a parameter because help that was asked for goes to stdout, while a wrong argument
// count sends the same text to stderr.
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: flagdump PROFILE FILE\n       flagdump --help\n");
}

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "Lists the record window of the save FILE as the program PROFILE reads it,\n"
        "and never writes to FILE. PROFILE is the program's name:\n");
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        std::printf("  %-10s for %s\n", kAllProfiles[i].name, kAllProfiles[i].profile->game.saveFileName);
    }
    std::printf(
        "\n"
        "One line per record the scan visits, in file order: row, name, value bytes\n"
        "in hex, what a run does with it, and any bytes left after the name's NUL:\n"
        "  table row N (skip rule K ...), set    (or: not set)\n"
        "                              a flag of the extras table; a run writes row N anew\n"
        "  dropped (skip rule K ...)   a flag of an extras family outside the table\n"
        "  kept at row M               any other flag, in row M after the table\n"
        "  not kept: no room           more flags to keep than free rows: a run stops\n"
        "  carry into row R            its value replaces the set value of row R\n"
        "The scan ends at the first record whose name does not start with '@';\n"
        "records past it are listed as beyond the scan's end, runs of zero records\n"
        "in one line. Bytes the file lacks count as zero, as in a run.\n"
        "The summary counts, per skip rule, the table rows present in the scan with\n"
        "exactly the set value (the first record of each name counts).\n"
        "\n"
        "Exit status: 0 listed, 2 bad arguments, unknown PROFILE or unreadable FILE.\n");
}

// The space goes before each byte but the first, so n bytes take 3n - 1 columns. ListScan sizes
// its value heading by that sum.
void PrintHex(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::printf(i == 0 ? "%02x" : " %02x", bytes[i]);
}

// Name bytes up to the NUL, printable ASCII as is, anything else as \xNN.
// Returns the characters printed, for padding.
int PrintName(const std::uint8_t* field, std::size_t fieldSize) {
    int width = 0;
    for (std::size_t i = 0; i < fieldSize && field[i] != 0; ++i) {
        const std::uint8_t c = field[i];
        // The backslash is escaped too, as \x5c, so a \x in the output can only come from an
        // escape and never from the name itself.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            std::putchar(c);
            width += 1;
        } else {
            std::printf("\\x%02x", c);
            width += 4;
        }
    }
    return width;
}

// Returns fieldSize itself when the field has no NUL. TableRowOf and EndRecordLine test for
// exactly that result, so keep it when changing the loop.
std::size_t NameLength(const std::uint8_t* field, std::size_t fieldSize) {
    std::size_t n = 0;
    while (n < fieldSize && field[n] != 0) ++n;
    return n;
}

// The table row whose name the field holds (name and NUL), or table.count.
std::size_t TableRowOf(const ToolProfile& p, const std::uint8_t* field, std::size_t fieldSize) {
    const std::size_t length = NameLength(field, fieldSize);
    // A name that fills the whole field has no NUL, and a match needs both, so no table row can be
    // meant.
    if (length == fieldSize) return p.unlockTable.count;
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) {
        const char* name = TableName(p.unlockTable, i);
        // Lengths are compared first. That keeps a table name from matching a longer name it
        // merely begins, and bounds the memcmp to bytes both sides have.
        if (std::strlen(name) == length && std::memcmp(name, field, length) == 0) return i;
    }
    return p.unlockTable.count;
}

// r counts from 0 as in the rules array, but the printed number counts from 1. The prefix is
// printed by its stored length rather than up to a NUL.
void PrintRule(const ToolProfile& p, std::size_t r) {
    const SkipRule& rule = p.skipRules.rules[r];
    std::printf("skip rule %lu \"%.*s\"%s", static_cast<unsigned long>(r + 1), static_cast<int>(rule.length),
                rule.prefix, rule.marker ? " with '_' at byte 7" : "");
}

// Takes the start of the whole record, not of its value, which lies right behind the name field.
// All value bytes must match: a value that is merely not zero is "not set".
bool IsSet(const ToolProfile& p, const std::uint8_t* record) {
    const std::size_t field = NameFieldSize(p.window.layout);
    return std::memcmp(record + field, p.setValue.bytes, ValueSize(p.window.layout)) == 0;
}

bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Row, name, value; the caller prints what the record is, then EndRecordLine.
void StartRecordLine(const ToolProfile& p, std::size_t row, const std::uint8_t* record) {
    const std::size_t field = NameFieldSize(p.window.layout);
    std::printf("%4lu  ", static_cast<unsigned long>(row));
    const int width = PrintName(record, field);
    // Pads the name to the 27 columns of ListScan's heading: a name of 10 characters gets 17
    // spaces. The test for longer names matters, since printf takes a negative width as left
    // alignment and would pad by its absolute value. Such names simply push the value to the
    // right.
    std::printf("%*s  ", width < 27 ? 27 - width : 0, "");
    PrintHex(record + field, ValueSize(p.window.layout));
    std::printf("  ");
}

// The bytes after the name's NUL, up to the last one that is not zero.
void EndRecordLine(const ToolProfile& p, const std::uint8_t* record) {
    const std::size_t field = NameFieldSize(p.window.layout);
    const std::size_t length = NameLength(record, field);
    if (length == field) {
        std::printf("  [no NUL in the name field]");
    } else {
        // Walks back over trailing zeros, but never past the byte after the NUL. With a name of 5
        // bytes and the last nonzero byte at offset 9, end stops at 10 and the 4 bytes at 6 to 9
        // are printed, zeros between them included. If nothing but zeros follows the name, end
        // reaches length + 1 and no note appears.
        std::size_t end = field;
        while (end > length + 1 && record[end - 1] == 0) --end;
        if (end > length + 1) {
            std::printf("  [after NUL: ");
            PrintHex(record + length + 1, end - length - 1);
            std::printf("]");
        }
    }
    std::printf("\n");
}

// Reads the window as a run does: from its offset, zeros where the file ends.
// Prints the reason and returns false when the file cannot be read.
bool ReadWindow(const char* path, const RecordWindow& w, std::uint8_t* window, long* fileLength) {
    // Cleared so that a nonzero errno further down belongs to this read. A file that yields fewer
    // bytes than its length promised may set no errno, and then the message says that it ended
    // early.
    errno = 0;
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "flagdump: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // The seek must succeed before ftell can give the length. The length is stored even when the
    // window lies past the file's end, because PrintHeader reports it.
    bool ok = std::fseek(in, 0, SEEK_END) == 0 && (*fileLength = std::ftell(in)) >= 0;
    // Zeroing comes before the read, so whatever the file does not cover stays zero. A file that
    // ends at or before the offset skips the read altogether and still counts as success, with an
    // all-zero window.
    std::memset(window, 0, WindowSize(w));
    if (ok && *fileLength > static_cast<long>(w.offset)) {
        // Asks for the smaller of the window and what the file has from the offset on. With offset
        // 100, a window of 1000 bytes and a file of 400, want is 300, so a short count from fread
        // means a failure and not just a short file.
        const std::size_t want = WindowSize(w) < static_cast<std::size_t>(*fileLength - w.offset)
                                     ? WindowSize(w)
                                     : static_cast<std::size_t>(*fileLength - w.offset);
        ok = std::fseek(in, static_cast<long>(w.offset), SEEK_SET) == 0 &&
             std::fread(window, 1, want, in) == want;
    }
    if (!ok || std::ferror(in)) {
        // Printed before fclose, which may itself change errno.
        std::fprintf(stderr, "flagdump: cannot read %s: %s\n", path, errno ? std::strerror(errno) : "it ended early");
        std::fclose(in);
        return false;
    }
    std::fclose(in);
    return true;
}

void PrintHeader(const char* name, const ToolProfile& p, const char* path, long fileLength) {
    const RecordWindow& w = p.window;
    std::printf("%s: %s, window at byte %lu: %lu records of %lu bytes (name %lu, value %lu)\n", name,
                p.game.saveFileName, static_cast<unsigned long>(w.offset), static_cast<unsigned long>(w.count),
                static_cast<unsigned long>(RecordSize(w.layout)), static_cast<unsigned long>(NameFieldSize(w.layout)),
                static_cast<unsigned long>(ValueSize(w.layout)));
    const long end = static_cast<long>(w.offset + WindowSize(w));
    std::printf("file: %s, %ld bytes", path, fileLength);
    if (fileLength >= end) {
        std::printf("; the window lies whole in the file\n");
    } else {
        // Held at 0 for a file that ends before the window starts, where the difference would be
        // negative.
        const long inFile = fileLength > static_cast<long>(w.offset) ? fileLength - static_cast<long>(w.offset) : 0;
        std::printf("; %ld of the window's %ld bytes are in it, the rest read as zero\n", inFile,
                    static_cast<long>(WindowSize(w)));
    }
    std::printf("table: %lu rows, set value ", static_cast<unsigned long>(p.unlockTable.count));
    PrintHex(p.setValue.bytes, ValueSize(w.layout));
    std::printf("; ");
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        if (r > 0) std::printf(", ");
        PrintRule(p, r);
    }
    // The carry rule is optional: a null pointer means the profile has none, and the header line
    // leaves it out.
    if (p.carryRule) {
        std::printf("; carry rule \"%.*s\" into row %lu", static_cast<int>(p.carryRule->length), p.carryRule->prefix,
                    static_cast<unsigned long>(p.carryRule->row));
    }
    std::printf("\n\n");
}

// Each case in ListScan adds to one of the five counters after scanned, so those five sum to
// scanned. As the scan starts at row 0 without gaps, scanned is also the row where it stopped,
// which ListBeyond and FirstRecords rely on.
struct ScanCounts {
    std::size_t scanned = 0;
    std::size_t tableRows = 0;  // dropped, and a table row of that name is written anew
    std::size_t dropped = 0;    // dropped, of a family but not in the table
    std::size_t kept = 0;
    std::size_t refused = 0;
    std::size_t carryInto = 0;
};

// One line per scanned record, as the merge decides about it.
ScanCounts ListScan(const ToolProfile& p, const std::uint8_t* window) {
    const std::size_t size = RecordSize(p.window.layout);
    const std::size_t field = NameFieldSize(p.window.layout);
    ScanCounts counts;
    // The row the next kept flag would take. The table fills the rows from 0, so kept flags start
    // right behind it.
    std::size_t next = p.unlockTable.count;
    std::printf("%4s  %-27s  %-*s  record\n", "row", "name", static_cast<int>(3 * ValueSize(p.window.layout) - 1),
                "value");
    // The row bound is tested before the name byte is read, so a window full of '@' records ends
    // the loop without reading past the buffer.
    for (std::size_t j = 0; j < p.window.count && window[j * size] == '@'; ++j) {
        const std::uint8_t* record = window + j * size;
        ++counts.scanned;
        StartRecordLine(p, j, record);
        const RecordDecision decision = DecideRecord(p, record, next);
        // What index means depends on the fate: for Dropped it is the skip rule, for IntoRow and
        // Kept it is a row of the window.
        const unsigned long index = static_cast<unsigned long>(decision.index);
        switch (decision.fate) {
            case RecordFate::Dropped: {
                // The engine's decision does not tell these two apart: a dropped name found in the
                // table comes back with the table, one that is not found is lost.
                const std::size_t row = TableRowOf(p, record, field);
                if (row < p.unlockTable.count) {
                    ++counts.tableRows;
                    std::printf("table row %lu (", static_cast<unsigned long>(row));
                    PrintRule(p, decision.index);
                    std::printf("), %s", IsSet(p, record) ? "set" : "not set");
                } else {
                    ++counts.dropped;
                    std::printf("dropped (");
                    PrintRule(p, decision.index);
                    std::printf(")");
                }
                break;
            }
            case RecordFate::IntoRow:
                ++counts.carryInto;
                std::printf("carry into row %lu", index);
                break;
            case RecordFate::Kept:
                ++counts.kept;
                std::printf("kept at row %lu", index);
                // Only a kept record uses up a row. With a table of 100 rows, the sequence kept,
                // dropped, kept gives rows 100 and 101.
                next = decision.index + 1;
                break;
            case RecordFate::NoRoom:
                ++counts.refused;
                std::printf("not kept: no room");
                break;
        }
        EndRecordLine(p, record);
    }
    return counts;
}

// The rows past the scan: each record that holds anything, zero runs in one line.
void ListBeyond(const ToolProfile& p, const std::uint8_t* window, std::size_t first) {
    const std::size_t size = RecordSize(p.window.layout);
    // Here first equals the window's count: every record began with '@', so no rows are left to
    // list.
    if (first >= p.window.count) {
        std::printf("---- the scan reached the window's end ----\n");
        return;
    }
    std::printf("---- the scan ends at row %lu: its name does not start with '@' ----\n",
                static_cast<unsigned long>(first));
    std::size_t j = first;
    while (j < p.window.count) {
        const std::uint8_t* record = window + j * size;
        // Only the record at first is known not to start with '@'. Later ones may, and they are
        // still listed as beyond, because the scan never comes back to them.
        if (!AllZero(record, size)) {
            StartRecordLine(p, j, record);
            std::printf("beyond the scan's end");
            EndRecordLine(p, record);
            ++j;
            continue;
        }
        // k moves to the last record of the zero run. If rows 40 to 99 of 100 are zero, one line
        // "40-99" is printed and j goes to 100, which ends the loop.
        std::size_t k = j;
        while (k + 1 < p.window.count && AllZero(window + (k + 1) * size, size)) ++k;
        if (k == j) {
            std::printf("%4lu  (all zero)\n", static_cast<unsigned long>(j));
        } else {
            std::printf("%4lu-%lu  (all zero)\n", static_cast<unsigned long>(j), static_cast<unsigned long>(k));
        }
        j = k + 1;
    }
}

// For each table row, the first scanned record of that name, or null.
void FirstRecords(const ToolProfile& p, const std::uint8_t* window, std::size_t scanned, const std::uint8_t** first) {
    const std::size_t size = RecordSize(p.window.layout);
    const std::size_t field = NameFieldSize(p.window.layout);
    // The array comes from malloc with undefined content, and the test for a first record below
    // needs real nulls.
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) first[i] = nullptr;
    for (std::size_t j = 0; j < scanned; ++j) {
        const std::size_t row = TableRowOf(p, window + j * size, field);
        if (row < p.unlockTable.count && !first[row]) first[row] = window + j * size;
    }
}

// The rule family of a table row: the skip rule that takes its name first, or
// rules.count for a row only the carry rule takes.
std::size_t FamilyOf(const ToolProfile& p, std::size_t row) {
    // The zero fill supplies the NUL behind the name, since memcpy takes only the strlen bytes,
    // and leaves the value zero.
    std::uint8_t record[RecordSize(RecordLayout::Wide)] = {};
    std::memcpy(record, TableName(p.unlockTable, row), std::strlen(TableName(p.unlockTable, row)));
    // Asking DecideRecord, instead of comparing prefixes here, keeps the families in step with the
    // engine when rules overlap. The row passed as next has no effect on the result, as only a
    // Dropped index is used.
    const RecordDecision decision = DecideRecord(p, record, p.unlockTable.count);
    return decision.fate == RecordFate::Dropped ? decision.index : p.skipRules.count;
}

// What the engine's own merge, done in memory, makes of the window.
void PrintRunOutlook(const ToolProfile& p, const std::uint8_t* window, const ScanCounts& c, const std::uint8_t* merged,
                     const MergeResult& m) {
    std::printf("\nscan: %lu records; %lu table rows, %lu dropped, %lu kept, %lu not kept, %lu carry into a row\n",
                static_cast<unsigned long>(c.scanned), static_cast<unsigned long>(c.tableRows),
                static_cast<unsigned long>(c.dropped), static_cast<unsigned long>(c.kept),
                static_cast<unsigned long>(c.refused), static_cast<unsigned long>(c.carryInto));
    // Tested first because merged is compared only for a merge that fits. The free rows are those
    // the table leaves: 500 records and 450 table rows make 50.
    if (!m.fits) {
        std::printf("a run now: stops, %lu flags to keep and only %lu free rows\n", static_cast<unsigned long>(m.wanted),
                    static_cast<unsigned long>(p.window.count - p.unlockTable.count));
    } else if (std::memcmp(merged, window, WindowSize(p.window)) == 0) {
        std::printf("a run now: leaves the window as it is\n");
    } else {
        std::printf("a run now: rewrites the window, keeping %lu flags\n", static_cast<unsigned long>(m.kept));
    }
}

// Per skip rule: its table rows present in the scan with the set value. A row
// that only the carry rule takes keeps the save's value, so it is shown, not counted.
void PrintExtras(const ToolProfile& p, const std::uint8_t* window, const ScanCounts& c, const std::uint8_t* merged,
                 const MergeResult& m) {
    const std::size_t size = RecordSize(p.window.layout);
    const std::size_t field = NameFieldSize(p.window.layout);
    const std::uint8_t** first =
        static_cast<const std::uint8_t**>(std::malloc(p.unlockTable.count * sizeof(const std::uint8_t*)));
    if (!first) {
        std::printf("extras: not counted, out of memory\n");
        return;
    }
    FirstRecords(p, window, c.scanned, first);
    std::printf("extras (table rows present with the set value):\n");
    std::size_t setTotal = 0;
    std::size_t rowTotal = 0;
    for (std::size_t r = 0; r < p.skipRules.count; ++r) {
        std::size_t rows = 0;
        std::size_t present = 0;
        std::size_t set = 0;
        for (std::size_t i = 0; i < p.unlockTable.count; ++i) {
            // Each row belongs to one family at most, so no row is counted under two rules and the
            // totals add up.
            if (FamilyOf(p, i) != r) continue;
            ++rows;
            const std::uint8_t* record = first[i];
            if (!record) continue;
            ++present;
            if (IsSet(p, record)) ++set;
        }
        const SkipRule& rule = p.skipRules.rules[r];
        std::printf("  %.*s%s: %lu of %lu set", static_cast<int>(rule.length), rule.prefix,
                    rule.marker ? " with '_' at byte 7" : "", static_cast<unsigned long>(set),
                    static_cast<unsigned long>(rows));
        // Missing means no record of that name in the scan; a record with another value is present
        // but not set. With 10 rows, 8 present and 6 of those set, the line reads "6 of 10 set (2
        // missing)".
        if (present < rows) std::printf(" (%lu missing)", static_cast<unsigned long>(rows - present));
        std::printf("\n");
        setTotal += set;
        rowTotal += rows;
    }
    for (std::size_t i = 0; i < p.unlockTable.count; ++i) {
        if (FamilyOf(p, i) != p.skipRules.count) continue;
        std::size_t records = 0;
        for (std::size_t j = 0; j < c.scanned; ++j) {
            // Counts all records the carry rule takes, duplicates included, without checking the
            // row. That works because a profile holds a single carry rule.
            if (DecideRecord(p, window + j * size, p.unlockTable.count).fate == RecordFate::IntoRow) ++records;
        }
        std::printf("  %s (carry rule, the save's value is kept): %lu in the scan", TableName(p.unlockTable, i),
                    static_cast<unsigned long>(records));
        // The value comes from the merged window, so it is shown only if the merge fitted.
        if (m.fits) {
            std::printf("; a run writes ");
            PrintHex(merged + i * size + field, ValueSize(p.window.layout));
            std::printf(" to row %lu", static_cast<unsigned long>(i));
        }
        std::printf("\n");
    }
    // The division rounds down, so 199 of 200 gives 99 and 100 % appears only when every counted
    // row is set. With no counted rows the percentage is 0 instead of a division by zero.
    std::printf("total: %lu of %lu set (%lu %%)\n", static_cast<unsigned long>(setTotal),
                static_cast<unsigned long>(rowTotal),
                static_cast<unsigned long>(rowTotal ? setTotal * 100 / rowTotal : 0));
    // Frees the array of pointers only; the records belong to the window buffer.
    std::free(first);
}

}  // namespace

// ReadWindow fills buffers.old, the two listings walk it, then MergeFlagRecords builds
// buffers.merged for the outlook and the extras. The order matters: ListBeyond needs the scan's
// count, and the last two printers need the merge result.
int main(int argc, char** argv) {
    // Help is recognised only as the sole argument. With a second argument, "--help" is looked up
    // as a program name.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintHelp();
        return kExitOk;
    }
    if (argc != 3) {
        PrintUsage(stderr);
        return kExitFailed;
    }
    const ToolProfile* profile = FindProfile(argv[1]);
    if (!profile) {
        std::fprintf(stderr, "flagdump: no program called \"%s\"; known:", argv[1]);
        for (std::size_t i = 0; i < kAllProfileCount; ++i) std::fprintf(stderr, " %s", kAllProfiles[i].name);
        std::fprintf(stderr, "\n");
        return kExitFailed;
    }
    // Both buffers are requested before either is checked. As free accepts null, the one pair of
    // calls at the end serves every path, including the one where only one request succeeded.
    WorkBuffers buffers{static_cast<std::uint8_t*>(std::malloc(WindowSize(profile->window))),
                        static_cast<std::uint8_t*>(std::malloc(WindowSize(profile->window)))};
    // Starts as failure, so the paths for lack of memory and for an unreadable file need not set
    // it.
    int code = kExitFailed;
    long fileLength = 0;
    if (!buffers.old || !buffers.merged) {
        std::fprintf(stderr, "flagdump: out of memory\n");
    } else if (ReadWindow(argv[2], profile->window, buffers.old, &fileLength)) {
        PrintHeader(argv[1], *profile, argv[2], fileLength);
        const ScanCounts counts = ListScan(*profile, buffers.old);
        ListBeyond(*profile, buffers.old, counts.scanned);
        const MergeResult merge = MergeFlagRecords(*profile, buffers.old, buffers.merged);
        PrintRunOutlook(*profile, buffers.old, counts, buffers.merged, merge);
        PrintExtras(*profile, buffers.old, counts, buffers.merged, merge);
        code = kExitOk;
    }
    std::free(buffers.merged);
    std::free(buffers.old);
    return code;
}
