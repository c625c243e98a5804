// The folder RESTORE.EXE's tests lay every game's files out in, C:\saves on a
// drive of its own in a temporary folder, and what its dialogs must say there,
// from the facts' [restore].
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "facts.h"
#include "saves.h"
#include "standin.h"
#include "temp_folder.h"

class RestoreFolderTest : public TempFolderTest {
protected:
    std::string Folder() const { return top_ + "/c/saves/"; }
    // Game `program`'s save, and its name with another extension.
    std::string SavePath(const std::string& program) const { return Folder() + FactsOf(program).save; }
    std::string Beside(const std::string& program, const std::string& extension) const {
        const std::string save = SavePath(program);
        return save.substr(0, save.size() - 3) + extension;
    }
    std::string BackupPath(const std::string& program) const { return Beside(program, "bak"); }
    // The `n`th name of the kept copy's series, from 0.
    std::string KeptPath(const std::string& program, int n) const {
        return Beside(program, TheFacts().restore.keptExtensions[static_cast<std::size_t>(n)]);
    }
    static std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // What a file of the player's at a kept name holds.
    static Bytes Taken(int n) {
        const std::string text = "a file of the player's " + std::to_string(n);
        return Bytes(text.begin(), text.end());
    }

    void EmptyFolder() {
        std::filesystem::remove_all(top_ + "/c");
        std::filesystem::create_directories(Folder());
        std::filesystem::create_directories(top_ + "/c/cwd");
    }
    // A fresh script whose INI value names the folder for every game; every dialog answered OK.
    void Script() {
        standin::Reset(top_ + "/c", top_ + "/c/cwd");
        standin::SetIniValue("C:\\saves");
    }

    // The caption of game `program`'s dialogs, or of the whole run's (null).
    static std::string Caption(const char* program) {
        const std::string& caption = TheFacts().restore.caption;
        return program ? FactsOf(program).title + " " + caption : caption;
    }
    // Dialog `key` of game `program` (null: the whole run's) as shown, its
    // kept copy the `kept`th name of the series.
    std::string DialogText(const char* program, const std::string& key, int kept) const {
        if (key == "too-long" || key == "folder") return Text(key);
        if (!program) return RestoreText(key);
        // With every name taken there is no kept name to give.
        const bool free = kept < static_cast<int>(TheFacts().restore.keptExtensions.size());
        return RestoreText(key, BaseName(BackupPath(program)), free ? BaseName(KeptPath(program, kept)) : "",
                           FactsOf(program).save);
    }
    static unsigned DialogStyle(const std::string& key) {
        return key == "too-long" || key == "folder" ? StyleOf(key) : RestoreStyleOf(key);
    }

    // Every file of game `program` in the folder (its save's name with any
    // extension, its executable) with its bytes: a temporary left shows here.
    std::map<std::string, Bytes> FilesOf(const std::string& program) const {
        const std::string save = FactsOf(program).save;
        const std::string stem = save.substr(0, save.size() - 3);
        std::map<std::string, Bytes> files;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || (name.rfind(stem, 0) != 0 && name != FactsOf(program).exe)) continue;
            if (const std::optional<Bytes> bytes = ReadFileBytes(entry.path().string())) files[entry.path().string()] = *bytes;
        }
        return files;
    }
};
