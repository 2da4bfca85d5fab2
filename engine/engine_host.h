// What an engine needs from its surroundings: texts by id, the message dialog, the user's date
// format, the keyboard, and the system's code pages. The plugin binds these to Windows; the
// native build to portable stand-ins (English ids, code page 437 for OEM, 1252 for ANSI). Each
// engine is made with the host it reports to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text_format.h"

class TFileSystem;
struct TFileRec;

class TTargetFile {
 public:
  virtual ~TTargetFile() = default;
  virtual bool Write(const void* Data, size_t Size) = 0;
  // Size bytes of zeros: a target on a disk moves on without writing them, so that a hole of the
  // source stays one where the file system makes holes (the writer writes the file's last bytes
  // itself, which gives it its size). Counted in Written.
  virtual bool Skip(uint64_t Size);
  virtual uint64_t Written() const = 0;
};

class TEngineHost {
 public:
  virtual ~TEngineHost() = default;
  // A string-table text, in UTF-8 as every text the engines hand on for showing.
  virtual std::string Text(int Id);
  // The same text in the ANSI code page: for the names of the entries an engine makes up, which
  // the host's ANSI functions list as they are.
  virtual std::string AnsiText(int Id) { return Text(Id); }
  // The text of Id to fill with values: a translation whose conversions differ from those of the
  // built-in text is not used.
  virtual std::string CheckedText(int Id) { return Text(Id); }
  // That text with its conversions replaced by Args (never through printf).
  std::string FormatText(int Id, std::initializer_list<TTextArg> Args) { return FillText(CheckedText(Id), Args); }
  // The same in the ANSI code page (AnsiText): a translation is used as FormatText uses it.
  std::string FormatAnsiText(int Id, std::initializer_list<TTextArg> Args) {
    const std::string Checked = CheckedText(Id);
    return FillText(Checked == Text(Id) ? AnsiText(Id) : Checked, Args);
  }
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
  // The OEM code page (FAT short names), and the ANSI one (texts of the interface), to UTF-8.
  virtual std::string OemToUtf8(const std::string& Oem);
  virtual std::string AnsiToUtf8(const std::string& Ansi);
  virtual std::string UpperCase(const std::string& Text);
  virtual bool IsAlphaNumeric(uint8_t Code);

  // Boolean settings of the INI file (section, key, default).
  virtual bool ReadOption(const std::string& Section, const char* Key, bool Default);

  // The recovered file on the destination disk: created (or emptied when it exists), written in
  // order, closed; deleted again; given the entry's times.
  virtual std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path);
  // Makes Folder and every missing folder above it, before a file is created there. False when
  // one cannot be made; Failed names it.
  virtual bool CreateFolders(const std::string& Folder, std::string& Failed);
  virtual void DeleteTarget(const std::string& Path);
  virtual void SetTargetTimes(const std::string& Path, const TFileRec& Entry);

  // Recovery for the host's copy command: the host's progress callback. True when the user asked
  // to stop.
  virtual bool HostProgress(int Percent);

  // Interactive recovery, with the plugin's own dialogs (the portable stand-ins refuse it).
  // The destination dialog: lets the user choose Folder (it then ends with a backslash) and, on
  // FAT, the engine's options, then shows the progress dialog for Engine. False when cancelled.
  virtual bool ChooseDestination(TFileSystem& Engine, std::string& Folder);
  // Before Folder + Name is written: asks about an existing file (overwrite, Skip, Rename, which
  // may change Name). False when this item is not to be written.
  virtual bool ConfirmTarget(TFileSystem& Engine, const std::string& Folder, std::string& Name);
  // "Could not create file " + Path, owned by the progress dialog.
  virtual void CannotCreate(const std::string& Path);
  // "Could not create folder " + Folder, likewise.
  virtual void CannotCreateFolder(const std::string& Folder);
  // The chosen destination has taken its first file: it is remembered for the next recovery.
  virtual void DestinationUsed(TFileSystem& /*Engine*/) {}
  // The progress dialog during the copy: its messages (Escape sets the engine's Cancelled), its
  // percentage, and hiding it when the request is done.
  virtual void ProcessProgressMessages() {}
  virtual void SetProgressPercent(int /*Percent*/) {}
  virtual void HideProgress() {}

  // The wait dialog of a volume scan, made for Engine so that Escape sets its Cancelled: two
  // lines of text, the second changed as the scan goes on (held back when it changes fast).
  // ProcessProgressMessages and SetProgressPercent serve it while it is shown.
  virtual void BeginScanDialog(TFileSystem& /*Engine*/, const std::string& /*Line1*/, const std::string& /*Line2*/) {}
  virtual void SetScanLine(const std::string& /*Line2*/) {}
  virtual void EndScanDialog() {}
};
