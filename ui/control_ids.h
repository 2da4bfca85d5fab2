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

// WAITDLG
#define IDC_WAIT_LINE1 10
#define IDC_WAIT_LINE2 20
#define IDC_WAIT_STATUS 30
#define IDC_WAIT_PROGRESS 40
#define IDC_WAIT_PERCENT 50

// FATSAVEDLG and NTFSSAVEDLG
#define IDC_SAVE_PATH 100
#define IDC_SAVE_BROWSE 200
#define IDC_SAVE_STANDARD 300
#define IDC_SAVE_SMART 400
#define IDC_SAVE_VARIANTS 500
#define IDC_SAVE_CANCEL 2100
#define IDC_SAVE_SAVE 2101

// Context help ids of the templates.
#define HID_RENAME_NAME 40
#define HID_RENAME_OK 41
#define HID_RENAME_CANCEL 42
#define HID_SAVE_PATH 6100
#define HID_SAVE_BROWSE 6101
#define HID_SAVE_METHOD 100
#define HID_SAVE_VARIANTS 6112
#define HID_FAT_SAVE_CANCEL 6103
#define HID_FAT_SAVE_SAVE 6102
#define HID_NTFS_SAVE_CANCEL 6003
#define HID_NTFS_SAVE_SAVE 6002
