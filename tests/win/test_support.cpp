#include "test_support.h"

#include "../../tools/wfxhost/dialog_robot.h"

#include <gtest/gtest.h>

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
