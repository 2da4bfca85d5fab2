// What an engine needs from its surroundings: texts by id, the message dialog, the user's date
// format, the keyboard, and the system's code pages. The plugin binds these to Windows; the
// native build to portable stand-ins (English ids, code page 437 for OEM, 1252 for ANSI).
#pragma once

#include <cstdint>
#include <string>

class TEngineHost {
 public:
  virtual ~TEngineHost() = default;
  // A string-table text.
  virtual std::string Text(int Id);
  // Tells the user something: the message dialog with one OK button.
  virtual void Message(const std::string& Caption, const std::string& Text);
  // A DOS date in the user's short date format.
  virtual std::string DateText(uint16_t DosDate);
  // Forgets a pressed Escape key, so that it does not stop the next operation.
  virtual void ReleaseEscapeKey() {}

  // OEM code page to ANSI code page (FAT short names).
  virtual std::string ConvertOem(const std::string& Oem);
  // UTF-16 to the ANSI code page; characters without an ANSI form become '?'.
  virtual std::string WideToAnsi(const char16_t* Text, size_t Length);
  virtual std::string UpperCase(const std::string& Text);
  virtual bool IsAlphaNumeric(uint8_t Code);
};

TEngineHost& EngineHost();
// nullptr restores the portable stand-in.
void SetEngineHost(TEngineHost* Host);
