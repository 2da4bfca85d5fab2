#include "test_support.h"

#include "../../tools/wfxhost/dialog_robot.h"
#include "ui/dialog.h"
#include "settings/wide_text.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

std::string ProgramFolder() {
  char Name[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, Name, MAX_PATH);
  std::string s = Name;
  return s.substr(0, s.find_last_of('\\') + 1);
}

TTempFolder::TTempFolder() {
  char Base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, Base);
  static int Counter = 0;
  for (;;) {
    Folder = std::string(Base) + "qtest" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++Counter) + "\\";
    if (CreateDirectoryA(Folder.c_str(), nullptr)) break;
  }
}

TTempFolder::~TTempFolder() {
  WIN32_FIND_DATAA Found;
  HANDLE Search = FindFirstFileA((Folder + "*").c_str(), &Found);
  if (Search != INVALID_HANDLE_VALUE) {
    do {
      if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((Folder + Found.cFileName).c_str());
    } while (FindNextFileA(Search, &Found));
    FindClose(Search);
  }
  RemoveDirectoryA(Folder.c_str());
}

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void WriteWholeFile(const std::string& FileName, const std::string& Text) {
  std::ofstream Out(FileName, std::ios::binary);
  Out << Text;
}

bool CopyInto(const std::string& Source, const std::string& Target) {
  return CopyFileA(Source.c_str(), Target.c_str(), FALSE) != 0;
}

std::string ScreenshotFolder() {
  char Value[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("QUENRITH_SHOTS", Value, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string s = Value;
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

std::vector<std::string> WithRobot(std::vector<std::string> Script, const std::function<void()>& Body) {
  TDialogRobot Robot(std::move(Script));
  Robot.Echo = false;
  Robot.Start();
  Body();
  EXPECT_TRUE(Robot.Join()) << "the robot's script failed";
  return Robot.Output();
}

std::string RobotLine(const std::vector<std::string>& Lines, const std::string& Prefix, int Nth) {
  for (const std::string& Line : Lines)
    if (Line.compare(0, 7 + Prefix.size(), "robot: " + Prefix) == 0 && Nth-- == 0) return Line.substr(7);
  return "";
}

void FlushInput() {
  MSG Msg;
  while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Msg);
}

namespace {

struct TDialogProbe {
  std::string Caption;
  const std::function<void(HWND)>* Probe;
  HWND Found = nullptr;
  bool Seen = false;
};

BOOL CALLBACK FindCaptioned(HWND Window, LPARAM Param) {
  auto* p = reinterpret_cast<TDialogProbe*>(Param);
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  char Class[64] = {};
  GetClassNameA(Window, Class, sizeof(Class));
  if (Process != GetCurrentProcessId() || !IsWindowVisible(Window) || std::string(Class) != "#32770") return TRUE;
  if (WindowText(Window) != p->Caption) return TRUE;
  p->Found = Window;
  return FALSE;
}

BOOL CALLBACK CloseEveryDialog(HWND Window, LPARAM) {
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  char Class[64] = {};
  GetClassNameA(Window, Class, sizeof(Class));
  if (Process == GetCurrentProcessId() && std::string(Class) == "#32770") PostMessageA(Window, WM_CLOSE, 0, 0);
  return TRUE;
}

DWORD WINAPI DialogProbeMain(LPVOID Param) {
  auto* p = static_cast<TDialogProbe*>(Param);
  for (int i = 0; i < 750 && p->Found == nullptr; ++i) {
    EnumWindows(FindCaptioned, reinterpret_cast<LPARAM>(p));
    if (p->Found == nullptr) Sleep(20);
  }
  if (p->Found == nullptr) {
    // Whatever showed instead must not wait forever.
    EnumWindows(CloseEveryDialog, 0);
    return 0;
  }
  Sleep(300);  // its first paint
  p->Seen = true;
  (*p->Probe)(p->Found);
  if (IsWindow(p->Found)) PostMessageA(p->Found, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

std::string WindowText(HWND Window) {
  const int Length = GetWindowTextLengthW(Window);
  std::wstring Text(static_cast<size_t>(Length) + 1, L'\0');
  Text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(Window, &Text[0], Length + 1))));
  return WideToUtf8(Text);
}

HWND FindDialog(const std::string& Caption, int TimeoutMs) {
  TDialogProbe Context;
  Context.Caption = Caption;
  for (int Waited = 0; Context.Found == nullptr && Waited <= TimeoutMs; Waited += 20) {
    EnumWindows(FindCaptioned, reinterpret_cast<LPARAM>(&Context));
    if (Context.Found == nullptr) Sleep(20);
  }
  if (Context.Found != nullptr) Sleep(300);  // its first paint
  return Context.Found;
}

void ClickButton(HWND Dialog, int Id) {
  PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

void ExpectGlyphsDrawn(HWND Control, const std::vector<std::string>& Characters, const std::string& What) {
  std::vector<std::vector<DWORD>> Drawn;
  for (const std::string& Character : Characters) {
    const std::wstring Wide = Utf8ToWide(Character);
    Drawn.push_back(Rendered(Control, [&](HDC DC, const RECT& Client) {
      RECT R = Client;
      DrawTextW(DC, Wide.c_str(), static_cast<int>(Wide.size()), &R, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }, SIZE{40, 30}));
    const bool Ink = std::any_of(Drawn.back().begin(), Drawn.back().end(), [](DWORD Rgb) { return (Rgb & 0xFFFFFF) != 0xFFFFFF; });
    EXPECT_TRUE(Ink) << What << ": \"" << Character << "\" leaves no ink";
  }
  for (size_t i = 0; i < Drawn.size(); ++i)
    for (size_t j = i + 1; j < Drawn.size(); ++j)
      EXPECT_FALSE(Drawn[i] == Drawn[j]) << What << ": \"" << Characters[i] << "\" and \"" << Characters[j]
                                         << "\" are drawn alike (missing glyphs)";
}

bool WithDialog(const std::string& Caption, const std::function<void(HWND)>& Probe, const std::function<void()>& Show) {
  TDialogProbe Context;
  Context.Caption = Caption;
  Context.Probe = &Probe;
  HANDLE Thread = CreateThread(nullptr, 0, DialogProbeMain, &Context, 0, nullptr);
  Show();
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  return Context.Seen;
}

HWND TSheet::Page() const { return reinterpret_cast<HWND>(SendMessageA(Window, PSM_GETCURRENTPAGEHWND, 0, 0)); }

std::string TSheet::Text(int Id) const { return WindowText(Item(Id)); }

bool TSheet::Visible(int Id) const { return IsWindowVisible(Item(Id)) != 0; }

bool TSheet::Checked(int Id) const { return SendMessageA(Item(Id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

int TSheet::PageCount() const {
  HWND Tabs = reinterpret_cast<HWND>(SendMessageA(Window, PSM_GETTABCONTROL, 0, 0));
  return static_cast<int>(SendMessageA(Tabs, TCM_GETITEMCOUNT, 0, 0));
}

void TSheet::Select(int Index) const {
  SendMessageA(Window, PSM_SETCURSEL, static_cast<WPARAM>(Index), 0);
  Sleep(300);
}

int TSheet::Count(HWND Control, COLORREF Colour) {
  RECT R;
  GetWindowRect(Control, &R);
  HDC Screen = GetDC(nullptr);
  int n = 0;
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x) n += GetPixel(Screen, x, y) == Colour;
  ReleaseDC(nullptr, Screen);
  return n;
}

void TSheet::Shot(const std::string& Name) const { SaveShot(WindowText(Window), Name); }

bool WithSheet(const std::string& Caption, const std::function<void(const TSheet&)>& Probe,
               const std::function<void()>& Show, int Button) {
  return WithDialog(Caption, [&](HWND Window) {
    Probe(TSheet(Window));
    PostMessageA(Window, PSM_PRESSBUTTON, static_cast<WPARAM>(Button), 0);
    for (int i = 0; i < 250 && IsWindow(Window); ++i) Sleep(20);
  }, Show);
}

void SaveShot(const std::string& Caption, const std::string& Name) {
  if (ScreenshotFolder().empty()) return;
  TDialogRobot Robot({"wait " + Caption, "shot " + ScreenshotFolder() + Name});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(Robot.Join()) << Name;
}

std::vector<DWORD> Rendered(HWND Control, const std::function<void(HDC, const RECT&)>& Paint, SIZE Size) {
  RECT Client = {0, 0, Size.cx, Size.cy};
  if (Size.cx <= 0 || Size.cy <= 0) GetClientRect(Control, &Client);
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, Client.right, Client.bottom);
  ReleaseDC(nullptr, Screen);
  HGDIOBJ OldBitmap = SelectObject(Memory, Bitmap);
  HGDIOBJ OldFont = SelectObject(Memory, reinterpret_cast<HGDIOBJ>(SendMessageA(Control, WM_GETFONT, 0, 0)));
  FillRect(Memory, &Client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(Memory, RGB(0, 0, 0));
  SetBkMode(Memory, TRANSPARENT);
  Paint(Memory, Client);
  SelectObject(Memory, OldFont);
  SelectObject(Memory, OldBitmap);
  // Top-down rows of 32-bit pixels.
  BITMAPINFOHEADER Info = {};
  Info.biSize = sizeof(Info);
  Info.biWidth = Client.right;
  Info.biHeight = -Client.bottom;
  Info.biPlanes = 1;
  Info.biBitCount = 32;
  Info.biCompression = BI_RGB;
  std::vector<DWORD> Pixels(static_cast<size_t>(Client.right) * static_cast<size_t>(Client.bottom));
  if (!Pixels.empty())
    GetDIBits(Memory, Bitmap, 0, static_cast<UINT>(Client.bottom), Pixels.data(), reinterpret_cast<BITMAPINFO*>(&Info),
              DIB_RGB_COLORS);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  return Pixels;
}

std::vector<DWORD> RenderedByDialogLook(HWND Control) {
  return Rendered(Control, [&](HDC DC, const RECT& Client) {
    DRAWITEMSTRUCT Item = {};
    Item.CtlType = ODT_STATIC;
    Item.CtlID = static_cast<UINT>(GetDlgCtrlID(Control));
    Item.itemAction = ODA_DRAWENTIRE;
    Item.hwndItem = Control;
    Item.hDC = DC;
    Item.rcItem = Client;
    DrawOwnerControl(&Item);
  });
}

std::vector<DWORD> RenderedText(HWND Control, UINT Format) {
  const std::wstring Text = Utf8ToWide(WindowText(Control));
  return Rendered(Control, [&](HDC DC, const RECT& Client) {
    RECT R = Client;
    DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &R, Format);
  });
}

SIZE TextExtent(HWND Control, const std::string& Text) {
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  ReleaseDC(nullptr, Screen);
  HGDIOBJ OldFont = SelectObject(Memory, reinterpret_cast<HGDIOBJ>(SendMessageA(Control, WM_GETFONT, 0, 0)));
  SIZE Size = {};
  const std::wstring Wide = Utf8ToWide(Text);
  GetTextExtentPoint32W(Memory, Wide.c_str(), static_cast<int>(Wide.size()), &Size);
  SelectObject(Memory, OldFont);
  DeleteDC(Memory);
  return Size;
}
