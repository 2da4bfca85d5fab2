// English texts of the dialog templates.
#pragma once

#define DLG_MSG_OK "&OK"
#define DLG_MSG_CANCEL "&Cancel"
#define DLG_MSG_NO "&No"

#define DLG_RENAME_CAPTION "Rename file"
#define DLG_RENAME_PROMPT "Enter new file name:"
#define DLG_RENAME_OK "OK"
#define DLG_RENAME_CANCEL "Cancel"
