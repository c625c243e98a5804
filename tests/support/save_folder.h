// A game's save folder, C:\saves on a drive of its own in a temporary folder,
// as the runs that look at what a save leaves beside it set it up.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "saves.h"
#include "standin.h"
#include "temp_folder.h"

class SaveFolderTest : public TempFolderTest {
protected:
    std::string Folder() const { return top_ + "/c/saves/"; }
    std::string SavePath(const ToolProfile& p) const { return Folder() + p.game.saveFileName; }
    // The save's name with another three-letter extension: its backup or its temporary.
    std::string Beside(const ToolProfile& p, const char* extension) const {
        const std::string save = SavePath(p);
        return save.substr(0, save.size() - 3) + extension;
    }

    // The names a new file may pass through on its way, in the order they are
    // tried: "tmp", then "t01" to "t99", all as long as the save's own.
    static std::vector<std::string> TemporaryExtensions() {
        std::vector<std::string> out = {"tmp"};
        for (int n = 1; n <= 99; ++n) out.push_back(std::string("t") + char('0' + n / 10) + char('0' + n % 10));
        return out;
    }
    // Every name of that series that is there (a dangling link too), with
    // what it is: a file's bytes, "folder", or "-> target" for a link.
    std::map<std::string, std::string> Temporaries(const ToolProfile& p) const {
        std::map<std::string, std::string> found;
        for (const std::string& extension : TemporaryExtensions()) {
            const std::string path = Beside(p, extension.c_str());
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
            if (error || !std::filesystem::exists(status)) continue;
            if (std::filesystem::is_symlink(status)) {
                found[extension] = "-> " + std::filesystem::read_symlink(path, error).string();
            } else if (std::filesystem::is_directory(status)) {
                found[extension] = "folder";
            } else {
                const std::optional<Bytes> bytes = ReadFileBytes(path);
                found[extension] = bytes ? std::string(bytes->begin(), bytes->end()) : "unreadable";
            }
        }
        return found;
    }

    // An empty drive but for the folder, `before` as the save (none: no save),
    // the game's executable where the program checks for one, and a fresh script.
    void LayOut(const ToolProfile& p, const std::optional<Bytes>& before) {
        std::filesystem::remove_all(top_ + "/c");
        std::filesystem::create_directories(Folder());
        if (before) {
            ASSERT_TRUE(WriteFileBytes(SavePath(p), *before));
        }
        if (p.game.gameCheck.exeName) {
            ASSERT_TRUE(WriteFileBytes(Folder() + p.game.gameCheck.exeName, {'M', 'Z'}));
        }
        Script();
    }
    // A fresh script whose INI value names the folder; every dialog answered OK.
    void Script() {
        standin::Reset(top_ + "/c", top_ + "/c/cwd");
        standin::SetIniValue("C:\\saves");
    }
};
