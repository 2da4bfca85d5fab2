// The NTFS on-disk parsers on hand-built bytes: the boot sector, the update sequence, the
// attribute walk, run lists and LZNT1, with the damaged forms a hostile volume can hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ntfs/attributes.h"
#include "ntfs/boot_sector.h"
#include "ntfs/fixups.h"
#include "ntfs/lznt1.h"
#include "ntfs/ntfs_layout.h"
#include "ntfs/run_list.h"

namespace {

using TBytes = std::vector<uint8_t>;

void Put(TBytes& b, size_t At, uint64_t Value, int Width) {
  if (b.size() < At + Width) b.resize(At + Width);
  for (int i = 0; i < Width; ++i) b[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// ---- boot sector ----

struct TBootCase {
  uint16_t Bps;
  uint8_t Spc, RecordField, IndexField;
  bool Valid;
  uint32_t BytesPerRecord, SectorsPerRecord, BytesPerIndex, BytesPerCluster;
};

class NtfsBootTest : public ::testing::TestWithParam<TBootCase> {};

TEST_P(NtfsBootTest, GeometryAndCheck) {
  const TBootCase& c = GetParam();
  TBytes b(512, 0);
  Put(b, NtfsBoot::BytesPerSector, c.Bps, 2);
  Put(b, NtfsBoot::SectorsPerCluster, c.Spc, 1);
  // The upper bytes of the 32-bit field are padding and must not change the size.
  Put(b, NtfsBoot::ClustersPerRecord, 0xAB0000u | c.RecordField, 4);
  Put(b, NtfsBoot::ClustersPerIndex, c.IndexField, 1);
  Put(b, NtfsBoot::TotalSectors, 1u << 21, 8);
  TNtfsBootSector Boot;
  EXPECT_EQ(ParseNtfsBootSector(b.data(), b.size(), Boot), c.Valid);
  EXPECT_EQ(Boot.BytesPerRecord, c.BytesPerRecord);
  EXPECT_EQ(Boot.SectorsPerRecord, c.SectorsPerRecord);
  EXPECT_EQ(Boot.BytesPerIndexRecord, c.BytesPerIndex);
  EXPECT_EQ(Boot.BytesPerCluster, c.BytesPerCluster);
  EXPECT_EQ(Boot.SectorsPerClusterField, c.Spc);
  if (c.Valid) {
    EXPECT_EQ(Boot.SectorsPerCluster * c.Bps, c.BytesPerCluster);
    EXPECT_EQ(Boot.TotalClusters, (uint64_t{1} << 21) / Boot.SectorsPerCluster);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NtfsBootTest,
                         ::testing::Values(TBootCase{512, 8, 0xF6, 1, true, 1024, 2, 4096, 4096},
                                           TBootCase{512, 1, 2, 0xF4, true, 1024, 2, 4096, 512},
                                           TBootCase{512, 8, 0xF6, 0xF4, true, 1024, 2, 4096, 4096},
                                           TBootCase{500, 8, 0xF6, 1, true, 1024, 2, 4000, 4000},
                                           TBootCase{500, 3, 0xF6, 1, false, 1024, 2, 1500, 1500},
                                           TBootCase{0, 8, 0xF6, 1, false, 1024, 0, 0, 0},
                                           TBootCase{512, 0, 0xF6, 1, false, 1024, 0, 0, 0},
                                           // 2^128 bytes and 2^-(-64): no usable record size.
                                           TBootCase{512, 8, 0x80, 0xC0, false, 0, 0, 0, 4096},
                                           // 1024-byte records on 4096-byte sectors.
                                           TBootCase{4096, 1, 0xF6, 1, false, 1024, 0, 4096, 4096},
                                           TBootCase{4096, 128, 1, 1, false, 0, 0, 0, 512u << 10},
                                           // What mkntfs -s 4096 writes: records of one cluster.
                                           TBootCase{4096, 1, 1, 1, true, 4096, 1, 4096, 4096},
                                           TBootCase{4096, 16, 0xF4, 0xF4, true, 4096, 1, 4096, 65536},
                                           // 0x80 is the largest count stored as it is: 64 KiB.
                                           TBootCase{512, 0x80, 0xF6, 0xF4, true, 1024, 2, 4096, 65536},
                                           // Windows' big clusters, 2^(256 - v) sectors, with the
                                           // records and index blocks it gives them (0xF6, 0xF4).
                                           TBootCase{512, 0xFF, 0xF6, 0xF4, true, 1024, 2, 4096, 1024},
                                           TBootCase{512, 0xF8, 0xF6, 0xF4, true, 1024, 2, 4096, 128u << 10},
                                           TBootCase{512, 0xF4, 0xF6, 0xF4, true, 1024, 2, 4096, 2u << 20},
                                           TBootCase{4096, 0xF7, 0xF4, 0xF4, true, 4096, 1, 4096, 2u << 20},
                                           // A record field in clusters of a big cluster is
                                           // past 64 KiB: no usable record.
                                           TBootCase{512, 0xF4, 1, 1, false, 0, 0, 0, 2u << 20},
                                           // Past 2 MiB, or a shift past 31 bits: no cluster.
                                           TBootCase{512, 0xF3, 0xF6, 0xF4, false, 1024, 0, 4096, 0},
                                           TBootCase{4096, 0xF6, 0xF6, 0xF4, false, 1024, 0, 4096, 0},
                                           TBootCase{512, 0xE0, 0xF6, 0xF4, false, 1024, 0, 4096, 0},
                                           TBootCase{512, 0x81, 0xF6, 0xF4, false, 1024, 0, 4096, 0},
                                           // Either field may be odd alone: 2^12 sectors of 500
                                           // bytes is under 2 MiB, a big odd sector times 128 is not.
                                           TBootCase{500, 0xF4, 0xF6, 0xF4, true, 1024, 2, 4096, 500u << 12},
                                           TBootCase{65535, 128, 0xF6, 0xF4, false, 1024, 0, 4096, 0}));

TEST(NtfsBoot, SectorsPerClusterByte) {
  // Every byte value: as it is up to 0x80, a power of two above, never a cluster past 2 MiB.
  for (uint32_t Bps : {512u, 1024u, 4096u}) {
    for (uint32_t v = 0; v <= 0xFF; ++v) {
      const uint32_t Spc = NtfsSectorsPerCluster(static_cast<uint8_t>(v), Bps);
      const uint64_t Expected = v <= 0x80 ? v : (256 - v < 32 ? uint64_t{1} << (256 - v) : ~uint64_t{0});
      if (Expected * Bps <= MaxNtfsClusterBytes)
        EXPECT_EQ(Spc, Expected) << Bps << " " << v;
      else
        EXPECT_EQ(Spc, 0u) << Bps << " " << v;
    }
  }
  EXPECT_EQ(NtfsSectorsPerCluster(0xF4, 512), 4096u);
  EXPECT_EQ(NtfsSectorsPerCluster(0xF7, 4096), 512u);
}

TEST(NtfsBoot, WideFieldsAndShortSector) {
  TBytes b(512, 0);
  Put(b, NtfsBoot::BytesPerSector, 512, 2);
  Put(b, NtfsBoot::SectorsPerCluster, 8, 1);
  Put(b, NtfsBoot::ClustersPerRecord, 0xF6, 1);
  Put(b, NtfsBoot::TotalSectors, 0x123456789ull, 8);
  Put(b, NtfsBoot::MftCluster, 0x100000004ull, 8);
  Put(b, NtfsBoot::MftMirrorCluster, 0x200000002ull, 8);
  Put(b, NtfsBoot::SerialNumber, 0x0803FD831677E38Eull, 8);
  TNtfsBootSector Boot;
  ASSERT_TRUE(ParseNtfsBootSector(b.data(), b.size(), Boot));
  EXPECT_EQ(Boot.TotalSectors, 0x123456789ull);
  EXPECT_EQ(Boot.TotalClusters, 0x123456789ull / 8);
  EXPECT_EQ(Boot.MftCluster, 0x100000004ull);
  EXPECT_EQ(Boot.MftMirrorCluster, 0x200000002ull);
  EXPECT_EQ(Boot.SerialNumber, 0x0803FD831677E38Eull);
  EXPECT_FALSE(ParseNtfsBootSector(b.data(), 511, Boot));
}

// ---- update sequence ----

// A 1024-byte FILE record with 512-byte blocks whose last words hold the sequence value 0x0007
// and whose saved words are 0xA1A1 and 0xB2B2.
TBytes ProtectedRecord() {
  TBytes r(1024, 0);
  Put(r, 0, NtfsRecord::FileMagic, 4);
  Put(r, NtfsRecord::UsaOffset, 0x30, 2);
  Put(r, NtfsRecord::UsaCount, 3, 2);
  Put(r, 0x30, 0x0007, 2);
  Put(r, 0x32, 0xA1A1, 2);
  Put(r, 0x34, 0xB2B2, 2);
  Put(r, 510, 0x0007, 2);
  Put(r, 1022, 0x0007, 2);
  return r;
}

TEST(NtfsFixups, RestoresEachBlockAndPassesARestoredRecord) {
  TBytes r = ProtectedRecord();
  ASSERT_TRUE(ApplyFixups(r.data(), r.size()));
  EXPECT_EQ(r[510] | r[511] << 8, 0xA1A1);
  EXPECT_EQ(r[1022] | r[1023] << 8, 0xB2B2);
  const TBytes Fixed = r;
  EXPECT_TRUE(ApplyFixups(r.data(), r.size()));
  EXPECT_EQ(r, Fixed);
  // INDX records carry the same protection.
  TBytes x = ProtectedRecord();
  Put(x, 0, NtfsRecord::IndexMagic, 4);
  EXPECT_TRUE(ApplyFixups(x.data(), x.size()));
}

struct TFixupCase {
  const char* What;
  size_t At;
  uint64_t Value;
  int Width;
};

class NtfsFixupsDamaged : public ::testing::TestWithParam<TFixupCase> {};

TEST_P(NtfsFixupsDamaged, RejectedAndLeftAsRead) {
  TBytes r = ProtectedRecord();
  Put(r, GetParam().At, GetParam().Value, GetParam().Width);
  const TBytes Before = r;
  EXPECT_FALSE(ApplyFixups(r.data(), r.size())) << GetParam().What;
  EXPECT_EQ(r, Before) << GetParam().What;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsFixupsDamaged,
    ::testing::Values(TFixupCase{"torn second block", 1022, 0x1234, 2},
                      TFixupCase{"torn first block", 510, 0xB2B2, 2},
                      TFixupCase{"BAAD signature", 0, 0x44414142, 4},
                      TFixupCase{"count covers 1536 bytes", NtfsRecord::UsaCount, 4, 2},
                      TFixupCase{"count far past the record", NtfsRecord::UsaCount, 0xFFFF, 2},
                      TFixupCase{"count 0", NtfsRecord::UsaCount, 0, 2},
                      TFixupCase{"count 1 protects nothing", NtfsRecord::UsaCount, 1, 2},
                      TFixupCase{"array past the record", NtfsRecord::UsaOffset, 0xFFF0, 2},
                      TFixupCase{"array over the first protected word", NtfsRecord::UsaOffset, 508, 2},
                      TFixupCase{"array over the header", NtfsRecord::UsaOffset, 2, 2}),
    [](const auto& Info) {
      std::string n = Info.param.What;
      for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(NtfsFixups, ShortBuffersAndBlockSizes) {
  TBytes r = ProtectedRecord();
  EXPECT_FALSE(ApplyFixups(r.data(), 1000));  // the second block is cut off
  EXPECT_FALSE(ApplyFixups(r.data(), 4));
  EXPECT_FALSE(ApplyFixups(nullptr, 1024));
}

// A 4096-byte record, as on a volume of 4096-byte sectors: nine words, one per 512-byte block.
TEST(NtfsFixups, FourKibRecordsHaveEightBlocks) {
  TBytes r(4096, 0);
  Put(r, 0, NtfsRecord::FileMagic, 4);
  Put(r, NtfsRecord::UsaOffset, 0x30, 2);
  Put(r, NtfsRecord::UsaCount, 9, 2);
  Put(r, 0x30, 0x0042, 2);
  for (size_t i = 1; i <= 8; ++i) {
    Put(r, 0x30 + 2 * i, 0x1100 + i, 2);
    Put(r, i * 512 - 2, 0x0042, 2);
  }
  TBytes Torn = r;
  ASSERT_TRUE(ApplyFixups(r.data(), r.size()));
  for (size_t i = 1; i <= 8; ++i) EXPECT_EQ(r[i * 512 - 2] | r[i * 512 - 1] << 8, 0x1100 + i) << i;
  // Every block is checked: the seventh torn leaves the whole record as read.
  Put(Torn, 7 * 512 - 2, 0x0043, 2);
  const TBytes Before = Torn;
  EXPECT_FALSE(ApplyFixups(Torn.data(), Torn.size()));
  EXPECT_EQ(Torn, Before);
  // One block short of the count.
  EXPECT_FALSE(ApplyFixups(r.data(), 3584));
}

// ---- attributes ----

struct TRecordBuilder {
  TBytes r = TBytes(1024, 0);
  size_t p = 0x38;
  TRecordBuilder() {
    Put(r, 0, NtfsRecord::FileMagic, 4);
    Put(r, NtfsRecord::FirstAttribute, p, 2);
    Put(r, NtfsRecord::Flags, NtfsRecord::InUse, 2);
  }
  size_t Resident(uint32_t Type, const TBytes& Value, const std::u16string& Name = u"") {
    const size_t NameAt = 0x18, ValueAt = (NameAt + Name.size() * 2 + 7) & ~size_t{7};
    const size_t Length = (ValueAt + Value.size() + 7) & ~size_t{7};
    const size_t a = p;
    Put(r, a + NtfsAttribute::Type, Type, 4);
    Put(r, a + NtfsAttribute::Length, Length, 4);
    Put(r, a + NtfsAttribute::NameLength, Name.size(), 1);
    Put(r, a + NtfsAttribute::NameOffset, NameAt, 2);
    for (size_t i = 0; i < Name.size(); ++i) Put(r, a + NameAt + 2 * i, Name[i], 2);
    Put(r, a + NtfsAttribute::ValueLength, Value.size(), 4);
    Put(r, a + NtfsAttribute::ValueOffset, ValueAt, 2);
    std::copy(Value.begin(), Value.end(), r.begin() + a + ValueAt);
    p += Length;
    return a;
  }
  size_t NonResident(uint32_t Type, const TBytes& Runs, uint16_t Unit, const std::u16string& Name = u"") {
    const size_t Header = Unit != 0 ? NtfsAttribute::CompressedHeaderSize : NtfsAttribute::NonResidentHeaderSize;
    const size_t RunsAt = (Header + Name.size() * 2 + 7) & ~size_t{7};
    const size_t Length = (RunsAt + Runs.size() + 7) & ~size_t{7};
    const size_t a = p;
    Put(r, a + NtfsAttribute::Type, Type, 4);
    Put(r, a + NtfsAttribute::Length, Length, 4);
    Put(r, a + NtfsAttribute::NonResident, 1, 1);
    Put(r, a + NtfsAttribute::NameLength, Name.size(), 1);
    Put(r, a + NtfsAttribute::NameOffset, Header, 2);
    for (size_t i = 0; i < Name.size(); ++i) Put(r, a + Header + 2 * i, Name[i], 2);
    Put(r, a + NtfsAttribute::StartingVcn, 0, 8);
    Put(r, a + NtfsAttribute::LastVcn, 0x17, 8);
    Put(r, a + NtfsAttribute::RunListOffset, RunsAt, 2);
    Put(r, a + NtfsAttribute::CompressionUnit, Unit, 2);
    Put(r, a + NtfsAttribute::AllocatedSize, 0x18000, 8);
    Put(r, a + NtfsAttribute::DataSize, 0x17001, 8);
    Put(r, a + NtfsAttribute::InitializedSize, 0x16000, 8);
    if (Unit != 0) Put(r, a + NtfsAttribute::CompressedSize, 0x5000, 8);
    std::copy(Runs.begin(), Runs.end(), r.begin() + a + RunsAt);
    p += Length;
    return a;
  }
  void End() { Put(r, p, NtfsType::End, 4); }
};

TBytes FileNameValue(const std::u16string& Name, uint64_t Parent) {
  TBytes v(NtfsFileName::Name + Name.size() * 2, 0);
  Put(v, NtfsFileName::ParentReference, Parent, 8);
  Put(v, NtfsFileName::DataSize, 700, 8);
  Put(v, NtfsFileName::NameLength, Name.size(), 1);
  Put(v, NtfsFileName::Namespace, NtfsFileName::NamespaceWin32, 1);
  for (size_t i = 0; i < Name.size(); ++i) Put(v, NtfsFileName::Name + 2 * i, Name[i], 2);
  return v;
}

TRecordBuilder SampleRecord() {
  TRecordBuilder b;
  TBytes Si(NtfsStandardInfo::SizeV3, 0);
  Put(Si, NtfsStandardInfo::ModificationTime, 0x01D9889F12345678ull, 8);
  Put(Si, NtfsStandardInfo::FileAttributes, 0x820, 4);
  b.Resident(NtfsType::StandardInformation, Si);
  b.Resident(NtfsType::FileName, FileNameValue(u"a.txt", 0x0005000000000005ull));
  b.NonResident(NtfsType::Data, {0x21, 0x18, 0x34, 0x56, 0x00}, 4);
  b.Resident(NtfsType::Data, {1, 2, 3}, u"ads");
  b.End();
  return b;
}

std::vector<TAttribute> Walk(const TBytes& r, bool& Ok, size_t Size = 0) {
  std::vector<TAttribute> Seen;
  Ok = WalkAttributes(r.data(), Size != 0 ? Size : r.size(), [&](const TAttribute& a) {
    Seen.push_back(a);
    return true;
  });
  return Seen;
}

TEST(NtfsAttributes, WalksEveryFormWithItsFields) {
  const TRecordBuilder b = SampleRecord();
  bool Ok;
  const std::vector<TAttribute> Seen = Walk(b.r, Ok);
  ASSERT_TRUE(Ok);
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[0].Type, NtfsType::StandardInformation);
  TStandardInfoValue Si;
  ASSERT_TRUE(ParseStandardInfo(Seen[0].Value, Si));
  EXPECT_EQ(Si.ModificationTime, 0x01D9889F12345678ull);
  EXPECT_EQ(Si.FileAttributes, 0x820u);

  TFileNameValue Fn;
  ASSERT_TRUE(ParseFileName(Seen[1].Value, Fn));
  EXPECT_EQ(Fn.Name, u"a.txt");
  EXPECT_EQ(Fn.ParentReference & NtfsReference::RecordMask, 5u);
  EXPECT_EQ(Fn.DataSize, 700u);
  EXPECT_EQ(Fn.Namespace, NtfsFileName::NamespaceWin32);

  const TAttribute& d = Seen[2];
  EXPECT_TRUE(d.NonResident);
  EXPECT_FALSE(d.Named());
  EXPECT_EQ(d.CompressionUnit, 4);
  EXPECT_EQ(d.LastVcn, 0x17u);
  EXPECT_EQ(d.AllocatedSize, 0x18000u);
  EXPECT_EQ(d.DataSize, 0x17001u);
  EXPECT_EQ(d.InitializedSize, 0x16000u);
  EXPECT_EQ(d.CompressedSize, 0x5000u);
  ASSERT_EQ(d.RunList.Length(), 8u);  // to the attribute's end, padding included
  EXPECT_EQ(d.RunList.U8(0), 0x21);
  const TRunList Runs = DecodeRunList(d.RunList.Bytes(), d.RunList.Length(), 1u << 20);
  ASSERT_EQ(Runs.Runs.size(), 1u);
  EXPECT_EQ(Runs.Runs[0].Lcn, 0x5634u);

  EXPECT_TRUE(Seen[3].Named());
  EXPECT_EQ(Seen[3].Name.Length(), 6u);
  EXPECT_EQ(Seen[3].Value.Length(), 3u);
  EXPECT_EQ(Seen[3].Value.U8(2), 3);

  TAttribute Data;
  ASSERT_TRUE(FindAttribute(b.r.data(), b.r.size(), NtfsType::Data, Data));
  EXPECT_TRUE(Data.NonResident);  // the unnamed one, not the named stream after it
  EXPECT_FALSE(FindAttribute(b.r.data(), b.r.size(), NtfsType::AttributeList, Data));
}

TEST(NtfsAttributes, EndsAtTheMarkerALengthOfZeroOrTheHandler) {
  TRecordBuilder e;
  e.End();
  bool Ok;
  EXPECT_TRUE(Walk(e.r, Ok).empty());
  EXPECT_TRUE(Ok);

  TRecordBuilder z;
  z.Resident(NtfsType::StandardInformation, TBytes(48, 0));
  Put(z.r, z.p + NtfsAttribute::Type, NtfsType::FileName, 4);  // length stays 0
  EXPECT_EQ(Walk(z.r, Ok).size(), 1u);
  EXPECT_TRUE(Ok);

  const TRecordBuilder s = SampleRecord();
  int Calls = 0;
  EXPECT_TRUE(WalkAttributes(s.r.data(), s.r.size(), [&](const TAttribute&) { return ++Calls < 2; }));
  EXPECT_EQ(Calls, 2);
}

struct TDamage {
  const char* What;
  size_t At;  // from the start of the third attribute (the non-resident $DATA)
  uint64_t Value;
  int Width;
  bool FromRecordEnd = false;  // Value counts from the attribute to the record's end
  size_t At2 = 0;              // a second change when Width2 is not 0
  uint64_t Value2 = 0;
  int Width2 = 0;
};

class NtfsAttributesDamaged : public ::testing::TestWithParam<TDamage> {};

TEST_P(NtfsAttributesDamaged, RecordRejectedAfterTheSoundAttributes) {
  TRecordBuilder b = SampleRecord();
  TAttribute Data;
  ASSERT_TRUE(FindAttribute(b.r.data(), b.r.size(), NtfsType::Data, Data));
  const TDamage& d = GetParam();
  Put(b.r, Data.Offset + d.At, d.Value + (d.FromRecordEnd ? b.r.size() - Data.Offset : 0), d.Width);
  if (d.Width2 != 0) Put(b.r, Data.Offset + d.At2, d.Value2, d.Width2);
  bool Ok;
  EXPECT_EQ(Walk(b.r, Ok).size(), 2u) << GetParam().What;
  EXPECT_FALSE(Ok) << GetParam().What;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsAttributesDamaged,
    ::testing::Values(TDamage{"length beyond the record", NtfsAttribute::Length, 0x10000, 4},
                      TDamage{"length just past the record", NtfsAttribute::Length, 8, 4, true},
                      TDamage{"length not a multiple of 8", NtfsAttribute::Length, 0x4C, 4},
                      TDamage{"length below a header", NtfsAttribute::Length, 0x10, 4},
                      TDamage{"name past the attribute", NtfsAttribute::NameLength, 0x40, 1},
                      TDamage{"run list past the attribute", NtfsAttribute::RunListOffset, 0x200, 2},
                      TDamage{"run list inside the header", NtfsAttribute::RunListOffset, 0x20, 2},
                      TDamage{"resident value past the attribute", NtfsAttribute::NonResident, 0, 1, false,
                              NtfsAttribute::ValueLength, 0x100, 4}),
    [](const auto& Info) {
      std::string n = Info.param.What;
      for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(NtfsAttributes, HeaderChecks) {
  TRecordBuilder b = SampleRecord();
  bool Ok;
  Walk(b.r, Ok, 0x30);  // too short for the attributes: the first one reaches past it
  EXPECT_FALSE(Ok);
  TBytes Bad = b.r;
  Put(Bad, NtfsRecord::FirstAttribute, 2000, 2);
  EXPECT_TRUE(Walk(Bad, Ok).empty());
  EXPECT_FALSE(Ok);
  Put(Bad, 0, NtfsRecord::IndexMagic, 4);
  Put(Bad, NtfsRecord::FirstAttribute, 0x38, 2);
  EXPECT_TRUE(Walk(Bad, Ok).empty());
  EXPECT_FALSE(Ok);

  TRecordHeader h;
  Put(b.r, NtfsRecord::BaseRecord, 0x0002000000000040ull, 8);
  ASSERT_TRUE(ParseRecordHeader(b.r.data(), b.r.size(), h));
  EXPECT_TRUE(h.InUse());
  EXPECT_FALSE(h.IsDirectory());
  EXPECT_TRUE(h.IsExtension());
  EXPECT_EQ(h.BaseRecord & NtfsReference::RecordMask, 0x40u);
}

TEST(NtfsAttributes, FileNameBounds) {
  TBytes v = FileNameValue(u"name", 5);
  TFileNameValue Fn;
  EXPECT_TRUE(ParseFileName(TByteReader(v.data(), v.size()), Fn));
  EXPECT_FALSE(ParseFileName(TByteReader(v.data(), v.size() - 1), Fn));
  EXPECT_FALSE(ParseFileName(TByteReader(v.data(), NtfsFileName::Name - 1), Fn));
  TStandardInfoValue Si;
  EXPECT_FALSE(ParseStandardInfo(TByteReader(v.data(), NtfsStandardInfo::SizeV1 - 1), Si));
}

TBytes ListEntry(uint32_t Type, uint64_t Vcn, uint64_t Record, const std::u16string& Name = u"") {
  TBytes e(0x20 + ((Name.size() * 2 + 7) & ~size_t{7}), 0);
  Put(e, NtfsListEntry::Type, Type, 4);
  Put(e, NtfsListEntry::Length, e.size(), 2);
  Put(e, NtfsListEntry::NameLength, Name.size(), 1);
  Put(e, NtfsListEntry::NameOffset, 0x1A, 1);
  Put(e, NtfsListEntry::StartingVcn, Vcn, 8);
  Put(e, NtfsListEntry::RecordReference, Record, 8);
  Put(e, NtfsListEntry::AttributeId, 3, 2);
  for (size_t i = 0; i < Name.size(); ++i) Put(e, 0x1A + 2 * i, Name[i], 2);
  return e;
}

TEST(NtfsAttributeList, EntriesInOrderAndDamageStops) {
  TBytes v = ListEntry(NtfsType::Data, 0, 0x0001000000000040ull);
  const TBytes Second = ListEntry(NtfsType::Data, 0x1234, 0x0003000000000099ull, u"s");
  v.insert(v.end(), Second.begin(), Second.end());
  std::vector<TAttributeListEntry> Out;
  ASSERT_TRUE(ParseAttributeList(TByteReader(v.data(), v.size()), Out));
  ASSERT_EQ(Out.size(), 2u);
  EXPECT_EQ(Out[0].RecordReference & NtfsReference::RecordMask, 0x40u);
  EXPECT_EQ(Out[1].StartingVcn, 0x1234u);
  EXPECT_EQ(Out[1].Name, u"s");
  EXPECT_EQ(Out[1].AttributeId, 3);

  struct {
    size_t At;
    uint64_t Value;
    int Width;
  } Damage[] = {{0x20 + NtfsListEntry::Length, 0, 2},          // length 0
                {0x20 + NtfsListEntry::Length, 0x19, 2},       // below the fixed part
                {0x20 + NtfsListEntry::Length, 0x100, 2},      // past the value
                {0x20 + NtfsListEntry::NameLength, 0x20, 1}};  // name past its entry
  for (const auto& d : Damage) {
    TBytes Bad = v;
    Put(Bad, d.At, d.Value, d.Width);
    Out.clear();
    EXPECT_FALSE(ParseAttributeList(TByteReader(Bad.data(), Bad.size()), Out)) << d.At;
    EXPECT_EQ(Out.size(), 1u);
  }
  Out.clear();
  EXPECT_FALSE(ParseAttributeList(TByteReader(v.data(), v.size() - 8), Out));  // cut short
  Out.clear();
  EXPECT_FALSE(ParseAttributeList(TByteReader(v.data(), v.size()), Out, 1));
}

// ---- run lists ----

struct TRunCase {
  const char* What;
  TBytes Bytes;
  std::vector<TRun> Runs;  // Vcn, Length, Sparse, Lcn, Outside
  TRunListError Error;
};

constexpr uint64_t Volume = 0x10000;

class NtfsRunListTest : public ::testing::TestWithParam<TRunCase> {};

TEST_P(NtfsRunListTest, Decodes) {
  const TRunCase& c = GetParam();
  const TRunList List = DecodeRunList(c.Bytes.data(), c.Bytes.size(), Volume);
  EXPECT_EQ(List.Error, c.Error);
  ASSERT_EQ(List.Runs.size(), c.Runs.size());
  uint64_t Outside = 0;
  for (size_t i = 0; i < c.Runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(List.Runs[i].Vcn, c.Runs[i].Vcn);
    EXPECT_EQ(List.Runs[i].Length, c.Runs[i].Length);
    EXPECT_EQ(List.Runs[i].Sparse, c.Runs[i].Sparse);
    if (!c.Runs[i].Sparse) {
      EXPECT_EQ(List.Runs[i].Lcn, c.Runs[i].Lcn);
    }
    EXPECT_EQ(List.Runs[i].Outside, c.Runs[i].Outside);
    Outside += c.Runs[i].Outside;
  }
  EXPECT_EQ(List.OutsideClusters, Outside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtfsRunListTest,
    ::testing::Values(
        TRunCase{"one_run", {0x21, 0x18, 0x34, 0x56, 0x00}, {{0, 0x18, false, 0x5634, 0}}, TRunListError::None},
        TRunCase{"relative_offsets",
                 {0x11, 0x30, 0x60, 0x21, 0x10, 0x00, 0x01, 0x00},
                 {{0, 0x30, false, 0x60, 0}, {0x30, 0x10, false, 0x160, 0}},
                 TRunListError::None},
        TRunCase{"sparse_and_negative_offset",
                 {0x11, 0x08, 0x40, 0x01, 0x08, 0x11, 0x10, 0xF0, 0x00},
                 {{0, 8, false, 0x40, 0}, {8, 8, true, 0, 0}, {16, 0x10, false, 0x30, 0}},
                 TRunListError::None},
        TRunCase{"ends_with_the_bytes", {0x11, 0x08, 0x40}, {{0, 8, false, 0x40, 0}}, TRunListError::None},
        TRunCase{"empty", {0x00, 0x11, 0x08, 0x40}, {}, TRunListError::None},
        TRunCase{"offset_past_end", {0x11, 0x08, 0x40, 0x21, 0x08, 0x40}, {{0, 8, false, 0x40, 0}},
                 TRunListError::FieldPastEnd},
        TRunCase{"length_past_end", {0x02, 0x08}, {}, TRunListError::FieldPastEnd},
        TRunCase{"zero_length", {0x11, 0x08, 0x40, 0x11, 0x00, 0x10}, {{0, 8, false, 0x40, 0}},
                 TRunListError::ZeroLength},
        TRunCase{"no_length_field", {0x10, 0x40}, {}, TRunListError::ZeroLength},
        TRunCase{"before_cluster_0", {0x11, 0x08, 0x40, 0x11, 0x08, 0xBF}, {{0, 8, false, 0x40, 0}},
                 TRunListError::NegativeLcn},
        TRunCase{"nine_byte_field", {0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x40}, {}, TRunListError::FieldTooWide},
        // Offsets outside the volume of 0x10000 clusters: partly, wholly, and a huge length.
        TRunCase{"partly_outside", {0x11, 0x10, 0x40, 0x31, 0x20, 0xF8, 0xFF, 0x00, 0x00}, {{0, 0x10, false, 0x40, 0},
                 {0x10, 0x20, false, 0xFFF8 + 0x40, 0x20}}, TRunListError::None},
        TRunCase{"straddles_the_end", {0x31, 0x20, 0xF8, 0xFF, 0x00, 0x00}, {{0, 0x20, false, 0xFFF8, 0x18}},
                 TRunListError::None},
        TRunCase{"huge_length",
                 {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x00},
                 {{0, 0x0FFFFFFFFFFFFFFFull, false, 2, 0x0FFFFFFFFFFFFFFFull - (Volume - 2)}},
                 TRunListError::None},
        TRunCase{"vcn_past_63_bits",
                 {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01},
                 {{0, 0x7FFFFFFFFFFFFFFFull, true, 0, 0}},
                 TRunListError::Overflow},
        TRunCase{"lcn_past_63_bits",
                 {0x81, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 1, 0x10, 0, 0, 0, 0, 0, 0, 0},
                 {{0, 1, false, 0x7FFFFFFFFFFFFFFFull, 1}},
                 TRunListError::Overflow}),
    [](const auto& Info) { return std::string(Info.param.What); });

TEST(NtfsRunList, EightByteFieldsAndClustersAbove32Bits) {
  // Length 0x1_0000_0003 clusters at 0x50_0000_0001, then back by 2^32 clusters.
  const TBytes b = {0x85, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,
                    0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  const TRunList List = DecodeRunList(b.data(), b.size(), 0x10000000000ull, 0x100);
  ASSERT_TRUE(List.Valid());
  ASSERT_EQ(List.Runs.size(), 2u);
  EXPECT_EQ(List.Runs[0].Vcn, 0x100u);
  EXPECT_EQ(List.Runs[0].Length, 0x100000003ull);
  EXPECT_EQ(List.Runs[0].Lcn, 0x5000000001ull);
  EXPECT_EQ(List.Runs[0].Outside, 0u);
  EXPECT_EQ(List.Runs[1].Vcn, 0x100000103ull);
  EXPECT_EQ(List.Runs[1].Lcn, 0x5000000001ull - 0x100000000ull);
  EXPECT_EQ(List.Clusters(), 0x100000104ull);
  // A volume of 2^32 clusters has all of them outside.
  const TRunList Small = DecodeRunList(b.data(), b.size(), 0x100000000ull);
  EXPECT_EQ(Small.OutsideClusters, 0x100000004ull);
  EXPECT_EQ(Small.Runs[0].Inside(), 0u);
}

TEST(NtfsRunList, ManyRunsAndLookUp) {
  TBytes b;
  for (int i = 0; i < 40; ++i) b.insert(b.end(), {0x11, 0x02, 0x03});  // 2 clusters, 3 further on
  const TRunList List = DecodeRunList(b.data(), b.size(), Volume);
  ASSERT_TRUE(List.Valid());
  ASSERT_EQ(List.Runs.size(), 40u);
  EXPECT_EQ(List.Runs[39].Lcn, 120u);
  EXPECT_EQ(List.Runs[39].Vcn, 78u);
  ASSERT_NE(FindRun(List, 79), nullptr);
  EXPECT_EQ(FindRun(List, 79)->Lcn, 120u);
  EXPECT_EQ(FindRun(List, 0)->Lcn, 3u);
  EXPECT_EQ(FindRun(List, 3)->Lcn, 6u);
  EXPECT_EQ(FindRun(List, 80), nullptr);
  const TRunList Later = DecodeRunList(b.data(), 3, Volume, 50);
  EXPECT_EQ(FindRun(Later, 49), nullptr);
  EXPECT_EQ(FindRun(Later, 51)->Lcn, 3u);
}

// ---- LZNT1 ----

TEST(NtfsLznt1, DisplacementBits) {
  const std::pair<int32_t, int32_t> Cases[] = {{0, 0},    {1, 0},    {16, 0},   {17, 1},  {32, 1},
                                               {33, 2},   {64, 2},   {65, 3},   {2048, 7}, {2049, 8},
                                               {4096, 8}};
  for (const auto& c : Cases) EXPECT_EQ(DisplacementBits(c.first), c.second) << c.first;
}

std::string Decompress(const TBytes& Chunk, size_t Capacity = 8192) {
  std::string Out(Capacity, '\0');
  Out.resize(DecompressUnit(Chunk.data(), Chunk.size(), reinterpret_cast<uint8_t*>(&Out[0]), Capacity));
  return Out;
}

TEST(NtfsLznt1, TokenRepeatsWhatItWrites) {
  const TBytes Chunk = {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x03, 0x20};
  uint8_t Out[16] = {};
  EXPECT_EQ(DecompressChunk(Chunk.data(), Chunk.size(), Out, sizeof Out), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Out), 9), "abcabcabc");
  TBytes Unit = Chunk;
  Unit.insert(Unit.end(), {0x02, 0x30, 'x', 'y', 'z', 0x00, 0x00});
  EXPECT_EQ(Decompress(Unit), "abcabcabcxyz");
}

TEST(NtfsLznt1, StoredChunkOf4096) {
  TBytes Chunk = {0xFF, 0x3F};
  for (int i = 0; i < 4096; ++i) Chunk.push_back(static_cast<uint8_t>(i * 7));
  const std::string Out = Decompress(Chunk);
  ASSERT_EQ(Out.size(), 4096u);
  EXPECT_EQ(static_cast<uint8_t>(Out[4095]), static_cast<uint8_t>(4095 * 7));
}

TEST(NtfsLznt1, LongDisplacementAfter2048Bytes) {
  // 2104 literals, then a token with 8 displacement bits at position 2104: back 2100, 5 bytes.
  TBytes Chunk = {0, 0};
  for (int i = 0; i < 2104; ++i) {
    if (i % 8 == 0) Chunk.push_back(0);
    Chunk.push_back(static_cast<uint8_t>('A' + i % 26));
  }
  const uint16_t Token = static_cast<uint16_t>(((2100 - 1) << 4) | (5 - 3));
  Chunk.insert(Chunk.end(), {0x01, static_cast<uint8_t>(Token), static_cast<uint8_t>(Token >> 8)});
  Put(Chunk, 0, 0xB000 | (Chunk.size() - 3), 2);
  const std::string Out = Decompress(Chunk);
  ASSERT_EQ(Out.size(), 2109u);
  EXPECT_EQ(Out.substr(2104), Out.substr(4, 5));
  EXPECT_EQ(Out.substr(2104), "EFGHI");
}

TEST(NtfsLznt1, CorruptDataStaysBounded) {
  // A token reaching before the chunk's output ends that chunk; the next chunk follows it.
  TBytes Back = {0x04, 0xB0, 0x04, 'a', 'b', 0x00, 0x20, 0x02, 0x30, 'x', 'y', 'z'};
  EXPECT_EQ(Decompress(Back), "abxyz");
  TBytes First = {0x01, 0xB0, 0x01, 0x00, 0x00};  // a token before any output
  EXPECT_EQ(Decompress(First), "");

  // A chunk that claims more data than the unit holds is cut at the unit's end.
  TBytes Cut = {0xFF, 0x3F, 'p', 'q', 'r'};
  EXPECT_EQ(Decompress(Cut), "pqr");
  TBytes Token = {0xFF, 0xBF, 0x02, 'a', 0xFF};  // the token's second byte is missing
  EXPECT_EQ(Decompress(Token), "a");

  // Output never passes the capacity: a long match, a stored chunk, and more chunks than fit.
  TBytes Match = {0x04, 0xB0, 0x02, 'z', 0xFF, 0x0F};  // back 1, 4098 bytes
  std::vector<uint8_t> Guard(64, 0xEE);
  EXPECT_EQ(DecompressUnit(Match.data(), Match.size(), Guard.data(), 10), 10u);
  EXPECT_EQ(Guard[10], 0xEE);
  EXPECT_EQ(Decompress(Match).size(), 4096u);  // one chunk yields 4096 at most
  TBytes Two = {0x02, 0x30, 'a', 'b', 'c', 0x02, 0x30, 'd', 'e', 'f'};
  std::fill(Guard.begin(), Guard.end(), 0xEE);
  EXPECT_EQ(DecompressUnit(Two.data(), Two.size(), Guard.data(), 5), 5u);
  EXPECT_EQ(std::string(Guard.begin(), Guard.begin() + 5), "abcde");
  EXPECT_EQ(Guard[5], 0xEE);
  EXPECT_EQ(DecompressChunk(Two.data(), 1, Guard.data(), 64), 0u);
}

}  // namespace
