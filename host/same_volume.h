// Whether a target path lies on the volume of a source drive, also when it reaches that volume
// under another name: a SUBST drive, a volume mounted in a folder, a second letter for the same
// device. Recovered data must never be written onto the disk it is read from.
#pragma once

#include <string>

// TargetPath is in UTF-8.
bool SameVolume(char SourceLetter, const std::string& TargetPath);

// TargetPath with SUBST drives replaced by the folders they stand for (outermost first), e.g.
// S:\out with S: = C:\data gives C:\data\out. Paths without such a drive come back unchanged.
std::string ResolveSubstitutedDrive(const std::string& Path);
