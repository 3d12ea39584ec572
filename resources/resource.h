// resource.h - the numbers of the module's resources: dialogs' control ids, the icon and the
// logo images. Shared by the resource scripts and the Windows front end; plain numbers only.
#pragma once

// Icon and images.
#define IDI_MAINICON 100
#define IDB_LOGO 101
#define IDB_LOGO_LARGE 102

// Buttons every dialog shares.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

// The etched line above the buttons of STARTDLG and LICENSEDLG.
#define IDC_SEPARATOR 120

// STARTDLG
#define IDC_DESTEDITTITLE 101
#define IDC_DESTEDIT 102
#define IDC_CHANGEDIR 103
#define IDC_MESSAGES 104
#define IDC_PROGRESSLINE 105
#define IDC_PROGRESSBAR 106
#define IDC_PROGRESSBARTITLE 107
#define IDC_LOGO 108

// REPLACEFILEDLG
#define IDC_OWRPATH 101
#define IDC_OWROLDICON 102
#define IDC_OWRNEWICON 103
#define IDC_OWROLDSIZE 104
#define IDC_OWRNEWSIZE 105
#define IDC_OWROLDTIME 106
#define IDC_OWRNEWTIME 107
#define IDC_OWRYES 108
#define IDC_OWRNO 109
#define IDC_OWRRENAME 110
#define IDC_OWRALL 111
#define IDC_OWRNOALL 112
#define IDC_OWRCANCEL 113
#define IDC_OWRFILEEXISTS 114
#define IDC_OWRASKREPLACE 115
#define IDC_OWRQUESTION 116

// RENAMEDLG
#define IDC_RENAMEFROM 101
#define IDC_RENAMEOLD 102
#define IDC_RENAMETO 103
#define IDC_RENAMENEW 104

// GETPASSWORD1
#define IDC_PASSWORDENTER 101
#define IDC_PASSWORD 102
#define IDC_PASSWORDFILE 103

// LICENSEDLG
#define IDC_LICENSETEXT 101
#define IDC_LICENSELOGO 102

// ASKNEXTVOL
#define IDC_NEXTVOLINFO1 101
#define IDC_NEXTVOLNAME 102
#define IDC_NEXTVOLFIND 103
#define IDC_NEXTVOLINFO2 104
