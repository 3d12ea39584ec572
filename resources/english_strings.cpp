// english_strings.cpp - the English texts of the string table and the localisable dialog
// items; tools/gen_string_table.py turns this file into the Windows string table.
#include "resources/english_strings.h"

#include <algorithm>
#include <array>

namespace tobrix {
namespace {

// One row per line, in ascending number order: {number, "name", u"text"}.
// The generator script reads these lines, so keep each row on a line of its own.
constexpr std::array<EnglishString, 60> kStrings{{
    {100, "IDS_BROWSETITLE", u"Select destination folder"},
    {101, "IDS_CMDEXTRACTING", u"Extracting %s"},
    {102, "IDS_SKIPPING", u"Skipping %s"},
    {103, "IDS_UNEXPEOF", u"Unexpected end of archive"},
    {104, "IDS_FILEHEADERBROKEN", u"The file \"%s\" header is corrupt"},
    {105, "IDS_HEADERBROKEN", u"Corrupt header is found"},
    {106, "IDS_MAINHEADERBROKEN", u"Main archive header is corrupt"},
    {110, "IDS_CMTHEADERBROKEN", u"The archive comment header is corrupt"},
    {111, "IDS_CMTBROKEN", u"The archive comment is corrupt"},
    {112, "IDS_OUTOFMEMORYERROR", u"Not enough memory"},
    {113, "IDS_UNKNOWNMETHOD", u"Unknown method in %s"},
    {114, "IDS_CANNOTOPEN", u"Cannot open %s"},
    {120, "IDS_CANNOTCREATE", u"Cannot create %s"},
    {121, "IDS_CANNOTMKDIR", u"Cannot create folder %s"},
    {122, "IDS_ENCRCRCFAILED", u"Checksum error in the encrypted file %s. Corrupt file or wrong password."},
    {123, "IDS_EXTRCRCFAILED", u"Checksum error in %s"},
    {124, "IDS_PACKEDDATACRCFAILED", u"Packed data checksum error in %s"},
    {131, "IDS_WRITEERROR", u"Write error in the file %s"},
    {132, "IDS_READERROR", u"Read error in the file %s"},
    {133, "IDS_CLOSEERROR", u"File close error"},
    {134, "IDS_CANNOTFINDVOL", u"The required volume is absent"},
    {140, "IDS_BADARCHIVE", u"The archive is either in unknown format or damaged"},
    {141, "IDS_EXTRACTING", u"Extracting from %s"},
    {142, "IDS_ASKNEXTVOLTITLE", u"Next volume"},
    {143, "IDS_ARCHEADERBROKEN", u"The archive header is corrupt"},
    {144, "IDS_DONE", u"Close"},
    {150, "IDS_ERROR", u"Error"},
    {151, "IDS_ERRORS", u"Errors encountered while performing the operation\nLook at the information window for more details"},
    {152, "IDS_BYTES", u"bytes"},
    {153, "IDS_MODIFIEDON", u"modified on"},
    {154, "IDS_BADFOLDER", u"folder is not accessible"},
    {160, "IDS_CREATEERRORS", u"Some files could not be created."},
    {161, "IDS_RESTARTHINT", u"You can try to repeat the installation after closing other applications and restarting Windows."},
    {162, "IDS_CRCERRORS", u"Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {163, "IDS_ALLFILES", u"All files"},
    {170, "IDS_TITLE1", u"<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {171, "IDS_TITLE1A", u"<ul><li>Press <b>Extract</b> button to start extraction.</li><br><br>"},
    {172, "IDS_TITLE2", u"<li>Use <b>Browse</b> button to select the destination"},
    {173, "IDS_TITLE3", u"folder from the folders tree. It can be also entered"},
    {174, "IDS_TITLE4", u"manually.</li><br><br>"},
    {175, "IDS_TITLE5", u"<li>If the destination folder does not exist, it will be"},
    {176, "IDS_TITLE6", u"created automatically before extraction.</li></ul>"},
    {180, "IDS_ARCBROKEN", u"The archive is corrupt"},
    {185, "IDS_EXTRFILESTO", u"Extracting files to %s folder"},
    {186, "IDS_EXTRFILESTOTEMP", u"Extracting files to temporary folder"},
    {190, "IDS_EXTRACTBUTTON", u"Extract"},
    {191, "IDS_EXTRACTPROGRESS", u"Extraction progress"},
    {195, "IDS_MAXPATHLIMIT", u"Total path and file name length must not exceed %d characters"},
    {200, "IDS_UNKENCMETHOD", u"Unknown encryption method in %s"},
    {201, "IDS_WRONGPASSWORD", u"The specified password is incorrect."},
    {202, "IDS_WRONGFILEPASSWORD", u"Incorrect password for %s"},
    {210, "IDS_COPYERROR", u"Cannot copy %s to %s."},
    {220, "IDS_CANNOTCREATELNKS", u"Cannot create symbolic link %s"},
    {221, "IDS_CANNOTCREATELNKH", u"Cannot create hard link %s"},
    {222, "IDS_ERRLNKTARGET", u"You need to unpack the link target first"},
    {225, "IDS_NEEDADMIN", u"You may need to run this self-extracting archive as administrator"},
    {230, "IDS_PAUSE", u"Pause"},
    {231, "IDS_CONTINUE", u"Continue"},
    {240, "IDS_SECWARNING", u"Security warning"},
    {241, "IDS_SECDELDLL", u"Please remove %s from folder %s. It is unsecure to run %s until it is done."},
}};

// The dialog items a language block may replace, in key-table order.
constexpr std::array<EnglishDialogText, 40> kDialogTexts{{
    {"STARTDLG", "SIZE", 0, u""},
    {"STARTDLG", "CAPTION", 0, u"Tobrix self-extracting archive"},
    {"STARTDLG", "IDC_DESTEDITTITLE", 101, u"&Destination folder"},
    {"STARTDLG", "IDC_CHANGEDIR", 103, u"Bro&wse..."},
    {"STARTDLG", "IDC_PROGRESSBARTITLE", 107, u"Installation progress"},
    {"STARTDLG", "IDOK", 1, u"Install"},
    {"STARTDLG", "IDCANCEL", 2, u"Cancel"},
    {"REPLACEFILEDLG", "SIZE", 0, u""},
    {"REPLACEFILEDLG", "CAPTION", 0, u"Confirm file replace"},
    {"REPLACEFILEDLG", "IDC_OWRFILEEXISTS", 114, u"The following file already exists"},
    {"REPLACEFILEDLG", "IDC_OWRASKREPLACE", 115, u"Would you like to replace the existing file"},
    {"REPLACEFILEDLG", "IDC_OWRQUESTION", 116, u"with this one?"},
    {"REPLACEFILEDLG", "IDC_OWRYES", 108, u"&Yes"},
    {"REPLACEFILEDLG", "IDC_OWRALL", 111, u"Yes to &All"},
    {"REPLACEFILEDLG", "IDC_OWRRENAME", 110, u"&Rename"},
    {"REPLACEFILEDLG", "IDC_OWRNO", 109, u"&No"},
    {"REPLACEFILEDLG", "IDC_OWRNOALL", 112, u"No to A&ll"},
    {"REPLACEFILEDLG", "IDC_OWRCANCEL", 113, u"&Cancel"},
    {"RENAMEDLG", "SIZE", 0, u""},
    {"RENAMEDLG", "CAPTION", 0, u"Rename"},
    {"RENAMEDLG", "IDOK", 1, u"OK"},
    {"RENAMEDLG", "IDCANCEL", 2, u"Cancel"},
    {"RENAMEDLG", "IDC_RENAMEFROM", 101, u"Rename file"},
    {"RENAMEDLG", "IDC_RENAMETO", 103, u"to"},
    {"GETPASSWORD1", "SIZE", 0, u""},
    {"GETPASSWORD1", "CAPTION", 0, u"Enter password"},
    {"GETPASSWORD1", "IDC_PASSWORDENTER", 101, u"&Enter password for the encrypted file:"},
    {"GETPASSWORD1", "IDOK", 1, u"OK"},
    {"GETPASSWORD1", "IDCANCEL", 2, u"Cancel"},
    {"LICENSEDLG", "SIZE", 0, u""},
    {"LICENSEDLG", "CAPTION", 0, u"License"},
    {"LICENSEDLG", "IDOK", 1, u"Accept"},
    {"LICENSEDLG", "IDCANCEL", 2, u"Decline"},
    {"ASKNEXTVOL", "SIZE", 0, u""},
    {"ASKNEXTVOL", "CAPTION", 0, u"Next volume is required"},
    {"ASKNEXTVOL", "IDC_NEXTVOLINFO1", 101, u"You need to have the following volume to continue extraction:"},
    {"ASKNEXTVOL", "IDC_NEXTVOLFIND", 103, u"&Browse..."},
    {"ASKNEXTVOL", "IDC_NEXTVOLINFO2", 104, u"Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction"},
    {"ASKNEXTVOL", "IDOK", 1, u"OK"},
    {"ASKNEXTVOL", "IDCANCEL", 2, u"Cancel"},
}};

}  // namespace

// Hands out a view of the constant array itself, not a copy, so the span and the texts inside it
// stay valid for the whole run and can be kept. A position in the span is not a string number,
// because the numbers have gaps: index 6 holds 106, but index 7 holds 110. Code that wants one
// string by number goes through EnglishStringText. The array's declared size has to follow the
// rows: too many fail to compile, while too few leave zero-numbered rows at the end, which breaks
// the ascending order.
std::span<const EnglishString> EnglishStringTable() noexcept { return kStrings; }

// Finds a string by binary search, which works only while kStrings is in ascending number order.
// The compiler does not check that order, so a row added in the wrong place can make its own
// number, or a neighbour's, come back as missing. An empty result can be read as "no such number",
// since every row in the table has text.
std::u16string_view EnglishStringText(int number) noexcept {
  // The search yields the first row whose number is not less than the one asked for, which need
  // not be an exact match: 113 lands on its own row, while 107 falls in a gap and lands on the row
  // for 110. The comparison takes a row on the left and a plain int on the right, so no dummy row
  // has to be built for the search.
  auto it = std::lower_bound(kStrings.begin(), kStrings.end(), number,
                             [](const EnglishString& row, int n) { return row.number < n; });
  // The end test has to come first, because a number above the last row, such as 242, gives the
  // end position, which must not be dereferenced. The second test rejects near misses: 99 lands on
  // row 100 and 107 on row 110, and neither is the string asked for. The view returned here has a
  // null data pointer, so it should be tested with empty() and not passed on as a C string.
  if (it == kStrings.end() || it->number != number) return {};
  // The text goes back exactly as stored, with %s, %d, line breaks and HTML tags still in it;
  // filling the placeholders is left to the caller. String 210, for example, needs two values, and
  // string 241 needs three.
  return it->text;
}

// A row is identified by dialog and key together, since keys and control numbers repeat: IDOK is
// "Install" in STARTDLG but "Accept" in LICENSEDLG, and SIZE and CAPTION both use control 0. Rows
// follow the key table and not the control numbers (REPLACEFILEDLG runs 108, 111, 110, 109), so a
// binary search like the one above would not work here. Like the string table, the span refers to
// constant data that lasts for the whole run.
std::span<const EnglishDialogText> EnglishDialogTexts() noexcept { return kDialogTexts; }

}  // namespace tobrix
