// Where recovered files went: the last destination ("Recovery Path") and the recently used
// folders ("Recovery paths", one a line), which the destination dialog offers. Paths are UTF-8
// here. The file keeps a path the ANSI code page holds exactly as its ANSI bytes, where every
// earlier build reads it; any other path goes under a key or section of its own whose name ends
// in " (UTF-8)", escaped to ASCII (EscapeUnicodeText), where an earlier build does not look.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The most recent folders the path box remembers.
constexpr size_t RecentPathLimit = 10;
constexpr const char* RecentPathsSection = "Recovery paths";
// What is appended to a key's or a section's name for its Unicode form.
constexpr const char* UnicodeFormSuffix = " (UTF-8)";

// The last destination; empty when there is none (or no settings file yet).
std::string ReadRecoveryPath();
// List with Path first (an equal item, in any letter case, moves there) and at most Max items.
std::vector<std::string> WithRecentPath(std::vector<std::string> List, const std::string& Path, size_t Max);
// A destination the recovery has written into: it becomes the "Recovery Path" and the first of
// the recent paths.
void RecordDestination(const std::string& Path);

// The recent paths of a section. The Unicode section is taken when the ANSI one holds exactly
// its paths that the ANSI code page holds, in the same order; otherwise (an earlier build has
// written the ANSI section since) the ANSI section alone.
std::vector<std::string> ReadRecentPaths(const char* SectionName);
// Writes both forms: the ANSI section with the paths the ANSI code page holds, and the Unicode
// section with all of them when any is missing from the ANSI one (else it is removed).
void WriteRecentPaths(const char* SectionName, const std::vector<std::string>& Paths);

// The recent-folder list of a combo box, kept as the lines of one section.
void LoadRecentPaths(HWND Combo, const char* SectionName);
void SaveRecentPaths(HWND Combo, const char* SectionName);

// The ASCII form of a UTF-8 text: every byte outside '!'..'~', and '%', as "%XX" (upper-case hex).
std::string EscapeUnicodeText(const std::string& Utf8);
// Back again; a '%' without two hex digits stays as it is.
std::string UnescapeUnicodeText(const std::string& Escaped);
// True, with Ansi set, when the ANSI code page holds Utf8 exactly (no stand-in character, no
// best fit): converting Ansi back gives Utf8.
bool ExactAnsiForm(const std::string& Utf8, std::string& Ansi);
// An ANSI text in UTF-8.
std::string AnsiTextToUtf8(const std::string& Ansi);
