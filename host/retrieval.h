// The host's copy command: copying erased files out of the plugin, and the host's notifications
// around every operation.
#pragma once

#include <string>

#include "host_api.h"

// RemoteName in the form of the call (CallForm); LocalName in UTF-8.
int GetFile(const std::string& RemoteName, const std::string& LocalName, int CopyFlags);
int RenMovFile();
void StatusInfo(const std::string& RemoteDir, int StartEnd, int Operation);
