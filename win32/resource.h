#pragma once
// The ids of the Win32 dialog's resources and controls. Shared by tarnlink.rc, the window code and
// the tests, so it holds nothing but numbers (the resource compiler reads it too).

// Resources.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SETUP 102
#define IDR_MAINFRAME 128
// The application's title: the caption of every message box that has none of its own.
#define IDS_APP_TITLE 57344

// The About entry of the system menu. System commands carry their own bits in the low four, so
// the id is a multiple of 16.
#define IDM_ABOUTBOX 0x0010

// Controls of the setup dialog (template 102).
#define IDC_CURRENT 105
#define IDC_LOADED_VERSION 106
#define IDC_NEWEST_VERSION 107
#define IDC_UPDATE 110
#define IDC_STATUS 111
#define IDC_LOADER_VERSION 112
#define IDC_TARN_IP 113
#define IDC_TRANSMIT 114
#define IDC_ERASE 115
#define IDC_HOST_IP 116
#define IDC_CONFIG_FILE 117
#define IDC_SERIAL_NUMBER 118
#define IDC_SUBNET 120
#define IDC_GATEWAY 121
#define IDC_MAC_ADDRESS 122
#define IDC_CONNECT 129
#define IDC_PORT 130
#define IDC_SPEED 131
// The bar under the status line that shows how far a long command is.
#define IDC_PROGRESS 132

// The About box's product line (template 100).
#define IDC_PRODUCT 1000

// A dialog's initialisation data: the entries that fill its lists when it opens. Resource type
// 240 holds, per entry, the control id (16 bits), the message (16 bits), the data's length
// (32 bits) and the data, a NUL-terminated ANSI text; a control id of 0 ends the list. The
// message numbers are the 16-bit system's, which the dialog turns into today's.
#define RT_DLGINIT_ID 240
#define DLGINIT_LB_ADDSTRING 0x0401
#define DLGINIT_CB_ADDSTRING 0x0403
