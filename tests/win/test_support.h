// Helpers shared by the Windows-side tests.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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
