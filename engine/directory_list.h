// Every entry record of an engine's tree, in the order they were made, and the linker that files
// each into its folder. The records are freed only when the engine says so (ClearAndDispose,
// DisposeChildren); destroying the list, like Clear, forgets them without freeing them, so the
// engine's destructor and ClearTree dispose of them first. Filing is linear in the number of entries: each folder keeps
// its last child, and one table indexes the children of every folder by their upper-case names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_rec.h"

class TDirectoryList {
 public:
  TDirectoryList() = default;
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

  // Gives Rec, before it is linked, a name no sibling has: "name (n).ext". Renames Rec when it is
  // erased, else the sibling it meets.
  void MakeUniqueName(TFileRec* Rec);

  // MakeUniqueName, then AddChild: the way an engine files a new record. When no sibling has
  // the record's name, the folder is looked up and the name hashed once for both.
  void AddUniqueChild(TFileRec* Rec);

  // Starts fetching the part of the names index that filing a record named UpperName under
  // Folder will look at: for a caller that knows what it files next.
  void Prefetch(const TFileRec* Folder, const std::string& UpperName) const {
    if (!NameSlots.empty()) __builtin_prefetch(&NameSlots[NameHash(Folder, UpperName) & (NameSlots.size() - 1)]);
  }

  // The child of Folder whose UpperName equals Name, the first so named; nullptr when none.
  TFileRec* FindChild(const TFileRec* Folder, const std::string& UpperName) const;

 private:
  struct TFolderIndex {
    TFileRec* LastChild = nullptr;
    // Per colliding name: the number below which every "name (n)" is taken. Names are only ever
    // added (a renamed sibling gives up the plain name, never a numbered one), so it only grows.
    std::unordered_map<std::string, int> NextNumber;
  };
  TFolderIndex& IndexOf(TFileRec* Folder);
  const TFolderIndex* FindIndex(const TFileRec* Folder) const;
  void Grow();
  // Makes the names index fit its names and More besides, filled to Load quarters at most.
  void Rehash(size_t More, size_t Load);
  void Rename(TFileRec* Rec, const std::string& NewName);

  // The names index of the indexed folders: open addressing with linear probing, one slot per
  // name of a folder, holding the first child so named. A slot's key is its record's Parent and
  // UpperName, which do not change while it is filed (Rename takes it out first). 16 bytes a
  // slot, no allocation per entry.
  struct TNameSlot {
    TFileRec* Rec = nullptr;  // nullptr: empty; Removed: taken out
    uint64_t Hash = 0;
  };
  static uint64_t NameHash(const TFileRec* Folder, const std::string& UpperName);
  TFileRec* FindName(const TFileRec* Folder, const std::string& UpperName) const {
    return FindName(Folder, UpperName, NameHash(Folder, UpperName));
  }
  TFileRec* FindName(const TFileRec* Folder, const std::string& UpperName, uint64_t Hash) const;
  // Files Rec under its name unless a sibling holds that name already.
  void AddName(TFileRec* Rec) { AddName(Rec, NameHash(Rec->Parent, Rec->UpperName)); }
  void AddName(TFileRec* Rec, uint64_t Hash);
  void RemoveName(TFileRec* Rec, const std::string& UpperName);
  std::vector<TNameSlot> NameSlots;  // a power of two long, or empty
  size_t NameSlotsTaken = 0;         // names and removed slots

  std::vector<TFileRec*> Items;
  int32_t Slots = 0;  // grows in steps of 1024
  std::unordered_map<const TFileRec*, TFolderIndex> Folders;
  // The folder IndexOf gave last, and its index (elements of Folders stay where they are).
  const TFileRec* LastFolder = nullptr;
  TFolderIndex* LastIndex = nullptr;
};

// "Name (n)" for a folder or a name without a dot, else "base (n).ext" at the last dot.
std::string Decorate(const std::string& Name, int n, bool IsFolder);
