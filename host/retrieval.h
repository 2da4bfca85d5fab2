// The host's copy command: copying erased files out of the plugin, and the host's notifications
// around every operation.
#pragma once

#include "host_api.h"

int GetFile(const char* RemoteName, const char* LocalName, int CopyFlags);
int RenMovFile();
void StatusInfo(const char* RemoteDir, int StartEnd, int Operation);
