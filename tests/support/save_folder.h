// A game's save folder, C:\saves on a drive of its own in a temporary folder,
// as the runs that look at what a save leaves beside it set it up.
#pragma once

#include <optional>
#include <string>

#include "saves.h"
#include "standin.h"
#include "temp_folder.h"

class SaveFolderTest : public TempFolderTest {
protected:
    std::string Folder() const { return top_ + "/c/saves/"; }
    std::string SavePath(const ToolProfile& p) const { return Folder() + p.saveFileName; }
    // The save's name with another three-letter extension: its backup or its temporary.
    std::string Beside(const ToolProfile& p, const char* extension) const {
        const std::string save = SavePath(p);
        return save.substr(0, save.size() - 3) + extension;
    }

    // An empty drive but for the folder, `before` as the save (none: no save),
    // the game's executable where the program checks for one, and a fresh script.
    void LayOut(const ToolProfile& p, const std::optional<Bytes>& before) {
        std::filesystem::remove_all(top_ + "/c");
        std::filesystem::create_directories(Folder());
        if (before) {
            ASSERT_TRUE(WriteFileBytes(SavePath(p), *before));
        }
        if (p.gameCheck) {
            ASSERT_TRUE(WriteFileBytes(Folder() + p.gameCheck->exeName, {'M', 'Z'}));
        }
        Script();
    }
    // A fresh script whose INI value names the folder; every dialog answered OK.
    void Script() {
        standin::Reset(top_ + "/c", top_ + "/c/cwd");
        standin::SetIniValue("C:\\saves");
    }
};
