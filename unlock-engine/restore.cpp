// RESTORE.EXE: each game's NAME.bak put back at its save's name, the save it
// replaces kept first. The save's bytes from the start of a run stay whole at
// the save's name or at the kept name, whatever fails or cuts the run off; the
// save's name holds nothing but them or the backup's; the backup never changes.
#include <cstring>
#include <initializer_list>

#include "platform.h"
#include "texts.h"
#include "unlock.h"

// Dialog texts of the restore; this file is compiled to code page 932. %B, %K
// and %S stand for the file names of the backup, the kept copy and the save:
// ASCII names only, never a folder's path, which is in the system's code page.
static constexpr char kCaption[] = "改造前に戻す";
static constexpr char kConfirmText[] =
    "セーブデータを\"%B\"の内容に戻しても宜しいですか？\n今のセーブデータは\"%K\"として残します。"
    "バックアップの後に遊んだ分は、そのファイルにだけ残ります。\nゲームは先に終了してください。";
static constexpr char kConfirmMissingText[] =
    "\"%B\"からセーブデータ\"%S\"を作っても宜しいですか？\nゲームは先に終了してください。";
static constexpr char kDoneText[] = "セーブデータを元に戻しました。\n元に戻す前のセーブデータは\"%K\"にあります。";
static constexpr char kDoneMissingText[] = "\"%B\"からセーブデータ\"%S\"を作りました。";
static constexpr char kSameText[] = "セーブデータはバックアップと同じです。元に戻すものはありません。";
static constexpr char kNoBackupText[] = "バックアップが見つかりませんでした。";
static constexpr char kIniUnreadableText[] = "\"TAVILOJP.INI\"の読み込みに失敗しました。";
static constexpr char kBackupUnreadableText[] = "バックアップ\"%B\"の読み込みに失敗しました。";
static constexpr char kNotKeptText[] = "今のセーブデータを残せなかったため、元に戻すのを中止しました。";
static constexpr char kNotPutBackText[] = "セーブデータを元に戻せませんでした。\n今のセーブデータは\"%K\"にも残してあります。";
static constexpr char kCreateFailedText[] = "\"%S\"の作成に失敗しました。";
static constexpr char kRewrittenText[] =
    "セーブデータが途中で書き換えられたため、元に戻すのを中止しました。\nその前のセーブデータは\"%K\"にあります。";

// As long as the save's name and never one the games or the unlockers use:
// "k01" to "k99", so every path that fits the save fits its kept copy.
constexpr int kKeptNames = 99;

namespace {

// The file names a game's dialogs may give, and its caption.
struct Names {
    char caption[kPathSize];
    char backup[kPathSize];
    char kept[kPathSize];
    const char* save;
};

enum class Outcome : std::uint8_t {
    NoBackup,   // passed over without a word
    PutBack,    // the backup is at the save's name now
    Same,       // the save was the backup already
    SameTaken,  // the offer taken, the save had become the backup meanwhile
    Cancelled,  // the player said no
    Failed,     // its failure dialog was shown
};

// The game's place, found before any file of any game is touched.
struct Place {
    LocateStatus status;
    char savePath[kPathSize];
    char exePath[kPathSize];
};

// `pattern` with %B, %K and %S filled in, cut to what a dialog shows whole.
void Fill(const char* pattern, const Names& names, char (&out)[kLongestDialogText + 1]) {
    std::size_t n = 0;
    for (const char* c = pattern; *c && n < kLongestDialogText; ++c) {
        // '%' is never the second byte of a code page 932 character.
        const char* name = nullptr;
        if (c[0] == '%' && c[1] == 'B') name = names.backup;
        if (c[0] == '%' && c[1] == 'K') name = names.kept;
        if (c[0] == '%' && c[1] == 'S') name = names.save;
        if (!name) {
            out[n++] = *c;
            continue;
        }
        for (; *name && n < kLongestDialogText; ++name) out[n++] = *name;
        ++c;
    }
    out[n] = 0;
}

int Show(const char* pattern, const Names& names, unsigned style) {
    char text[kLongestDialogText + 1];
    Fill(pattern, names, text);
    return PlatformMessageBox(text, names.caption, style);
}

Outcome Failure(const char* pattern, const Names& names) {
    Show(pattern, names, kStyleError);
    return Outcome::Failed;
}

// `a`, `b` and `c` one after another in `out`, cut to fit.
void Join(const char* a, const char* b, const char* c, char (&out)[kPathSize]) {
    std::size_t n = 0;
    for (const char* part : {a, b, c}) {
        for (; *part && n + 1 < kPathSize; ++part) out[n++] = *part;
    }
    out[n] = 0;
}

// The n-th name of the kept copy's series (1-based), beside `path`.
bool KeptName(const char* path, int n, char (&out)[kPathSize]) {
    const char extension[4] = {'k', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
    return WithExtension(path, extension, out);
}

// Keeps `save` whole and durably under the first free name of the kept
// series, `names.kept` then naming it: one temporary, renamed to each name in
// turn until one is not taken (another restore may take one meanwhile).
// false when none is made: the folder refuses new files or the rename, every
// name is taken, or a write fails; the temporary is then removed.
bool Keep(const char* savePath, const Loaded& save, Names* names) {
    char temp[kPathSize];
    if (!WriteTemporary(savePath, save.bytes, save.size, temp)) return false;
    char kept[kPathSize];
    for (int n = 1; n <= kKeptNames && KeptName(savePath, n, kept); ++n) {
        if (PlatformRenameNew(temp, kept)) {
            KeptName(names->save, n, names->kept);
            return true;
        }
        // A name that is free and still refused: the folder takes no rename.
        if (!PlatformNameTaken(kept)) break;
    }
    PlatformRemove(temp);
    return false;
}

// Whether two whole files read hold the same bytes: a longer one, whatever it starts with, does not.
bool SameBytes(const Loaded& a, const Loaded& b) {
    return a.size == b.size && std::memcmp(a.bytes, b.bytes, a.size) == 0;
}

// Whether the file at `path` holds exactly `bytes`, read piece by piece
// without a block of its own; false too when it will not be read.
bool Holds(const char* path, const Loaded& bytes) {
    const int fd = PlatformOpenRead(path);
    if (fd < 0) return false;
    bool same = PlatformFileLength(fd) == static_cast<long>(bytes.size);
    std::uint8_t piece[4096];
    for (std::size_t at = 0; same && at < bytes.size; at += sizeof piece) {
        const std::size_t n = bytes.size - at < sizeof piece ? bytes.size - at : sizeof piece;
        same = ReadAt(fd, static_cast<long>(at), piece, n) == static_cast<long>(n) &&
               std::memcmp(piece, bytes.bytes + at, n) == 0;
    }
    PlatformClose(fd);
    return same;
}

enum class PutBackResult : std::uint8_t {
    Done,       // the backup is at the save's name
    Refused,    // nothing replaced, the save still the kept bytes
    Rewritten,  // nothing replaced, the save no longer known to be the kept bytes
};

// The backup's bytes at the save's name, in one step: a flushed temporary
// put in the save's place, so the name holds the one file or the other. The
// save is compared with the kept bytes once the temporary is on the disk,
// just before the replace: another program's finished write is never
// replaced, and one still writing holds the save open, which the replace refuses.
PutBackResult PutBack(const char* savePath, const Loaded& backup, const Loaded& kept) {
    char temp[kPathSize];
    if (WriteTemporary(savePath, backup.bytes, backup.size, temp)) {
        if (Holds(savePath, kept) && PlatformReplace(temp, savePath)) return PutBackResult::Done;
        PlatformRemove(temp);
    }
    return Holds(savePath, kept) ? PutBackResult::Refused : PutBackResult::Rewritten;
}

// From the confirmation of a save that is there: the save read again (the
// game or another of these programs may have written it meanwhile), kept,
// and only then replaced, unless it has changed again.
Outcome ReplaceSave(const Place& place, const Loaded& backup, Names* names) {
    Loaded save;
    if (!ReadWhole(place.savePath, &save)) return Failure(kNotKeptText, *names);
    if (SameBytes(save, backup)) {
        PlatformFree(save.bytes);
        Show(kSameText, *names, kStyleInformation);
        return Outcome::SameTaken;
    }
    if (!Keep(place.savePath, save, names)) {
        PlatformFree(save.bytes);
        return Failure(kNotKeptText, *names);
    }
    const PutBackResult result = PutBack(place.savePath, backup, save);
    PlatformFree(save.bytes);
    if (result == PutBackResult::Rewritten) return Failure(kRewrittenText, *names);
    if (result == PutBackResult::Refused) return Failure(kNotPutBackText, *names);
    Show(kDoneText, *names, kStyleInformation);
    return Outcome::PutBack;
}

// One game once its backup is read: the game check, the save compared, the
// offer, and what the player chose.
Outcome RestoreFrom(const GameFacts& game, const Place& place, const Loaded& backup, Names* names) {
    if (game.gameCheck.exeName && !CheckGameFolder(place.exePath)) return Failure(kFolderCheckFailedText, *names);

    if (!PlatformExists(place.savePath)) {
        // Nothing to keep: the save is made from the backup, as a new file, whole.
        if (Show(kConfirmMissingText, *names, kStyleOkCancelQuestion) != kDialogOk) return Outcome::Cancelled;
        if (!PublishNewFile(place.savePath, backup.bytes, backup.size)) return Failure(kCreateFailedText, *names);
        Show(kDoneMissingText, *names, kStyleInformation);
        return Outcome::PutBack;
    }

    // A save that will not be read (a folder, held by the game, over the limit) cannot be kept.
    Loaded save;
    if (!ReadWhole(place.savePath, &save)) return Failure(kNotKeptText, *names);
    const bool same = SameBytes(save, backup);
    PlatformFree(save.bytes);
    if (same) {
        Show(kSameText, *names, kStyleInformation);
        return Outcome::Same;
    }

    // The name the offer promises: the first free one now.
    char kept[kPathSize];
    int n = 1;
    while (n <= kKeptNames && KeptName(place.savePath, n, kept) && PlatformNameTaken(kept)) ++n;
    if (n > kKeptNames || !KeptName(names->save, n, names->kept)) return Failure(kNotKeptText, *names);
    if (Show(kConfirmText, *names, kStyleOkCancelQuestion) != kDialogOk) return Outcome::Cancelled;
    return ReplaceSave(place, backup, names);
}

Outcome RestoreGame(const GameFacts& game, const Place& place) {
    Names names;
    Join(game.title, " ", kCaption, names.caption);
    names.save = game.saveFileName;
    names.kept[0] = 0;
    if (!WithExtension(game.saveFileName, "bak", names.backup)) return Outcome::NoBackup;

    if (place.status == LocateStatus::TooLong) return Failure(kPathTooLongText, names);
    // A folder no path can name holds no backup this program could read.
    if (place.status != LocateStatus::Ok) return Outcome::NoBackup;
    char backupPath[kPathSize];
    if (!WithExtension(place.savePath, "bak", backupPath) || !PlatformExists(backupPath)) return Outcome::NoBackup;

    Loaded backup;
    if (!ReadWhole(backupPath, &backup)) return Failure(kBackupUnreadableText, names);
    const Outcome outcome = RestoreFrom(game, place, backup, &names);
    PlatformFree(backup.bytes);
    return outcome;
}

}  // namespace

int RunRestore() {
    PlatformStart();
    const std::size_t count = kAllGameCount < kMostGames ? kAllGameCount : kMostGames;
    Names runNames = {};
    Join(kCaption, "", "", runNames.caption);
    runNames.save = "";

    // Every lookup first: an INI that will not be read stops the run before any file is touched.
    Place places[kMostGames];
    for (std::size_t i = 0; i < count; ++i) {
        places[i].status = LocateFiles(*kAllGames[i], places[i].savePath, places[i].exePath);
        if (places[i].status == LocateStatus::Unreadable) {
            Show(kIniUnreadableText, runNames, kStyleError);
            return 1;
        }
    }

    int taken = 0;
    int cancelled = 0;
    int failed = 0;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Outcome outcome = RestoreGame(*kAllGames[i], places[i]);
        found = found || outcome != Outcome::NoBackup;
        if (outcome == Outcome::PutBack || outcome == Outcome::SameTaken) ++taken;
        if (outcome == Outcome::Cancelled) ++cancelled;
        if (outcome == Outcome::Failed) ++failed;
    }
    if (!found) {
        Show(kNoBackupText, runNames, kStyleInformation);
        return 1;
    }
    // Offers made and none taken is no success, whatever the other games gave.
    return failed == 0 && (cancelled == 0 || taken > 0) ? 0 : 1;
}
