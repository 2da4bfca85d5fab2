// Opening a folder the way the host's listings do, and walking a volume's tree folder by folder.
#pragma once

#include <functional>
#include <string>

#include "file_rec.h"
#include "file_system.h"

// The host's find data holds at most this many characters of a name: a folder is entered by
// the name the file manager was given.
constexpr size_t HostNameLength = 259;

// Makes Engine's tree hold Folder ("X:\A\B\", upper case), read afresh when Mode says so, and
// finds it there; First is its first entry (nullptr when it is empty). A folder that the scan
// passed but the tree does not hold drops the tree, so that the next visit scans afresh.
bool OpenFolder(TFileSystem& Engine, const std::string& Folder, TScanMode Mode, TFileRec*& First);

// OpenFolder for a folder named by Unicode names: Folder is "X:\A\B\" in UTF-8, any case.
// Each folder on the way is opened in turn and the next one found among its children's Unicode
// names. EnginePath: the folder as OpenFolder names it (the ANSI names, upper case).
bool OpenUnicodeFolder(TFileSystem& Engine, const std::string& Folder, TScanMode Mode, TFileRec*& First,
                       std::string& EnginePath);
// The child of Folder (an opened folder) whose Unicode name is Name (UTF-8) in any case.
TFileRec* FindUnicodeEntry(const TFileSystem& Engine, const TFileRec* Folder, const std::string& Name);
// Name (UTF-8) cut to the Units UTF-16 units a host's find data holds, never inside a pair.
std::string CutToUnits(const std::string& Name, size_t Units);

// Called for each entry of each folder the walk reaches (Folder: "X:\A\", as the walk built
// it), before the walk enters the entry when it is a folder; false ends the walk.
using TVisitEntry = std::function<bool(const std::string& Folder, TFileRec& Entry)>;
// Called after each folder below the first has been scanned, found or not.
using TFolderScanned = std::function<void(const std::string& Folder, bool Found)>;

struct TTreeWalkLimits {
  int MaxDepth = 1 << 30;    // levels below the first folder
  int MaxFolders = 1 << 30;  // folders scanned, the first one included
  bool EnterContentFolder = true;  // false: the folder of files found by content is listed, not entered
};

struct TTreeWalk {
  bool Found = false;         // the first folder opened
  bool LimitReached = false;  // the limits left a folder out
  bool Stopped = false;       // a visit ended the walk
  int Folders = 0;            // folders opened, the first one included
  std::string Missing;        // the first folder below the first that did not open
};

// Scans and visits every folder below Folder ("X:\A\", which Engine has opened, First its first entry),
// children after the entry that names them, each scanned as a listing scans it. Folders the
// limits leave out are skipped, as are folders that do not open; their siblings are walked.
TTreeWalk WalkTreeBelow(TFileSystem& Engine, const std::string& Folder, TFileRec* First, const TVisitEntry& Visit,
                        const TTreeWalkLimits& Limits = {}, const TFolderScanned& Scanned = nullptr);
// The same from a folder not yet opened ("X:\A\", any case).
TTreeWalk WalkTree(TFileSystem& Engine, const std::string& Folder, const TVisitEntry& Visit,
                   const TTreeWalkLimits& Limits = {});
