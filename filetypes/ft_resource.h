// The library's own signature table: the "FTP" RCDATA resource, used where the module holds it.
#pragma once

#include <windows.h>

// At library load: creates FileTypeChecker over the module's "FTP" resource. A missing resource
// or a wrong magic leaves the checker without a valid table; type matching is then skipped.
void CreateFileTypeChecker(HMODULE Module);
// At library unload: the resource data belongs to the module, so only the object goes.
void FreeFileTypeChecker();
