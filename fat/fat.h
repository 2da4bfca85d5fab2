// The FAT12/FAT16/FAT32 engine: boot sector and allocation table, and the lazy scan of folders
// for erased entries.
#pragma once

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../engine/byte_reader.h"
#include "../engine/file_system.h"
#include "fat_layout.h"
#include "fat_options.h"

// Long and short names of directory entries, in the host's code pages.
// The most a long name holds: 255 units, in 20 entries of 13.
constexpr uint32_t MaxLongNameEntries = 20;
constexpr size_t MaxLongNameUnits = 255;

// The name of a directory entry as it is read: in the ANSI code page, and in UTF-16 as the disk
// holds long names (short names come in through the OEM code page).
struct TFatName {
  std::string Ansi;
  std::u16string Units;
  uint32_t Entries = 0;   // long-name entries taken
  bool Overlong = false;  // more entries or units than a long name has: no good name
  bool Empty() const { return Ansi.empty() && Units.empty(); }
  void Clear() {
    Ansi.clear();
    Units.clear();
    Entries = 0;
    Overlong = false;
  }
};

class TFatNames {
 public:
  // Takes the characters a name may hold from Host's ANSI code page.
  explicit TFatNames(TEngineHost& AHost);
  // The characters of one long-name entry put before Name: its units, and their ANSI form. A name
  // of more than MaxLongNameEntries entries or MaxLongNameUnits units is marked Overlong and
  // grows no further.
  void PrependLongNamePart(const TByteReader& Entry, TFatName& Name) const;
  // Checks the entry's 8.3 name and completes LongName with it: the 8.3 name itself when
  // LongName is empty, else the extension a long name without one lacks.
  bool ParseShortName(const TByteReader& Entry, TFatName& LongName) const;
  bool IsValidName(const std::string& Name) const;
  bool IsValidName(const std::u16string& Units) const;

 private:
  TEngineHost& Host;
  std::array<bool, 256> ValidCharacters{};
};

// How the clusters of the entry being read follow each other.
enum class TReadMode : uint8_t {
  None,             // no entry read yet
  FollowTable,      // an existing file: its chain in the table
  Consecutive,      // an erased file: the clusters after its first (the cluster page's view)
  ConsecutiveFree,  // an erased file in smart mode: the free clusters after its first
};

class TFAT : public TFileSystem {
 public:
  std::array<uint8_t, FatBoot::Size> BootSector{};
  uint8_t FatType = Fat12;
  uint8_t FatBits = 12;
  uint32_t EndOfChain = 0xFF8;
  uint32_t FatSectors = 0;
  uint32_t FirstDataSector = 0;
  std::vector<uint8_t> FatBuffer;
  int64_t CachedFatSector = -1;
  TFatOptions Options;

  TFAT(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context);

  TFatNames Names;
  const TFTChecker* FileTypes;

  int32_t FiledEntries = 0;  // files and folders the scans filed in the tree
  TReadMode ReadMode = TReadMode::None;
  int32_t LastIndex = -1;
  uint32_t CurrentCluster = 0;

  std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) override;
  bool OpenVolume() override;
  std::unique_ptr<TCarveDisk> MakeCarveDisk() override;
  bool ScanPath(const std::string& Path, TScanMode Mode) override;
  void FillDiskPage(TPropertyPage& Page) override;
  TClusterMap FillClusterPage(TPropertyPage& Page, const TFileRec& Entry) override;
  bool BeginRead(TFileRec& Entry) override;
  bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) override;
  void EndRead(TFileRec&) override {}
  void ClearTree() override;
  void AnalyzeEntry(TFileRec& Entry) override;
  bool RecoverEntry(TFileRec& Entry, const std::string& Target, bool AHostMode) override;
  void LoadDefaultOptions() override;

  uint8_t DamagePercent(uint32_t Start, uint32_t Size);
  void MatchFileType(TFileRec& Entry, uint32_t Size);
  bool MatchFolder(TFileRec& Entry);
  static bool IsFolderStart(const TByteReader& Sector);
  static bool DotEntryMatches(const TFileRec& Entry, const TByteReader& Sector);
  // Start clusters whose low 16 bits are those of Location, upper halves 0, 1, ... in order.
  std::vector<uint32_t> Candidates(uint32_t Location) const;
  // A file whose start cluster may have lost its upper half, or was found by type.
  static bool Uncertain(const TFileRec& Entry) { return Entry.Location <= 0xFFFF || Entry.HasMark(MarkStartByType); }

  // How an erased file's start cluster was found.
  enum class TStartFound : uint8_t {
    Stored,     // as the entry holds it (or the only cluster its low half can be)
    FileType,   // the candidate whose first sector the signature table accepts for its type
    Folder,     // an erased folder's: the candidate that starts with its "." and ".." entries
    Inferred,   // the candidate the allocation singles out
    Uncertain,  // the best of candidates about equally likely; Others are the rest
  };
  struct TStartDecision {
    uint32_t Start = 0;
    TStartFound How = TStartFound::Stored;
    std::vector<uint32_t> Others;  // the other candidates, best first
  };
  // The inferred starts, by the tree's records, and the folders whose files were decided.
  std::unordered_map<const TFileRec*, TStartDecision> StartDecisions;
  std::unordered_set<const TFileRec*> InferredFolders;
  // The decision on Entry (the tree's record or a copy of it), nullptr when none was made.
  const TStartDecision* StartDecisionOf(const TFileRec& Entry) const;
  // Whether Entry's start is one to infer: an erased FAT32 file of a volume of more than 65,536
  // clusters whose entry holds no upper half and whose type did not find it, inference on.
  bool InferenceApplies(const TFileRec& Entry) const;
  // Decides the starts of every erased file of Folder to infer, once per folder, and sets
  // Entry's Location to its own.
  void InferStart(TFileRec& Entry);
  void InferFolderStarts(TFileRec& Folder);
  void ForgetInferences();
  uint32_t TypeMatchedStart(const TFileRec& Entry);
  uint32_t ClustersOf(uint32_t Size) const;
  // The first free cluster from From on (0: none); the cluster after Clusters free clusters
  // from Start, stepping over those in use.
  uint32_t NextFreeCluster(uint64_t From);
  uint64_t FreeRunEnd(uint32_t Start, uint32_t Clusters);
  // A telling record of another type that accepts the sector (empty: none).
  std::string OtherTypeOf(const std::string& Extension, const uint8_t* Sector, uint32_t Length) const;
  // How the page tells the way Entry's start cluster was found.
  std::string StartFoundText(const TFileRec& Entry) const;
  // Whether the sector starts the zip archive or compound document a file of Extension is.
  bool ContainerOf(const std::string& Extension, const uint8_t* Sector, uint32_t Length) const;

  bool ReadBootSector();
  uint32_t GetFatEntry(uint32_t Cluster);
  uint64_t ClusterToSector(uint32_t Cluster) const;
  // Reads a chain (or its first cluster only) into Data; stops at a cluster it has read already
  // and after MaxChainBytes.
  bool ReadChain(uint32_t Start, bool FirstOnly, std::vector<uint8_t>& Data);
  bool ReadRootDirectory(std::vector<uint8_t>& Data);
  void ParseDirectory(const std::vector<uint8_t>& Data, bool IsRoot, TFileRec* Folder);
  // Files the entries of one folder's directory data handed over in pieces as they are read, as
  // ParseDirectory files the whole: a long name may begin in one piece and end in the next.
  class TDirectoryParser {
   public:
    TDirectoryParser(TFAT& AEngine, TFileRec* AFolder, bool IsRoot)
        : Engine(AEngine), Folder(AFolder), SkipBytes(IsRoot ? 0 : 2 * FatDirEntry::Size) {}
    // The next Size bytes of the data; an entry may begin in one piece and end in the next.
    void Feed(const uint8_t* Data, size_t Size);

   private:
    void Step(const TByteReader& Entry);
    void FileShortEntry(const TByteReader& Entry);
    TFAT& Engine;
    TFileRec* Folder;
    size_t SkipBytes;  // a subfolder begins with "." and ".."
    bool Stopped = false;  // at the end mark
    uint8_t Carry[FatDirEntry::Size] = {};
    size_t CarryBytes = 0;
    // The long-name entries met so far before the next short entry.
    bool InLongName = false;
    TFatName LongName;
    uint8_t Checksum = 0;
    bool Mismatch = false;
  };
  // Reads the chain from Start as ReadChain does, contiguous clusters together, and files the
  // folder's entries while it reads, so that the chain is never held whole. A read that fails
  // takes back what was filed, as though nothing had been read. Bytes: the bytes of the chain
  // (0 after a failure).
  bool ScanChain(uint32_t Start, bool IsRoot, TFileRec* Folder, uint32_t& Bytes);
  // The clusters of the chain from Start, as ReadChain follows it; empty when Start is no cluster.
  std::vector<uint32_t> ChainClusters(uint32_t Start);
  void AddEntry(TFileRec* Rec);
  uint32_t FirstCluster(const TByteReader& Entry) const;
  // The plausibility checks a short entry must pass to be filed.
  bool Plausible(const TByteReader& Entry) const;
  // A cluster whose every entry (up to an end mark) is a long-name entry or a plausible short one.
  bool LooksLikeDirectory(const std::vector<uint8_t>& Cluster) const;
  static bool HasEndMark(const uint8_t* Cluster, size_t Size);
  // An erased folder's first cluster and the free clusters after it that continue it, each filed
  // as it is read; false when the first cannot be read.
  bool ScanErasedFolder(uint32_t Start, TFileRec* Folder);

  uint16_t ReservedSectors() const { return TByteReader(BootSector.data(), BootSector.size()).U16(FatBoot::ReservedSectors); }
  uint8_t NumberOfFats() const { return BootSector[FatBoot::NumberOfFats]; }
  uint32_t RootDirSectors() const;
  uint32_t FirstRootSector() const;

  // A folder holds at most 65,536 entries of 32 bytes: no folder's chain is read beyond that.
  static constexpr uint32_t MaxChainBytes = 65536 * 32;
};
