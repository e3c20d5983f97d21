// Resource and command identifiers of Pagora.exe. Shared by Pagora.rc and
// the code; the numbers are fixed by the registry layout, the window
// identifiers and the commands the control and the framework send.
#pragma once

// Menus, accelerators, icons, template string: 182 the main frame (no
// document), 183 the document windows.
#define IDR_MAINFRAME 182
#define IDR_DOCTYPE 183
#define IDM_LOOKS 200

// Toolbars (bitmap and button table of the same number).
#define IDR_TB_STANDARD 182
#define IDR_TB_ZOOM 324
#define IDR_TB_TOOLS 325
#define IDR_TB_PAGEDISPLAY 326
#define IDR_TB_ROTATE 327
#define IDR_TB_MORE 331
#define IDR_TB_PANE 334
#define IDR_TB_NAVIGATION 339
#define IDR_TB_FIND 340
// The ribbon's images: the Home category's (small, large), the
// application button's, the File category's (large, small).
#define IDB_RIBBON_HOME_SMALL 110
#define IDB_RIBBON_HOME_LARGE 111
#define IDB_RIBBON_APP_BUTTON 112
#define IDB_RIBBON_FILE_LARGE 114
#define IDB_RIBBON_FILE_SMALL 115
// Resource type of the button tables: version, width, height, count, ids.
#define RT_PG_TOOLBAR 241

#define IDB_SPLASH 342
// The navigation panes' images: outline entry, selected entry, pages pane.
#define IDB_PANE_IMAGES 333

// Dialogs and their controls.
#define IDD_GOTOPAGE 315
#define IDD_PASSWORD 316
#define IDD_ABOUT 321
#define IDD_DEFVIEWER 343
#define IDC_PAGE_TEXT 1000
#define IDC_PAGE_OF 1001
#define IDC_PASSWORD 1002
#define IDC_PASSWORD_PROMPT 1003
#define IDC_ABOUT_CREDITS 1011
#define IDC_DEFVIEWER_CHECK 1016
#define IDC_DEFVIEWER_ICON 1020
#define IDC_ABOUT_COPYRIGHT 1021
#define IDC_ABOUT_VERSION 1022

// Strings.
#define IDS_OLE_FAILED 100
#define IDS_CUSTOMIZE 101
#define IDS_TB_STANDARD 102
#define IDS_WINDOWS_MENU 103
#define IDS_TB_TOOLS 104
#define IDS_TB_ZOOM 105
#define IDS_TB_PAGEDISPLAY 106
#define IDS_TB_ROTATE 107
#define IDS_BOOKMARKS 108
#define IDS_PAGES 109
#define IDS_PREFERENCES 110
#define IDS_TB_NAVIGATION 113
#define IDS_NOT_FOUND 114
#define IDS_UNDO_ACTIONS 116
#define IDS_REDO_ACTIONS 117
#define IDS_UNDO_ACTIONS 116
#define IDS_REDO_ACTIONS 117
#define IDS_ACTUAL_SIZE 118
#define IDS_FIT_WIDTH 119
#define IDS_FIT_PAGE 120
#define IDS_TB_FIND 122
#define IDS_VERSION_FORMAT 125
#define IDS_UPDATE_ADDRESS 126
#define IDS_EXPORT_FILTER 127
#define IDS_PRODUCT_NAME 182
#define IDS_APP_TITLE 57344
#define IDS_READY 57345

// Commands (framework numbers where the framework has one).
#define ID_FILE_OPEN 57601
#define ID_FILE_CLOSE 57602
#define ID_FILE_SAVE_AS 57604
#define ID_FILE_PRINT_SETUP 57606
#define ID_FILE_PRINT 57607
#define ID_FILE_SEND_MAIL 57612
#define ID_FILE_MRU_FIRST 57616
#define ID_EDIT_UNDO 57643
#define ID_EDIT_REDO 57644
#define ID_EDIT_COPY 57634
#define ID_EDIT_FIND 57636
#define ID_EDIT_SELECT_ALL 57642
#define ID_WINDOW_NEW 57648
#define ID_WINDOW_CASCADE 57650
#define ID_WINDOW_TILE_HORZ 57651
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393
#define ID_QUICK_PRINT 32776
#define ID_PROPERTIES 32775
#define ID_FIRST_PAGE 32777
#define ID_PREV_PAGE 32778
#define ID_NEXT_PAGE 32779
#define ID_LAST_PAGE 32780
#define ID_GOTO_PAGE 32781
#define ID_NEXT_VIEW 32782
#define ID_PREV_VIEW 32783
#define ID_ZOOM_IN 32784
#define ID_ZOOM_OUT 32785
#define ID_SINGLE_PAGE 32786
#define ID_TWO_UP 32787
#define ID_CONTINUOUS 32788
#define ID_HGAP 32789
#define ID_VGAP 32790
#define ID_ACTUAL_SIZE 32791
#define ID_FIT_WIDTH 32792
#define ID_FIT_PAGE 32793
#define ID_ROTATE_CCW 32794
#define ID_ROTATE_CW 32795
#define ID_TOOL_HAND 32796
#define ID_TOOL_SELECT 32797
#define ID_TOOL_MARQUEE 32798
#define ID_TOOL_DYNZOOM 32799
#define ID_TOOL_SNAPSHOT 32800
#define ID_PREFERENCES 32811
#define ID_DESELECT_ALL 32812
#define ID_FIND_NEXT 32772
#define ID_VIEW_BOOKMARKS 32825
#define ID_VIEW_PAGES 32827
#define ID_CLOSE_ALL 32844
#define ID_FULL_SCREEN 32853
#define ID_AUTO_SCROLL 32854
#define ID_WINDOWS_DIALOG 321
#define ID_CUSTOMIZE 320
#define ID_ZOOM_SLIDER 123
// The ribbon's Select button: its command names its menu.
#define ID_RIBBON_SELECT 317
