// Fuzzes one MFT record through the update sequence and the attribute walk, and the values the
// scan reads from its attributes: names, times, attribute lists and run lists. The first input
// byte picks the record size (512 to 4096); the record is then checked with the signature in
// place, so the walk is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ntfs/attributes.h"
#include "ntfs/fixups.h"
#include "ntfs/ntfs_layout.h"
#include "ntfs/run_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  static const size_t RecordSizes[] = {512, 1024, 2048, 4096};
  const size_t RecordSize = RecordSizes[Data[0] & 3];
  // An exact-size record, cut short or padded with zeros.
  std::vector<uint8_t> Record(Data + 1, Data + Size);
  if ((Data[0] & 0x10) == 0) Record.resize(RecordSize, 0);
  if (Record.size() >= 4 && (Data[0] & 0x20) == 0) memcpy(Record.data(), "FILE", 4);
  if (Record.empty()) return 0;
  const std::vector<uint8_t> Before = Record;
  if (!ApplyFixups(Record.data(), Record.size()) && Record != Before) abort();

  WalkAttributes(Record.data(), Record.size(), [&](const TAttribute& a) {
    const uint8_t* Start = Record.data() + a.Offset;
    auto Inside = [&](const TByteReader& r) {
      return r.Length() == 0 || (r.Bytes() >= Start && r.Bytes() + r.Length() <= Start + a.Length);
    };
    if (a.Offset + static_cast<size_t>(a.Length) > Record.size() || !Inside(a.Name) || !Inside(a.Value) ||
        !Inside(a.RunList))
      abort();
    if (a.Type == NtfsType::FileName) {
      TFileNameValue f;
      ParseFileName(a.Value, f);
    } else if (a.Type == NtfsType::StandardInformation) {
      TStandardInfoValue s;
      ParseStandardInfo(a.Value, s);
    } else if (a.Type == NtfsType::AttributeList) {
      std::vector<TAttributeListEntry> List;
      ParseAttributeList(a.Value, List);
    }
    if (a.NonResident) DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), a.AllocatedSize, a.StartingVcn);
    return true;
  });
  TAttribute Found;
  FindAttribute(Record.data(), Record.size(), NtfsType::Data, Found);
  return 0;
}
