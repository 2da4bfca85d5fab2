// German texts of the dialog templates.
#pragma once

#define DLG_MSG_OK "&OK"
#define DLG_MSG_CANCEL "&Abbrechen"
#define DLG_MSG_NO "&Nein"

#define DLG_RENAME_CAPTION "Datei umbenennen"
#define DLG_RENAME_PROMPT "Neuen Dateinamen eingeben:"
#define DLG_RENAME_OK "OK"
#define DLG_RENAME_CANCEL "Abbrechen"

#define DLG_WAIT_CAPTION "Bitte warten oder Esc zum Abbrechen drücken"
#define DLG_WAIT_LINE1 "Durchsuche Cluster nach verlorenen Daten..."
#define DLG_WAIT_PERCENT "0%"

#define DLG_SAVE_CAPTION "Quenrith Datenrettung"
#define DLG_SAVE_PATH "Zielordner:"
#define DLG_SAVE_BROWSE "..."
#define DLG_SAVE_METHOD "Wiederherstellungsmethode:"
#define DLG_SAVE_STANDARD "Standard-&Wiederherstellung"
#define DLG_SAVE_SMART "&Intelligente Wiederherstellung"
#define DLG_SAVE_OPTIONS "Optionen:"
#define DLG_SAVE_VARIANTS "Alle &Varianten unsicherer Dateien speichern"
#define DLG_SAVE_CANCEL "&Abbrechen"
#define DLG_SAVE_SAVE "&Speichern"
