// Fuzzes the checker over arbitrary tables and samples: the first input byte splits the rest
// into a sample and a table (given the magic, so the record walk is reached), and the next
// byte picks the extension.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filetypes/ft_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  static const char* const Extensions[] = {"", "zip", "txt", "png", "ex_", "lgx", "a", "jpeg"};
  const std::string Ext = Extensions[Data[1] & 7];
  const size_t SampleSize = Data[0] * (Size - 2) / 255;
  // Exact-size copies, so that any read past either one is caught by the sanitizers.
  const std::vector<uint8_t> Sample(Data + 2, Data + 2 + SampleSize);
  std::vector<uint8_t> Table(Data + 2 + SampleSize, Data + Size);
  if (Table.size() >= 8 && (Data[1] & 8) == 0) std::memcpy(Table.data(), "ZKW_EXTL", 8);

  TFTChecker Checker;
  if (Checker.LoadTable(Table.data(), static_cast<uint32_t>(Table.size())))
    Checker.CheckFile(Ext, Sample.data(), static_cast<uint32_t>(Sample.size()));
  TFTChecker::ExtractExtension(std::string(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
