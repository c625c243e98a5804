// Controls of the scripted platform stand-in that the native tests link in
// place of the Windows API. Files stay real files below a temporary folder;
// dialogs, the INI lookup and injected failures are scripted here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace standin {

struct Dialog {
    std::string caption;
    std::string text;
    unsigned style;
    int callsBefore;  // counted platform calls made before it: a stop at the next is a stop at the dialog
};

struct Lookup {
    std::string section, key, fallback, file;
    unsigned size;
};

enum class Fault {
    Fail,   // the call reports an error and does nothing
    Short,  // a read or write moves only half of what was asked, then reports that
    End,    // a read finds the end of the file: it moves nothing and reports 0
};

// Starts a fresh script. Windows paths are mapped so: "C:\x" and "\x" below
// `driveRoot`, relative paths below `currentDir`; '\' becomes '/'.
void Reset(const std::string& driveRoot, const std::string& currentDir);

// Answers of the dialogs in their order; once used up, every dialog gets OK.
void AnswerDialogs(std::vector<int> answers);
// The "SaveDir" value; without one the lookup yields its fallback, as for a
// missing INI file, section or key. `state` NotNameable: the value has a
// character the system's code page lacks; Unreadable: the INI is there but
// would not be read. Either way the lookup says so instead of giving a value.
void SetIniValue(std::optional<std::string> value, IniState state = IniState::Found);
// The "SaveDir" value of one section alone, in place of the one above.
void SetIniValueOf(const std::string& section, std::optional<std::string> value);
// Fails platform call number `index` (1-based, dialogs and the INI lookup not
// counted), or the `occurrence`th call of the operation called `name`; both
// may be set, each with its own fault.
void FailCall(int index, Fault fault = Fault::Fail);
void FailCall(const std::string& name, int occurrence, Fault fault = Fault::Fail);
// How a run is stopped at a call, as if the program ended there.
enum class Stop {
    Process,  // the process died: no later call happens, every byte written so far stays
    Torn,     // as Process, and a write stopped at has moved half of its bytes
    Power,    // the power failed: as Process, and every write to a file since its last commit is lost
};

// From call `index` on (1-based, counted as for FailCall) every counted call
// does nothing and reports failure: what follows is the engine unwinding,
// harmless to the files, so they are left as the stopped run left them.
void StopAt(int index, Stop model);
// Removals and renames fail, as in a folder that lets files be made and
// written but not taken away.
void RefuseRemoval(bool refuse);
// Opens of this host path for writing fail, as a read-only file's do for a
// user who is not root.
void DenyWrite(const std::string& hostPath);

// Another program at work beside the run, at a scripted moment: `bytes` put
// at `hostPath` (made, or written over in place as the unlockers write), and
// with `holdOpen` the file then held open, as a program at its closing dialog
// holds the save, until the next Reset. At dialog `dialog` (1-based) while it
// is open, or just before the `occurrence`th call of the operation `name`.
void AtDialog(int dialog, const std::string& hostPath, std::vector<unsigned char> bytes, bool holdOpen = false);
void BeforeCall(const std::string& name, int occurrence, const std::string& hostPath, std::vector<unsigned char> bytes,
                bool holdOpen = false);

const std::vector<Dialog>& Dialogs();
// How many dialogs had been shown when PlatformStart was first called; -1: never.
int DialogsBeforeStart();
const std::vector<Lookup>& Lookups();
// Names of the counted platform calls, in order ("alloc", "open", "read", ...).
const std::vector<std::string>& Calls();
bool Injected();  // whether the scripted failure was reached
int OpenHandles();
int LiveAllocations();

std::string HostPath(const char* windowsPath);

// The dialogs shown so far, one "[text / style]" each, for failure messages.
std::string DescribeDialogs();

}  // namespace standin
