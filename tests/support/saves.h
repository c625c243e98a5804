// Save files as the games leave them, and what a completed run makes of one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "unlock.h"

// One record as hand-made test data: the name field's bytes (leftovers after
// the NUL may follow; the rest of the field is zero) and the value bytes.
struct Record {
    std::string field;
    Bytes value;
};

Bytes MakeWindow(const ToolProfile& profile, const std::vector<Record>& records);
Bytes RecordBytes(const ToolProfile& profile, const Record& record);

// A name that a skip rule drops although no table row has it.
std::string DroppedName(const ToolProfile& profile, const SkipRule& rule);

// A save as the game would have written it after some play: header bytes,
// a window with some table flags (in any state), other flags (some with
// leftovers after the NUL), unlisted family flags, and bytes after the window.
// Any table of one row or more gives all of these.
Bytes RealisticSave(const ToolProfile& profile);

// The states a save is in when a run starts.
enum class SaveState {
    Realistic,
    Short,              // ends inside the window
    ShorterThanOffset,  // ends before the window starts
    TooManyToKeep,     // one more flag to keep than the window has free rows
    Absent,
};

// A save in `state`, from RealisticSave; empty when Absent.
Bytes StartingSave(const ToolProfile& profile, SaveState state);

// The saves the fault and crash sweeps start every program's runs from.
struct StartCase {
    const char* name;  // as a failing case is traced
    SaveState start;
    bool unlocks;  // an undisturbed run from it completes and writes the window
};

inline constexpr StartCase kStartingSaves[] = {
    {"realistic save", SaveState::Realistic, true},
    {"save ending inside the window", SaveState::Short, true},
    {"save ending before the window", SaveState::ShorterThanOffset, true},
    {"more flags to keep than free rows", SaveState::TooManyToKeep, false},
    {"missing save", SaveState::Absent, true},  // only for a profile that makes a missing save
};

// Whether a sweep starts `profile` from `start`: a missing save only where the program makes one.
bool StartsFrom(const ToolProfile& profile, SaveState start);
// The file a run from `start` finds: none for a missing save.
std::optional<Bytes> FileAtStart(const ToolProfile& profile, SaveState start);

// What a save file freshly made for the program holds, from its facts.
Bytes FreshSave(const ToolProfile& profile);

// The file after a completed run over `before`, from the program's facts
// alone (its table and rules): the window merged as read (bytes a short file
// lacks count as zero), the file at least as long as the window's end, every
// other byte kept. Empty when the merge cannot fit.
std::optional<Bytes> AfterRun(const ToolProfile& profile, const Bytes& before);

std::optional<Bytes> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
