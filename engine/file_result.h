// What the host is told of a file it asked for: its FS_FILE_* result codes, and the one mapping
// from how a recovery ended to them, shared by the plugin and quenrith.
#pragma once

#include "file_system.h"

enum TFileResult : int {
  ResultOk = 0,
  ResultExists = 1,
  ResultNotFound = 2,
  ResultReadError = 3,
  ResultWriteError = 4,
  ResultUserAbort = 5,
  ResultNotSupported = 6,
  ResultExistsResumeAllowed = 7,
};

// The host must not count as recovered what was not. A request the user skipped (an existing
// file kept) is no error.
inline TFileResult FileResultOf(TRecoveryOutcome Outcome) {
  switch (Outcome) {
    case TRecoveryOutcome::Written: return ResultOk;
    case TRecoveryOutcome::Aborted: return ResultUserAbort;
    case TRecoveryOutcome::WriteError: return ResultWriteError;
    case TRecoveryOutcome::ReadError: return ResultReadError;
    case TRecoveryOutcome::Skipped: return ResultOk;
  }
  return ResultOk;
}

// "FS_FILE_OK" and so on, as the host's headers name them.
inline const char* FileResultName(int Result) {
  static const char* const Names[] = {"FS_FILE_OK",         "FS_FILE_EXISTS",     "FS_FILE_NOTFOUND",
                                      "FS_FILE_READERROR",  "FS_FILE_WRITEERROR", "FS_FILE_USERABORT",
                                      "FS_FILE_NOTSUPPORTED", "FS_FILE_EXISTSRESUMEALLOWED"};
  return Result >= 0 && Result <= 7 ? Names[Result] : "FS_FILE_?";
}
