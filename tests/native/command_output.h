// What the tests read of the real tools (The Sleuth Kit, ffprobe, ...): a shell command's
// standard output, its errors dropped.
#pragma once

#include <cstdio>
#include <string>

// Empty when the command cannot be started.
inline std::string CommandOutput(const std::string& Command) {
  std::string Out;
  FILE* Pipe = popen((Command + " 2>/dev/null").c_str(), "r");
  if (Pipe == nullptr) return Out;
  char Buffer[4096];
  size_t n;
  while ((n = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) Out.append(Buffer, n);
  pclose(Pipe);
  return Out;
}
