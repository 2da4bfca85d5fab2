// The file-type checker: does a sector look like the start of a file with a given extension?
// It reads the signature table in place (the library's "FTP" resource, or any byte span) and
// never copies or writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TFTChecker {
 public:
  const uint8_t* TableData = nullptr;  // first byte of the table; nil when there is none
  uint32_t RecordCount = 0;            // from the table header
  bool TableValid = false;             // the table was found and its magic matched
  uint32_t TableSize = 0;              // every read is checked against this length

  TFTChecker() = default;
  // Uses the table at Data in place; Data stays owned by the caller (the module's resource).
  TFTChecker(const void* Data, uint32_t Size);
  ~TFTChecker() = default;
  TFTChecker(const TFTChecker&) = delete;
  TFTChecker& operator=(const TFTChecker&) = delete;

  // Checks the magic and reads the record count; the records are checked as they are walked.
  bool LoadTable(const void* Data, uint32_t Size);

  // The characters after the last ".", lower-cased; the whole name when there is no ".".
  static std::string ExtractExtension(const std::string& Name);

  // Does some record listing Ext accept the Size bytes at Sample? Needs TableValid.
  bool CheckFile(const std::string& Ext, const void* Sample, uint32_t Size) const;

  // Does the record whose extension list is exactly List (extensions joined by line feeds, as
  // the table holds them) accept the Size bytes at Sample? Needs TableValid.
  bool CheckRecord(const std::string& List, const void* Sample, uint32_t Size) const;

  // List points at a record's extension list, Length bytes of it up to the record's end.
  // Returns the start of the record's signature when Ext is in the list, else nil.
  static const uint8_t* MatchExtension(const uint8_t* List, uint32_t Length, const std::string& Ext);

  // Signature points at a record's groups, Length bytes of them up to the record's end.
  static bool MatchSignature(const uint8_t* Signature, uint32_t Length, const uint8_t* Sample,
                             uint32_t Size);
};

// The one checker, created when the library loads and freed when it unloads.
extern std::unique_ptr<TFTChecker> FileTypeChecker;
