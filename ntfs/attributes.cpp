#include "attributes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ntfs_layout.h"

namespace {

std::u16string ReadName(const TByteReader& r, size_t At, size_t Chars) {
  std::u16string Name;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Every name of a scan comes through here: copied in one go when it lies inside the span.
  if (Chars <= SIZE_MAX / 2 && r.Has(At, 2 * Chars)) {
    Name.resize(Chars);
    if (Chars != 0) memcpy(&Name[0], r.Bytes() + At, 2 * Chars);
    return Name;
  }
#endif
  Name.reserve(Chars);
  for (size_t i = 0; i < Chars; ++i) Name.push_back(static_cast<char16_t>(r.U16(At + 2 * i)));
  return Name;
}

// Fills a from the Length bytes at its start; false when a field points outside them.
bool ParseAttribute(const TByteReader& a, TAttribute& Out) {
  namespace A = NtfsAttribute;
  Out.NonResident = a.U8(A::NonResident) != 0;
  Out.Flags = a.U16(A::Flags);
  Out.Id = a.U16(A::Id);
  const size_t NameChars = a.U8(A::NameLength);
  if (NameChars != 0) {
    const size_t NameAt = a.U16(A::NameOffset);
    if (!a.Has(NameAt, NameChars * 2)) return false;
    Out.Name = a.Sub(NameAt, NameChars * 2);
  }
  if (!Out.NonResident) {
    const size_t ValueLength = a.U32(A::ValueLength);
    const size_t ValueAt = a.U16(A::ValueOffset);
    if (!a.Has(ValueAt, ValueLength)) return false;
    Out.Value = a.Sub(ValueAt, ValueLength);
    return true;
  }
  if (!a.Has(0, A::NonResidentHeaderSize)) return false;
  Out.StartingVcn = a.U64(A::StartingVcn);
  Out.LastVcn = a.U64(A::LastVcn);
  Out.CompressionUnit = a.U16(A::CompressionUnit);
  Out.AllocatedSize = a.U64(A::AllocatedSize);
  Out.DataSize = a.U64(A::DataSize);
  Out.InitializedSize = a.U64(A::InitializedSize);
  if (Out.CompressionUnit != 0) {
    if (!a.Has(0, A::CompressedHeaderSize)) return false;
    Out.CompressedSize = a.U64(A::CompressedSize);
  }
  const size_t RunsAt = a.U16(A::RunListOffset);
  if (RunsAt < A::NonResidentHeaderSize || RunsAt > a.Length()) return false;
  Out.RunList = a.Sub(RunsAt, a.Length() - RunsAt);
  return true;
}

}  // namespace

bool TRecordHeader::InUse() const { return (Flags & NtfsRecord::InUse) != 0; }
bool TRecordHeader::IsDirectory() const { return (Flags & NtfsRecord::IsDirectory) != 0; }

bool ParseRecordHeader(const uint8_t* Bytes, size_t Size, TRecordHeader& Header) {
  Header = TRecordHeader();
  const TByteReader r(Bytes, Bytes != nullptr ? Size : 0);
  if (!r.Has(0, NtfsRecord::BaseRecord + 8)) return false;
  Header.Signature = r.U32(NtfsRecord::Signature);
  Header.SequenceNumber = r.U16(NtfsRecord::SequenceNumber);
  Header.LinkCount = r.U16(NtfsRecord::LinkCount);
  Header.FirstAttribute = r.U16(NtfsRecord::FirstAttribute);
  Header.Flags = r.U16(NtfsRecord::Flags);
  Header.BytesInUse = r.U32(NtfsRecord::BytesInUse);
  Header.BaseRecord = r.U64(NtfsRecord::BaseRecord);
  return Header.Signature == NtfsRecord::FileMagic;
}

bool WalkAttributes(const uint8_t* Bytes, size_t Size, const TAttributeHandler& Handler) {
  TRecordHeader Header;
  if (!ParseRecordHeader(Bytes, Size, Header)) return false;
  const TByteReader r(Bytes, Size);
  size_t p = Header.FirstAttribute;
  if (p > Size) return false;
  while (p < Size) {
    if (!r.Has(p, 4)) return false;
    const uint32_t Type = r.U32(p + NtfsAttribute::Type);
    if (Type == NtfsType::End) return true;
    if (!r.Has(p, NtfsAttribute::ResidentHeaderSize)) return false;
    const uint32_t Length = r.U32(p + NtfsAttribute::Length);
    if (Length == 0) return true;
    if (Length % 8 != 0 || Length < NtfsAttribute::ResidentHeaderSize || !r.Has(p, Length)) return false;
    TAttribute Attribute;
    Attribute.Type = Type;
    Attribute.Offset = static_cast<uint32_t>(p);
    Attribute.Length = Length;
    if (!ParseAttribute(r.Sub(p, Length), Attribute)) return false;
    if (!Handler(Attribute)) return true;
    p += Length;
  }
  return true;
}

bool FindAttribute(const uint8_t* Bytes, size_t Size, uint32_t Type, TAttribute& Found) {
  bool Seen = false;
  const bool Walked = WalkAttributes(Bytes, Size, [&](const TAttribute& a) {
    if (a.Type != Type || a.Named()) return true;
    Found = a;
    Seen = true;
    return false;
  });
  return Walked && Seen;
}

bool ParseFileNameHead(const TByteReader& Value, TFileNameHead& Out) {
  namespace F = NtfsFileName;
  Out = TFileNameHead();
  if (!Value.Has(0, F::Name)) return false;
  // A length past the value's end is damage: the name is what the value holds.
  const size_t Chars = std::min<size_t>(Value.U8(F::NameLength), (Value.Length() - F::Name) / 2);
  Out.ParentReference = Value.U64(F::ParentReference);
  Out.Namespace = Value.U8(F::Namespace);
  Out.Name = Value.Sub(F::Name, Chars * 2);
  return true;
}

bool ParseFileName(const TByteReader& Value, TFileNameValue& Out) {
  namespace F = NtfsFileName;
  Out = TFileNameValue();
  TFileNameHead Head;
  if (!ParseFileNameHead(Value, Head) || Head.Name.Length() != 2u * Value.U8(F::NameLength)) return false;
  Out.ParentReference = Head.ParentReference;
  Out.CreationTime = Value.U64(F::CreationTime);
  Out.ModificationTime = Value.U64(F::ModificationTime);
  Out.MftChangeTime = Value.U64(F::MftChangeTime);
  Out.AccessTime = Value.U64(F::AccessTime);
  Out.AllocatedSize = Value.U64(F::AllocatedSize);
  Out.DataSize = Value.U64(F::DataSize);
  Out.FileAttributes = Value.U32(F::FileAttributes);
  Out.Namespace = Head.Namespace;
  Out.Name = ReadName(Value, F::Name, Head.Name.Length() / 2);
  return true;
}

bool ParseStandardInfo(const TByteReader& Value, TStandardInfoValue& Out) {
  namespace S = NtfsStandardInfo;
  Out = TStandardInfoValue();
  if (!Value.Has(0, S::SizeV1)) return false;
  Out.CreationTime = Value.U64(S::CreationTime);
  Out.ModificationTime = Value.U64(S::ModificationTime);
  Out.MftChangeTime = Value.U64(S::MftChangeTime);
  Out.AccessTime = Value.U64(S::AccessTime);
  Out.FileAttributes = Value.U32(S::FileAttributes);
  return true;
}

bool ParseAttributeList(const TByteReader& Value, std::vector<TAttributeListEntry>& Out, size_t MaxEntries) {
  namespace L = NtfsListEntry;
  size_t p = 0;
  // Each entry takes at least MinimumSize bytes, so the walk ends within the value.
  while (p < Value.Length()) {
    if (Out.size() >= MaxEntries) return false;
    const TByteReader e = Value.Sub(p, Value.Length() - p);
    if (!e.Has(0, L::MinimumSize)) return false;
    const size_t Length = e.U16(L::Length);
    if (Length < L::MinimumSize || !e.Has(0, Length)) return false;
    const TByteReader Entry = e.Sub(0, Length);
    TAttributeListEntry Item;
    Item.Type = Entry.U32(L::Type);
    Item.Length = static_cast<uint16_t>(Length);
    const size_t Chars = Entry.U8(L::NameLength);
    if (Chars != 0) {
      const size_t NameAt = Entry.U8(L::NameOffset);
      if (!Entry.Has(NameAt, Chars * 2)) return false;
      Item.Name = ReadName(Entry, NameAt, Chars);
    }
    Item.StartingVcn = Entry.U64(L::StartingVcn);
    Item.RecordReference = Entry.U64(L::RecordReference);
    Item.AttributeId = Entry.U16(L::AttributeId);
    Out.push_back(std::move(Item));
    p += Length;
  }
  return true;
}
