/*
 * Builds the debugger's tree of script variables and keeps its view state: which rows are open and
 * which one is selected. The constructor makes the category rows, Build hangs the table's
 * variables, their elements and members under them and numbers all rows, and KeepViewStateOf then
 * carries the open rows and the selection over from an earlier tree. Rows for plain values point
 * into the table's elements instead of copying them, so they depend on those elements staying
 * where they are. The selection is a path of child indices, so whatever reorders rows has to find
 * it again.
 */
#include "engine/debugger/VariableTree.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <utility>

#include "engine/commands/ButtonObject.h"
#include "engine/commands/SpriteObject.h"
#include "engine/debugger/ObjectRows.h"
#include "engine/media/SoundObject.h"
#include "engine/script/VariableTable.h"

// The order is that of the indices Build uses on top_; changing one means changing the other.
const std::array<const char*, VariableTree::kCategoryCount> VariableTree::kCategoryNames = {
    "Sprite", "Sound",      "Button", "Int",      "Bool", "Float",
    "String", "ListString", "Rect",   "RectList", "Point"};

namespace {

using VT = spt::ValueType;

VariableRow RecordRow(VariableInfo info) {
  VariableRow row;
  row.info = std::move(info);
  return row;
}

std::string IndexLabel(size_t i) {
  return "[ " + std::to_string(i) + " ]";
}

std::string RectDump(const Rect& r) {
  std::string dump;
  r.Dump(dump, /*append=*/false, /*newline=*/false);
  return dump;
}

// The members point into the rectangle itself and can be edited, also under a rectangle list whose
// own rows are read-only.
void AddRectMembers(VariableRow& row, Rect& r, const std::string& owner) {
  const std::pair<const char*, int32_t*> members[] = {
      {"left", &r.left}, {"top", &r.top}, {"right", &r.right}, {"bottom", &r.bottom}};
  for (const auto& [label, ref] : members) {
    VariableInfo m;
    m.SetIntRef(owner, label, ref, VariableInfo::kInt, /*isReadOnly=*/false);
    row.children.push_back(RecordRow(std::move(m)));
  }
}

// The objects of an element of each object type as a new element has it: what an element that
// was never used shows (it has no object of its own, and the debugger does not make one). Made
// on first need, once a fill, by the types' factories; none without a factory.
struct NewObjects {
  ObjectSlot sprite{VT::Sprite};
  ObjectSlot sound{VT::Sound};
  ObjectSlot button{VT::Button};
};

// The object an element of an object type shows: its own, or a new one's.
template <typename Object>
Object* ObjectOf(ObjectSlot& slot, ObjectSlot& unused) {
  // Can be null when neither slot yields an object, so callers test the result before adding rows.
  return slot.HasObject() ? slot.As<Object>() : unused.As<Object>();
}

// The value of one element on its value row, with the member rows under it.
template <VT T>
void FillValueRow(VariableRow& row, ElementOf<T>& element, const std::string& owner,
                  NewObjects& fresh) {
  // The row must already have its info, as RecordRow gives it. The reference stays good while
  // member rows are added, since they go into a separate vector.
  VariableInfo& info = *row.info;
  if constexpr (T == VT::Int) {
    info.intRef = &element;
  } else if constexpr (T == VT::Bool) {
    info.boolRef = &element;
  } else if constexpr (T == VT::Float) {
    info.floatRef = &element;
  } else if constexpr (T == VT::String) {
    info.stringRef = &element;
  } else if constexpr (T == VT::Rect) {
    // This text is a copy made now, while the member rows read the live numbers.
    info.text = "{ " + RectDump(element) + " }";
    AddRectMembers(row, element, owner);
  } else if constexpr (T == VT::Point) {
    info.text = "{ " + std::to_string(element.x) + ", " + std::to_string(element.y) + " }";
    VariableInfo x, y;
    x.SetIntRef(owner, "x", &element.x, VariableInfo::kInt, false);
    y.SetIntRef(owner, "y", &element.y, VariableInfo::kInt, false);
    row.children.push_back(RecordRow(std::move(x)));
    row.children.push_back(RecordRow(std::move(y)));
  } else if constexpr (T == VT::ListString) {
    info.readOnly = true;
    // One row per string the list holds at this moment, each with a copy of its text and no
    // pointer into the list.
    for (size_t j = 0; j < element.size(); ++j) {
      VariableInfo s;
      s.type = VariableInfo::kString;
      s.owner = owner;
      s.label = IndexLabel(j);
      s.readOnly = true;
      s.text = element[j];
      row.children.push_back(RecordRow(std::move(s)));
    }
  } else if constexpr (T == VT::Sprite) {
    if (auto* sprite = ObjectOf<SpriteObject>(element, fresh.sprite)) {
      info.text = sprite->GetName();
      ObjectRows::BuildDebugTree(row, *sprite, owner);
    }
  } else if constexpr (T == VT::Sound) {
    if (Sound* sound = ObjectOf<SoundObject>(element, fresh.sound)) {
      info.text = sound->name;
      ObjectRows::AddDetailRows(row, *sound, owner);
    }
  } else if constexpr (T == VT::Button) {
    if (auto* buttons = ObjectOf<ButtonObject>(element, fresh.button))
      ObjectRows::BuildDebugTree(row, *buttons, owner);
  } else if constexpr (T == VT::RectList) {
    info.readOnly = true;
    for (int32_t j = 0; j < element.Size(); ++j) {
      Rect* r = element.RectAt(j);
      VariableInfo ri;
      // The dump is passed as an argument, not as the format, so a percent sign in it could do no
      // harm. SetFormatted also makes the row read-only.
      ri.SetFormatted(VariableInfo::kRect, owner, IndexLabel(static_cast<size_t>(j)), "{ %s }",
                      RectDump(*r).c_str());
      VariableRow rectRow = RecordRow(std::move(ri));
      AddRectMembers(rectRow, *r, owner);
      row.children.push_back(std::move(rectRow));
    }
  }
}

template <VT T>
void AddVariableRows(VariableRow& category, int32_t typeCode, std::vector<Variable<T>>& vars,
                     NewObjects& fresh) {
  for (Variable<T>& v : vars) {
    // References get no row, so a category can have fewer rows than the table has variables of
    // that type.
    if (v.IsReference()) continue;
    VariableInfo info;
    info.label = v.name;
    info.place = v.declarationPlace;
    info.type = typeCode;
    info.readOnly = T == VT::ListString || T == VT::RectList;
    VariableRow variable = RecordRow(std::move(info));
    const size_t n = v.elements.size();
    // A single element puts its value on the variable's own row. Three elements give a variable
    // row without a value and the children "[ 0 ]" to "[ 2 ]"; no elements give a bare row.
    if (n == 1) {
      FillValueRow<T>(variable, *v.elements[0], v.name, fresh);
    } else {
      for (size_t i = 0; i < n; ++i) {
        VariableInfo e;
        e.label = IndexLabel(i);
        // Element rows have no place of their own; label and owner are what tells them apart.
        e.owner = v.name;
        e.type = typeCode;
        VariableRow element = RecordRow(std::move(e));
        FillValueRow<T>(element, *v.elements[i], v.name, fresh);
        variable.children.push_back(std::move(element));
      }
    }
    category.children.push_back(std::move(variable));
  }
}

// Depth-first over every row, in display order, with its path.
void Walk(const std::vector<VariableRow>& rows, RowPath& path,
          const std::function<bool(const VariableRow&, const RowPath&)>& visit) {
  // The one path object is extended and shortened as the walk goes, so a visitor that wants to
  // keep it must copy it. A false result skips only the children of that row; the rows after it
  // are still visited.
  for (size_t i = 0; i < rows.size(); ++i) {
    path.push_back(i);
    const bool go = visit(rows[i], path);
    if (go) Walk(rows[i].children, path, visit);
    path.pop_back();
  }
}

// A row's identity across rebuilds: its caption or its place, label and owner, with those of
// the rows above it.
std::string KeyOf(const VariableRow& row) {
  if (!row.info) return row.caption;
  // The control characters keep the fields apart: without them label "ab" with owner "c" would
  // give the same key as label "a" with owner "bc".
  return row.info->place + '\x1f' + row.info->label + '\x1f' + row.info->owner;
}

void CollectOpen(const std::vector<VariableRow>& rows, const std::string& prefix,
                 std::set<std::string>& open) {
  for (const VariableRow& row : rows) {
    const std::string key = prefix + '\x1e' + KeyOf(row);
    if (row.expanded) open.insert(key);
    // Closed rows are descended into as well, so what was open beneath a closed row is open again
    // when that row is opened.
    CollectOpen(row.children, key, open);
  }
}

// Must form its keys exactly as CollectOpen does. Rows whose key is not in the set are closed.
void ApplyOpen(std::vector<VariableRow>& rows, const std::string& prefix,
               const std::set<std::string>& open) {
  for (VariableRow& row : rows) {
    const std::string key = prefix + '\x1e' + KeyOf(row);
    row.expanded = open.count(key) != 0;
    ApplyOpen(row.children, key, open);
  }
}

// Gives every row a number that no row had before.
void NumberRows(std::vector<VariableRow>& rows) {
  // Shared by all trees, so a number from an earlier tree never matches a row of a later one.
  // Numbers start at 1, which leaves 0 to mean no row. Relaxed order is enough because only
  // uniqueness matters.
  static std::atomic<uint64_t> last{0};
  for (VariableRow& row : rows) {
    row.id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    NumberRows(row.children);
  }
}

// The pointer leads into the tree's vectors and is good only until rows are added or sorted.
VariableRow* FindIn(std::vector<VariableRow>& rows, uint64_t id) {
  for (VariableRow& row : rows) {
    if (row.id == id) return &row;
    if (VariableRow* found = FindIn(row.children, id)) return found;
  }
  return nullptr;
}

int Compare(const std::string& a, const std::string& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Category rows have a caption but no info; sorting, searching and SelectSamePlace pass over rows
// without info.
VariableTree::VariableTree() {
  for (const char* name : kCategoryNames) {
    VariableRow row;
    row.caption = name;
    top_.push_back(std::move(row));
  }
}

// Adds to the category rows without clearing them, so it is meant for a newly constructed tree: a
// second call would list every variable twice.
void VariableTree::Build(VariableTable& table) {
  NewObjects fresh;
  AddVariableRows<VT::Sprite>(top_[0], VariableInfo::kSprite, table.Vars<VT::Sprite>(), fresh);
  AddVariableRows<VT::Sound>(top_[1], VariableInfo::kSound, table.Vars<VT::Sound>(), fresh);
  AddVariableRows<VT::Button>(top_[2], VariableInfo::kButton, table.Vars<VT::Button>(), fresh);
  AddVariableRows<VT::Int>(top_[3], VariableInfo::kInt, table.Vars<VT::Int>(), fresh);
  AddVariableRows<VT::Bool>(top_[4], VariableInfo::kBool, table.Vars<VT::Bool>(), fresh);
  AddVariableRows<VT::Float>(top_[5], VariableInfo::kFloat, table.Vars<VT::Float>(), fresh);
  AddVariableRows<VT::String>(top_[6], VariableInfo::kString, table.Vars<VT::String>(), fresh);
  AddVariableRows<VT::ListString>(top_[7], VariableInfo::kListString, table.Vars<VT::ListString>(),
                                  fresh);
  AddVariableRows<VT::Rect>(top_[8], VariableInfo::kRect, table.Vars<VT::Rect>(), fresh);
  AddVariableRows<VT::RectList>(top_[9], VariableInfo::kRectList, table.Vars<VT::RectList>(),
                                fresh);
  AddVariableRows<VT::Point>(top_[10], VariableInfo::kPoint, table.Vars<VT::Point>(), fresh);
  // Last, when all rows are in place, since a row added later would go without a number.
  NumberRows(top_);
}

VariableRow* VariableTree::Find(const RowPath& path) {
  // The cast only takes back the const added on this line; the tree itself is not const here.
  return const_cast<VariableRow*>(std::as_const(*this).Find(path));
}

const VariableRow* VariableTree::Find(const RowPath& path) const {
  const std::vector<VariableRow>* rows = &top_;
  const VariableRow* row = nullptr;
  // Each index picks a child of the row before: {3, 1} is the second variable under "Int". An
  // empty path gives null.
  for (size_t i : path) {
    if (i >= rows->size()) return nullptr;
    row = &(*rows)[i];
    rows = &row->children;
  }
  return row;
}

VariableRow* VariableTree::FindById(uint64_t id) {
  return id == 0 ? nullptr : FindIn(top_, id);
}

// Opens the rows above the target so that it can be seen, but not the target itself: {3, 0, 2}
// opens {3} and {3, 0}. A path that leads nowhere leaves the old selection, whereas SelectById
// clears it for an unknown number.
void VariableTree::Select(const RowPath& path) {
  if (Find(path) == nullptr) return;
  RowPath above;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    above.push_back(path[k]);
    Find(above)->expanded = true;
  }
  selection_ = path;
}

void VariableTree::SelectById(uint64_t id) {
  std::optional<RowPath> found;
  RowPath path;
  Walk(top_, path, [&](const VariableRow& row, const RowPath& p) {
    if (id != 0 && row.id == id) found = p;
    // Stops the descent only; rows further on are still compared, but numbers are unique, so the
    // found path stays.
    return !found;
  });
  if (found) {
    Select(*found);
  } else {
    selection_.reset();
  }
}

// Call it after Build, since it only marks rows that already exist. If the old selection was a
// category or there was none, nothing is selected.
void VariableTree::KeepViewStateOf(const VariableTree& before) {
  std::set<std::string> open;
  CollectOpen(before.top_, "", open);
  ApplyOpen(top_, "", open);
  const VariableRow* old = before.selection_ ? before.Find(*before.selection_) : nullptr;
  SelectSamePlace(old != nullptr ? old->info : std::nullopt);
}

void VariableTree::SelectSamePlace(const std::optional<VariableInfo>& info) {
  selection_.reset();
  if (!info) return;
  RowPath path;
  Walk(top_, path, [&](const VariableRow& row, const RowPath& p) {
    // The walk goes on after a match, so among rows with equal place, label and owner the last in
    // display order is selected. The rows above it are not opened.
    if (row.info && row.info->SamePlace(*info)) selection_ = p;
    return true;
  });
}

std::vector<VariableTree::VisibleRow> VariableTree::VisibleRows() const {
  std::vector<VisibleRow> rows;
  RowPath path;
  Walk(top_, path, [&](const VariableRow& row, const RowPath& p) {
    // The depth is 0 for a category and 1 for a variable. A closed row is listed itself, but
    // returning its expanded flag keeps its children out.
    rows.push_back({p, static_cast<int>(p.size()) - 1});
    return row.expanded;
  });
  return rows;
}

// Ties fall through to the next key: type code, then label, then place for column 2; label, then
// place for column 0; place alone for column 1. Any other column compares everything as equal, so
// a stable sort changes nothing.
int VariableTree::CompareRows(const VariableRow& a, const VariableRow& b, int column) {
  if (!a.info || !b.info) return 0;
  const VariableInfo& x = *a.info;
  const VariableInfo& y = *b.info;
  switch (column) {
    case 2:
      if (x.type != y.type) return x.type < y.type ? -1 : 1;
      [[fallthrough]];
    case 0:
      if (const int c = Compare(x.label, y.label); c != 0) return c;
      [[fallthrough]];
    case 1:
      return Compare(x.place, y.place);
    default:
      return 0;
  }
}

void VariableTree::SortVariableTree(int column) {
  const VariableRow* selected = selection_ ? Find(*selection_) : nullptr;
  // Copied before the sort: rows are moved between slots, so the pointer could afterwards show a
  // different variable.
  const std::optional<VariableInfo> keep = selected != nullptr ? selected->info : std::nullopt;
  for (VariableRow& category : top_) {
    // Only the variables within a category change places. Their elements and members move along
    // with them and keep their own order, and so do the row numbers.
    std::stable_sort(category.children.begin(), category.children.end(),
                     [column](const VariableRow& a, const VariableRow& b) {
                       return CompareRows(a, b, column) < 0;
                     });
  }
  SelectSamePlace(keep);  // the selected row may have moved
}

// Searches closed rows too and does not wrap around. Downward it gives the first match after the
// selection, which has to exist; upward the last match before it, or the last in the whole tree
// when nothing is selected.
std::optional<RowPath> VariableTree::Search(std::string_view namePart, std::string_view placePart,
                                            bool upward) const {
  bool passedSelection = false;
  bool stopped = false;
  std::optional<RowPath> found;
  RowPath path;
  Walk(top_, path, [&](const VariableRow& row, const RowPath& p) {
    if (stopped) return false;
    const bool isSelected = selection_ && *selection_ == p;
    if (isSelected) passedSelection = true;
    // Going up still walks from the top and lets each match replace the one before, so on reaching
    // the selection the nearest match above it is left.
    if (upward && passedSelection) {
      stopped = true;
      return false;
    }
    // Returning true lets the walk go down into the selected row, so its own children are the
    // first candidates.
    if (!upward && (!passedSelection || isSelected)) return true;
    // Both parts must match, with case. An empty part matches any text; a place part that is not
    // empty passes over element and member rows, whose place is empty.
    if (row.info && row.info->label.find(namePart) != std::string::npos &&
        row.info->place.find(placePart) != std::string::npos) {
      found = p;
      if (!upward) stopped = true;
    }
    return !stopped;
  });
  return found;
}
