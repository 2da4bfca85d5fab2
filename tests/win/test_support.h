// Helpers shared by the Windows-side tests.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/volume.h"
#include "host/drive_table.h"
#include "host/plugin_state.h"

// The reader of drive Number that the plugin's volume factory makes, for engines a test makes as
// the drive table does (with PluginEngineContext).
inline std::unique_ptr<TVolume> PluginVolume(uint8_t Number) { return CreateVolume(Number, PlatformIsNT); }

// Folder of the test program, with a trailing backslash (the build folder of its preset).
std::string ProgramFolder();

// A new empty folder under the system's temporary folder, removed with its files on destruction.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  const std::string& Path() const { return Folder; }  // with a trailing backslash
  std::string File(const std::string& Name) const { return Folder + Name; }

 private:
  std::string Folder;
};

std::string ReadWholeFile(const std::string& FileName);
void WriteWholeFile(const std::string& FileName, const std::string& Text);
bool CopyInto(const std::string& Source, const std::string& Target);
// Where dialog tests save their screenshots (QUENRITH_SHOTS), or empty.
std::string ScreenshotFolder();
// Runs Body on this thread while the dialog robot answers its dialogs; returns the robot's lines.
std::vector<std::string> WithRobot(std::vector<std::string> Script, const std::function<void()>& Body);

// The robot's line that begins with Prefix (after "robot: "), the Nth such line, or "".
std::string RobotLine(const std::vector<std::string>& Lines, const std::string& Prefix, int Nth = 0);
// Dispatches whatever waits in this thread's queue (a key the robot pressed after its dialog went).
void FlushInput();

// Runs Show on this thread while Probe, on a second thread, looks at the dialog of this process
// captioned Caption (after its first paint), then closes it with WM_CLOSE unless Probe closed it.
// False when no such dialog showed (every dialog of the process is then closed).
bool WithDialog(const std::string& Caption, const std::function<void(HWND)>& Probe, const std::function<void()>& Show);

// The visible dialog of this process captioned Caption, waited for up to TimeoutMs; nullptr when
// none showed.
HWND FindDialog(const std::string& Caption, int TimeoutMs);
// Presses a button of a dialog as a click does (posted, for a probe on another thread).
void ClickButton(HWND Dialog, int Id);
// Each of Characters (UTF-8, one character each) drawn alone in Control's font leaves ink, and no
// two leave the same: they are drawn by their own glyphs, not as the box of a missing one.
void ExpectGlyphsDrawn(HWND Control, const std::vector<std::string>& Characters, const std::string& What);

// What a probe sees of an open property sheet.
class TSheet {
 public:
  explicit TSheet(HWND AWindow) : Window(AWindow) {}
  HWND Window;
  HWND Page() const;  // the page showing
  HWND Item(int Id) const { return GetDlgItem(Page(), Id); }
  std::string Text(int Id) const;
  bool Visible(int Id) const;
  bool Checked(int Id) const;
  int PageCount() const;
  // Shows page Index and gives it time to paint.
  void Select(int Index) const;
  // Pixels of one colour that a control shows on the screen.
  static int Count(HWND Control, COLORREF Colour);
  // A screenshot of the sheet into the screenshot folder (none without one).
  void Shot(const std::string& Name) const;
};

// WithDialog for a property sheet: after Probe the sheet's Button is pressed, and the sheet is
// given time to go.
bool WithSheet(const std::string& Caption, const std::function<void(const TSheet&)>& Probe,
               const std::function<void()>& Show, int Button = PSBTN_CANCEL);

// A screenshot of the dialog captioned Caption into the screenshot folder (none without one).
void SaveShot(const std::string& Caption, const std::string& Name);

// The pixels of a control's client area (0x00RRGGBB, row by row) as Paint draws them into a white
// bitmap of that size (or of Size, when given), with the control's font selected and black text.
std::vector<DWORD> Rendered(HWND Control, const std::function<void(HDC, const RECT&)>& Paint, SIZE Size = {0, 0});
// A static as the dialog look draws it (DrawOwnerControl), and its text as DrawTextW draws it
// with Format.
std::vector<DWORD> RenderedByDialogLook(HWND Control);
std::vector<DWORD> RenderedText(HWND Control, UINT Format);
// Width and height of Text (UTF-8) in the control's font.
SIZE TextExtent(HWND Control, const std::string& Text);
// A window's text, read as UTF-16, in UTF-8.
std::string WindowText(HWND Window);
