// What the seam's contract needs around the seam itself, and what differs
// between the stand-in and Windows: where a row's files live, and how a file
// is made that exists but will not open.
#pragma once

#include <string>

// A new empty folder for row `index`, made the current one: a row's files are bare names.
bool EnterRowFolder(int index);
// The name as std::fopen and the like must see it, to lay out and read back a row's files.
std::string HostPath(const char* name);
bool MakeFolder(const char* name);
// Keeps the existing file `name` from opening (through the seam) until ReleaseHeld.
bool HoldUnopenable(const char* name);
void ReleaseHeld();
// Removes what the rows left.
void LeaveRowFolders();
