// German texts of the dialog templates.
#pragma once

#define DLG_MSG_OK "&OK"
#define DLG_MSG_CANCEL "&Abbrechen"
#define DLG_MSG_NO "&Nein"

#define DLG_RENAME_CAPTION "Datei umbenennen"
#define DLG_RENAME_PROMPT "Neuen Dateinamen eingeben:"
#define DLG_RENAME_OK "OK"
#define DLG_RENAME_CANCEL "Abbrechen"
