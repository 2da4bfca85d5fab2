// The recovery writer: an entry's clusters, read through its engine, become a file of exactly the
// entry's size on another disk, with the entry's dates.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine_host.h"
#include "file_system.h"
#include "safe_name.h"
#include "unicode_text.h"

bool TFileSystem::StartRecovery(const std::string& Target, bool AHostMode, std::string& Folder, std::string& Name) {
  Outcome = TRecoveryOutcome::Written;
  if (!OpenVolume()) {
    Outcome = TRecoveryOutcome::ReadError;
    return false;
  }
  Running = true;
  HostMode = AHostMode;
  DestinationRecorded = false;
  SetCancelled(false);
  const size_t Split = Target.find_last_of("\\:");
  Folder = Split == std::string::npos ? std::string() : Target.substr(0, Split + 1);
  Name = Split == std::string::npos ? Target : Target.substr(Split + 1);
  if (HostMode) {
    LoadDefaultOptions();
  } else if (!Host.ChooseDestination(*this, Folder)) {
    CloseVolume();
    Outcome = TRecoveryOutcome::Skipped;
    return false;
  }
  return true;
}

void TFileSystem::EndRecovery() {
  if (!HostMode) Host.HideProgress();
  CloseVolume();
}

bool TFileSystem::RecoverEntry(TFileRec& Entry, const std::string& Target, bool AHostMode) {
  TSaveRec Save;
  Save.Entry = &Entry;
  ProgressTotal = static_cast<int64_t>(BytesPerCluster != 0 ? Entry.Size / BytesPerCluster : 0) + 1;
  if (!StartRecovery(Target, AHostMode, Save.Folder, Save.Name)) return false;
  const bool Result = SaveEntry(Save);
  EndRecovery();
  return Result;
}

bool TFileSystem::PrepareTarget(TSaveRec& Save) {
  if (!Running) return false;
  return Host.ConfirmTarget(*this, Save.Folder, Save.Name);
}

bool TFileSystem::SaveEntry(TSaveRec& Save) {
  // The name came from the scanned disk: it may only name a file inside the chosen folder. The
  // rules apply to its UTF-16 form, the one the file is created with.
  Save.Name = Utf16ToUtf8(SafeFileNameUtf16(Utf8ToUtf16(Save.Name)));
  // A chosen folder may not exist yet: it and the folders above it are made first.
  std::string Failed;
  if (!Host.CreateFolders(Save.Folder, Failed)) {
    if (!HostMode) Host.CannotCreateFolder(Failed);
    Outcome = TRecoveryOutcome::WriteError;
    Running = false;
    return false;
  }
  if (!HostMode && !PrepareTarget(Save)) {
    Outcome = TRecoveryOutcome::Skipped;
    return false;
  }
  Save.Stream = Host.CreateTarget(Save.Folder + Save.Name);
  if (!Save.Stream) {
    if (!HostMode) Host.CannotCreate(Save.Folder + Save.Name);
    Outcome = TRecoveryOutcome::WriteError;
    return false;
  }
  if (!HostMode && !DestinationRecorded) {
    DestinationRecorded = true;
    Host.DestinationUsed(*this);
  }
  WriteEntryData(Save);
  return Running;
}

void TFileSystem::WriteEntryData(TSaveRec& Save) {
  TFileRec& Entry = *Save.Entry;
  if (BytesPerCluster != 0 && BeginSource(Entry)) {
    std::vector<uint8_t> Buffer(BytesPerCluster);
    const uint64_t Clusters = Entry.Size / BytesPerCluster + (Entry.Size % BytesPerCluster != 0 ? 1 : 0);
    // Clusters are numbered in 32 bits (16 TiB of 4 KiB clusters); what lies beyond, and what
    // the engine has no source for, is not written: the file ends where its data does, and the
    // caller is told that the rest could not be read.
    const uint64_t N = std::min<uint64_t>({Clusters, SourceReadable(Entry), uint64_t{UINT32_MAX} + 1});
    if (N < Clusters && Outcome == TRecoveryOutcome::Written) Outcome = TRecoveryOutcome::ReadError;
    uint64_t Steps = 0;
    for (uint64_t i = 0; i < N; ++Steps) {
      const int Percent = ProgressTotal > 0 ? static_cast<int>(std::min<int64_t>(
                                                  100, 100 * (Save.ClustersBefore + static_cast<int64_t>(i)) / ProgressTotal))
                                            : 0;
      if (!HostMode) {
        if (Steps % 20 == 0) {
          Host.ProcessProgressMessages();
          if (Cancelled) break;
        }
        Host.SetProgressPercent(Percent);
      } else if (Host.HostProgress(Percent)) {
        Running = false;
        Outcome = TRecoveryOutcome::Aborted;
        break;
      }
      // A hole of the stream is skipped over on the target, which keeps it a hole where it can;
      // the last cluster is always written, so that the file has its size on every target.
      const uint64_t Hole = i + 1 < N ? std::min<uint64_t>(SourceHoles(Entry, i), N - 1 - i) : 0;
      if (Hole > 0) {
        if (!Save.Stream->Skip(Hole * BytesPerCluster)) {
          Outcome = TRecoveryOutcome::WriteError;
          Running = false;
          break;
        }
        i += Hole;
        continue;
      }
      if (!ReadSource(Entry, static_cast<uint32_t>(i), Buffer.data())) {
        // The copy goes on so that the rest comes back; the gap is zeros and the caller is told.
        std::fill(Buffer.begin(), Buffer.end(), 0);
        if (Outcome == TRecoveryOutcome::Written) Outcome = TRecoveryOutcome::ReadError;
      }
      const size_t Bytes = i + 1 < Clusters ? BytesPerCluster : static_cast<size_t>(Entry.Size - (Clusters - 1) * BytesPerCluster);
      if (!Save.Stream->Write(Buffer.data(), Bytes)) {
        Outcome = TRecoveryOutcome::WriteError;
        Running = false;
        break;
      }
      ++i;
    }
    EndSource(Entry);
  } else if (Entry.Size != 0) {
    Outcome = TRecoveryOutcome::ReadError;
  }
  FinishFile(Save);
}

void TFileSystem::FinishFile(TSaveRec& Save) {
  Save.Empty = Save.Stream == nullptr || Save.Stream->Written() == 0;
  Save.Stream.reset();
  const std::string Path = Save.Folder + Save.Name;
  if (Cancelled) {
    Host.DeleteTarget(Path);
    Outcome = TRecoveryOutcome::Aborted;
  } else if (Save.Entry->Size != 0 && !Save.Empty) {
    Host.SetTargetTimes(Path, *Save.Entry);
  } else {
    Host.DeleteTarget(Path);
  }
}
