// The tree of an NTFS scan: the scanned entries linked to their parent folders by record and
// sequence number, orphans under "## Broken Links", and the rescan entries.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "../engine/engine_host.h"
#include "../settings/text_ids.h"
#include "ntfs.h"

namespace {

constexpr uint32_t RootRecord = 5;

// A folder the tree needs that no record holds: "## Broken Links" and the orphan folders.
std::unique_ptr<TFileRec> MadeUpFolder(TEngineHost& Host, std::string Name, TEntryKind Kind, uint32_t Location,
                                       TFileRec* Parent) {
  auto Folder = std::make_unique<TFileRec>();
  Folder->UpperName = Host.UpperCase(Name);
  const std::string Unicode = Host.AnsiToUtf8(Name);
  Folder->SetNames(std::move(Name), Unicode);
  Folder->Attributes = AttrFolder;
  Folder->Erased = 1;
  Folder->Location = Location;
  Folder->DamageKnown = false;
  Folder->Kind = Kind;
  Folder->Parent = Parent;
  return Folder;
}

}  // namespace

void TNTFS::BuildTree() {
  const size_t N = Pending.size();
  auto Key = [](uint32_t Location, uint16_t Sequence) { return (static_cast<uint64_t>(Location) << 16) | Sequence; };
  // Folders by record and sequence number, in the order they were scanned.
  std::unordered_map<uint64_t, std::vector<size_t>> Folders;
  for (size_t i = 0; i < N; ++i)
    if (Pending[i]->IsFolder()) Folders[Key(Pending[i]->Location, Pending[i]->Sequence)].push_back(i);
  // Positions in Pending, 32 bits wide: a scan files fewer entries than there are record numbers.
  const uint32_t None = UINT32_MAX;
  std::vector<uint32_t> ParentOf(N, None);
  for (size_t i = 0; i < N; ++i) {
    if (PendingParents[i] == RootRecord) continue;
    auto Found = Folders.find(Key(PendingParents[i], Pending[i]->ParentSequence));
    if (Found == Folders.end()) continue;
    for (size_t f : Found->second)
      if (Pending[i]->Location < MftRecordCount || Pending[f]->Location > MftRecordCount) {
        ParentOf[i] = static_cast<uint32_t>(f);
        break;
      }
  }
  // Parent references that lead round in a circle: the last entry of the circle, which would
  // close it, is filed as an orphan instead.
  std::vector<uint8_t> State(N, 0);  // 0 not seen, 1 on the current path, 2 done
  std::vector<size_t> Path;
  std::vector<bool> InCircle(N, false);
  for (size_t Start = 0; Start < N; ++Start) {
    Path.clear();
    size_t e = Start;
    while (e != None && State[e] == 0) {
      State[e] = 1;
      Path.push_back(e);
      e = ParentOf[e];
    }
    if (e != None && State[e] == 1) {
      const size_t Last = *std::max_element(std::find(Path.begin(), Path.end(), e), Path.end());
      ParentOf[Last] = None;
      InCircle[Last] = true;
    }
    for (size_t p : Path) State[p] = 2;
  }

  auto BrokenLinks = MadeUpFolder(Host, Host.AnsiText(TXT_BROKEN_LINKS), TEntryKind::BrokenLinks, NoLocation, &Root);
  std::unordered_map<uint32_t, TFileRec*> Orphans;              // by missing parent record
  std::unordered_map<uint64_t, std::vector<TFileRec*>> OrphanKeys;  // by record and sequence

  Entries.Reserve(N + 2);
  // Entries takes each entry over as it is linked; Pending lets go of them all at the end.
  auto Link = [&](TFileRec* Parent, TFileRec* Child) {
    Child->Parent = Parent;
    Entries.AddUniqueChild(Child);
  };
  auto OrphanFolder = [&](uint32_t Missing, uint16_t Sequence) {
    auto Found = Orphans.find(Missing);
    if (Found != Orphans.end()) return Found->second;
    char Number[16];
    snprintf(Number, sizeof(Number), "%08u", Missing);
    TFileRec* O = MadeUpFolder(Host, Host.FormatAnsiText(TXT_ORPHAN_FOLDER, {std::string(Number)}), TEntryKind::Orphan,
                               Missing, BrokenLinks.get())
                      .release();
    O->Sequence = Sequence;
    Entries.AddChild(O);
    Orphans[Missing] = O;
    OrphanKeys[Key(Missing, Sequence)].push_back(O);
    return O;
  };

  // The names index is far larger than the processor's cache: the place of an entry filed a few
  // steps later is fetched while this one is filed.
  constexpr size_t Ahead = 8;
  for (size_t i = 0; i < N; ++i) {
    if (i + Ahead < N) {
      const size_t j = i + Ahead;
      if (PendingParents[j] == RootRecord)
        Entries.Prefetch(&Root, Pending[j]->UpperName);
      else if (ParentOf[j] != None)
        Entries.Prefetch(Pending[ParentOf[j]].get(), Pending[j]->UpperName);
    }
    TFileRec* E = Pending[i].get();
    const uint32_t P = PendingParents[i];
    if (P == RootRecord) {
      Link(&Root, E);
    } else if (ParentOf[i] != None) {
      Link(Pending[ParentOf[i]].get(), E);
    } else if (InCircle[i]) {
      Link(OrphanFolder(P, E->Sequence), E);
    } else {
      // No scanned folder fits; an orphan folder made earlier may (it counts as a folder too).
      TFileRec* F = nullptr;
      auto Found = OrphanKeys.find(Key(P, E->ParentSequence));
      if (Found != OrphanKeys.end())
        for (TFileRec* o : Found->second)
          if (E->Location < MftRecordCount || o->Location > MftRecordCount) {
            F = o;
            break;
          }
      Link(F != nullptr ? F : OrphanFolder(P, E->Sequence), E);
    }
  }
  for (auto& E : Pending) (void)E.release();
  std::vector<std::unique_ptr<TFileRec>>().swap(Pending);
  std::vector<uint32_t>().swap(PendingParents);
  if (BrokenLinks->FirstChild != nullptr) {
    Entries.AddUniqueChild(BrokenLinks.release());
  }
}

void TNTFS::AddRescanEntries() {
  const std::string Name = RescanEntryText(Host.AnsiText(TXT_RESCAN_DISK));
  const std::string UpperName = Host.UpperCase(Name);
  const std::string Unicode = Host.AnsiToUtf8(Name);
  auto Add = [&](TFileRec* Folder) {
    auto* r = new TFileRec;
    r->SetNames(Name, Unicode);
    r->UpperName = UpperName;
    r->Erased = 1;
    r->Location = NoLocation;
    r->DamageKnown = false;
    r->Kind = TEntryKind::Rescan;
    r->Parent = Folder;
    Entries.AddChild(r);
  };
  Add(&Root);
  const int32_t Count = Entries.Count();
  for (int32_t i = 0; i < Count; ++i)
    if (Entries.Get(i)->IsFolder()) Add(Entries.Get(i));
}
