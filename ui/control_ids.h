// Control ids of the dialog templates, shared by the resource scripts and the dialog code.
#pragma once

// Shared by several templates.
#define IDC_MAIN_ICON 8000  // static drawn as the library's MAINICON

// MSGDLG
#define IDC_MSG_TEXT 10
#define IDC_MSG_BUTTON1 100
#define IDC_MSG_BUTTON2 200
#define IDC_MSG_BUTTON3 300

// RENAMEDLG
#define IDC_RENAME_EDIT 300
#define IDC_RENAME_OK 100
#define IDC_RENAME_CANCEL 200

// Context help ids of the templates.
#define HID_RENAME_NAME 40
#define HID_RENAME_OK 41
#define HID_RENAME_CANCEL 42
