// A host whose recovery target is a real file on the disk, for files too large to hold in memory:
// holes are skipped over as the plugin's targets skip them, so that they stay holes. Size is the
// file's size when it is closed, Skipped the bytes of the holes. StreamedSha256 hashes such a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/engine_host.h"

class TDiskTargetHost : public TEngineHost {
 public:
  std::string TempPath;
  uint64_t Size = 0, Skipped = 0;

  class TTarget : public TTargetFile {
   public:
    explicit TTarget(TDiskTargetHost& AOwner) : Owner(AOwner) {
      Fd = open(Owner.TempPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      Owner.Skipped = 0;
    }
    ~TTarget() override {
      struct stat Status;
      Owner.Size = Fd >= 0 && fstat(Fd, &Status) == 0 ? static_cast<uint64_t>(Status.st_size) : 0;
      if (Fd >= 0) close(Fd);
    }
    bool Write(const void* p, size_t n) override {
      if (Fd < 0 || pwrite(Fd, p, n, static_cast<off_t>(At)) != static_cast<ssize_t>(n)) return false;
      At += n;
      return true;
    }
    bool Skip(uint64_t n) override {
      At += n;
      Owner.Skipped += n;
      return true;
    }
    uint64_t Written() const override { return At; }

   private:
    TDiskTargetHost& Owner;
    int Fd = -1;
    uint64_t At = 0;
  };
  std::unique_ptr<TTargetFile> CreateTarget(const std::string&) override { return std::make_unique<TTarget>(*this); }
  bool CreateFolders(const std::string&, std::string&) override { return true; }
  void DeleteTarget(const std::string&) override { unlink(TempPath.c_str()); }
  void SetTargetTimes(const std::string&, const TFileRec&) override {}
  bool HostProgress(int) override { return false; }
};

// SHA-256 of a file, streamed by Python's hashlib (5 GiB would take minutes through the tests' own
// SHA-256 under the sanitizers); "" when it cannot be read.
inline std::string StreamedSha256(const std::string& Path) {
  std::string Out;
  const std::string Command =
      "python3 -c 'import hashlib,sys\nh=hashlib.sha256()\nf=open(sys.argv[1],\"rb\")\n"
      "for b in iter(lambda: f.read(1<<22), b\"\"): h.update(b)\nprint(h.hexdigest())' '" +
      Path + "' 2>/dev/null";
  FILE* p = popen(Command.c_str(), "r");
  if (p == nullptr) return Out;
  std::array<char, 256> Buf;
  size_t n;
  while ((n = fread(Buf.data(), 1, Buf.size(), p)) > 0) Out.append(Buf.data(), n);
  pclose(p);
  while (!Out.empty() && (Out.back() == '\n' || Out.back() == '\r')) Out.pop_back();
  return Out;
}
