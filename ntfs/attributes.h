// The attributes of an MFT record, walked with every offset and length checked against the
// record, and the values the scan reads from them: $FILE_NAME, $STANDARD_INFORMATION and the
// entries of an $ATTRIBUTE_LIST.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "../engine/byte_reader.h"

struct TRecordHeader {
  uint32_t Signature = 0;
  uint16_t SequenceNumber = 0;
  uint16_t LinkCount = 0;
  uint16_t FirstAttribute = 0;
  uint16_t Flags = 0;  // NtfsRecord::InUse, NtfsRecord::IsDirectory
  uint32_t BytesInUse = 0;
  uint64_t BaseRecord = 0;  // file reference; 0 in a base record
  bool InUse() const;
  bool IsDirectory() const;
  bool IsExtension() const { return BaseRecord != 0; }
};

// Reads the header of a FILE record: false when Size bytes cannot hold it or the signature is
// not "FILE".
bool ParseRecordHeader(const uint8_t* Bytes, size_t Size, TRecordHeader& Header);

// One attribute as it lies in the record; the spans point into the record's bytes.
struct TAttribute {
  uint32_t Type = 0;
  uint32_t Offset = 0;  // of the attribute within the record
  uint32_t Length = 0;
  bool NonResident = false;
  uint16_t Flags = 0;  // NtfsAttribute::FlagCompressed, FlagEncrypted, FlagSparse
  uint16_t Id = 0;
  TByteReader Name;  // UTF-16LE, empty for an unnamed attribute
  // Resident form.
  TByteReader Value;
  // Non-resident form.
  uint64_t StartingVcn = 0;
  uint64_t LastVcn = 0;
  TByteReader RunList;  // from the run-list offset to the attribute's end
  uint16_t CompressionUnit = 0;
  uint64_t AllocatedSize = 0;
  uint64_t DataSize = 0;
  uint64_t InitializedSize = 0;
  uint64_t CompressedSize = 0;  // only when CompressionUnit is not 0
  bool Named() const { return Name.Length() != 0; }
};

// Returns true to go on with the next attribute, false to end the walk (still a success).
// The handler is borrowed for the length of the call that it is given to (a lambda written in
// the call's arguments): it is neither copied nor kept, so a walk allocates nothing for it.
class TAttributeHandler {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TAttributeHandler>>>
  TAttributeHandler(F&& Function)  // NOLINT: made implicitly from the lambda at each call
      : Object(const_cast<void*>(static_cast<const void*>(std::addressof(Function)))),
        Call([](void* o, const TAttribute& a) -> bool { return (*static_cast<std::remove_reference_t<F>*>(o))(a); }) {}
  bool operator()(const TAttribute& a) const { return Call(Object, a); }

 private:
  void* Object;
  bool (*Call)(void*, const TAttribute&);
};

// Walks the attributes of a FILE record whose fixups have been applied, from the first-attribute
// offset to the end marker, the record's end or an attribute of length 0. False when the header
// is not a FILE record's, or an attribute is not a multiple of 8 bytes, too short for its form,
// reaches past the record, or has its name, value or run list outside itself; the attributes
// before it have then been handed to Handler. Each attribute is at least 24 bytes, so the walk
// ends after Size / 24 steps.
bool WalkAttributes(const uint8_t* Bytes, size_t Size, const TAttributeHandler& Handler);

// The first attribute of Type with no name (the unnamed $DATA is the file's contents); false
// when the walk fails or there is none.
bool FindAttribute(const uint8_t* Bytes, size_t Size, uint32_t Type, TAttribute& Found);

struct TFileNameValue {
  uint64_t ParentReference = 0;
  uint64_t CreationTime = 0, ModificationTime = 0, MftChangeTime = 0, AccessTime = 0;
  uint64_t AllocatedSize = 0, DataSize = 0;
  uint32_t FileAttributes = 0;
  uint8_t Namespace = 0;
  std::u16string Name;
};

// False when the value is too short for its fixed part or for the name it announces.
bool ParseFileName(const TByteReader& Value, TFileNameValue& Out);

// What the scan takes of a $FILE_NAME value, without copying the name out of the record.
struct TFileNameHead {
  uint64_t ParentReference = 0;
  uint8_t Namespace = 0;
  TByteReader Name;  // UTF-16LE, 255 characters at most
};

// False when the value is too short for its fixed part. Unlike ParseFileName, a name longer than
// the value holds (a damaged length) is cut at the value's end.
bool ParseFileNameHead(const TByteReader& Value, TFileNameHead& Out);

struct TStandardInfoValue {
  uint64_t CreationTime = 0, ModificationTime = 0, MftChangeTime = 0, AccessTime = 0;
  uint32_t FileAttributes = 0;
};

// False when the value is shorter than the NTFS 1.2 form (48 bytes).
bool ParseStandardInfo(const TByteReader& Value, TStandardInfoValue& Out);

struct TAttributeListEntry {
  uint32_t Type = 0;
  uint16_t Length = 0;
  std::u16string Name;
  uint64_t StartingVcn = 0;
  uint64_t RecordReference = 0;  // file reference of the record that holds the attribute
  uint16_t AttributeId = 0;
};

// Parses the entries of an $ATTRIBUTE_LIST value in order into Out. An entry whose length is
// below the fixed part or reaches past the value, or whose name lies outside it, stops the parse
// with false; the entries before it stay in Out. More than MaxEntries entries is false too.
bool ParseAttributeList(const TByteReader& Value, std::vector<TAttributeListEntry>& Out, size_t MaxEntries = 65536);
