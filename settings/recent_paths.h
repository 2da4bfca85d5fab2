// Where recovered files went: the last destination ("Recovery Path") and the recently used
// folders ("Recovery paths", one a line), which the destination dialog offers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The most recent folders the path box remembers.
constexpr size_t RecentPathLimit = 10;
constexpr const char* RecentPathsSection = "Recovery paths";

// The last destination; empty when there is none (or no settings file yet).
std::string ReadRecoveryPath();
// List with Path first (an equal item, in any letter case, moves there) and at most Max items.
std::vector<std::string> WithRecentPath(std::vector<std::string> List, const std::string& Path, size_t Max);
// A destination the recovery has written into: it becomes the "Recovery Path" and the first of
// the recent paths.
void RecordDestination(const std::string& Path);

// The recent-folder list of a combo box, kept as the lines of one section.
void LoadRecentPaths(HWND Combo, const char* SectionName);
void SaveRecentPaths(HWND Combo, const char* SectionName);
