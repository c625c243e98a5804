// The platform seam for the native tests: real files, scripted everything else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform.h"
#include "standin.h"

namespace standin {
namespace {
// Another program's write, scripted: at a dialog (call empty) or before a call.
struct Step {
    int dialog;
    std::string call;
    int occurrence;
    std::string hostPath;
    std::vector<unsigned char> bytes;
    bool holdOpen;
};

struct State {
    std::string driveRoot, currentDir;
    std::vector<int> answers;
    std::size_t nextAnswer = 0;
    std::optional<std::string> iniValue;
    std::map<std::string, std::optional<std::string>> iniValueOf;
    IniState iniState = IniState::Found;
    int dialogsBeforeStart = -1;
    int failIndex = 0;
    Fault indexFault = Fault::Fail;
    std::string failName;
    int failOccurrence = 0;
    Fault nameFault = Fault::Fail;
    Fault fault = Fault::Fail;  // of the call failing now
    int stopIndex = 0;
    Stop stop = Stop::Process;
    bool refuseRemoval = false;
    bool injected = false;
    // Per file (by inode, so renames are followed) written since its last
    // commit: its bytes as of that commit, or at the start, or empty when made now.
    std::map<ino_t, std::vector<unsigned char>> lastCommitted;
    std::set<std::string> denied;
    std::vector<Dialog> dialogs;
    std::vector<Lookup> lookups;
    std::vector<std::string> calls;
    std::map<std::string, int> callsByName;
    std::set<int> handles;
    std::set<std::FILE*> streams;
    std::set<void*> blocks;
    std::vector<Step> steps;
    std::vector<int> heldByOthers;  // handles of the scripted other program, not the run's
};
State& S() {
    static State state;
    return state;
}

void LoseUncommittedWrites();

// What another program does at this moment: its bytes written over the file in place, or a new file.
void RunSteps(int dialog, const std::string& call, int occurrence) {
    for (const Step& step : S().steps) {
        if (step.dialog != dialog || step.call != call || step.occurrence != occurrence) continue;
        const int fd = ::open(step.hostPath.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) continue;
        [[maybe_unused]] const ssize_t put = ::write(fd, step.bytes.data(), step.bytes.size());
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(step.bytes.size()));
        if (step.holdOpen) {
            S().heldByOthers.push_back(fd);
        } else {
            ::close(fd);
        }
    }
}

// Records a counted call; true when it is to fail: the scripted one, or any
// call from the stop on (at the stop itself a cut, for a torn write).
bool Counted(const char* name) {
    State& s = S();
    s.calls.push_back(name);
    const int occurrence = ++s.callsByName[name];
    RunSteps(0, name, occurrence);
    const int index = static_cast<int>(s.calls.size());
    if (s.stopIndex != 0 && index >= s.stopIndex) {
        if (index == s.stopIndex) {
            s.injected = true;
            s.fault = s.stop == Stop::Torn ? Fault::Short : Fault::Fail;
            if (s.stop == Stop::Power) LoseUncommittedWrites();
        } else {
            s.fault = Fault::Fail;
        }
        return true;
    }
    const bool byIndex = s.failIndex != 0 && index == s.failIndex;
    const bool byName = s.failOccurrence != 0 && s.failName == name && occurrence == s.failOccurrence;
    if (!byIndex && !byName) return false;
    s.injected = true;
    s.fault = byIndex ? s.indexFault : s.nameFault;
    return true;
}

std::vector<unsigned char> Contents(int fd) {
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        at += got;
    }
    return bytes;
}

ino_t Inode(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Only a run scripted to lose power keeps images: other runs make no extra system calls.
bool KeepingImages() { return S().stopIndex != 0 && S().stop == Stop::Power; }

// Called before a file's bytes change: keeps them, the first time since a commit.
void Touching(int fd) {
    if (!KeepingImages()) return;
    const ino_t inode = Inode(fd);
    if (!S().lastCommitted.count(inode)) S().lastCommitted[inode] = Contents(fd);
}

// What a power loss does: every file written since its last commit is back as
// it was then; names made, removed or renamed stay as they are.
void LoseUncommittedWrites() {
    State& s = S();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s.driveRoot)) {
        struct stat st;
        if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &st) != 0) continue;
        const auto kept = s.lastCommitted.find(st.st_ino);
        if (kept == s.lastCommitted.end()) continue;
        const int fd = ::open(entry.path().c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) continue;
        // A failed put-back shows as a file that is neither image, which the test reports.
        [[maybe_unused]] const ssize_t put = ::write(fd, kept->second.data(), kept->second.size());
        ::close(fd);
    }
    s.lastCommitted.clear();
}

bool Denied(const std::string& host) { return S().denied.count(host) != 0; }
}  // namespace

void Reset(const std::string& driveRoot, const std::string& currentDir) {
    for (const int fd : S().heldByOthers) ::close(fd);
    S() = State{};
    S().driveRoot = driveRoot;
    S().currentDir = currentDir;
}
void AnswerDialogs(std::vector<int> answers) { S().answers = std::move(answers); }
void SetIniValue(std::optional<std::string> value, IniState state) {
    S().iniValue = std::move(value);
    S().iniState = state;
}
void SetIniValueOf(const std::string& section, std::optional<std::string> value) {
    S().iniValueOf[section] = std::move(value);
}
void FailCall(int index, Fault fault) {
    S().failIndex = index;
    S().indexFault = fault;
}
void FailCall(const std::string& name, int occurrence, Fault fault) {
    S().failName = name;
    S().failOccurrence = occurrence;
    S().nameFault = fault;
}
void StopAt(int index, Stop model) {
    S().stopIndex = index;
    S().stop = model;
}
void RefuseRemoval(bool refuse) { S().refuseRemoval = refuse; }
void DenyWrite(const std::string& hostPath) { S().denied.insert(hostPath); }
void AtDialog(int dialog, const std::string& hostPath, std::vector<unsigned char> bytes, bool holdOpen) {
    S().steps.push_back({dialog, "", 0, hostPath, std::move(bytes), holdOpen});
}
void BeforeCall(const std::string& name, int occurrence, const std::string& hostPath, std::vector<unsigned char> bytes,
                bool holdOpen) {
    S().steps.push_back({0, name, occurrence, hostPath, std::move(bytes), holdOpen});
}
const std::vector<Dialog>& Dialogs() { return S().dialogs; }
int DialogsBeforeStart() { return S().dialogsBeforeStart; }
const std::vector<Lookup>& Lookups() { return S().lookups; }
const std::vector<std::string>& Calls() { return S().calls; }
bool Injected() { return S().injected; }
int OpenHandles() { return static_cast<int>(S().handles.size() + S().streams.size()); }
int LiveAllocations() { return static_cast<int>(S().blocks.size()); }

std::string HostPath(const char* windowsPath) {
    std::string p(windowsPath);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (p.size() >= 2 && p[1] == ':') return S().driveRoot + p.substr(2);
    if (!p.empty() && p[0] == '/') return S().driveRoot + p;
    return S().currentDir + "/" + p;
}

std::string DescribeDialogs() {
    std::string s;
    for (const Dialog& d : S().dialogs) s += "[" + d.text + " / " + std::to_string(d.style) + "] ";
    return s;
}

}  // namespace standin

using standin::Counted;
using standin::Fault;
using standin::S;

void PlatformStart() {
    if (S().dialogsBeforeStart < 0) S().dialogsBeforeStart = static_cast<int>(S().dialogs.size());
}

int PlatformMessageBox(const char* text, const char* caption, unsigned style) {
    auto& s = S();
    s.dialogs.push_back({caption, text, style, static_cast<int>(s.calls.size())});
    standin::RunSteps(static_cast<int>(s.dialogs.size()), "", 0);
    return s.nextAnswer < s.answers.size() ? s.answers[s.nextAnswer++] : kDialogOk;
}

IniValue PlatformReadIni(const char* section, const char* key, const char* fallback, char* out, unsigned size,
                         const char* file) {
    S().lookups.push_back({section, key, fallback, file, size});
    const IniState state = S().iniState;
    if (state == IniState::NotNameable || state == IniState::Unreadable) {
        out[0] = 0;
        return {0, state};
    }
    const auto of = S().iniValueOf.find(section);
    const std::string value = (of != S().iniValueOf.end() ? of->second : S().iniValue).value_or(fallback);
    const std::size_t n = value.size() < size ? value.size() : size - 1;
    value.copy(out, n);
    out[n] = 0;
    return {static_cast<unsigned>(n), value == fallback ? IniState::Missing : IniState::Found};
}

void* PlatformAlloc(std::size_t size) {
    if (Counted("alloc")) return nullptr;
    void* block = std::malloc(size);
    // A byte that looks like an in-use record: a buffer the engine forgets to clear shows in every build.
    if (block) std::memset(block, '@', size);
    S().blocks.insert(block);
    return block;
}
void PlatformFree(void* block) {
    S().blocks.erase(block);
    std::free(block);
}

int PlatformOpenExisting(const char* path) {
    if (Counted("open")) return -1;
    const std::string host = standin::HostPath(path);
    if (standin::Denied(host)) return -1;
    const int fd = ::open(host.c_str(), O_RDWR);
    if (fd >= 0) S().handles.insert(fd);
    return fd;
}

// A folder opens for reading on Linux, not on Windows.
int PlatformOpenRead(const char* path) {
    if (Counted("open-read")) return -1;
    const int fd = ::open(standin::HostPath(path).c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    S().handles.insert(fd);
    return fd;
}

bool PlatformSeek(int fd, long offset) {
    if (Counted("seek")) return false;
    return offset >= 0 && ::lseek(fd, offset, SEEK_SET) == offset;
}

// A short transfer moves half of what was asked (at least one byte when asked for two or more).
static unsigned Transfer(const char* name, unsigned count, bool* fail) {
    *fail = false;
    if (!Counted(name)) return count;
    if (S().fault == Fault::Short && count >= 2) return count / 2;
    if (S().fault == Fault::End) return 0;
    *fail = true;
    return 0;
}

int PlatformRead(int fd, void* buffer, unsigned count) {
    bool fail;
    const unsigned n = Transfer("read", count, &fail);
    return fail ? -1 : static_cast<int>(::read(fd, buffer, n));
}

int PlatformWrite(int fd, const void* buffer, unsigned count) {
    bool fail;
    const unsigned n = Transfer("write", count, &fail);
    if (fail) return -1;
    standin::Touching(fd);
    return static_cast<int>(::write(fd, buffer, n));
}

long PlatformFileLength(int fd) {
    if (Counted("length")) return -1;
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool PlatformTruncate(int fd, long length) {
    if (Counted("truncate")) return false;
    standin::Touching(fd);
    return ::ftruncate(fd, length) == 0;
}

bool PlatformClose(int fd) {
    const bool fail = Counted("close");
    S().handles.erase(fd);
    return ::close(fd) == 0 && !fail;
}

std::FILE* PlatformStreamOpen(const char* path, const char* mode) {
    if (Counted("fopen")) return nullptr;
    const std::string host = standin::HostPath(path);
    if (std::string(mode).find_first_of("wa+") != std::string::npos && standin::Denied(host)) return nullptr;
    std::FILE* stream = std::fopen(host.c_str(), mode);
    if (stream) S().streams.insert(stream);
    return stream;
}

bool PlatformStreamClose(std::FILE* stream) {
    const bool fail = Counted("fclose");
    S().streams.erase(stream);
    return std::fclose(stream) == 0 && !fail;
}

int PlatformCreateNew(const char* path) {
    if (Counted("create")) return -1;
    const int fd = ::open(standin::HostPath(path).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd < 0) return -1;
    S().handles.insert(fd);
    // The name is there for good, its bytes not yet.
    if (standin::KeepingImages()) S().lastCommitted[standin::Inode(fd)] = {};
    return fd;
}

bool PlatformCommit(int fd) {
    if (Counted("commit") || ::fsync(fd) != 0) return false;
    if (standin::KeepingImages()) S().lastCommitted.erase(standin::Inode(fd));
    return true;
}

// link refuses an existing target, as the Windows rename does; a folder that
// refuses removal refuses taking the old name away, so nothing moves.
bool PlatformRenameNew(const char* from, const char* to) {
    if (Counted("rename") || S().refuseRemoval) return false;
    const std::string source = standin::HostPath(from);
    if (::link(source.c_str(), standin::HostPath(to).c_str()) != 0) return false;
    return ::unlink(source.c_str()) == 0;
}

// Whether a handle, the run's or another program's, is open on the file of inode `inode`.
static bool HeldOpen(ino_t inode) {
    for (const int fd : S().handles) {
        if (standin::Inode(fd) == inode) return true;
    }
    for (const int fd : S().heldByOthers) {
        if (standin::Inode(fd) == inode) return true;
    }
    return false;
}

// A POSIX rename replaces a read-only file, a link and a file held open too:
// refused here as on Windows, where the C runtime's opens leave others no
// right to delete. A folder that refuses removal refuses taking the old name away.
bool PlatformReplace(const char* from, const char* to) {
    if (Counted("replace") || S().refuseRemoval) return false;
    const std::string target = standin::HostPath(to);
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
        standin::Denied(target) || HeldOpen(st.st_ino))
        return false;
    return ::rename(standin::HostPath(from).c_str(), target.c_str()) == 0;
}

// lstat sees the link itself, so a dangling one is taken, as link refuses it.
bool PlatformNameTaken(const char* path) {
    if (Counted("taken")) return false;
    struct stat st;
    return ::lstat(standin::HostPath(path).c_str(), &st) == 0;
}

bool PlatformExists(const char* path) {
    if (Counted("exists")) return false;
    return ::access(standin::HostPath(path).c_str(), F_OK) == 0;
}

bool PlatformRemove(const char* path) {
    if (Counted("remove") || S().refuseRemoval) return false;
    return std::remove(standin::HostPath(path).c_str()) == 0;
}
