#include <cstring>

#include "platform.h"
#include "texts.h"
#include "unlock.h"

// Dialog texts shared by every program; this file is compiled to code page 932.
static constexpr char kConfirmText[] = "【おまけ】を１００％に改造しても宜しいですか？";
static constexpr char kDoneText[] = "【おまけ】を１００％に改造しました。";
static constexpr char kNoWorkAreaText[] = "作業領域の確保に失敗しました。";
static constexpr char kOpenFailedText[] = "ファイルのオープンに失敗しました。";
static constexpr char kReadFailedText[] = "ファイルの読み込みに失敗しました。";
static constexpr char kWriteFailedText[] = "ファイルの書き込みに失敗しました。";
static constexpr char kNoRoomText[] = "フラグの空きが足りないため、改造を中止しました。";
static constexpr char kNoCopyText[] =
    "バックアップ（.bak）を作れませんでした。\nこのまま改造すると、元に戻せなくなります。続けても宜しいですか？";

static constexpr char kIniFile[] = "TAVILOJP.INI";
static constexpr char kIniKey[] = "SaveDir";
static constexpr char kIniNoData[] = "no data";

bool AllocWorkBuffers(const ToolProfile& profile, WorkBuffers* buffers) {
    const std::size_t size = WindowSize(profile.window);
    buffers->old = static_cast<std::uint8_t*>(PlatformAlloc(size));
    buffers->merged = buffers->old ? static_cast<std::uint8_t*>(PlatformAlloc(size)) : nullptr;
    if (buffers->merged) return true;
    FreeWorkBuffers(buffers);
    return false;
}

void FreeWorkBuffers(WorkBuffers* buffers) {
    if (buffers->merged) PlatformFree(buffers->merged);
    if (buffers->old) PlatformFree(buffers->old);
    buffers->old = nullptr;
    buffers->merged = nullptr;
}

// Every failure ends the run the same way: its dialog, then exit code 1.
static int Fail(const ToolProfile& profile, const char* text) {
    PlatformMessageBox(text, profile.caption, kStyleError);
    return 1;
}

// Appends '\' and `name` to `dir` in `out`; false when that would not fit.
static bool JoinPath(const char* dir, std::size_t dirLength, const char* name, char (&out)[kPathSize]) {
    const std::size_t nameLength = std::strlen(name);
    if (dirLength + 1 + nameLength >= kPathSize) return false;
    std::memcpy(out, dir, dirLength);
    out[dirLength] = '\\';
    std::memcpy(out + dirLength + 1, name, nameLength + 1);
    return true;
}

LocateStatus LocateFiles(const GameFacts& game, char (&savePath)[kPathSize], char (&exePath)[kPathSize]) {
    const char* exeName = game.gameCheck.exeName;
    savePath[0] = 0;
    exePath[0] = 0;

    // Zeroed first: a lookup cut inside a double-byte character leaves a byte unwritten.
    char dir[kPathSize];
    std::memset(dir, 0, sizeof dir);
    const IniValue value = PlatformReadIni(game.iniSection, kIniKey, kIniNoData, dir, kPathSize, kIniFile);
    if (value.state == IniState::NotNameable) return LocateStatus::NotNameable;
    if (value.state == IniState::Unreadable) return LocateStatus::Unreadable;
    const unsigned got = value.length;
    if (std::strcmp(dir, kIniNoData) == 0) {
        std::memcpy(savePath, game.saveFileName, std::strlen(game.saveFileName) + 1);
        if (exeName) std::memcpy(exePath, exeName, std::strlen(exeName) + 1);
        return LocateStatus::Ok;
    }

    // A value that filled the buffer may itself have been cut.
    const std::size_t dirLength = std::strlen(dir);
    if (got >= kPathSize - 1 || dirLength >= kPathSize - 1) return LocateStatus::TooLong;
    char save[kPathSize];
    char exe[kPathSize];
    if (!JoinPath(dir, dirLength, game.saveFileName, save)) return LocateStatus::TooLong;
    if (exeName && !JoinPath(dir, dirLength, exeName, exe)) return LocateStatus::TooLong;
    std::memcpy(savePath, save, sizeof save);
    if (exeName) std::memcpy(exePath, exe, sizeof exe);
    return LocateStatus::Ok;
}

long ReadAt(int fd, long offset, std::uint8_t* buffer, std::size_t size) {
    if (!PlatformSeek(fd, offset)) return -1;
    std::size_t done = 0;
    while (done < size) {
        const int got = PlatformRead(fd, buffer + done, static_cast<unsigned>(size - done));
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

bool ReadWhole(const char* path, Loaded* out) {
    out->bytes = nullptr;
    const int fd = PlatformOpenRead(path);
    if (fd < 0) return false;
    const long length = PlatformFileLength(fd);
    if (length >= 0 && length <= kLongestCopy) {
        out->size = static_cast<std::size_t>(length);
        out->bytes = static_cast<std::uint8_t*>(PlatformAlloc(out->size ? out->size : 1));
        if (out->bytes && ReadAt(fd, 0, out->bytes, out->size) != length) {
            PlatformFree(out->bytes);
            out->bytes = nullptr;
        }
    }
    PlatformClose(fd);
    return out->bytes != nullptr;
}

static bool WriteWindow(int fd, long offset, const std::uint8_t* buffer, std::size_t size) {
    return PlatformSeek(fd, offset) && PlatformWrite(fd, buffer, static_cast<unsigned>(size)) == static_cast<int>(size);
}

// After a failed write, puts back what the window held and the file's old
// length, so a failure leaves the save as it was whenever the platform allows.
static void RestoreWindow(int fd, long offset, const std::uint8_t* old, long oldBytes, long oldLength) {
    if (oldBytes > 0 && PlatformSeek(fd, offset)) {
        // A put-back cut short goes on: the old bytes lie inside the old file, so the rest still fits.
        for (long done = 0; done < oldBytes;) {
            const int put = PlatformWrite(fd, old + done, static_cast<unsigned>(oldBytes - done));
            if (put <= 0) break;
            done += put;
        }
    }
    if (PlatformFileLength(fd) != oldLength) PlatformTruncate(fd, oldLength);
}

// Keeps the save as it is now beside it as NAME.bak, unless a copy is there
// already: that one holds the save from before the first unlock and is never
// replaced. A copy is what the restore reads back whole, so that is the one
// test, the same on every platform (a dangling link or a folder at the name is
// none, and none can be made there). No partial copy is ever left under the
// name. true when NAME.bak holds a copy now.
static bool KeepBackup(const char* savePath, int fd, long length) {
    char backupPath[kPathSize];
    if (!WithExtension(savePath, "bak", backupPath)) return false;
    Loaded earlier;
    if (ReadWhole(backupPath, &earlier)) {
        PlatformFree(earlier.bytes);
        return true;
    }
    if (length > kLongestCopy) return false;
    const std::size_t size = static_cast<std::size_t>(length);
    auto* copy = static_cast<std::uint8_t*>(PlatformAlloc(size ? size : 1));
    if (!copy) return false;
    // The rename never goes over a name that is taken, whatever takes it.
    const bool kept = ReadAt(fd, 0, copy, size) == length && PublishNewFile(backupPath, copy, size);
    PlatformFree(copy);
    return kept;
}

// The window as the file holds it now, and its merge: the counts of the read
// in `oldLength` and `oldBytes`. The text of the failure, or null.
static const char* ReadAndMerge(const ToolProfile& profile, const WorkBuffers& buffers, int fd, long* oldLength,
                                long* oldBytes) {
    const std::size_t size = WindowSize(profile.window);
    *oldLength = PlatformFileLength(fd);
    if (*oldLength < 0) return kReadFailedText;
    // Bytes a short file does not deliver count as zero records and end the scan.
    std::memset(buffers.old, 0, size);
    *oldBytes = ReadAt(fd, static_cast<long>(profile.window.offset), buffers.old, size);
    if (*oldBytes < 0) return kReadFailedText;
    if (!MergeFlagRecords(profile, buffers.old, buffers.merged).fits) return kNoRoomText;
    return nullptr;
}

// The pass over an open save file. The closing dialog is shown while the
// file is still open; the caller closes it afterwards. A save the run made
// itself gets no copy: it holds nothing of the player's.
static int UnlockOpenFile(const ToolProfile& profile, const WorkBuffers& buffers, int fd, const char* savePath,
                          SaveOrigin origin) {
    const long offset = static_cast<long>(profile.window.offset);
    const std::size_t size = WindowSize(profile.window);

    long oldLength = 0;
    long oldBytes = 0;
    if (const char* failed = ReadAndMerge(profile, buffers, fd, &oldLength, &oldBytes)) return Fail(profile, failed);

    // The copy is on the disk before the first byte of the window changes;
    // without one, the way back is the player's to give up, or not.
    if (origin == SaveOrigin::Existing && !KeepBackup(savePath, fd, oldLength)) {
        if (PlatformMessageBox(kNoCopyText, profile.caption, kStyleOkCancelWarning) != kDialogOk) return 1;
        // The question may have stood open while the game wrote its save.
        if (const char* failed = ReadAndMerge(profile, buffers, fd, &oldLength, &oldBytes)) return Fail(profile, failed);
    }
    // Success means on the disk: a window still in the system's cache only is not written yet.
    if (!WriteWindow(fd, offset, buffers.merged, size) || !PlatformCommit(fd)) {
        RestoreWindow(fd, offset, buffers.old, oldBytes, oldLength);
        return Fail(profile, kWriteFailedText);
    }
    PlatformMessageBox(kDoneText, profile.caption, kStyleInformation);
    return 0;
}

static int RunWithBuffers(const ToolProfile& profile, const WorkBuffers& buffers) {
    char savePath[kPathSize];
    char exePath[kPathSize];
    const GameFacts& game = profile.game;
    const LocateStatus located = LocateFiles(game, savePath, exePath);
    // A folder no path can name, or one an unreadable INI may name, is as good as
    // missing: the dialog a missing folder gives, without looking.
    if (located == LocateStatus::NotNameable || located == LocateStatus::Unreadable)
        return Fail(profile, game.gameCheck.exeName ? kFolderCheckFailedText : kOpenFailedText);
    if (located != LocateStatus::Ok) return Fail(profile, kPathTooLongText);
    if (game.gameCheck.exeName && !CheckGameFolder(exePath)) return Fail(profile, kFolderCheckFailedText);
    // A save that could not be made is reported by its own dialog, then as not openable.
    const SaveOrigin origin = profile.freshFile ? EnsureSaveFile(profile, savePath) : SaveOrigin::Existing;
    if (origin == SaveOrigin::Failed) return Fail(profile, kOpenFailedText);

    const int fd = PlatformOpenExisting(savePath);
    if (fd < 0) return Fail(profile, kOpenFailedText);
    const int code = UnlockOpenFile(profile, buffers, fd, savePath, origin);
    PlatformClose(fd);
    return code;
}

int RunUnlock(const ToolProfile& profile) {
    PlatformStart();
    if (PlatformMessageBox(kConfirmText, profile.caption, kStyleOkCancelQuestion) != kDialogOk) return 1;
    WorkBuffers buffers;
    if (!AllocWorkBuffers(profile, &buffers)) return Fail(profile, kNoWorkAreaText);
    const int code = RunWithBuffers(profile, buffers);
    FreeWorkBuffers(&buffers);
    return code;
}
