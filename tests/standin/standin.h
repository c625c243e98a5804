// Controls of the scripted platform stand-in that the native tests link in
// place of the Windows API. Files stay real files below a temporary folder;
// dialogs, the INI lookup and injected failures are scripted here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

struct Dialog {
    std::string caption;
    std::string text;
    unsigned style;
};

struct Lookup {
    std::string section, key, fallback, file;
    unsigned size;
};

enum class Fault {
    Fail,   // the call reports an error and does nothing
    Short,  // a read or write moves only half of what was asked, then reports that
};

// Starts a fresh script. Windows paths are mapped so: "C:\x" and "\x" below
// `driveRoot`, relative paths below `currentDir`; '\' becomes '/'.
void Reset(const std::string& driveRoot, const std::string& currentDir);

// Answers of the dialogs in their order; once used up, every dialog gets OK.
void AnswerDialogs(std::vector<int> answers);
// The "SaveDir" value; without one the lookup yields its fallback, as for a
// missing INI file, section or key.
void SetIniValue(std::optional<std::string> value);
// Fails platform call number `index` (1-based, dialogs and the INI lookup not
// counted), or the `occurrence`th call of the operation called `name`.
void FailCall(int index, Fault fault = Fault::Fail);
void FailCall(const std::string& name, int occurrence, Fault fault = Fault::Fail);
// Opens of this host path for writing fail, as a read-only file's do for a
// user who is not root.
void DenyWrite(const std::string& hostPath);

const std::vector<Dialog>& Dialogs();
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
