#include "win32_engine_host.h"

#include <windows.h>

#include <vector>

#include "../disk/dos_time.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "../ui/message_dialog.h"
#include "../ui/rename_dialog.h"
#include "../ui/save_dialog.h"
#include "../ui/wait_dialog.h"
#include "../settings/wide_text.h"
#include "../engine/file_rec.h"
#include "../engine/file_system.h"
#include "../fat/fat.h"
#include "../settings/ini_file.h"
#include "../settings/recent_paths.h"
#include "dos_file_time.h"
#include "plugin_state.h"
#include "target_path.h"

namespace {

// The recovered file: written in order; on closing it ends where the data ends, so that a longer
// file it replaced is cut to the new length.
class TWin32Target : public TTargetFile {
 public:
  explicit TWin32Target(HANDLE AFile) : File(AFile) {}
  ~TWin32Target() override {
    SetEndOfFile(File);
    CloseHandle(File);
  }
  bool Write(const void* Data, size_t Size) override {
    DWORD Done = 0;
    if (Size > 0 && (!WriteFile(File, Data, static_cast<DWORD>(Size), &Done, nullptr) || Done != Size)) return false;
    Count += Size;
    return true;
  }
  // Moves on without writing: where the file system makes holes, the zeros are one.
  bool Skip(uint64_t Size) override {
    LARGE_INTEGER Distance;
    if (Size > static_cast<uint64_t>(INT64_MAX)) return false;
    Distance.QuadPart = static_cast<LONGLONG>(Size);
    if (!SetFilePointerEx(File, Distance, nullptr, FILE_CURRENT)) return false;
    Count += Size;
    return true;
  }
  uint64_t Written() const override { return Count; }

 private:
  HANDLE File;
  uint64_t Count = 0;
};

class TWin32EngineHost : public TEngineHost {
 public:
  std::string Text(int Id) override { return LoadText(Id); }
  std::string AnsiText(int Id) override { return LoadAnsiText(Id); }
  std::string CheckedText(int Id) override { return ::CheckedText(Id); }

  void Message(const std::string& Caption, const std::string& Text) override {
    MessageDialog(ParentWindow, Caption, Text, 1);
  }

  std::string DateText(uint16_t DosDate) override {
    const TDosDate d = DecodeDosDate(DosDate);
    SYSTEMTIME Time = {};
    Time.wYear = static_cast<WORD>(d.Year);
    Time.wMonth = static_cast<WORD>(d.Month);
    Time.wDay = static_cast<WORD>(d.Day);
    wchar_t Buffer[64] = {};
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &Time, nullptr, Buffer, 64) == 0) return "";
    return WideToUtf8(Buffer);
  }

  void ReleaseEscapeKey() override {
    BYTE State[256];
    if (!GetKeyboardState(State)) return;
    State[VK_ESCAPE] = 0;
    SetKeyboardState(State);
  }

  std::string ConvertOem(const std::string& Oem) override {
    if (Oem.empty()) return Oem;
    std::string Ansi = Oem;
    OemToCharBuffA(Oem.c_str(), &Ansi[0], static_cast<DWORD>(Oem.size()));
    return Ansi;
  }

  std::string WideToAnsi(const char16_t* Text, size_t Length) override {
    return ::WideToAnsi(reinterpret_cast<const wchar_t*>(Text), Length);
  }

  std::string OemToUtf8(const std::string& Oem) override { return CodePageToUtf8(CP_OEMCP, Oem); }
  std::string AnsiToUtf8(const std::string& Ansi) override { return CodePageToUtf8(CP_ACP, Ansi); }

  std::string UpperCase(const std::string& Text) override { return AnsiUpperCase(Text); }

  bool IsAlphaNumeric(uint8_t Code) override { return IsCharAlphaNumericA(static_cast<CHAR>(Code)) != 0; }

  bool ReadOption(const std::string& Section, const char* Key, bool Default) override {
    return IniFile ? IniFile->ReadBool(Section, Key, Default) : Default;
  }

  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path) override {
    HANDLE File = OpenTargetFile(Path, GENERIC_WRITE, 0, OPEN_ALWAYS);
    if (File == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<TWin32Target>(File);
  }

  bool CreateFolders(const std::string& Folder, std::string& Failed) override {
    return CreateTargetFolders(Folder, Failed);
  }

  void DeleteTarget(const std::string& Path) override { DeleteTargetFile(Path); }

  void SetTargetTimes(const std::string& Path, const TFileRec& Entry) override {
    HANDLE File = OpenTargetFile(Path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (File == INVALID_HANDLE_VALUE) return;
    FILETIME Write, Create;
    const bool HasWrite = DosFileTime(Entry.WriteDate, Entry.WriteTime, 0, Write);
    const bool HasCreate = DosFileTime(Entry.CreateDate, Entry.CreateTime, Entry.CreateTimeFine, Create);
    SetFileTime(File, HasCreate ? &Create : nullptr, nullptr, HasWrite ? &Write : nullptr);
    CloseHandle(File);
  }

  bool HostProgress(int Percent) override {
    // The callback of the set of functions the copy came in through, else the other one.
    const bool Wide = ProgressProcW != nullptr && (CallForm == TNameForm::Unicode || ProgressProc == nullptr);
    if (Wide) {
      WCHAR Source[1] = {L'\0'};
      return ProgressProcW(PluginNumber, Source, nullptr, Percent) == 1;
    }
    if (ProgressProc == nullptr) return false;
    char Source[1] = {'\0'};
    return ProgressProc(PluginNumber, Source, nullptr, Percent) == 1;
  }

  bool ChooseDestination(TFileSystem& Engine, std::string& Folder) override {
    auto* Fat = dynamic_cast<TFAT*>(&Engine);
    return ::ChooseDestination(Engine, Folder, Fat != nullptr ? &Fat->Options : nullptr);
  }

  // Asks again after every rename, since the new name may exist too. Folder, Name and the texts
  // shown are UTF-8.
  bool ConfirmTarget(TFileSystem& /*Engine*/, const std::string& Folder, std::string& Name) override {
    for (;;) {
      const std::string Path = Folder + Name;
      const DWORD Attributes = TargetAttributes(Path);
      if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
      const std::string Question = FormatText(TXT_ALREADY_EXISTS, {Path});
      const std::string Skip = LoadText(TXT_SKIP), Rename = LoadText(TXT_RENAME);
      const int Answer =
          MessageDialogEx(ProgressOwner(), LoadText(TXT_PLEASE_CONFIRM), Question, 3, nullptr, Skip.c_str(), Rename.c_str());
      if (Answer == MessageButton1) return true;
      if (Answer != MessageButton3) return false;
      TRenameDialog Dialog;
      Dialog.FileName = Name;
      if (Dialog.Execute(LanguageModule, ProgressOwner(), false, "RenameDLG") != 1) return false;
      Name = Dialog.FileName;
    }
  }

  void CannotCreate(const std::string& Path) override {
    MessageDialog(ProgressOwner(), LoadText(TXT_WARNING), LoadText(TXT_CANNOT_CREATE) + Path, 1);
  }

  void CannotCreateFolder(const std::string& Folder) override {
    MessageDialog(ProgressOwner(), LoadText(TXT_WARNING), LoadText(TXT_CANNOT_CREATE_FOLDER) + Folder, 1);
  }

  void DestinationUsed(TFileSystem& Engine) override { RecordDestination(Engine.RecoveryPath); }

  void ProcessProgressMessages() override {
    if (WaitDialog != nullptr) WaitDialog->ProcessMessages();
  }

  void SetProgressPercent(int Percent) override {
    if (WaitDialog != nullptr) WaitDialog->SetPercent(Percent);
  }

  void HideProgress() override {
    if (WaitDialog != nullptr) WaitDialog->Hide();
  }

  void BeginScanDialog(TFileSystem& Engine, const std::string& Line1, const std::string& Line2) override {
    TWaitDialog& Wait = CreateWaitDialog(&Engine);
    Wait.Line1Label->SetTextNow(Line1);
    Wait.Line2Label->SetTextNow(Line2);
    Wait.ShowProgress();
    Wait.StatusLabel->HideLabel();
    Wait.SetPercent(0);
    Wait.Show();
    Wait.ProcessMessages();
  }

  void SetScanLine(const std::string& Line2) override {
    if (WaitDialog != nullptr) WaitDialog->Line2Label->SetText(Line2);
  }

  void EndScanDialog() override { FreeWaitDialog(); }

 private:
  // Questions during a recovery belong to the progress dialog, which is on top.
  static HWND ProgressOwner() {
    return WaitDialog != nullptr && WaitDialog->Handle != nullptr ? WaitDialog->Handle : ParentWindow;
  }
};

}  // namespace

std::string AnsiUpperCase(std::string Text) {
  if (!Text.empty()) CharUpperBuffA(&Text[0], static_cast<DWORD>(Text.size()));
  return Text;
}

TEngineHost& Win32EngineHost() {
  static TWin32EngineHost Instance;
  return Instance;
}
