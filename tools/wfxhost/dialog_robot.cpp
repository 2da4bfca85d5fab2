/*
 * Plays a list of text commands on a worker thread against the dialogs of its own process: it
 * finds windows, works their controls, reads their state and reports the results as lines of text.
 * The constructor takes the commands, Start launches the thread, and Join waits for it to end and
 * tells whether a command failed. A wait command stores the dialog it finds in Current, and the
 * commands that act on a dialog use that window until it is replaced. The first failure posts a
 * close to the process's dialogs and ends the script. Report lines are kept under a lock, so
 * Output can copy them while the script still runs.
 */
#include "dialog_robot.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

CRITICAL_SECTION* PrintLock() {
  static CRITICAL_SECTION Lock;
  // The initializer of a function-local static runs once even when threads race to it, so the lock
  // is set up before a caller can enter it.
  static bool Ready = [] {
    InitializeCriticalSection(&Lock);
    return true;
  }();
  (void)Ready;
  return &Lock;
}

// Carries the search in and out of FindDialog: Caption is the title wanted, empty for any, and
// Window stays null when nothing matches.
struct TFound {
  HWND Window = nullptr;
  std::string Caption;
};

// For a window of this process the text is fetched by a message, so the call waits for the thread
// that owns the window. Text beyond 511 characters is cut off.
std::string CaptionOf(HWND Window) {
  char Text[512] = {};
  GetWindowTextA(Window, Text, sizeof(Text));
  return Text;
}

std::string ClassOf(HWND Window) {
  char Name[128] = {};
  GetClassNameA(Window, Name, sizeof(Name));
  return Name;
}

// The newest dialog: EnumWindows goes from the top of the z-order down.
BOOL CALLBACK FindDialog(HWND Window, LPARAM Param) {
  auto* Found = reinterpret_cast<TFound*>(Param);
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  // A dialog that has a modal dialog open above it is normally disabled, so skipping disabled
  // windows leads to the one that takes input now. Returning TRUE carries the enumeration on.
  if (Process != GetCurrentProcessId() || !IsWindowVisible(Window) || !IsWindowEnabled(Window)) return TRUE;
  // #32770 is the window class the system gives to standard dialogs, message boxes and property
  // sheets among them.
  if (ClassOf(Window) != "#32770") return TRUE;
  if (!Found->Caption.empty() && CaptionOf(Window) != Found->Caption) return TRUE;
  Found->Window = Window;
  return FALSE;
}

// Unlike FindDialog this also takes hidden and disabled dialogs, and it returns TRUE throughout so
// that the enumeration reaches them all. Posting avoids waiting for a dialog that is busy.
BOOL CALLBACK CloseDialog(HWND Window, LPARAM) {
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  if (Process == GetCurrentProcessId() && ClassOf(Window) == "#32770") PostMessageA(Window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Copies the window's rectangle from the screen, not from the window itself, so whatever covers
// the window ends up in the picture.
bool SaveBitmap(HWND Window, const std::string& FileName) {
  RECT Rect;
  if (!GetWindowRect(Window, &Rect)) return false;
  const int W = Rect.right - Rect.left;
  const int H = Rect.bottom - Rect.top;
  if (W <= 0 || H <= 0) return false;
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, W, H);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  BitBlt(Memory, 0, 0, W, H, Screen, Rect.left, Rect.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // before the pixels are read.
  SelectObject(Memory, Old);
  BITMAPINFOHEADER Info = {};
  Info.biSize = sizeof(Info);
  Info.biWidth = W;
  Info.biHeight = H;
  Info.biPlanes = 1;
  // At 24 bits per pixel there is no colour table, so the header alone can stand in for a whole
  // BITMAPINFO below.
  Info.biBitCount = 24;
  Info.biCompression = BI_RGB;
  // Bitmap rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes: 15 + 3 = 18,
  // and clearing the two low bits gives 16.
  const int Stride = ((W * 3) + 3) & ~3;
  std::vector<unsigned char> Pixels(static_cast<size_t>(Stride) * H);
  GetDIBits(Memory, Bitmap, 0, H, Pixels.data(), reinterpret_cast<BITMAPINFO*>(&Info), DIB_RGB_COLORS);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  BITMAPFILEHEADER File = {};
  File.bfType = 0x4D42;
  File.bfOffBits = sizeof(File) + sizeof(Info);
  File.bfSize = File.bfOffBits + static_cast<DWORD>(Pixels.size());
  std::ofstream Out(FileName, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(&File), sizeof(File));
  Out.write(reinterpret_cast<const char*>(&Info), sizeof(Info));
  Out.write(reinterpret_cast<const char*>(Pixels.data()), static_cast<std::streamsize>(Pixels.size()));
  // The stream remembers a failed open as well as a failed write, so one test at the end covers
  // both.
  return static_cast<bool>(Out);
}

// Down without Up leaves the key held until a later call releases it. The input goes to whichever
// window has the keyboard focus, so the caller brings the dialog forward first.
void SendKey(WORD Key, bool Down, bool Up) {
  INPUT Inputs[2] = {};
  int n = 0;
  if (Down) {
    Inputs[n].type = INPUT_KEYBOARD;
    Inputs[n].ki.wVk = Key;
    ++n;
  }
  if (Up) {
    Inputs[n].type = INPUT_KEYBOARD;
    Inputs[n].ki.wVk = Key;
    Inputs[n].ki.dwFlags = KEYEVENTF_KEYUP;
    ++n;
  }
  SendInput(static_cast<UINT>(n), Inputs, sizeof(INPUT));
}

// Property sheets: their pages are child dialogs, and a control the sheet itself lacks is looked
// up on the page it shows.
HWND ActivePage(HWND Sheet) {
  return reinterpret_cast<HWND>(SendMessageA(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

HWND ControlOf(HWND Dialog, int Id) {
  HWND Control = GetDlgItem(Dialog, Id);
  if (Control != nullptr) return Control;
  HWND Page = ActivePage(Dialog);
  return Page != nullptr && IsWindow(Page) ? GetDlgItem(Page, Id) : nullptr;
}

// Builds one line per row, such as: row 0 selected focused "a" "b". The list writes cell text
// straight into the local buffer, which works because FindDialog accepts only windows of this
// process.
std::string ListViewRows(HWND List) {
  std::ostringstream S;
  const int Rows = static_cast<int>(SendMessageA(List, LVM_GETITEMCOUNT, 0, 0));
  HWND Header = reinterpret_cast<HWND>(SendMessageA(List, LVM_GETHEADER, 0, 0));
  // A list without a header control is read as a single column.
  const int Columns = Header != nullptr ? static_cast<int>(SendMessageA(Header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  for (int Row = 0; Row < Rows; ++Row) {
    const UINT State = static_cast<UINT>(
        SendMessageA(List, LVM_GETITEMSTATE, static_cast<WPARAM>(Row), LVIS_SELECTED | LVIS_FOCUSED));
    S << (Row > 0 ? "\n" : "") << "row " << Row << ((State & LVIS_SELECTED) ? " selected" : "")
      << ((State & LVIS_FOCUSED) ? " focused" : "");
    for (int Column = 0; Column < Columns; ++Column) {
      char Text[300] = {};
      LVITEMA Item = {};
      Item.iSubItem = Column;
      Item.pszText = Text;
      Item.cchTextMax = sizeof(Text);
      SendMessageA(List, LVM_GETITEMTEXTA, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
      S << " \"" << Text << "\"";
    }
  }
  return S.str();
}

}  // namespace

void PrintLine(const std::string& Line) {
  // The lock is held over text, newline and flush, so lines printed by different threads do not
  // mix.
  EnterCriticalSection(PrintLock());
  fputs(Line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
  LeaveCriticalSection(PrintLock());
}

// Everything the worker thread uses. Lock guards Output alone; Commands, TimeoutMs and Echo are
// set before the thread starts, and Ok is read once Join has waited for its end.
struct TDialogRobot::TState {
  std::vector<std::string> Commands;
  int TimeoutMs;
  HANDLE Thread = nullptr;
  bool Ok = true;
  bool Echo = true;
  HWND Current = nullptr;
  std::vector<std::string> Output;
  CRITICAL_SECTION Lock;

  void Say(const std::string& Text) {
    const std::string Line = "robot: " + Text;
    EnterCriticalSection(&Lock);
    Output.push_back(Line);
    LeaveCriticalSection(&Lock);
    if (Echo) PrintLine(Line);
  }

  // Always returns false, so a command can report and stop in one statement. Closing the dialogs
  // lets code that is blocked in a modal one return.
  bool Fail(const std::string& Why) {
    Say("failed: " + Why);
    EnumWindows(CloseDialog, 0);
    return false;
  }

  bool WaitFor(const std::string& Caption) {
    const DWORD Start = GetTickCount();
    // Subtracting unsigned tick counts stays right when the counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 0x20, or 32 ms.
    while (GetTickCount() - Start < static_cast<DWORD>(TimeoutMs)) {
      TFound Found;
      Found.Caption = Caption;
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&Found));
      if (Found.Window != nullptr) {
        Current = Found.Window;
        Sleep(150);  // let it finish its first paint
        Say("dialog \"" + CaptionOf(Current) + "\"");
        return true;
      }
      Sleep(20);
    }
    return Fail("no dialog" + (Caption.empty() ? std::string() : " \"" + Caption + "\""));
  }

  // Runs one command and returns false when the script must stop. The line "press 1" splits into
  // Verb "press" and Rest " 1", whose leading spaces are then dropped; trailing spaces stay part
  // of the argument.
  bool Run(const std::string& Line) {
    std::istringstream In(Line);
    std::string Verb;
    In >> Verb;
    std::string Rest;
    std::getline(In, Rest);
    const size_t First = Rest.find_first_not_of(' ');
    Rest = First == std::string::npos ? std::string() : Rest.substr(First);
    if (Verb == "wait") return WaitFor(Rest);
    if (Verb == "nodialog") {
      const DWORD Start = GetTickCount();
      const DWORD Span = static_cast<DWORD>(atoi(Rest.c_str()));
      while (GetTickCount() - Start < Span) {
        TFound Found;
        // Found.Caption is left empty, so any visible, enabled dialog counts, including the
        // current one if it is still open.
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&Found));
        if (Found.Window != nullptr) return Fail("unexpected dialog \"" + CaptionOf(Found.Window) + "\"");
        Sleep(20);
      }
      Say("no dialog");
      return true;
    }
    if (Verb == "sleep") {
      Sleep(static_cast<DWORD>(atoi(Rest.c_str())));
      return true;
    }
    if (Verb == "key") {
      // Keys are handled before the check for a current dialog, so they can also be sent when
      // there is none. The pause gives the change of foreground window time to take effect.
      if (Current != nullptr && IsWindow(Current)) SetForegroundWindow(Current);
      Sleep(100);
      if (Rest == "escape") SendKey(VK_ESCAPE, true, true);
      else if (Rest == "escape-down") SendKey(VK_ESCAPE, true, false);
      else if (Rest == "escape-up") SendKey(VK_ESCAPE, false, true);
      else if (Rest == "enter") SendKey(VK_RETURN, true, true);
      else if (Rest == "tab") SendKey(VK_TAB, true, true);
      else return Fail("unknown key " + Rest);
      Say("key " + Rest);
      return true;
    }
    // The commands from here on use Current, and the handle may have been destroyed since it was
    // found.
    if (Current == nullptr || !IsWindow(Current)) return Fail("no current dialog for " + Verb);
    if (Verb == "texts") {
      // A property sheet's own controls, then those of the page it shows.
      for (HWND Parent : {Current, ActivePage(Current)}) {
        if (Parent == nullptr) continue;
        for (HWND Child = GetWindow(Parent, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
          std::ostringstream S;
          S << "control " << GetDlgCtrlID(Child) << " " << ClassOf(Child) << " "
            << (IsWindowVisible(Child) ? "visible" : "hidden") << " \"" << CaptionOf(Child) << "\"";
          Say(S.str());
        }
      }
      return true;
    }
    if (Verb == "geometry") {
      RECT W;
      GetWindowRect(Current, &W);
      std::ostringstream S;
      S << "window " << W.left << " " << W.top << " " << (W.right - W.left) << " " << (W.bottom - W.top);
      Say(S.str());
      for (HWND Child = GetWindow(Current, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
        RECT R;
        GetWindowRect(Child, &R);
        // The window line gives screen coordinates, while controls are placed relative to the
        // dialog's client area, so moving the dialog does not change their lines.
        POINT P = {R.left, R.top};
        ScreenToClient(Current, &P);
        std::ostringstream C;
        C << "control " << GetDlgCtrlID(Child) << " " << P.x << " " << P.y << " " << (R.right - R.left) << " "
          << (R.bottom - R.top);
        Say(C.str());
      }
      return true;
    }
    if (Verb == "font") {
      HWND Control = ControlOf(Current, atoi(Rest.c_str()));
      HFONT Font = reinterpret_cast<HFONT>(SendMessageA(Control, WM_GETFONT, 0, 0));
      LOGFONTA Log = {};
      // A control that was never given a font answers WM_GETFONT with null and also ends here.
      if (Control == nullptr || Font == nullptr || !GetObjectA(Font, sizeof(Log), &Log)) return Fail("no font");
      Say("font " + Rest + " weight " + std::to_string(Log.lfWeight));
      return true;
    }
    if (Verb == "pixel") {
      POINT P = {0, 0};
      std::istringstream(Rest) >> P.x >> P.y;
      // Negative coordinates count from the right or bottom edge of the client area.
      RECT Client;
      GetClientRect(Current, &Client);
      // The client rectangle starts at 0, so right and bottom are its width and height. In an area
      // 200 wide, -1 becomes 199, the last column.
      if (P.x < 0) P.x += Client.right;
      if (P.y < 0) P.y += Client.bottom;
      ClientToScreen(Current, &P);
      HDC Screen = GetDC(nullptr);
      const COLORREF c = GetPixel(Screen, P.x, P.y);
      ReleaseDC(nullptr, Screen);
      char Text[32];
      snprintf(Text, sizeof(Text), "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
      Say("pixel " + Rest + " " + Text);
      return true;
    }
    if (Verb == "count") {
      // How many pixels of one colour a control shows: tells caption colours apart.
      std::istringstream Args(Rest);
      int Id = 0;
      std::string Hex;
      Args >> Id >> Hex;
      HWND Control = ControlOf(Current, Id);
      if (Control == nullptr || Hex.size() != 6) return Fail("count needs a control and RRGGBB");
      const unsigned long v = strtoul(Hex.c_str(), nullptr, 16);
      // COLORREF keeps red in its lowest byte, so the parsed number cannot be compared directly:
      // FF8000 splits into FF, 80 and 00, and RGB packs them as 0x0080FF.
      const COLORREF Wanted = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      RECT R;
      GetWindowRect(Control, &R);
      HDC Screen = GetDC(nullptr);
      int n = 0;
      for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x)
          if (GetPixel(Screen, x, y) == Wanted) ++n;
      ReleaseDC(nullptr, Screen);
      Say("count " + std::to_string(Id) + " " + Hex + " " + std::to_string(n));
      return true;
    }
    if (Verb == "disable") {
      HWND Control = ControlOf(Current, atoi(Rest.c_str()));
      if (Control == nullptr) return Fail("no control " + Rest);
      EnableWindow(Control, FALSE);
      Say("disabled " + Rest);
      return true;
    }
    if (Verb == "shot") {
      SetForegroundWindow(Current);
      // RDW_UPDATENOW makes the window and its children paint before the call returns. The pause
      // then gives the screen time to show the result, since SaveBitmap reads from there.
      RedrawWindow(Current, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Sleep(300);
      if (!SaveBitmap(Current, Rest)) return Fail("cannot save " + Rest);
      Say("shot " + Rest);
      return true;
    }
    if (Verb == "press") {
      HWND Button = ControlOf(Current, atoi(Rest.c_str()));
      if (Button == nullptr) return Fail("no control " + Rest);
      // Posted, not sent: a click may open another modal dialog, and a sent message would hold
      // this thread until that closed, leaving nobody to drive it.
      PostMessageA(Button, BM_CLICK, 0, 0);
      Say("pressed " + Rest);
      return true;
    }
    if (Verb == "settext") {
      std::istringstream Args(Rest);
      int Id = 0;
      Args >> Id;
      std::string Text;
      std::getline(Args, Text);
      // Only the one separating space is dropped, so further spaces belong to the text: "101  hi"
      // sets " hi". An id alone empties the control.
      if (!Text.empty() && Text[0] == ' ') Text.erase(0, 1);
      HWND Control = ControlOf(Current, Id);
      if (Control == nullptr) return Fail("no control " + std::to_string(Id));
      SendMessageA(Control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
      Say("settext " + std::to_string(Id));
      return true;
    }
    if (Verb == "page") {
      // As a click on the tab does: the sheet asks the page it leaves first.
      if (ActivePage(Current) == nullptr) return Fail("not a property sheet");
      SendMessageA(Current, PSM_SETCURSEL, static_cast<WPARAM>(atoi(Rest.c_str())), 0);
      // The caption is read after the switch, so it names the page really shown, even if the old
      // page refused to be left.
      Say("page " + Rest + " \"" + CaptionOf(ActivePage(Current)) + "\"");
      return true;
    }
    if (Verb == "checked") {
      HWND Button = ControlOf(Current, atoi(Rest.c_str()));
      if (Button == nullptr) return Fail("no control " + Rest);
      // Reports the button's state as a number: 0 unchecked, 1 checked, 2 indeterminate.
      Say("checked " + Rest + " " + std::to_string(SendMessageA(Button, BM_GETCHECK, 0, 0)));
      return true;
    }
    if (Verb == "rows") {
      HWND List = ControlOf(Current, atoi(Rest.c_str()));
      if (List == nullptr) return Fail("no control " + Rest);
      std::istringstream Lines(ListViewRows(List));
      // Each row becomes a report line of its own; an empty list reports nothing and still
      // succeeds.
      for (std::string Row; std::getline(Lines, Row);) Say(Row);
      return true;
    }
    if (Verb == "select") {
      // As a click on the row does: selected and focused, the others not.
      std::istringstream Args(Rest);
      // With the row number left out, the second read fails without touching Row, so -1 remains
      // and the range check rejects the command.
      int Id = 0, Row = -1;
      Args >> Id >> Row;
      HWND List = ControlOf(Current, Id);
      if (List == nullptr || Row < 0 || Row >= SendMessageA(List, LVM_GETITEMCOUNT, 0, 0))
        return Fail("no row " + Rest);
      LVITEMA Item = {};
      Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      // Index -1 addresses all rows. The mask names both bits while state is still zero, so this
      // clears them everywhere before the wanted row gets them.
      SendMessageA(List, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&Item));
      Item.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
      Say("selected " + Rest);
      return true;
    }
    if (Verb == "owner") {
      // The window the current dialog belongs to, and whether it takes input meanwhile.
      HWND Owner = GetWindow(Current, GW_OWNER);
      if (Owner == nullptr) {
        Say("owner none");
      } else {
        Say("owner \"" + CaptionOf(Owner) + "\" " + (IsWindowEnabled(Owner) ? "enabled" : "disabled"));
      }
      return true;
    }
    if (Verb == "close") {
      // Takes the same path as the Close entry of the window menu. The message is only posted, so
      // the dialog may still be open when the next command runs; gone waits for it.
      PostMessageA(Current, WM_SYSCOMMAND, SC_CLOSE, 0);
      Say("closed");
      return true;
    }
    if (Verb == "gone") {
      const DWORD Start = GetTickCount();
      // A dialog that is merely hidden counts as gone too.
      while (IsWindow(Current) && IsWindowVisible(Current)) {
        if (GetTickCount() - Start > static_cast<DWORD>(TimeoutMs)) return Fail("dialog stays open");
        Sleep(20);
      }
      // Later commands that need a dialog now fail until another wait finds one.
      Current = nullptr;
      Say("gone");
      return true;
    }
    return Fail("unknown command " + Verb);
  }

  // Thread entry point. Blank lines and lines starting with # are skipped, leading spaces and tabs
  // are dropped, and the first command that fails ends the script.
  static DWORD WINAPI Main(LPVOID Param) {
    auto* Self = static_cast<TState*>(Param);
    for (const std::string& Line : Self->Commands) {
      const size_t First = Line.find_first_not_of(" \t");
      if (First == std::string::npos || Line[First] == '#') continue;
      if (!Self->Run(Line.substr(First))) {
        Self->Ok = false;
        break;
      }
    }
    return 0;
  }
};

TDialogRobot::TDialogRobot(std::vector<std::string> Commands, int TimeoutMs) : State(new TState) {
  State->Commands = std::move(Commands);
  State->TimeoutMs = TimeoutMs;
  InitializeCriticalSection(&State->Lock);
}

TDialogRobot::~TDialogRobot() {
  // The thread works on State and its lock, so it must have ended before either is destroyed.
  Join();
  DeleteCriticalSection(&State->Lock);
  delete State;
}

// Echo is copied before the thread exists, so changing it afterwards has no effect on this run.
// State holds a single thread handle, so call Join before starting again.
void TDialogRobot::Start() {
  State->Echo = Echo;
  State->Thread = CreateThread(nullptr, 0, TState::Main, State, 0, nullptr);
}

// Waits without a time limit and handles no window messages meanwhile. A thread that owns a dialog
// the script still works on must not call it, because the robot's sent messages would wait for
// that thread in turn. Calling it again is harmless: the handle is cleared and the same result
// comes back.
bool TDialogRobot::Join() {
  if (State->Thread != nullptr) {
    WaitForSingleObject(State->Thread, INFINITE);
    CloseHandle(State->Thread);
    State->Thread = nullptr;
  }
  return State->Ok;
}

// Returns a copy made under the lock, because the worker may be adding lines at that moment.
std::vector<std::string> TDialogRobot::Output() const {
  EnterCriticalSection(&State->Lock);
  std::vector<std::string> Copy = State->Output;
  LeaveCriticalSection(&State->Lock);
  return Copy;
}

std::vector<std::string> TDialogRobot::ReadScript(const std::string& FileName) {
  std::vector<std::string> Lines;
  std::ifstream In(FileName);
  std::string Line;
  while (std::getline(In, Line)) {
    // Removes the carriage return that may be left from a Windows line ending; it would otherwise
    // become part of the last argument, such as a caption or file name.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}
