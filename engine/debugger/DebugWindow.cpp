/*
 * Runs the debugger's tabbed window, its two search dialogs and the in-place cell editor on top of
 * a DebuggerModel. Procedure and ViewProcedure receive the messages and turn them into model
 * commands, and a timer calls Tick, which pulls changed rows back by comparing version numbers.
 * The script thread only posts a message, through ShowSoon. Whether the script is parked (paused_)
 * decides which views accept input and whether an edit may begin. Breakpoints and variables being
 * edited are remembered by id, because their rows may move between two refreshes.
 */
#include "engine/debugger/DebugWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/gdi/GdiObjects.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/SaveDialog.h"

namespace ui = kvr::ui;

namespace {

// Win32 virtual key codes, as they arrive in wParam of the key messages; kVkMenu is the Alt key.
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkDelete = 0x2E;
constexpr uint32_t kVkF = 'F';
constexpr uint32_t kVkF5 = 0x74;
constexpr uint32_t kVkF6 = 0x75;
constexpr uint32_t kVkF7 = 0x76;
constexpr uint32_t kVkF8 = 0x77;

// Where the window stands, and its size, when the engine has no registry key: the whole framed
// window, as the desktop shows it.
constexpr int32_t kLeft = 646;
// Left 646 plus width 634 puts the right edge at 1280.
constexpr int32_t kTop = 0;
constexpr int32_t kWidth = 634;
// Less 46 this leaves 720 for the template, which kMainTemplate turns into 720 * 8 / 12 = 480
// vertical dialog units.
constexpr int32_t kHeight = 766;
// The template's client area: the whole window less about what a caption, a menu bar and the
// borders take.
constexpr int32_t kTemplateHeight = kHeight - 46;
// With the key but no kept rectangle: the height on a desktop of this height (as wide as the game
// window), so that the window fits under the game's.
struct DesktopHeightRule {
  // Compared for equality, so a desktop of 900 matches no rule and the window keeps the size it
  // was created with.
  int32_t desktopHeight;
  int32_t height;
};
constexpr DesktopHeightRule kDesktopHeightRules[] = {{768, 215}, {1024, 352}};
// The smallest side a kept rectangle or the game window's width can give.
constexpr int32_t kMinSide = 100;
// The font of the tab strip, the variable tabs and the in-place editor.
constexpr int32_t kViewFontHeight = 13;
// The normal weight on the Win32 scale, where 700 is bold.
constexpr int32_t kViewFontWeight = 400;
// Layout keeps this much free below the views, so that the tabs along the bottom stay visible.
constexpr int32_t kTabStripHeight = 28;
// The lists lie this far in from the dialog's client edges.
constexpr int32_t kViewInset = 4;
// The height of a variable tab's tree rows.
constexpr int32_t kTreeRowHeight = 18;
// The in-place editor's least size, for a cell too small to type in.
constexpr int32_t kMinEditorWidth = 40;
constexpr int32_t kMinEditorHeight = 18;

// The one window: the list and search procedures are plain functions that reach it here.
DebugWindow* gWindow = nullptr;

// A column heading in UTF-8, converted with Sjis when the column is inserted, and its starting
// width in pixels.
struct Column {
  const char* text;
  int32_t width;
};
// What CreateControls builds one tab from. The position in Tabs() is the tab's DebugTab value, so
// entries must keep the order of that enumeration.
struct TabSpec {
  const char* caption;
  std::vector<Column> columns;
  // Read for the list tabs only; a variable tab is built from a header and a tree and ignores it.
  bool fullRowSelect;
};

// Shared by the globals and locals tabs, so both headers have the same four columns.
const std::vector<Column> kVariableColumns = {
    {"変数名", 200}, {"宣言場所", 100}, {"ﾀｲﾌﾟ", 100}, {"値", 350}};

// The index of an entry also gives the control ids (kFirstViewId + index, kFirstHeaderId + index),
// from which Notify finds the tab again. Moving an entry therefore changes which model rows it
// shows.
const std::array<TabSpec, kDebugTabCount>& Tabs() {
  static const std::array<TabSpec, kDebugTabCount> tabs = {{
      {"ﾒｯｾｰｼﾞ",
       {{"ｲﾝﾃﾞｯｸｽ", 60}, {"ﾚﾍﾞﾙ", 40}, {"ｽｸﾘﾌﾟﾄ", 100}, {"ﾗｲﾝ", 50}, {"ﾒｯｾｰｼﾞ", 450}},
       true},
      {"ｼｽﾃﾑﾒｯｾｰｼﾞ", {{"ｽｸﾘﾌﾟﾄ or ｿｰｽ", 100}, {"ﾗｲﾝ", 50}, {"ﾒｯｾｰｼﾞ", 450}}, false},
      {"ｸﾞﾛｰﾊﾞﾙ", kVariableColumns, true},
      {"ﾛｰｶﾙ", kVariableColumns, true},
      {"ｺｰﾙｽﾀｯｸ", {{"ｽｸﾘﾌﾟﾄ", 100}, {"ﾗｲﾝ", 50}, {"ｺﾏﾝﾄﾞ", 100}, {"String", 300}}, false},
      {"ﾌﾞﾚｲｸ", {{"ｽｸﾘﾌﾟﾄ", 100}, {"ﾗｲﾝ", 50}, {"ｽﾄｯﾌﾟｶｳﾝﾀ", 100}, {"ｶﾚﾝﾄｶｳﾝﾀ値", 100}}, true},
      {"ﾎﾞｲｽ",
       {{"ｷｬﾗｸﾀ名", 80},
        {"ﾎﾞｲｽ番号", 75},
        {"ﾎﾞｲｽｷｬﾗｸﾀ番号", 100},
        {"表示名", 80},
        {"表示ｷｬﾗｸﾀ番号", 100},
        {"ｽｸﾘﾌﾟﾄ名", 100},
        {"ﾗｲﾝ番号", 75}},
       true},
      {"ｽｷｯﾌﾟ",
       {{"ソース名", 200},
        {"スクリプト名", 200},
        {"All", 75},
        {"個数", 75},
        {"カレント", 75},
        {"ライン", 75}},
       true},
      {"ﾌﾟﾛﾌｧｲﾗ",
       {{"スクリプト名", 150},
        {"呼び出し元", 150},
        {"タイム", 75},
        {"最大値", 75},
        {"最小値", 75},
        {"平均値", 75},
        {"呼び出し回数", 75}},
       true},
      {"ｼｽﾃﾑｲﾝﾌｫ", {{"カテゴリ", 150}, {"値", 300}}, true},
      {"ﾊｰﾄﾞｳｪｱ", {{"カテゴリ", 250}, {"カテゴリ or 値", 300}, {"カテゴリ or 値", 150}}, true},
      {"ﾙｰﾄ",
       {{"インデックス", 150}, {"スクリプト", 150}, {"呼び出し元", 150}, {"呼び出し元ライン", 150}},
       true},
  }};
  return tabs;
}

// The menu: pop-ups in their order with their items (id 0: a separator).
struct MenuEntry {
  // An ampersand marks the mnemonic letter. What follows the tab character is only a label; the
  // keys themselves come from StepKeys.
  const char* text;
  // Command casts this number to DebugCommand, so it must equal the value of the command it stands
  // for.
  uint32_t id;
};
// One pull-down of the menu bar; CreateMenu makes a submenu of it and inserts it in list order.
struct MenuPopup {
  const char* text;
  std::vector<MenuEntry> items;
};
// EnableControls looks up 10099 and SetChecks looks up 10094, 10063, 10064 and 10051 in these
// pop-ups. An id changed here must be changed there too, or the item no longer grays or shows its
// mark.
const std::vector<MenuPopup>& Menu() {
  static const std::vector<MenuPopup> menu = {
      {"ファイル(&F)", {{"保存(&S)", 10099}}},
      {"デバック(&D)",
       {{"実行(&R)\tF5", 10034},
        {"中止(&S)", 10035},
        {"ステップイン(&I)\tF6", 10030},
        {"ステップオーバー(&O)\tF7", 10031},
        {"ステップアウト(&U)\tShift+F6", 10032},
        {"ブレイク(&B)\tF8", 10033}}},
      {"ウインドウ(&W)", {{"リフレッシュ(&R)", 10096}}},
      {"変数(&V)", {{"16進数表示をする", 10094}}},
      {"ブレイク(&B)", {{"現在値を登録(&N)", 10065}}},
      {"プロファイラ(&P)",
       {{"計測開始(&S)", 10063},
        {"マイクロタイムで計測(&M)", 10064},
        {"リストをクリア(&C)", 10066}}},
      {"オプション(&O)", {{"アクティブかで自動的にモードを変更する(&A)", 10051}}},
  };
  return menu;
}

// The search dialogs, in dialog units.
constexpr uint32_t kEditStyle = ui::ES_AUTOHSCROLL | ui::WS_TABSTOP;
// Edits 1001 to 1005 must stay consecutive and in this order: SearchMessages reads them as 1001 +
// c into the query's texts. 1013 is the box for searching upward.
constexpr ui::DialogItemTemplate kMessageSearchItems[] = {
    {ui::kButtonClass, "検索(&F)", ui::IDOK, 220, 94, 50, 14,
     ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP},
    {ui::kStaticClass, "インデックス", -1, 7, 7, 36, 8},
    {ui::kStaticClass, "レベル", -1, 7, 26, 20, 8},
    {ui::kStaticClass, "スクリプト", -1, 7, 44, 28, 8},
    {ui::kStaticClass, "ライン", -1, 7, 60, 18, 8},
    {ui::kStaticClass, "メッセージ", -1, 7, 78, 31, 8},
    {ui::kEditClass, "", 1001, 54, 7, 216, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kEditClass, "", 1002, 54, 24, 216, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kEditClass, "", 1003, 54, 41, 216, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kEditClass, "", 1004, 54, 59, 216, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kEditClass, "", 1005, 54, 76, 216, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kButtonClass, "上へ検索(&U)", 1013, 54, 94, 57, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP},
};
// SearchVariables reads 1001 as the name, 1076 as the place of declaration and 1013 as the
// direction.
constexpr ui::DialogItemTemplate kVariableSearchItems[] = {
    {ui::kButtonClass, "検索(&F)", ui::IDOK, 129, 44, 50, 14,
     ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP},
    {ui::kStaticClass, "変数名", -1, 7, 8, 25, 8},
    {ui::kStaticClass, "宣言場所", -1, 7, 28, 33, 8},
    {ui::kEditClass, "", 1001, 47, 7, 132, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kEditClass, "", 1076, 48, 25, 131, 14, kEditStyle, ui::WS_EX_CLIENTEDGE},
    {ui::kButtonClass, "上に検索(&U)", 1013, 49, 47, 56, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP},
};
constexpr uint32_t kDialogStyle = ui::WS_CAPTION | ui::WS_SYSMENU;
// The debugger window has a sizing frame: its views fill whatever size the player gives it.
constexpr ui::DialogTemplate kMainTemplate = {DebugWindow::kTemplateId,
                                              "デバックウインドウ",
                                              0,
                                              0,
                                              kWidth * 4 / 6,
                                              kTemplateHeight * 8 / 12,
                                              kDialogStyle | ui::WS_THICKFRAME,
                                              "MS Shell Dlg",
                                              8,
                                              {}};
// The sizes here and in the next template are dialog units, not pixels, and follow the positions
// of the items above: the lowest item starts at 94 and is 14 high, within 113.
constexpr ui::DialogTemplate kMessageSearchTemplate = {DebugWindow::kMessageSearchTemplateId,
                                                       "メッセージ検索",
                                                       0,
                                                       0,
                                                       277,
                                                       113,
                                                       kDialogStyle,
                                                       "MS Shell Dlg",
                                                       8,
                                                       kMessageSearchItems};
constexpr ui::DialogTemplate kVariableSearchTemplate = {DebugWindow::kVariableSearchTemplateId,
                                                        "変数検索",
                                                        0,
                                                        0,
                                                        186,
                                                        65,
                                                        kDialogStyle,
                                                        "MS Shell Dlg",
                                                        8,
                                                        kVariableSearchItems};

// The literals here are UTF-8 while the controls are given code page 932 text, so each caption
// passes through this. A character without an equivalent does not make the conversion fail.
std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

// The child starts hidden unless the style holds WS_VISIBLE. The id matters for the views and
// headers, whose notifications are told apart by it.
ui::Hwnd CreateChild(ui::WindowSystem& system, ui::Hwnd parent, const char* className, int32_t id,
                     uint32_t style, uint32_t exStyle) {
  ui::WindowCreate create;
  create.className = className;
  create.style = style | ui::WS_CHILD;
  create.exStyle = exStyle;
  create.parent = parent;
  create.id = id;
  return system.CreateWindow(create);
}

// Works on the dialog's control with this id; the text comes back in the code page the control
// holds.
std::string EditText(ui::WindowSystem& system, ui::Hwnd dialog, int32_t id) {
  return system.GetWindowText(system.GetDlgItem(dialog, id));
}

// Only the fully checked state counts as true.
bool Checked(ui::WindowSystem& system, ui::Hwnd dialog, int32_t id) {
  return system.SendMessage(system.GetDlgItem(dialog, id), ui::BM_GETCHECK, 0, 0) ==
         ui::BST_CHECKED;
}

}  // namespace

// Makes no window yet; Create does, and the controls follow when the dialog gets WM_INITDIALOG.
DebugWindow::DebugWindow(ui::WindowSystem& system, DebuggerModel& model)
    : system_(system), model_(model) {}

// The model's callback holds this object's pointer, so it is cleared first, before the windows it
// would post to are gone. The menu and font are released after the dialogs that use them.
DebugWindow::~DebugWindow() {
  model_.onPause = nullptr;
  for (ui::Hwnd window : Dialogs()) {
    if (window != 0 && system_.IsWindow(window)) (void)system_.DestroyWindow(window);
  }
  if (menu_ != 0) (void)system_.DestroyMenu(menu_);
  if (font_ != 0) (void)system_.DestroyFont(font_);
  // Only this object's own entry is cleared; another window may have registered itself since.
  if (gWindow == this) gWindow = nullptr;
}

// Creates the debugger window and both search dialogs, hidden until asked for. False when one of
// the three failed; the pause callback is then not set, and the destructor removes whatever was
// created.
bool DebugWindow::Create(ui::Hwnd owner) {
  // Set before the dialog exists, because ViewProcedure finds its object here and the views are
  // hooked up while the dialog is being created.
  gWindow = this;
  dialog_ = ui::CreateDialogWindow(system_, kMainTemplate, owner, &Procedure,
                                   reinterpret_cast<intptr_t>(this), /*child=*/false);
  messageSearch_ =
      ui::CreateDialogWindow(system_, kMessageSearchTemplate, owner, &SearchProcedure, 0, false);
  variableSearch_ =
      ui::CreateDialogWindow(system_, kVariableSearchTemplate, owner, &SearchProcedure, 0, false);
  if (dialog_ == 0 || messageSearch_ == 0 || variableSearch_ == 0) return false;
  // The window shows itself when the script stops; the script thread only posts.
  model_.onPause = [this] { ShowSoon(); };
  return true;
}

// ---- The window ------------------------------------------------------------------------------

intptr_t DebugWindow::Procedure(ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
  // A plain callback gets no object, so the window system is fetched from its current instance.
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  // Create passes the object as the creation parameter. WM_INITDIALOG carries it in lParam; later
  // messages read it back from the dialog.
  auto* self = reinterpret_cast<DebugWindow*>(
      message == ui::WM_INITDIALOG ? lParam : ui::DialogParam(system, dialog));
  if (self == nullptr) return 0;
  switch (message) {
    case ui::WM_INITDIALOG:
      // CreateControls needs the handle, and Create can assign it only after CreateDialogWindow
      // has returned.
      self->dialog_ = dialog;
      self->CreateControls();
      return 1;
    case ui::WM_SIZE:
      self->Layout();
      return 1;
    case ui::WM_COMMAND:
      self->Command(ui::LowWord(wParam));
      return 1;  // every command, so that Escape never closes the window
    // A dialog procedure's return value only says whether the message was handled. The real answer
    // to a notification, such as the custom draw flags, is left with DM_SETMSGRESULT.
    case ui::WM_NOTIFY: {
      intptr_t answer = 0;
      if (!self->Notify(*reinterpret_cast<const ui::NotifyHeader*>(lParam), lParam, answer))
        return 0;
      (void)system.SendMessage(dialog, ui::DM_SETMSGRESULT, 0, answer);
      return 1;
    }
    case ui::WM_TIMER:
      if (wParam == kRefreshTimerId) self->Tick();
      return 1;
    case ui::WM_ACTIVATE:
      self->model_.OnActivate(wParam != 0);
      return 1;
    // Closing drops an open edit and hides the window. Nothing is destroyed, so Show can bring it
    // back with its controls intact.
    case ui::WM_CLOSE:
      self->CloseEditor(false);
      self->model_.OnClose();
      (void)system.ShowWindow(dialog, false);
      return 1;
    // A click on the dialog outside its views ends an edit without storing it.
    case ui::WM_LBUTTONDOWN:
      self->CloseEditor(false);
      return 1;
    // Posted by ShowSoon; this is where a pause reported on the script thread continues on the
    // window thread.
    case kShowMessage:
      self->Show();
      return 1;
    case kPlaceEditorMessage:
      self->PlaceEditor();
      return 1;
    default:
      return 0;
  }
}

// Builds everything inside the dialog. The menu, views and editor must exist before Layout,
// SetChecks and EnableControls near the end, which work on them; the timer starts last, so that
// its first Tick finds a finished window.
void DebugWindow::CreateControls() {
  system_.SetWindowText(dialog_, Sjis("デバックウインドウ"));
  // The template's place; the engine places the window once it knows the desktop and the kept
  // places (PlaceAtStart).
  (void)system_.SetWindowSize(dialog_, kWidth, kHeight);
  CreateMenu();
  tabStrip_ = CreateChild(system_, dialog_, ui::kTabControlClass, kTabId,
                          ui::TCS_BOTTOM | ui::WS_VISIBLE, 0);
  // The strip's own procedure is kept, since ViewProcedure passes on whatever it does not take
  // itself.
  tabStripProc_ = system_.SetWindowProc(tabStrip_, &ViewProcedure);
  for (size_t t = 0; t < Tabs().size(); ++t) {
    // A named string, because the item record holds a pointer to it that must stay valid during
    // the message.
    std::string caption = Sjis(Tabs()[t].caption);
    ui::TabItemRecord item;
    item.mask = ui::TCIF_TEXT;
    item.text = caption.data();
    (void)system_.SendMessage(tabStrip_, ui::TCM_INSERTITEM, t, reinterpret_cast<intptr_t>(&item));
    // These tabs need a header and a tree instead of a list, and fill views_ and viewProcs_ in
    // CreateVariableTab.
    if (IsVariableTab(static_cast<int32_t>(t))) {
      CreateVariableTab(static_cast<int32_t>(t));
      continue;
    }
    // The views are the dialog's own children laid over the tab's page, so that their
    // notifications reach the dialog.
    const ui::Hwnd list = CreateChild(
        system_, dialog_, ui::kListViewClass, kFirstViewId + static_cast<int32_t>(t),
        ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS | (t == 0 ? ui::WS_VISIBLE : 0u),
        ui::WS_EX_CLIENTEDGE);
    (void)system_.SendMessage(
        list, ui::LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
        ui::LVS_EX_GRIDLINES | (Tabs()[t].fullRowSelect ? ui::LVS_EX_FULLROWSELECT : 0u));
    // Each heading is converted into a local string that lives until its insert message has been
    // sent.
    for (size_t c = 0; c < Tabs()[t].columns.size(); ++c) {
      std::string text = Sjis(Tabs()[t].columns[c].text);
      ui::ListColumnRecord column;
      column.mask = ui::LVCF_TEXT | ui::LVCF_WIDTH;
      column.width = Tabs()[t].columns[c].width;
      column.text = text.data();
      (void)system_.SendMessage(list, ui::LVM_INSERTCOLUMN, c, reinterpret_cast<intptr_t>(&column));
    }
    // Stored before the procedure is replaced: ReplacedProcedure finds the old procedure by
    // looking the window up in views_.
    views_[t] = list;
    lists_[t] = DebugListView(system_, list, FollowOf(static_cast<DebugTab>(t)));
    viewProcs_[t] = system_.SetWindowProc(list, &ViewProcedure);
  }
  // Created without WS_VISIBLE and shared by all tabs; OpenEditor shows it over the cell being
  // edited.
  editor_ = CreateChild(system_, dialog_, ui::kEditClass, kEditorId, ui::ES_AUTOHSCROLL,
                        ui::WS_EX_CLIENTEDGE | ui::WS_EX_TOPMOST);
  (void)system_.SetTopMost(editor_, true);
  // The fixed-pitch font lines the variables' names, places and values up.
  font_ = system_.CreateFont(
      {.face = "Terminal", .height = kViewFontHeight, .weight = kViewFontWeight});
  for (const ui::Hwnd window :
       {tabStrip_, View(DebugTab::kGlobals), View(DebugTab::kLocals), editor_})
    (void)system_.SendMessage(window, ui::WM_SETFONT, font_, 0);
  (void)system_.SetAccelerators(dialog_, StepKeys());
  Layout();
  SetChecks();
  // The window starts in the running state. FollowStop acts only on a change of paused_, so the
  // first stop enables the views.
  EnableControls(false);
  (void)system_.SetTimer(dialog_, kRefreshTimerId, kRefreshMs);
}

// A variable tab: a header of the four columns over a tree, both the dialog's children laid over
// the tab's page.
void DebugWindow::CreateVariableTab(int32_t tab) {
  const auto t = static_cast<size_t>(tab);
  // The header's id lies in a range of its own, so that Notify can tell its messages from those of
  // the tree with the same tab number.
  const ui::Hwnd header =
      CreateChild(system_, dialog_, ui::kHeaderClass, kFirstHeaderId + tab, ui::HDS_BUTTONS, 0);
  for (size_t c = 0; c < Tabs()[t].columns.size(); ++c) {
    std::string text = Sjis(Tabs()[t].columns[c].text);
    ui::HeaderItemRecord item;
    item.mask = ui::HDI_TEXT | ui::HDI_WIDTH;
    item.width = Tabs()[t].columns[c].width;
    item.text = text.data();
    (void)system_.SendMessage(header, ui::HDM_INSERTITEM, c, reinterpret_cast<intptr_t>(&item));
  }
  const ui::Hwnd tree = CreateChild(system_, dialog_, ui::kTreeViewClass, kFirstViewId + tab,
                                    ui::TVS_HASBUTTONS | ui::TVS_HASLINES | ui::TVS_LINESATROOT |
                                        ui::TVS_SHOWSELALWAYS | ui::TVS_NOHSCROLL,
                                    ui::WS_EX_CLIENTEDGE);
  // Rows as high as the other tabs' list rows: a value edited in place has room.
  (void)system_.SendMessage(tree, ui::TVM_SETITEMHEIGHT, kTreeRowHeight, 0);
  // TreeOf keeps the header, because Layout and SelectTab must move and show it together with the
  // tree.
  TreeOf(tab).header = header;
  views_[t] = tree;
  viewProcs_[t] = system_.SetWindowProc(tree, &ViewProcedure);
}

ui::WindowRect DebugWindow::StartRect(const ui::WindowRect& created, const KeptPlaces& kept,
                                      int32_t desktopHeight, int32_t gameWidth) {
  // Builds a rectangle from position and size and enforces the smallest side: left 10 and width 40
  // give a right edge of 110, not 50.
  const auto at = [](int32_t left, int32_t top, int32_t width, int32_t height) {
    return ui::WindowRect{left, top, left + std::max(width, kMinSide),
                          top + std::max(height, kMinSide)};
  };
  // The sources are tried in order: fixed place without a registry key, kept rectangle, desktop
  // height rule, created place.
  if (!kept.keyFound) return at(kLeft, kTop, kWidth, kHeight);
  if (const std::optional<ui::WindowRect>& rect = kept.rects[0])
    return at(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  for (const DesktopHeightRule& rule : kDesktopHeightRules) {
    // On a desktop 1024 high with a game window 640 wide, the result is 640 by 352 at the created
    // position.
    if (desktopHeight == rule.desktopHeight)
      return at(created.left, created.top, gameWidth, rule.height);
  }
  return created;
}

// Called once the desktop and the kept places are known; needs the dialogs from Create.
void DebugWindow::PlaceAtStart(const KeptPlaces& kept, int32_t desktopHeight, int32_t gameWidth) {
  const ui::WindowRect rect =
      StartRect(system_.GetWindowRect(dialog_), kept, desktopHeight, gameWidth);
  (void)system_.MoveWindow(dialog_, rect.left, rect.top);
  (void)system_.SetWindowSize(dialog_, rect.right - rect.left, rect.bottom - rect.top);
  // Fits the children to the size just set.
  Layout();
  // The search dialogs keep their size.
  const std::array<ui::Hwnd, 3> dialogs = Dialogs();
  // Starts at 1 because entry 0 is the debugger window placed above. kept.rects uses the same
  // order as Dialogs(), and a dialog without a kept place stays where it is.
  for (size_t i = 1; i < dialogs.size(); ++i) {
    if (const std::optional<ui::WindowRect>& place = kept.rects[i])
      (void)system_.MoveWindow(dialogs[i], place->left, place->top);
  }
}

void DebugWindow::CreateMenu() {
  menu_ = system_.CreateMenu();
  // Counts up with each pop-up, so the bar shows them in the order of Menu().
  int32_t position = 0;
  for (const MenuPopup& popup : Menu()) {
    const ui::Hmenu sub = system_.CreatePopupMenu();
    for (const MenuEntry& entry : popup.items)
      (void)system_.AppendMenu(sub, Sjis(entry.text), entry.id);
    ui::MenuItemInfo item;
    item.text = Sjis(popup.text);
    item.subMenu = sub;
    (void)system_.InsertMenuItem(menu_, position++, item);
  }
  (void)system_.SetMenu(dialog_, menu_);
}

// The tab strip takes the client area; the lists lie over its page, 4 pixels in, above the
// strip of tabs along the bottom.
void DebugWindow::Layout() {
  // In a client area of 600 by 500 the views get 600 - 8 = 592 by 500 - 28 - 4 = 468 pixels,
  // starting at (4, 4).
  const ui::WindowRect client = system_.GetClientRect(dialog_);
  (void)system_.MoveWindow(tabStrip_, 0, 0);
  (void)system_.SetClientSize(tabStrip_, client.right, client.bottom);
  const int32_t w = client.right - 2 * kViewInset;
  const int32_t h = client.bottom - kTabStripHeight - kViewInset;
  // Hidden views are laid out as well, so that SelectTab only has to show them.
  for (int32_t t = 0; t < kDebugTabCount; ++t) {
    if (IsVariableTab(t)) {
      LayoutVariableTab(t, kViewInset, kViewInset, w, h);
      continue;
    }
    const ui::Hwnd list = views_[static_cast<size_t>(t)];
    (void)system_.MoveWindow(list, kViewInset, kViewInset);
    (void)system_.SetClientSize(list, w, h);
  }
}

// Brings the window up with current contents. Tick does not refresh a hidden window, so the state
// and rows are fetched here before it becomes visible.
void DebugWindow::Show() {
  if (dialog_ == 0) return;
  FollowStop();
  Refresh();
  (void)system_.ShowWindow(dialog_, true);
  (void)system_.SetForegroundWindow(dialog_);
}

// The pause callback, run on the script thread. It touches no control and only posts kShowMessage,
// which Procedure answers with Show.
void DebugWindow::ShowSoon() {
  if (dialog_ != 0) (void)system_.PostMessage(dialog_, kShowMessage, 0, 0);
}

// Switches the tab for the user's click and for callers in code. An open edit is dropped first, as
// its cell is about to be hidden.
void DebugWindow::SelectTab(DebugTab tab) {
  CloseEditor(false);
  const auto index = static_cast<int32_t>(tab);
  // After a click the strip is already on the new tab; it is moved only when the change came from
  // elsewhere.
  if (system_.SendMessage(tabStrip_, ui::TCM_GETCURSEL, 0, 0) != index)
    (void)system_.SendMessage(tabStrip_, ui::TCM_SETCURSEL, static_cast<uintptr_t>(index), 0);
  // The model keeps which tab is selected. It must be told before Refresh, which asks ShownTab
  // what to fetch.
  model_.SelectTab(tab);
  // Exactly one view is left visible; for a variable tab its header goes with it.
  for (int32_t t = 0; t < kDebugTabCount; ++t) {
    (void)system_.ShowWindow(views_[static_cast<size_t>(t)], t == index);
    if (IsVariableTab(t)) (void)system_.ShowWindow(TreeOf(t).header, t == index);
  }
  Refresh();
}

int32_t DebugWindow::ShownTab() const {
  return static_cast<int32_t>(model_.SelectedTab());
}

// Takes any number, also one outside the tabs, so Notify may test an id before checking its range.
bool DebugWindow::IsVariableTab(int32_t tab) {
  return tab == static_cast<int32_t>(DebugTab::kGlobals) ||
         tab == static_cast<int32_t>(DebugTab::kLocals);
}

// Everything but the globals tab answers kLocals, so callers make sure beforehand that it is a
// variable tab.
VariableViews::Which DebugWindow::WhichOf(int32_t tab) const {
  return tab == static_cast<int32_t>(DebugTab::kGlobals) ? VariableViews::Which::kGlobals
                                                         : VariableViews::Which::kLocals;
}

// ---- Keeping up with the model -----------------------------------------------------------------

void DebugWindow::Tick() {
  // The memory rows are the script thread's to refresh; it does so at its next statement.
  model_.RequestRefresh();
  // Done even while the window is hidden, so that the controls follow the script; only fetching
  // rows waits until it is visible.
  FollowStop();
  if (system_.IsVisible(dialog_)) Refresh();
}

// Updates the shown tab alone. Each view remembers the model version it was filled from, so an
// unchanged tab costs one comparison and a hidden one catches up when it is selected.
void DebugWindow::Refresh() {
  const int32_t tab = ShownTab();
  if (IsVariableTab(tab)) {
    const uint64_t version = model_.Version(static_cast<DebugTab>(tab));
    if (version == TreeOf(tab).version) return;
    ShowVariables(tab, version);
    PlaceEditor();
    return;
  }
  DebugListView& list = lists_[static_cast<size_t>(tab)];
  const auto which = static_cast<DebugTab>(tab);
  // Passes what the list has now, so the model can answer with the rows from update.first on
  // instead of all of them. Version 0, as after Invalidate, stands for nothing shown yet.
  DebuggerModel::RowsUpdate update = model_.RowsSince(which, list.Version(), list.ShownCount());
  if (update.version == list.Version()) return;
  list.Show(update.version, update.first, std::move(update.rows));
  if (which == DebugTab::kBreakpoints) {
    // Replaced together with the rows, since a row number is turned into a breakpoint id through
    // this table.
    rowIds_[static_cast<size_t>(tab)] = std::move(update.ids);
    // Rows may have moved or gone, so an open editor is moved to its cell again or closed.
    PlaceEditor();
  }
  if (which == DebugTab::kSkip) {
    // The row of the script whose text line started last.
    const std::optional<size_t> row = model_.SelectedSkipRow();
    // No row clears the selection.
    list.SelectRow(row ? static_cast<int32_t>(*row) : -1);
  }
}

// The controls that work only while the script is stopped follow whether it is.
void DebugWindow::FollowStop() {
  // The script counts as stopped only when its thread waits in the stepper, not as soon as a break
  // is asked for.
  const bool paused = model_.Stepper().IsParked();
  // Acts on the change only; otherwise each tick would enable the windows and walk the menu again.
  if (paused != paused_) EnableControls(paused);
}

// Chooses how a list scrolls. The message, system message and voice tabs jump to each added row;
// the route tab does so only while its end is in view; the others stay put.
DebugListView::Follow DebugWindow::FollowOf(DebugTab tab) {
  switch (tab) {
    case DebugTab::kMessages:
    case DebugTab::kSystemMessages:
    case DebugTab::kVoices:
      return DebugListView::Follow::kAlways;
    case DebugTab::kRoute:
      return DebugListView::Follow::kEnd;
    default:
      return DebugListView::Follow::kStay;
  }
}

// Sets the remembered version to 0, so the next Refresh of this tab fills it again even if the
// model's version has not moved on.
void DebugWindow::Invalidate(int32_t tab) {
  if (IsVariableTab(tab)) {
    TreeOf(tab).version = 0;
    return;
  }
  lists_[static_cast<size_t>(tab)].Invalidate();
}

// For the list tabs only; -1 when nothing is selected.
int32_t DebugWindow::SelectedRow(int32_t tab) const {
  return lists_[static_cast<size_t>(tab)].SelectedRow();
}

// The call stack, breakpoints and variables take input only while the script is stopped; the
// export needs no stop but follows them, as the menu always had it.
void DebugWindow::EnableControls(bool paused) {
  paused_ = paused;
  for (DebugTab tab :
       {DebugTab::kCallStack, DebugTab::kGlobals, DebugTab::kLocals, DebugTab::kBreakpoints})
    (void)system_.EnableWindow(View(tab), paused);
  // A value may be edited only while the script is stopped, so text not yet confirmed is lost when
  // it runs on.
  if (!paused) CloseEditor(false);
  for (int32_t p = 0; p < system_.GetMenuItemCount(menu_); ++p) {
    std::optional<ui::MenuItemInfo> popup = system_.GetMenuItem(menu_, p);
    if (!popup || popup->subMenu == 0) continue;
    // The item is searched for in each pop-up by id, so it may move within the menu. A negative
    // answer means that this pop-up does not have it.
    const int32_t item = system_.FindMenuItem(popup->subMenu, 10099);
    if (item < 0) continue;
    // The whole entry is read, changed and written back, which keeps its text and id.
    std::optional<ui::MenuItemInfo> save = system_.GetMenuItem(popup->subMenu, item);
    save->grayed = !paused;
    (void)system_.SetMenuItem(popup->subMenu, item, *save);
  }
}

// The check marks of the toggles follow the model's flags.
void DebugWindow::SetChecks() {
  // Pairs each toggle's menu id with its current flag. Reading the flags afresh each time keeps
  // the marks right after any command, whichever toggle it changed.
  const std::pair<uint32_t, bool> checks[] = {{10094, model_.HexDisplay()},
                                              {10063, model_.Profiling()},
                                              {10064, model_.MicroTime()},
                                              {10051, model_.AutoMode()}};
  for (int32_t p = 0; p < system_.GetMenuItemCount(menu_); ++p) {
    std::optional<ui::MenuItemInfo> popup = system_.GetMenuItem(menu_, p);
    if (!popup || popup->subMenu == 0) continue;
    for (const auto& [id, on] : checks) {
      const int32_t item = system_.FindMenuItem(popup->subMenu, id);
      if (item < 0) continue;
      // Read and written back whole, so that only the mark changes.
      std::optional<ui::MenuItemInfo> entry = system_.GetMenuItem(popup->subMenu, item);
      entry->checked = on;
      (void)system_.SetMenuItem(popup->subMenu, item, *entry);
    }
  }
}

// ---- Commands, notifications and keys -----------------------------------------------------------

void DebugWindow::Command(uint32_t id) {
  if (id == static_cast<uint32_t>(ui::IDOK) || id == static_cast<uint32_t>(ui::IDCANCEL)) {
    // Enter and Escape belong to the editor when it is open; otherwise they do nothing.
    CloseEditor(id == static_cast<uint32_t>(ui::IDOK));
    return;
  }
  // The remaining ids are the menu's and the step keys'; both use DebugCommand values.
  const auto command = static_cast<DebugCommand>(id);
  // Handled here rather than by the model, because it needs the save dialog.
  if (command == DebugCommand::kExport) {
    Export();
    return;
  }
  if (!model_.ExecuteCommand(command)) return;
  // The call stack, variable and breakpoint views are disabled once the script runs, so the focus
  // is moved to the dialog, which stays enabled.
  if (command == DebugCommand::kRun) (void)system_.SetFocus(dialog_);
  SetChecks();
  // Updates the window now instead of at the next timer tick.
  Tick();
}

// Saves the message list to a file the user picks. The filter is a description, a NUL, a pattern
// and two closing NULs; they are added as separate strings because a literal would end at its
// first NUL.
void DebugWindow::Export() {
  // The dialog keeps the texts by pointer until it has been shown.
  static const std::string filter =
      Sjis("テキストファイル(*.txt)") + std::string(1, '\0') + "*.txt" + std::string(2, '\0');
  SaveDialog dialog;
  (void)dialog.defaultExtension.Set("txt");
  (void)dialog.initFileName.Set("debug.txt");
  (void)dialog.filter.Set(filter.c_str());
  // Cancelled: nothing is written and no message appears.
  if (!dialog.Show()) return;
  const std::string& path = dialog.path.Get();
  std::string error;
  // The chosen path is in code page 932 and is converted to UTF-8; if that fails, its bytes are
  // used as they are. A failed export is reported with the model's error text.
  if (!model_.ExportMessages(os::Cp932ToUtf8(path).value_or(path), error)) {
    (void)system_.MessageBox(dialog_, os::Utf8ToCp932Lossy(error), Sjis("デバックウインドウ"),
                             ui::MB_OK | ui::MB_ICONERROR);
  }
}

// Sorts out a child's notification by its sender and id. Returns whether it was handled; Procedure
// then hands answer back as the result, which is 0 unless a case sets it.
bool DebugWindow::Notify(const ui::NotifyHeader& header, intptr_t lParam, intptr_t& answer) {
  if (header.from == tabStrip_ && header.code == ui::TCN_SELCHANGE) {
    // The strip has already changed its selection at this point, so it is asked which tab is
    // meant.
    SelectTab(static_cast<DebugTab>(system_.SendMessage(tabStrip_, ui::TCM_GETCURSEL, 0, 0)));
    return true;
  }
  // Undoes the numbering of CreateVariableTab. The sender is compared as well, so an id that
  // merely falls into the range is not taken for a header.
  const int32_t headerTab = static_cast<int32_t>(header.id) - kFirstHeaderId;
  if (IsVariableTab(headerTab) && header.from == TreeOf(headerTab).header)
    return VariableNotify(headerTab, header, lParam);
  const int32_t tab = static_cast<int32_t>(header.id) - kFirstViewId;
  // Ids outside the view range belong to other children and are left unhandled.
  if (tab < 0 || tab >= kDebugTabCount) return false;
  if (IsVariableTab(tab)) return VariableNotify(tab, header, lParam);
  const auto which = static_cast<DebugTab>(tab);
  switch (header.code) {
    case ui::NM_CUSTOMDRAW: {
      if (which != DebugTab::kMessages) return false;
      auto* draw = reinterpret_cast<ui::CustomDraw*>(lParam);
      // Custom drawing comes in two steps: at the start of painting the list is asked to report
      // each item, and the reports that follow get their colours below.
      if (draw->stage == ui::CDDS_PREPAINT) {
        answer = ui::CDRF_NOTIFYITEMDRAW;
        return true;
      }
      // The level is read from the row as shown, so the colour agrees with the visible text. An
      // empty cell reads as 0.
      const std::string level = lists_[static_cast<size_t>(tab)].Cell(
          static_cast<int32_t>(draw->item), MessageLog::kLevel);
      const MessageLog::Colours colours = MessageLog::LevelColours(std::atoll(level.c_str()));
      // A level without a colour of its own leaves the list's default in place.
      if (colours.background) draw->backColor = *colours.background;
      if (colours.text) draw->textColor = *colours.text;
      answer = ui::CDRF_NEWFONT;
      return true;
    }
    case ui::LVN_COLUMNCLICK: {
      // Clicking a heading sorts in the model, not in the control, so later rows arrive in the
      // same order. Lists other than messages and the profiler ignore the click.
      const int32_t column = reinterpret_cast<const ui::ListNotify*>(lParam)->subItem;
      if (which == DebugTab::kMessages) model_.SortMessages(column);
      if (which == DebugTab::kProfiler) model_.SortProfiler(column);
      Refresh();
      return true;
    }
    case ui::NM_CLICK:
      return true;
    case ui::LVN_ENDSCROLL:
      // After the list has done with the move: the editor is placed from its new rows.
      if (tab == editing_.tab) (void)system_.PostMessage(dialog_, kPlaceEditorMessage, 0, 0);
      return true;
    case ui::NM_DBLCLK: {
      const auto* activate = reinterpret_cast<const ui::ItemActivate*>(lParam);
      // Checked against the table's size, because the clicked position may lie below the rows
      // (item -1) or the table may still be empty.
      const std::vector<uint64_t>& ids = rowIds_[static_cast<size_t>(tab)];
      if (which == DebugTab::kBreakpoints && activate->item >= 0 &&
          static_cast<size_t>(activate->item) < ids.size() && paused_) {
        // The edit is tied to the breakpoint's id, so it still reaches the right one if rows above
        // it are removed meanwhile.
        OpenEditor(tab, ids[static_cast<size_t>(activate->item)], activate->subItem,
                   lists_[static_cast<size_t>(tab)].Cell(activate->item, activate->subItem));
      }
      return true;
    }
    default:
      return false;
  }
}

// The single table of step keys. Shift matters for F6 alone; a key that is not in it gives no
// command.
std::optional<DebugCommand> DebugWindow::CommandOfKey(uint32_t key, bool shift) {
  switch (key) {
    case kVkF5:
      return DebugCommand::kRun;
    case kVkF6:
      return shift ? DebugCommand::kStepOut : DebugCommand::kStepIn;
    case kVkF7:
      return DebugCommand::kStepOver;
    case kVkF8:
      return DebugCommand::kBreak;
    default:
      return std::nullopt;
  }
}

std::vector<ui::AcceleratorKey> DebugWindow::StepKeys() {
  std::vector<ui::AcceleratorKey> keys;
  // Only Shift decides (Shift+F6 steps out): the keys work with any modifiers held.
  for (uint32_t modifiers = 0; modifiers <= (ui::kModShift | ui::kModControl | ui::kModAlt);
       ++modifiers) {
    for (const uint32_t key : {kVkF5, kVkF6, kVkF7, kVkF8}) {
      // CommandOfKey knows all four keys of this loop, so the optional can be dereferenced. A key
      // added to the loop must be added there first.
      const std::optional<DebugCommand> command =
          CommandOfKey(key, (modifiers & ui::kModShift) != 0);
      keys.push_back({key, modifiers, static_cast<uint32_t>(*command)});
    }
  }
  return keys;
}

// Replaces the procedures of the tab strip, the lists and the trees, to take keys and tree clicks
// before the controls do. Whatever is not returned here goes on to the control's own procedure.
intptr_t DebugWindow::ViewProcedure(ui::Hwnd window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
  DebugWindow* self = gWindow;
  if (self == nullptr) return 0;
  // Also tells whether the window is one of ours; without a stored procedure there is nothing to
  // pass the message to.
  const ui::WindowProc replaced = self->ReplacedProcedure(window);
  if (replaced == nullptr) return 0;
  // Stays -1 for the tab strip and the lists, which skip the mouse and paint handling below.
  int32_t tree = -1;
  if (window == self->View(DebugTab::kGlobals)) tree = static_cast<int32_t>(DebugTab::kGlobals);
  if (window == self->View(DebugTab::kLocals)) tree = static_cast<int32_t>(DebugTab::kLocals);
  if (tree >= 0) {
    switch (message) {
      case ui::WM_PAINT: {
        // The tree draws itself first; the columns are painted over its rows.
        const intptr_t result =
            ui::WindowSystem::CallWindowProc(replaced, window, message, wParam, lParam);
        // wParam carries the device context being painted on; without one only the tree's own
        // drawing takes place.
        if (wParam != 0)
          self->PaintVariableTree(tree, *reinterpret_cast<gdi::DeviceContext*>(wParam));
        return result;
      }
      case ui::WM_LBUTTONDOWN: {
        // The row under the pointer is selected; the tree then takes the click as well (a
        // click on a row's button opens or closes it).
        (void)self->system_.SetFocus(window);
        // The position is unpacked as signed 16-bit halves, since a pointer left of or above the
        // window gives negative values.
        ui::TreeHitTest hit;
        hit.x = ui::SignedLow(lParam);
        hit.y = ui::SignedHigh(lParam);
        const auto item = static_cast<ui::TreeHandle>(
            self->TreeSend(tree, ui::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)));
        // A click below the last row hits no item and leaves the selection alone.
        if (item != 0) self->SelectVariable(tree, item);
        break;
      }
      case ui::WM_LBUTTONDBLCLK:
        (void)self->system_.SetFocus(window);
        self->VariableDoubleClick(tree, ui::SignedLow(lParam), ui::SignedHigh(lParam));
        // Not passed on, so the tree does not also apply its own double-click behaviour.
        return 0;
      default:
        break;
    }
  }
  // For key messages lParam is read as the modifier flags.
  if (message == ui::WM_KEYDOWN &&
      self->ViewKey(window, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)))
    return 0;
  // Not swallowed by itself: the message still runs through the checks below.
  if (message == ui::WM_KEYUP && wParam == kVkControl) self->ctrlHeld_ = false;
  // A key kept from a variable tree on its way down is kept from it on release too, so the tree
  // does not see half a key press.
  if (message == ui::WM_KEYUP &&
      self->SwallowsKey(window, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)))
    return 0;
  return ui::WindowSystem::CallWindowProc(replaced, window, message, wParam, lParam);
}

// Looks the procedure up by window; null for a window that was not hooked.
ui::WindowProc DebugWindow::ReplacedProcedure(ui::Hwnd window) const {
  if (window == tabStrip_) return tabStripProc_;
  for (size_t t = 0; t < views_.size(); ++t) {
    if (views_[t] == window) return viewProcs_[t];
  }
  return nullptr;
}

// The step keys are the window's (StepKeys); the views and the tab strip take Tab, which moves
// the focus between the tab strip and the shown tab's view.
bool DebugWindow::ViewKey(ui::Hwnd view, uint32_t key, uint32_t modifiers) {
  // Keys act on the shown tab, which may differ from the window holding the focus when that is the
  // tab strip.
  const int32_t tab = ShownTab();
  if (key == kVkTab) {
    (void)system_.SetFocus(system_.GetFocus() == tabStrip_ ? views_[static_cast<size_t>(tab)]
                                                           : tabStrip_);
    return true;
  }
  // Apart from Tab, the strip keeps its own keys, such as the arrows that change tabs.
  if (view == tabStrip_) return false;
  // Ctrl is tracked from its own key messages as well as from the modifier flags; either one is
  // enough for Ctrl+F.
  if (key == kVkControl) ctrlHeld_ = true;
  const bool ctrl = ctrlHeld_ || (modifiers & ui::kModControl) != 0;
  // Taken on every tab, though only the message and variable tabs have a dialog to open.
  if (ctrl && key == kVkF) {
    if (tab == static_cast<int32_t>(DebugTab::kMessages))
      (void)system_.ShowWindow(messageSearch_, true);
    if (IsVariableTab(tab)) (void)system_.ShowWindow(variableSearch_, true);
    return true;
  }
  if (tab == static_cast<int32_t>(DebugTab::kBreakpoints) && key == kVkDelete) {
    const int32_t row = SelectedRow(tab);
    // A missing selection is -1, which would turn into a huge row number if it were cast.
    if (row >= 0) (void)model_.RemoveBreakpoint(static_cast<size_t>(row));
    Refresh();
    return true;
  }
  if (IsVariableTab(tab) &&
      (key == kVkReturn || key == kVkLeft || key == kVkRight || key == kVkUp || key == kVkDown)) {
    VariableKey(tab, key);
    return true;
  }
  return SwallowsKey(view, key, modifiers);
}

// The variable lists move only as the debugger moves them: every key they do not take is
// swallowed, so that the list's own navigation (Home, End, Page Up, typing a name) never moves a
// selection the tree does not know. Alt and its combinations are the menu bar's.
bool DebugWindow::SwallowsKey(ui::Hwnd view, uint32_t key, uint32_t modifiers) const {
  // Asked for presses and releases alike. With Alt held the answer is no, and the key reaches the
  // menu bar.
  const bool variableList = view == View(DebugTab::kGlobals) || view == View(DebugTab::kLocals);
  return variableList && key != kVkMenu && (modifiers & ui::kModAlt) == 0;
}

// ---- The in-place editor ---------------------------------------------------------------------

void DebugWindow::OpenEditor(int32_t tab, uint64_t id, int32_t column, const std::string& text) {
  // Set before PlaceEditor, which finds the cell through it; a tab below 0 means that no editor is
  // open.
  editing_ = {tab, id, column};
  system_.SetWindowText(editor_, text);
  PlaceEditor();
  // PlaceEditor has closed the edit because the cell is not fully in view. Going on would show an
  // editor that belongs to no cell. Past this point the whole text is selected for overtyping, and
  // the tab strip stays disabled until CloseEditor.
  if (editing_.tab < 0) return;
  (void)system_.SendMessage(editor_, ui::EM_SETSEL, 0, 65536);
  (void)system_.ShowWindow(editor_, true);
  (void)system_.SetFocus(editor_);
  (void)system_.EnableWindow(tabStrip_, false);
}

// Called after refreshes and scrolls to keep the editor over its cell. When the cell is gone or
// out of view, the edit ends unsaved.
void DebugWindow::PlaceEditor() {
  if (editing_.tab < 0) return;
  const std::optional<ui::WindowRect> cell = EditorCell();
  if (!cell) {
    CloseEditor(false);
    return;
  }
  (void)system_.MoveWindow(editor_, cell->left, cell->top);
  (void)system_.SetClientSize(editor_, std::max(cell->right - cell->left, kMinEditorWidth),
                              std::max(cell->bottom - cell->top, kMinEditorHeight));
}

// The cell's rectangle in the dialog's coordinates, or none when it cannot be edited where it is.
// Variable tabs work theirs out from the tree.
std::optional<ui::WindowRect> DebugWindow::EditorCell() const {
  if (IsVariableTab(editing_.tab)) return ValueCellOf(editing_.tab, editing_.id);
  const ui::Hwnd list = views_[static_cast<size_t>(editing_.tab)];
  // -1 when the breakpoint no longer exists, which is less than any top row and so fails the first
  // test below.
  const int32_t row = RowOfId(editing_.tab, editing_.id);
  const auto top = static_cast<int32_t>(system_.SendMessage(list, ui::LVM_GETTOPINDEX, 0, 0));
  const ui::WindowRect client = system_.GetClientRect(list);
  ui::WindowRect cell;
  // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: the column in top and the wanted
  // part in left.
  cell.top = editing_.column;
  cell.left = ui::LVIR_BOUNDS;
  // Only a row shown whole: one scrolled above the top or below the bottom takes no editor.
  if (row < top ||
      system_.SendMessage(list, ui::LVM_GETSUBITEMRECT, static_cast<uintptr_t>(row),
                          reinterpret_cast<intptr_t>(&cell)) == 0 ||
      cell.bottom > client.bottom) {
    return std::nullopt;
  }
  // A value column that reaches past the list's right edge gets an editor as wide as is shown.
  const int32_t right = std::min(cell.right, client.right - kViewInset);
  // The list gives its own coordinates, but the editor is the dialog's child, so the list's offset
  // of 4 is added. With a list 500 wide, a cell from 400 to 600 is cut at 496 and gives 404 to
  // 500.
  return ui::WindowRect{kViewInset + cell.left, kViewInset + cell.top, kViewInset + right,
                        kViewInset + cell.bottom};
}

// Finds the row by searching the ids of the last refresh, so it agrees with the rows on screen and
// not with a newer state of the model.
int32_t DebugWindow::RowOfId(int32_t tab, uint64_t id) const {
  const std::vector<uint64_t>& ids = rowIds_[static_cast<size_t>(tab)];
  const auto found = std::find(ids.begin(), ids.end(), id);
  return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
}

// Ends an edit, storing the text only on request. Does nothing when none is open, so callers need
// not check.
void DebugWindow::CloseEditor(bool store) {
  if (editing_.tab < 0) return;
  // Cleared before the windows are touched: a message sent back during the steps below then finds
  // no open edit, and neither does the Refresh at the end.
  const EditTarget target = std::exchange(editing_, {});
  // Converted no further; the model gets the text as it was typed.
  const std::string text = system_.GetWindowText(editor_);
  (void)system_.ShowWindow(editor_, false);
  (void)system_.EnableWindow(tabStrip_, true);
  if (store && target.tab == static_cast<int32_t>(DebugTab::kBreakpoints)) {
    model_.SetBreakpointCellOf(target.id, target.column, text);
  } else if (store && IsVariableTab(target.tab)) {
    model_.EditVariable(WhichOf(target.tab), target.id, text);
  }
  (void)system_.SetFocus(views_[static_cast<size_t>(target.tab)]);
  // Shows the value as the model took it, which need not be the text typed. A dropped edit changed
  // nothing.
  if (store) Refresh();
}

// ---- The search dialogs --------------------------------------------------------------------

// Both search dialogs: Search runs the search; every command is handled, so that Escape leaves
// the dialog open; closing only hides it.
intptr_t DebugWindow::SearchProcedure(ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                                      intptr_t) {
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  switch (message) {
    case ui::WM_INITDIALOG:
      return 1;
    case ui::WM_CLOSE:
      (void)system.ShowWindow(dialog, false);
      return 1;
    case ui::WM_COMMAND:
      // Only the search button, or Enter as its default, does something. The other commands, such
      // as typing in an edit, count as handled.
      if (ui::LowWord(wParam) != static_cast<uint32_t>(ui::IDOK) || gWindow == nullptr) return 1;
      // One procedure serves both dialogs, so the handle decides which search runs.
      if (dialog == gWindow->messageSearch_) gWindow->SearchMessages();
      if (dialog == gWindow->variableSearch_) gWindow->SearchVariables();
      return 1;
    default:
      return 0;
  }
}

// Reads the dialog into a query, lets the model search the messages and selects the hit. Without a
// match the selection stays as it was.
void DebugWindow::SearchMessages() {
  MessageLog::Query query;
  for (size_t c = 0; c < query.texts.size(); ++c)
    query.texts[c] = EditText(system_, messageSearch_, 1001 + static_cast<int32_t>(c));
  query.upward = Checked(system_, messageSearch_, 1013);
  const int32_t tab = static_cast<int32_t>(DebugTab::kMessages);
  // The search is given the user's selected row as its reference, or none when there is no
  // selection.
  const int32_t selected = SelectedRow(tab);
  const std::optional<size_t> found = model_.SearchMessages(
      query, selected < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(selected)));
  // SelectRow also scrolls the message list to the hit.
  if (found) lists_[static_cast<size_t>(tab)].SelectRow(static_cast<int32_t>(*found));
}

// Searches the variable tab shown, or the locals when another tab is.
void DebugWindow::SearchVariables() {
  const std::string name = EditText(system_, variableSearch_, 1001);
  const std::string place = EditText(system_, variableSearch_, 1076);
  const bool upward = Checked(system_, variableSearch_, 1013);
  // The choice is between the two trees only, so WhichOf below always gets a variable tab.
  const int32_t tab = ShownTab() == static_cast<int32_t>(DebugTab::kGlobals)
                          ? ShownTab()
                          : static_cast<int32_t>(DebugTab::kLocals);
  bool found = false;
  // Search and selection happen in one access to the tree, so the path found still fits the tree
  // it is used on. The flag carries the outcome out of the callback.
  model_.Variables().With(WhichOf(tab), [&](VariableTree& tree, bool) {
    if (const std::optional<RowPath> path = tree.Search(name, place, upward)) {
      tree.Select(*path);
      found = true;
    }
  });
  // No match: neither the selection nor the view changes.
  if (!found) return;
  // The selection is part of what the view shows, so it must be filled again whatever its version.
  // If another tab is shown, Refresh leaves the locals alone and they are filled when next
  // selected.
  Invalidate(tab);
  Refresh();
}
