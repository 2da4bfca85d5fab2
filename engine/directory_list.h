// Every entry record of an engine's tree, in the order they were made, and the linker that files
// each into its folder. The records are freed only when the engine says so (ClearAndDispose,
// DisposeChildren); destroying the list, like Clear, forgets them without freeing them, so the
// engine's destructor and ClearTree dispose of them first. Filing is linear in the number of entries: each folder keeps
// its last child, and one table indexes the children of every folder by their upper-case names.
//
// Every entry has two names, each unique among its siblings: the ANSI name (Name, compared by the
// host's ANSI upper case) and the Unicode name (UnicodeName, compared by UnicodeUpperCase). They
// are made unique apart, the same way, so that the ANSI names are what they would be without the
// Unicode ones. A second table indexes the Unicode names of the entries that need it: an entry
// whose Unicode name is its ANSI name in ASCII is found through the first table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_rec.h"

class TEngineHost;

class TDirectoryList {
 public:
  // Names it renames are put in upper case by Host, as the engine's own.
  explicit TDirectoryList(TEngineHost& AHost) : Host(AHost) {}
  ~TDirectoryList();
  TDirectoryList(const TDirectoryList&) = delete;
  TDirectoryList& operator=(const TDirectoryList&) = delete;

  // Keeps Rec with the records that ClearAndDispose frees; does not touch the tree.
  void Add(TFileRec* Rec);
  // Add, and links Rec as the last child of Rec->Parent (when it has one).
  void AddChild(TFileRec* Rec);
  TFileRec* Get(int32_t Index) const { return Items[static_cast<size_t>(Index)]; }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  int32_t Capacity() const { return Slots; }
  // Room for More records and their names, so that filing them grows neither table.
  void Reserve(size_t More);
  // Forgets the records without freeing them.
  void Clear();
  // Frees every record, then forgets them.
  void ClearAndDispose();
  // Frees the records from position From on, which must be all the children of Folder, filed
  // while it had none: Folder is left without children, as before they were filed.
  void DisposeChildren(TFileRec* Folder, int32_t From);

  // Gives Rec, before it is linked, names no sibling has: "name (n).ext", the ANSI and the
  // Unicode name each on its own. Renames Rec when it is erased, else the sibling it meets.
  void MakeUniqueName(TFileRec* Rec);

  // MakeUniqueName, then AddChild: the way an engine files a new record. When no sibling has
  // the record's name, the folder is looked up and the name hashed once for both.
  void AddUniqueChild(TFileRec* Rec);

  // Starts fetching the part of the names index that filing a record named UpperName under
  // Folder will look at: for a caller that knows what it files next.
  void Prefetch(const TFileRec* Folder, const std::string& UpperName) const {
    AnsiNames.Prefetch(NameHash(Folder, UpperName));
  }

  // The child of Folder whose UpperName equals Name, the first so named; nullptr when none.
  TFileRec* FindChild(const TFileRec* Folder, const std::string& UpperName) const;
  // The child of Folder whose Unicode name has the upper case UnicodeUpper (UnicodeUpperCase).
  TFileRec* FindUnicodeChild(const TFileRec* Folder, const std::string& UnicodeUpper) const;

 private:
  TEngineHost& Host;
  struct TFolderIndex {
    TFileRec* LastChild = nullptr;
    // Per colliding name: the number below which every "name (n)" is taken. Names are only ever
    // added (a renamed sibling gives up the plain name, never a numbered one), so it only grows.
    std::unordered_map<std::string, int> NextNumber;
    std::unordered_map<std::string, int> NextUnicodeNumber;  // the same for the Unicode names
  };
  TFolderIndex& IndexOf(TFileRec* Folder);
  const TFolderIndex* FindIndex(const TFileRec* Folder) const;
  void Grow();
  void Rename(TFileRec* Rec, const std::string& NewName);
  void RenameUnicode(TFileRec* Rec, const std::string& NewName);
  void MakeUniqueUnicodeName(TFileRec* Rec, TFolderIndex& Index);

  // A names index of the indexed folders: open addressing with linear probing, one slot per
  // name of a folder, holding the first child so named. A slot's key is its record's Parent and
  // upper-case name, which do not change while it is filed (renaming takes it out first). 16
  // bytes a slot, no allocation per entry.
  class TNameTable {
   public:
    explicit TNameTable(bool AUnicode) : Unicode(AUnicode) {}
    TFileRec* Find(const TFileRec* Folder, const std::string& Key, uint64_t Hash) const;
    // Files Rec under Key unless a sibling holds that name already.
    void Add(TFileRec* Rec, const std::string& Key, uint64_t Hash);
    void Remove(const TFileRec* Rec, uint64_t Hash);
    // Makes the table fit its names and More besides, filled to Load quarters at most.
    void Rehash(size_t More, size_t Load);
    void Reserve(size_t More) {
      if ((Taken + More) * 4 > Slots.size() * 3) Rehash(More, 3);
    }
    void Prefetch(uint64_t Hash) const {
      if (!Slots.empty()) __builtin_prefetch(&Slots[Hash & (Slots.size() - 1)]);
    }
    void Clear();

   private:
    struct TNameSlot {
      TFileRec* Rec = nullptr;  // nullptr: empty; Removed: taken out
      uint64_t Hash = 0;
    };
    bool HasKey(const TFileRec* Rec, const std::string& Key) const;
    const bool Unicode;                // keys: UnicodeUpperCase of UnicodeName, else UpperName
    std::vector<TNameSlot> Slots;      // a power of two long, or empty
    size_t Taken = 0;                  // names and removed slots
  };
  static uint64_t NameHash(const TFileRec* Folder, const std::string& UpperName);
  // Whether Rec's Unicode name is found through the ANSI names: its ASCII Name itself.
  static bool UnicodeIsAnsi(const TFileRec* Rec);
  static std::string UnicodeKey(const TFileRec* Rec);
  TFileRec* FindName(const TFileRec* Folder, const std::string& UpperName) const {
    return AnsiNames.Find(Folder, UpperName, NameHash(Folder, UpperName));
  }
  TFileRec* FindUnicodeName(const TFileRec* Folder, const std::string& UnicodeUpper) const;
  // Files Rec under its names unless a sibling holds one already.
  void AddName(TFileRec* Rec) { AddName(Rec, NameHash(Rec->Parent, Rec->UpperName)); }
  void AddName(TFileRec* Rec, uint64_t Hash);
  void AddUnicodeName(TFileRec* Rec);
  void RemoveName(TFileRec* Rec, const std::string& UpperName);
  void RemoveUnicodeName(TFileRec* Rec);
  TNameTable AnsiNames{false};
  TNameTable UnicodeNames{true};

  std::vector<TFileRec*> Items;
  int32_t Slots = 0;  // grows in steps of 1024
  std::unordered_map<const TFileRec*, TFolderIndex> Folders;
  // The folder IndexOf gave last, and its index (elements of Folders stay where they are).
  const TFileRec* LastFolder = nullptr;
  TFolderIndex* LastIndex = nullptr;
};

// "Name (n)" for a folder or a name without a dot, else "base (n).ext" at the last dot.
std::string Decorate(const std::string& Name, int n, bool IsFolder);
