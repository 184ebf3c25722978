#pragma once

#include <cstdint>

#include "platform/ui/UiTypes.h"

// Message numbers, styles, notification codes and records of the standard controls (tree and
// list views, header, rich edit, tab, edit, button, combo box, static, trackbar), of dialogs and
// of property sheets. Numbers are this layer's own, except the trackbar messages, two rich-edit
// messages, the folder browser's selection message and the notification codes, which keep the
// values that the class library is written against.
namespace kvr::ui {

// Class names of the controls.
inline constexpr const char* kTreeViewClass = "SysTreeView32";
inline constexpr const char* kListViewClass = "SysListView32";
inline constexpr const char* kHeaderClass = "SysHeader32";
inline constexpr const char* kRichEditClass = "RichEdit20A";
inline constexpr const char* kTabControlClass = "SysTabControl32";
inline constexpr const char* kEditClass = "EDIT";
inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kTrackbarClass = "msctls_trackbar32";
inline constexpr const char* kDialogClass = "#32770";

// Generic window styles besides those of UiTypes.h.
inline constexpr uint32_t WS_DISABLED = 0x8000000u;
inline constexpr uint32_t WS_GROUP = 0x40000u;
inline constexpr uint32_t WS_TABSTOP = 0x10000u;
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x200u;
inline constexpr uint32_t WS_EX_TOPMOST = 8u;

// Packs a control id and a notification code for WM_COMMAND.
inline uintptr_t MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<uintptr_t>((low & 0xFFFFu) | (high & 0xFFFFu) << 16);
}

// The head of every WM_NOTIFY record (lParam); wParam is the control id.
struct NotifyHeader {
  Hwnd from = 0;
  uintptr_t id = 0;
  int32_t code = 0;
};

// Notification codes shared by the common controls.
inline constexpr int32_t NM_CLICK = -2;
inline constexpr int32_t NM_DBLCLK = -3;
inline constexpr int32_t NM_RETURN = -4;
inline constexpr int32_t NM_RCLICK = -5;
inline constexpr int32_t NM_RDBLCLK = -6;
inline constexpr int32_t NM_SETFOCUS = -7;
inline constexpr int32_t NM_KILLFOCUS = -8;
inline constexpr int32_t NM_CUSTOMDRAW = -12;
inline constexpr int32_t NM_HOVER = -13;
inline constexpr int32_t NM_RELEASEDCAPTURE = -16;

// A key pressed in a control that reports keys (tree, list, tab).
struct KeyNotify {
  NotifyHeader header;
  uint32_t key = 0;  // virtual-key code
  uint32_t flags = 0;
};

// Custom drawing (NM_CUSTOMDRAW): before a control draws, its parent hears CDDS_PREPAINT and may
// answer CDRF_NOTIFYITEMDRAW to hear CDDS_ITEMPREPAINT for each row, where it may set the row's
// colours (COLORREF 0x00BBGGRR; kDefaultColor keeps the control's own) and answer CDRF_NEWFONT.
struct CustomDraw {
  NotifyHeader header;
  uint32_t stage = 0;
  intptr_t item = 0;
  intptr_t itemParam = 0;
  uint32_t textColor = 0;
  uint32_t backColor = 0;
};
inline constexpr uint32_t kDefaultColor = 0xFF000000u;
inline constexpr uint32_t CDDS_PREPAINT = 0x1u;
inline constexpr uint32_t CDDS_ITEMPREPAINT = 0x10001u;
inline constexpr intptr_t CDRF_DODEFAULT = 0x0;
inline constexpr intptr_t CDRF_NEWFONT = 0x2;
inline constexpr intptr_t CDRF_NOTIFYITEMDRAW = 0x20;

// A click on a row or cell of a list (NM_CLICK and its kin).
struct ItemActivate {
  NotifyHeader header;
  int32_t item = -1;
  int32_t subItem = 0;
  int32_t x = 0, y = 0;
};

// ---- Edit -----------------------------------------------------------------------------------

inline constexpr uint32_t ES_MULTILINE = 4u;
inline constexpr uint32_t ES_PASSWORD = 0x20u;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x80u;
inline constexpr uint32_t ES_READONLY = 0x800u;
inline constexpr uint32_t ES_NUMBER = 0x2000u;

// wParam, lParam: int32_t* start and end (may be null); answers start | end << 16
inline constexpr uint32_t EM_GETSEL = 0x500u;
// wParam start, lParam end (-1: the end of the text; start -1: no selection)
inline constexpr uint32_t EM_SETSEL = 0x501u;
inline constexpr uint32_t EM_REPLACESEL = 0x502u;  // wParam: may undo; lParam: const char* text
inline constexpr uint32_t EM_LIMITTEXT = 0x503u;   // wParam: characters (0: the largest limit)
inline constexpr uint32_t EM_GETLIMITTEXT = 0x504u;
inline constexpr uint32_t EM_GETLINECOUNT = 0x505u;
// wParam line; lParam buffer whose first uint16_t holds its size in bytes; answers the bytes copied
// (no terminator is written)
inline constexpr uint32_t EM_GETLINE = 0x506u;
// wParam line (-1: the caret's); answers its first character or -1
inline constexpr uint32_t EM_LINEINDEX = 0x507u;
// wParam: a character of the line; answers the line's length in characters
inline constexpr uint32_t EM_LINELENGTH = 0x508u;
// wParam: a character (-1: the selection start)
inline constexpr uint32_t EM_LINEFROMCHAR = 0x509u;
inline constexpr uint32_t EM_SETREADONLY = 0x50Au;
inline constexpr uint32_t EM_UNDO = 0x50Bu;
inline constexpr uint32_t EM_CANUNDO = 0x50Cu;
inline constexpr uint32_t EM_EMPTYUNDOBUFFER = 0x50Du;
inline constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x50Eu;

// Edit notifications (high word of WM_COMMAND's wParam).
inline constexpr uint32_t EN_SETFOCUS = 0x100u;
inline constexpr uint32_t EN_KILLFOCUS = 0x200u;
inline constexpr uint32_t EN_CHANGE = 0x300u;
inline constexpr uint32_t EN_UPDATE = 0x400u;
inline constexpr uint32_t EN_MAXTEXT = 0x501u;

// ---- Rich edit ------------------------------------------------------------------------------

// wParam: non-zero for the system colour; lParam: COLORREF
inline constexpr uint32_t EM_SETBKGNDCOLOR = 0x443u;
inline constexpr uint32_t EM_SETLANGOPTIONS = 0x478u;  // lParam: option bits
inline constexpr uint32_t EM_EXGETSEL = 0x540u;        // lParam: CharRange*
inline constexpr uint32_t EM_EXSETSEL = 0x541u;        // lParam: CharRange*
inline constexpr uint32_t EM_EXLIMITTEXT = 0x542u;     // lParam: characters (0: the default)
inline constexpr uint32_t EM_EXLINEFROMCHAR = 0x543u;  // lParam: a character
inline constexpr uint32_t EM_GETTEXTRANGE = 0x544u;  // lParam: TextRange*; answers the bytes copied
inline constexpr uint32_t EM_SETCHARFORMAT = 0x545u;  // wParam: SCF_ bits; lParam: CharFormat*
// wParam: SCF_SELECTION or 0 (default); lParam: CharFormat*
inline constexpr uint32_t EM_GETCHARFORMAT = 0x546u;
inline constexpr uint32_t EM_SETPARAFORMAT = 0x547u;  // lParam: ParaFormat*
inline constexpr uint32_t EM_FINDTEXT = 0x548u;       // wParam: FR_ bits; lParam: FindTextRecord*
// lParam: int32_t[2] client point; answers the nearest character
inline constexpr uint32_t EM_CHARFROMPOS = 0x549u;
inline constexpr uint32_t EM_POSFROMCHAR = 0x54Au;  // wParam: int32_t[2] out; lParam: character
inline constexpr uint32_t EM_REDO = 0x54Bu;
inline constexpr uint32_t EM_CANREDO = 0x54Cu;
inline constexpr uint32_t EM_SETUNDOLIMIT = 0x54Du;
inline constexpr uint32_t EM_SETEVENTMASK = 0x54Eu;  // lParam: ENM_ bits; answers the old mask
inline constexpr uint32_t EM_GETEVENTMASK = 0x54Fu;
inline constexpr uint32_t EM_STREAMIN = 0x550u;  // wParam: SF_ format; lParam: EditStream*
inline constexpr uint32_t EM_STREAMOUT = 0x551u;
inline constexpr uint32_t EM_GETLANGOPTIONS = 0x552u;
// this layer's: the background colour (COLORREF)
inline constexpr uint32_t EM_GETBKGNDCOLOR = 0x553u;

struct CharRange {
  int32_t cpMin = 0;
  int32_t cpMax = 0;
};

struct TextRange {
  CharRange range;
  char* text = nullptr;  // large enough for 2 * (cpMax - cpMin) + 2 bytes
};

struct FindTextRecord {
  CharRange range;
  const char* text = nullptr;
};

inline constexpr uint32_t FR_DOWN = 1u;
inline constexpr uint32_t FR_WHOLEWORD = 2u;
inline constexpr uint32_t FR_MATCHCASE = 4u;

// SCF_ bits of EM_SETCHARFORMAT.
inline constexpr uint32_t SCF_DEFAULT = 0u;
inline constexpr uint32_t SCF_SELECTION = 1u;
inline constexpr uint32_t SCF_WORD = 2u;
inline constexpr uint32_t SCF_ALL = 4u;

// CharFormat.mask bits (the colour bit keeps its value: scripts' colour records carry it).
inline constexpr uint32_t CFM_BOLD = 1u;
inline constexpr uint32_t CFM_ITALIC = 2u;
inline constexpr uint32_t CFM_UNDERLINE = 4u;
inline constexpr uint32_t CFM_WEIGHT = 0x400000u;
inline constexpr uint32_t CFM_CHARSET = 0x8000000u;
inline constexpr uint32_t CFM_FACE = 0x20000000u;
inline constexpr uint32_t CFM_COLOR = 0x40000000u;
inline constexpr uint32_t CFM_SIZE = 0x80000000u;
inline constexpr uint32_t CFE_BOLD = 1u;
inline constexpr uint32_t CFE_ITALIC = 2u;
inline constexpr uint32_t CFE_UNDERLINE = 4u;
inline constexpr uint32_t CFE_AUTOCOLOR = 0x40000000u;

struct CharFormat {
  uint32_t size = sizeof(CharFormat);
  uint32_t mask = 0;
  uint32_t effects = 0;
  int32_t height = 0;  // twips
  uint32_t color = 0;  // COLORREF 0x00BBGGRR
  uint16_t weight = 0;
  uint8_t charSet = 0;
  uint8_t pitchAndFamily = 0;
  char face[32] = {};
};

inline constexpr uint32_t PFM_TABSTOPS = 0x10u;
struct ParaFormat {
  uint32_t size = sizeof(ParaFormat);
  uint32_t mask = 0;
  int16_t tabCount = 0;
  int32_t tabs[32] = {};
};

// Stream formats: plain text only; rich text is refused.
inline constexpr uint32_t SF_TEXT = 1u;
inline constexpr uint32_t SF_RTF = 2u;
// Reads or writes up to `count` bytes of the stream; sets `done` to the bytes moved. Non-zero
// stops the stream.
using EditStreamCallback = uint32_t (*)(uintptr_t cookie, char* buffer, int32_t count,
                                        int32_t* done);
struct EditStream {
  uintptr_t cookie = 0;
  uint32_t error = 0;
  EditStreamCallback callback = nullptr;
};

inline constexpr uint32_t ENM_CHANGE = 1u;
inline constexpr uint32_t ENM_SELCHANGE = 0x80000u;

// Rich-edit notification codes (WM_NOTIFY).
inline constexpr int32_t EN_MSGFILTER = 1792;
inline constexpr int32_t EN_REQUESTRESIZE = 1793;
inline constexpr int32_t EN_SELCHANGE = 1794;
inline constexpr int32_t EN_DROPFILES = 1795;
inline constexpr int32_t EN_PROTECTED = 1796;
inline constexpr int32_t EN_CORRECTTEXT = 1797;
inline constexpr int32_t EN_STOPNOUNDO = 1798;
inline constexpr int32_t EN_IMECHANGE = 1799;
inline constexpr int32_t EN_SAVECLIPBOARD = 1800;
inline constexpr int32_t EN_OLEOPFAILED = 1801;
inline constexpr int32_t EN_OBJECTPOSITIONS = 1802;
inline constexpr int32_t EN_LINK = 1803;

struct SelChange {
  NotifyHeader header;
  CharRange range;
};

// ---- Button ---------------------------------------------------------------------------------

inline constexpr uint32_t BS_PUSHBUTTON = 0u;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 1u;
inline constexpr uint32_t BS_CHECKBOX = 2u;
inline constexpr uint32_t BS_AUTOCHECKBOX = 3u;
inline constexpr uint32_t BS_RADIOBUTTON = 4u;
inline constexpr uint32_t BS_GROUPBOX = 7u;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 9u;
inline constexpr uint32_t BS_TYPEMASK = 0xFu;
inline constexpr uint32_t BM_GETCHECK = 0x580u;
inline constexpr uint32_t BM_SETCHECK = 0x581u;
inline constexpr uint32_t BM_CLICK = 0x582u;
inline constexpr uint32_t BM_GETSTATE = 0x583u;
inline constexpr int32_t BST_UNCHECKED = 0;
inline constexpr int32_t BST_CHECKED = 1;
inline constexpr uint32_t BN_CLICKED = 0u;

// ---- Combo box ------------------------------------------------------------------------------

inline constexpr uint32_t CBS_SIMPLE = 1u;
inline constexpr uint32_t CBS_DROPDOWN = 2u;
inline constexpr uint32_t CBS_DROPDOWNLIST = 3u;
inline constexpr uint32_t CB_ADDSTRING = 0x5C0u;  // lParam: const char*; answers the index
// wParam: index (-1: the end); lParam: const char*
inline constexpr uint32_t CB_INSERTSTRING = 0x5C1u;
inline constexpr uint32_t CB_DELETESTRING = 0x5C2u;  // answers the count left, or CB_ERR
inline constexpr uint32_t CB_GETCOUNT = 0x5C3u;
inline constexpr uint32_t CB_GETCURSEL = 0x5C4u;
// -1 clears; an index outside the list clears and answers CB_ERR
inline constexpr uint32_t CB_SETCURSEL = 0x5C5u;
inline constexpr uint32_t CB_GETLBTEXTLEN = 0x5C6u;
inline constexpr uint32_t CB_GETLBTEXT = 0x5C7u;  // lParam: char* of CB_GETLBTEXTLEN + 1 bytes
inline constexpr uint32_t CB_GETITEMDATA = 0x5C8u;
inline constexpr uint32_t CB_SETITEMDATA = 0x5C9u;
inline constexpr uint32_t CB_RESETCONTENT = 0x5CAu;
// wParam: the index after which to look (-1: all); lParam: text
inline constexpr uint32_t CB_FINDSTRINGEXACT = 0x5CBu;
inline constexpr int32_t CB_ERR = -1;
inline constexpr uint32_t CBN_SELCHANGE = 1u;
inline constexpr uint32_t CBN_DROPDOWN = 7u;
inline constexpr uint32_t CBN_CLOSEUP = 8u;

// ---- Static ---------------------------------------------------------------------------------

inline constexpr uint32_t SS_LEFT = 0u;
inline constexpr uint32_t SS_CENTER = 1u;
inline constexpr uint32_t SS_RIGHT = 2u;
inline constexpr uint32_t SS_ICON = 3u;
inline constexpr uint32_t SS_BITMAP = 0xEu;
inline constexpr uint32_t SS_TYPEMASK = 0x1Fu;
inline constexpr uint32_t STM_SETICON = 0x600u;
inline constexpr uint32_t STM_GETICON = 0x601u;
inline constexpr uint32_t STM_SETIMAGE = 0x602u;
inline constexpr uint32_t STM_GETIMAGE = 0x603u;
inline constexpr uint32_t IMAGE_BITMAP = 0u;
inline constexpr uint32_t IMAGE_ICON = 1u;

// ---- Trackbar -------------------------------------------------------------------------------

inline constexpr uint32_t TBS_VERT = 2u;
inline constexpr uint32_t TBS_NOTICKS = 0x10u;
inline constexpr uint32_t TBM_GETPOS = 0x400u;
inline constexpr uint32_t TBM_GETRANGEMIN = 0x401u;
inline constexpr uint32_t TBM_GETRANGEMAX = 0x402u;
inline constexpr uint32_t TBM_SETTIC = 0x404u;       // lParam: position
inline constexpr uint32_t TBM_SETPOS = 0x405u;       // wParam: redraw; lParam: position
inline constexpr uint32_t TBM_SETRANGEMIN = 0x407u;  // wParam: redraw; lParam: value
inline constexpr uint32_t TBM_SETRANGEMAX = 0x408u;
inline constexpr uint32_t TBM_CLEARTICS = 0x409u;
// this layer's: the number of ticks set with TBM_SETTIC
inline constexpr uint32_t TBM_GETNUMTICS = 0x640u;
// this layer's: wParam index of a tick set; answers its position or -1
inline constexpr uint32_t TBM_GETTIC = 0x641u;
// Scroll codes of WM_HSCROLL and WM_VSCROLL (low word of wParam).
inline constexpr uint32_t TB_LINEUP = 0u;
inline constexpr uint32_t TB_LINEDOWN = 1u;
inline constexpr uint32_t TB_PAGEUP = 2u;
inline constexpr uint32_t TB_PAGEDOWN = 3u;
inline constexpr uint32_t TB_THUMBPOSITION = 4u;
inline constexpr uint32_t TB_THUMBTRACK = 5u;
inline constexpr uint32_t TB_TOP = 6u;
inline constexpr uint32_t TB_BOTTOM = 7u;
inline constexpr uint32_t TB_ENDTRACK = 8u;

// ---- Tab control ----------------------------------------------------------------------------

inline constexpr uint32_t TCS_BOTTOM = 2u;
inline constexpr uint32_t TCM_GETITEMCOUNT = 0x680u;
inline constexpr uint32_t TCM_GETCURSEL = 0x681u;
// answers the previous selection, -1 for an index outside
inline constexpr uint32_t TCM_SETCURSEL = 0x682u;
// wParam index; lParam TabItemRecord*; answers the index or -1
inline constexpr uint32_t TCM_INSERTITEM = 0x683u;
inline constexpr uint32_t TCM_DELETEITEM = 0x684u;
inline constexpr uint32_t TCM_DELETEALLITEMS = 0x685u;
// wParam index; lParam TabItemRecord* (text copied into text, up to textMax)
inline constexpr uint32_t TCM_GETITEM = 0x686u;
inline constexpr uint32_t TCM_SETITEM = 0x687u;
// wParam FALSE: a window rectangle becomes the display area; lParam WindowRect*
inline constexpr uint32_t TCM_ADJUSTRECT = 0x688u;
inline constexpr uint32_t TCIF_TEXT = 1u;
inline constexpr uint32_t TCIF_PARAM = 8u;
struct TabItemRecord {
  uint32_t mask = 0;
  char* text = nullptr;
  int32_t textMax = 0;
  intptr_t param = 0;
};
inline constexpr int32_t TCN_KEYDOWN = -550;
inline constexpr int32_t TCN_SELCHANGE = -551;
inline constexpr int32_t TCN_SELCHANGING = -552;
inline constexpr int32_t TCN_GETOBJECT = -553;

// ---- Tree view ------------------------------------------------------------------------------

using TreeHandle = uintptr_t;  // 0: no item
inline constexpr TreeHandle TVI_ROOT = ~TreeHandle{0};
inline constexpr TreeHandle TVI_FIRST = ~TreeHandle{0} - 1;
inline constexpr TreeHandle TVI_LAST = ~TreeHandle{0} - 2;
inline constexpr TreeHandle TVI_SORT = ~TreeHandle{0} - 3;

inline constexpr uint32_t TVS_HASBUTTONS = 1u;
inline constexpr uint32_t TVS_HASLINES = 2u;
inline constexpr uint32_t TVS_LINESATROOT = 4u;
inline constexpr uint32_t TVS_EDITLABELS = 8u;
inline constexpr uint32_t TVS_SHOWSELALWAYS = 0x20u;
inline constexpr uint32_t TVS_CHECKBOXES = 0x100u;
inline constexpr uint32_t TVS_FULLROWSELECT = 0x1000u;
inline constexpr uint32_t TVS_NOHSCROLL = 0x8000u;
// lParam TreeInsertRecord*; answers the new item's handle or 0
inline constexpr uint32_t TVM_INSERTITEM = 0x6C0u;
inline constexpr uint32_t TVM_DELETEITEM = 0x6C1u;   // lParam: item or TVI_ROOT (everything)
inline constexpr uint32_t TVM_EXPAND = 0x6C2u;       // wParam TVE_ code; lParam item
inline constexpr uint32_t TVM_GETITEMRECT = 0x6C3u;  // wParam: text only; lParam TreeItemRect*
inline constexpr uint32_t TVM_GETCOUNT = 0x6C4u;
// wParam kind; lParam list; answers the old list
inline constexpr uint32_t TVM_SETIMAGELIST = 0x6C5u;
inline constexpr uint32_t TVM_GETIMAGELIST = 0x6C6u;
inline constexpr uint32_t TVM_GETNEXTITEM = 0x6C7u;  // wParam TVGN_ code; lParam item
// wParam TVGN_CARET; lParam item (0: no selection)
inline constexpr uint32_t TVM_SELECTITEM = 0x6C8u;
inline constexpr uint32_t TVM_GETITEM = 0x6C9u;  // lParam TreeItemRecord*
inline constexpr uint32_t TVM_SETITEM = 0x6CAu;
inline constexpr uint32_t TVM_EDITLABEL = 0x6CBu;        // lParam item
inline constexpr uint32_t TVM_ENDEDITLABELNOW = 0x6CCu;  // wParam: discard the edit
inline constexpr uint32_t TVM_GETVISIBLECOUNT = 0x6CDu;
inline constexpr uint32_t TVM_HITTEST = 0x6CEu;        // lParam TreeHitTest*; answers the item or 0
inline constexpr uint32_t TVM_SORTCHILDREN = 0x6CFu;   // lParam item
inline constexpr uint32_t TVM_ENSUREVISIBLE = 0x6D0u;  // lParam item
inline constexpr uint32_t TVM_SORTCHILDRENCB = 0x6D1u;  // lParam TreeSortRecord*
inline constexpr uint32_t TVM_GETITEMSTATE = 0x6D2u;    // wParam item; lParam state mask
// this layer's: lParam std::string* for the text being edited
inline constexpr uint32_t TVM_GETEDITTEXT = 0x6D3u;
// this layer's: lParam const char* replaces the text being edited
inline constexpr uint32_t TVM_SETEDITTEXT = 0x6D4u;
// wParam: every row's height in pixels (-1: the control's own); answers the height before
inline constexpr uint32_t TVM_SETITEMHEIGHT = 0x6D5u;
inline constexpr uint32_t TVM_GETITEMHEIGHT = 0x6D6u;  // answers the rows' height
inline constexpr uint32_t TVGN_ROOT = 0u;
inline constexpr uint32_t TVGN_NEXT = 1u;
inline constexpr uint32_t TVGN_PREVIOUS = 2u;
inline constexpr uint32_t TVGN_PARENT = 3u;
inline constexpr uint32_t TVGN_CHILD = 4u;
inline constexpr uint32_t TVGN_FIRSTVISIBLE = 5u;
inline constexpr uint32_t TVGN_NEXTVISIBLE = 6u;
inline constexpr uint32_t TVGN_PREVIOUSVISIBLE = 7u;
inline constexpr uint32_t TVGN_CARET = 8u;
inline constexpr uint32_t TVGN_LASTVISIBLE = 9u;
inline constexpr uint32_t TVE_COLLAPSE = 1u;
inline constexpr uint32_t TVE_EXPAND = 2u;
inline constexpr uint32_t TVE_TOGGLE = 3u;
inline constexpr uint32_t TVIF_TEXT = 1u;
inline constexpr uint32_t TVIF_IMAGE = 2u;
inline constexpr uint32_t TVIF_PARAM = 4u;
inline constexpr uint32_t TVIF_STATE = 8u;
inline constexpr uint32_t TVIF_HANDLE = 0x10u;
inline constexpr uint32_t TVIF_SELECTEDIMAGE = 0x20u;
inline constexpr uint32_t TVIF_CHILDREN = 0x40u;
inline constexpr uint32_t TVIS_SELECTED = 2u;
inline constexpr uint32_t TVIS_EXPANDED = 0x20u;
inline constexpr uint32_t TVIS_STATEIMAGEMASK = 0xF000u;
inline constexpr uint32_t TVSIL_NORMAL = 0u;
inline constexpr uint32_t TVSIL_STATE = 2u;

struct TreeItemRecord {
  uint32_t mask = 0;
  TreeHandle item = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char* text = nullptr;  // in for a set (read as const), out for a get
  int32_t textMax = 0;
  int32_t image = 0;
  int32_t selectedImage = 0;
  int32_t children = 0;
  intptr_t param = 0;
};
struct TreeInsertRecord {
  TreeHandle parent = 0;  // 0 or TVI_ROOT: the top level
  TreeHandle insertAfter = TVI_LAST;
  TreeItemRecord item;
};
struct TreeItemRect {
  TreeHandle item = 0;
  WindowRect rect;
};
struct TreeHitTest {
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
  TreeHandle item = 0;
};
// Compares two items' params: negative, zero or positive.
using TreeCompare = int32_t (*)(intptr_t param1, intptr_t param2, intptr_t sortParam);
struct TreeSortRecord {
  TreeHandle parent = 0;
  TreeCompare compare = nullptr;
  intptr_t param = 0;
};

inline constexpr int32_t TVN_SELCHANGING = -401;
inline constexpr int32_t TVN_SELCHANGED = -402;
inline constexpr int32_t TVN_GETDISPINFO = -403;
inline constexpr int32_t TVN_SETDISPINFO = -404;
inline constexpr int32_t TVN_ITEMEXPANDING = -405;
inline constexpr int32_t TVN_ITEMEXPANDED = -406;
inline constexpr int32_t TVN_BEGINDRAG = -407;
inline constexpr int32_t TVN_BEGINRDRAG = -408;
inline constexpr int32_t TVN_DELETEITEM = -409;
inline constexpr int32_t TVN_BEGINLABELEDIT = -410;
inline constexpr int32_t TVN_ENDLABELEDIT = -411;
inline constexpr int32_t TVN_KEYDOWN = -412;
inline constexpr uint32_t TVC_UNKNOWN = 0u;
inline constexpr uint32_t TVC_BYMOUSE = 1u;
inline constexpr uint32_t TVC_BYKEYBOARD = 2u;

struct TreeNotify {
  NotifyHeader header;
  uint32_t action = 0;
  TreeItemRecord itemOld;
  TreeItemRecord itemNew;
};
struct TreeDispInfo {
  NotifyHeader header;
  TreeItemRecord item;
};

// ---- List view ------------------------------------------------------------------------------

inline constexpr uint32_t LVS_ICON = 0u;
inline constexpr uint32_t LVS_REPORT = 1u;
inline constexpr uint32_t LVS_SMALLICON = 2u;
inline constexpr uint32_t LVS_LIST = 3u;
inline constexpr uint32_t LVS_TYPEMASK = 3u;
inline constexpr uint32_t LVS_SINGLESEL = 4u;
inline constexpr uint32_t LVS_SHOWSELALWAYS = 8u;
inline constexpr uint32_t LVS_NOSORTHEADER = 0x8000u;
inline constexpr uint32_t LVS_EX_GRIDLINES = 1u;
inline constexpr uint32_t LVS_EX_CHECKBOXES = 4u;
inline constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20u;
inline constexpr uint32_t LVM_GETITEMCOUNT = 0x700u;
inline constexpr uint32_t LVM_INSERTITEM = 0x701u;  // lParam ListItemRecord*; answers the row or -1
inline constexpr uint32_t LVM_DELETEITEM = 0x702u;  // wParam row
inline constexpr uint32_t LVM_DELETEALLITEMS = 0x703u;
inline constexpr uint32_t LVM_GETITEM = 0x704u;  // lParam ListItemRecord*
inline constexpr uint32_t LVM_SETITEM = 0x705u;
inline constexpr uint32_t LVM_GETITEMSTATE = 0x706u;  // wParam row; lParam mask
// wParam row (-1: every row); lParam ListItemRecord* (state, stateMask)
inline constexpr uint32_t LVM_SETITEMSTATE = 0x707u;
inline constexpr uint32_t LVM_INSERTCOLUMN = 0x708u;  // wParam index; lParam ListColumnRecord*
inline constexpr uint32_t LVM_DELETECOLUMN = 0x709u;
inline constexpr uint32_t LVM_GETCOLUMN = 0x70Au;
inline constexpr uint32_t LVM_SETCOLUMN = 0x70Bu;
inline constexpr uint32_t LVM_GETCOLUMNWIDTH = 0x70Cu;
inline constexpr uint32_t LVM_SETCOLUMNWIDTH = 0x70Du;  // wParam column; lParam width
inline constexpr uint32_t LVM_GETTOPINDEX = 0x70Eu;
// wParam row; lParam: partly visible is enough
inline constexpr uint32_t LVM_ENSUREVISIBLE = 0x70Fu;
inline constexpr uint32_t LVM_SCROLL = 0x710u;           // wParam dx; lParam dy (pixels)
inline constexpr uint32_t LVM_GETITEMPOSITION = 0x711u;  // wParam row; lParam int32_t[2]
// wParam row; lParam WindowRect* whose left holds the LVIR_ portion
inline constexpr uint32_t LVM_GETITEMRECT = 0x712u;
inline constexpr uint32_t LVM_SORTITEMS = 0x713u;  // wParam application value; lParam ListCompare
// wParam start (-1: from row 0); lParam ListFindRecord*
inline constexpr uint32_t LVM_FINDITEM = 0x714u;
// wParam mask (0: every bit); lParam bits; answers the old bits
inline constexpr uint32_t LVM_SETEXTENDEDLISTVIEWSTYLE = 0x715u;
inline constexpr uint32_t LVM_GETEXTENDEDLISTVIEWSTYLE = 0x716u;
// wParam kind; lParam list; answers the old list
inline constexpr uint32_t LVM_SETIMAGELIST = 0x717u;
inline constexpr uint32_t LVM_GETIMAGELIST = 0x718u;
inline constexpr uint32_t LVM_GETCOUNTPERPAGE = 0x719u;
inline constexpr uint32_t LVM_GETCOLUMNCOUNT = 0x71Au;  // this layer's: the columns the control has
inline constexpr uint32_t LVM_HITTEST = 0x71Bu;  // lParam ListHitTest*; answers the row or -1
// wParam row; lParam WindowRect* whose top holds the column and left the LVIR_ portion; answers
// the cell's rectangle in the control's coordinates
inline constexpr uint32_t LVM_GETSUBITEMRECT = 0x71Cu;
inline constexpr uint32_t LVIF_TEXT = 1u;
inline constexpr uint32_t LVIF_IMAGE = 2u;
inline constexpr uint32_t LVIF_PARAM = 4u;
inline constexpr uint32_t LVIF_STATE = 8u;
inline constexpr uint32_t LVIS_FOCUSED = 1u;
inline constexpr uint32_t LVIS_SELECTED = 2u;
inline constexpr uint32_t LVIS_STATEIMAGEMASK = 0xF000u;
inline constexpr uint32_t LVCF_FMT = 1u;
inline constexpr uint32_t LVCF_WIDTH = 2u;
inline constexpr uint32_t LVCF_TEXT = 4u;
inline constexpr uint32_t LVIR_BOUNDS = 0u;
inline constexpr uint32_t LVIR_ICON = 1u;
inline constexpr uint32_t LVIR_LABEL = 2u;
inline constexpr uint32_t LVIR_SELECTBOUNDS = 3u;
inline constexpr uint32_t LVSIL_NORMAL = 0u;
inline constexpr uint32_t LVSIL_SMALL = 1u;
inline constexpr uint32_t LVSIL_STATE = 2u;
inline constexpr uint32_t LVFI_PARAM = 1u;
inline constexpr uint32_t LVFI_STRING = 2u;

struct ListItemRecord {
  uint32_t mask = 0;
  int32_t item = 0;
  int32_t subItem = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char* text = nullptr;
  int32_t textMax = 0;
  int32_t image = 0;
  intptr_t param = 0;
};
struct ListColumnRecord {
  uint32_t mask = 0;
  int32_t format = 0;
  int32_t width = 0;
  char* text = nullptr;
  int32_t textMax = 0;
};
struct ListFindRecord {
  uint32_t flags = 0;
  const char* text = nullptr;
  intptr_t param = 0;
};
struct ListHitTest {
  int32_t x = 0, y = 0;
  int32_t item = -1;
  int32_t subItem = -1;
};
using ListCompare = int32_t (*)(intptr_t param1, intptr_t param2, intptr_t sortParam);

inline constexpr int32_t LVN_ITEMCHANGING = -100;
inline constexpr int32_t LVN_ITEMCHANGED = -101;
inline constexpr int32_t LVN_INSERTITEM = -102;
inline constexpr int32_t LVN_DELETEITEM = -103;
inline constexpr int32_t LVN_DELETEALLITEMS = -104;
inline constexpr int32_t LVN_BEGINLABELEDIT = -105;
inline constexpr int32_t LVN_ENDLABELEDIT = -106;
inline constexpr int32_t LVN_COLUMNCLICK = -108;
inline constexpr int32_t LVN_BEGINDRAG = -109;
inline constexpr int32_t LVN_BEGINRDRAG = -111;
inline constexpr int32_t LVN_GETDISPINFO = -150;
inline constexpr int32_t LVN_SETDISPINFO = -151;
inline constexpr int32_t LVN_KEYDOWN = -155;
// The rows moved on screen: the list was scrolled, a column resized or the rows laid out anew.
inline constexpr int32_t LVN_ENDSCROLL = -181;
inline constexpr uint32_t LVIF_CHANGED_STATE = LVIF_STATE;

struct ListNotify {
  NotifyHeader header;
  int32_t item = -1;
  int32_t subItem = 0;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  uint32_t changed = 0;
  int32_t x = 0, y = 0;
  intptr_t param = 0;
};

// ---- Header ---------------------------------------------------------------------------------

inline constexpr uint32_t HDS_BUTTONS = 2u;
inline constexpr uint32_t HDM_GETITEMCOUNT = 0x780u;
// wParam position (past the end: appended); lParam HeaderItemRecord*
inline constexpr uint32_t HDM_INSERTITEM = 0x781u;
inline constexpr uint32_t HDM_DELETEITEM = 0x782u;
inline constexpr uint32_t HDM_GETITEM = 0x783u;
inline constexpr uint32_t HDM_SETITEM = 0x784u;
inline constexpr uint32_t HDM_GETITEMRECT = 0x785u;  // wParam index; lParam WindowRect*
inline constexpr uint32_t HDI_WIDTH = 1u;
inline constexpr uint32_t HDI_TEXT = 2u;
inline constexpr uintptr_t kHeaderAppend = 0x10000;

struct HeaderItemRecord {
  uint32_t mask = 0;
  int32_t width = 0;
  char* text = nullptr;
  int32_t textMax = 0;
};
struct HeaderNotify {
  NotifyHeader header;
  int32_t item = -1;
  int32_t button = 0;
  HeaderItemRecord* record = nullptr;
};
inline constexpr int32_t HDN_ITEMCHANGING = -300;
inline constexpr int32_t HDN_ITEMCHANGED = -301;
inline constexpr int32_t HDN_ITEMCLICK = -302;
inline constexpr int32_t HDN_ITEMDBLCLICK = -303;
inline constexpr int32_t HDN_DIVIDERDBLCLICK = -305;
inline constexpr int32_t HDN_BEGINTRACK = -306;
inline constexpr int32_t HDN_ENDTRACK = -307;
inline constexpr int32_t HDN_TRACK = -308;
inline constexpr int32_t HDN_GETDISPINFO = -309;
inline constexpr int32_t HDN_BEGINDRAG = -310;
inline constexpr int32_t HDN_ENDDRAG = -311;
inline constexpr int32_t HDN_FILTERCHANGE = -312;
inline constexpr int32_t HDN_FILTERBTNCLICK = -313;

// ---- Dialogs and property sheets ------------------------------------------------------------

// A dialog procedure answers non-zero for the messages it handled.
using DialogProc = intptr_t (*)(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

inline constexpr uint32_t DS_CENTER = 0x800u;
inline constexpr uint32_t DS_MODALFRAME = 0x80u;
// Answers to WM_GETDLGCODE: a control that wants every key keeps Enter and Escape from the
// dialog.
inline constexpr uint32_t DLGC_WANTARROWS = 1u;
inline constexpr uint32_t DLGC_WANTTAB = 2u;
inline constexpr uint32_t DLGC_WANTALLKEYS = 4u;
inline constexpr uint32_t DM_GETDEFID = 0x7C0u;
// lParam: the answer the dialog gives to the message being served
inline constexpr uint32_t DM_SETMSGRESULT = 0x7C1u;
inline constexpr uint32_t PSM_SETCURSEL = 0x7C2u;  // wParam: page index
inline constexpr uint32_t PSM_GETCURRENTPAGEHWND = 0x7C3u;
inline constexpr uint32_t PSM_CHANGED = 0x7C4u;      // wParam: the page
inline constexpr uint32_t PSM_PRESSBUTTON = 0x7C5u;  // wParam: PSBTN_ code
inline constexpr uint32_t PSM_GETTABCONTROL = 0x7C6u;
inline constexpr uint32_t PSBTN_APPLYNOW = 0u;
inline constexpr uint32_t PSBTN_OK = 1u;
inline constexpr uint32_t PSBTN_CANCEL = 2u;
inline constexpr int32_t PSN_SETACTIVE = -200;
inline constexpr int32_t PSN_KILLACTIVE = -201;
inline constexpr int32_t PSN_APPLY = -202;
inline constexpr int32_t PSN_RESET = -203;
// Property-sheet callback messages.
inline constexpr uint32_t PSCB_INITIALIZED = 1u;
inline constexpr uint32_t PSCB_PRECREATE = 2u;

// Folder browser: the callback gets BFFM_INITIALIZED with the browser's window, to which it may
// send BFFM_SETSELECTIONA (wParam non-zero: lParam is a const char* path).
inline constexpr uint32_t BFFM_INITIALIZED = 1u;
inline constexpr uint32_t BFFM_SELCHANGED = 2u;
inline constexpr uint32_t BFFM_SETSELECTIONA = 0x466u;
using BrowseCallback = int32_t (*)(Hwnd browser, uint32_t message, intptr_t lParam, intptr_t data);

// Save-file dialog: its hook's dialog gets WM_INITDIALOG with the dialog's record, then
// WM_NOTIFY (lParam: FileNotify*) as the player works. A non-zero answer to CDN_FILEOK (set
// with DM_SETMSGRESULT) keeps the dialog open.
inline constexpr int32_t CDN_INITDONE = -601;
inline constexpr int32_t CDN_SELCHANGE = -602;
inline constexpr int32_t CDN_FOLDERCHANGE = -603;
inline constexpr int32_t CDN_FILEOK = -606;
inline constexpr int32_t CDN_TYPECHANGE = -607;
struct FileNotify {
  NotifyHeader header;
  intptr_t record = 0;         // what WM_INITDIALOG gave
  const char* path = nullptr;  // Shift-JIS: the file chosen, or the folder shown; "" for none
};

// A placement of a child in its parent's client area.
struct ControlRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

}  // namespace kvr::ui
