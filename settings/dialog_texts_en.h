// English texts of the dialog templates.
#pragma once

#define DLG_MSG_OK "&OK"
#define DLG_MSG_CANCEL "&Cancel"
#define DLG_MSG_NO "&No"

#define DLG_RENAME_CAPTION "Rename file"
#define DLG_RENAME_PROMPT "Enter new file name:"
#define DLG_RENAME_OK "OK"
#define DLG_RENAME_CANCEL "Cancel"

#define DLG_WAIT_CAPTION "Please wait or Press Escape to stop"
#define DLG_WAIT_LINE1 "Scanning disk clusters for lost data..."
#define DLG_WAIT_PERCENT "0%"

#define DLG_SAVE_CAPTION "Quenrith Data Recovery"
#define DLG_SAVE_PATH "Recovery path:"
#define DLG_SAVE_BROWSE "..."
#define DLG_SAVE_METHOD "Recovery method:"
#define DLG_SAVE_STANDARD "Standard &Recovery"
#define DLG_SAVE_SMART "&Smart Recovery"
#define DLG_SAVE_OPTIONS "Recovery options:"
#define DLG_SAVE_VARIANTS "Save all &variants of unsertain files"
#define DLG_SAVE_CANCEL "&Cancel"
#define DLG_SAVE_SAVE "&Save"
