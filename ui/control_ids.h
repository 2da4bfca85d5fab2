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

// ABOUTDLG
#define IDC_ABOUT_LOGO 10000
#define IDC_ABOUT_PRODUCT 10
#define IDC_ABOUT_DATE 11
#define IDC_ABOUT_NOTICE 7
#define IDC_ABOUT_MAIL 20
#define IDC_ABOUT_HOME 21
#define IDC_ABOUT_HELP 300
#define IDC_ABOUT_SETTINGS 200
#define IDC_ABOUT_CLOSE 100
// The maker's addresses shown as links (placeholders at the project's own reserved domain).
#define QUENRITH_SUPPORT_ADDRESS "support@quenrith.example"
#define QUENRITH_HOME_PAGE "https://www.quenrith.example/"

// LANGDLG
#define IDC_LANGUAGE_LIST 1000

// FATOPTIONS
#define IDC_OPTIONS_STANDARD 300
#define IDC_OPTIONS_SMART 400
#define IDC_OPTIONS_TYPE_MATCH 500
#define IDC_OPTIONS_FOLDER_MATCH 600
#define IDC_OPTIONS_INFER 700
#define HID_OPTIONS_METHOD 100
#define HID_OPTIONS_TYPE_MATCH 6004
#define HID_OPTIONS_FOLDER_MATCH 6005
#define HID_OPTIONS_INFER 6006
