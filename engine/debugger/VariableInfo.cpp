/*
 * Fills, shows and edits one row of the variable tree. A row either carries fixed text from
 * SetFormatted or points at a live value through one of the reference setters; the Bind functions
 * are the same setters with read-only switched on. ValueText reads through whichever pointer is
 * set, and StoreEditedText writes back through the pointer that fits the row's type. The row does
 * not own what it points at, so the value must outlive the use of the row.
 */
#include "engine/debugger/VariableInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/script/ValueTypes.h"

namespace {

// True for the empty text as well, which is how an empty edit comes to mean 0 or false. A sign or
// a decimal point makes it false.
bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An edited bool: digits (true when not all zeros) or the words; none for other texts.
std::optional<bool> EditedBool(std::string_view edited) {
  // "007" gives true, "00" and the empty text give false.
  if (AllDigits(edited)) return edited.find_first_not_of('0') != std::string_view::npos;
  if (edited == "true" || edited == "TRUE") return true;
  if (edited == "false" || edited == "FALSE") return false;
  return std::nullopt;
}

}  // namespace

void VariableInfo::SetFormatted(int32_t rowType, std::string rowOwner, std::string rowLabel,
                                const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what was written: for 3000
  // characters only the 2047 in the buffer are taken. A negative result is a formatting error and
  // leaves the text empty.
  text.assign(buffer, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
  type = rowType;
  owner = std::move(rowOwner);
  label = std::move(rowLabel);
  readOnly = true;
}

// Sets the naming part only. Pointers set earlier stay, and ValueText takes the first non-null one
// in its own order, so a row should be given one reference.
void VariableInfo::SetRefs(std::string rowOwner, std::string rowLabel, int32_t rowType,
                           bool isReadOnly) {
  owner = std::move(rowOwner);
  label = std::move(rowLabel);
  type = rowType;
  readOnly = isReadOnly;
}

void VariableInfo::SetIntRef(std::string rowOwner, std::string rowLabel, int32_t* value,
                             int32_t rowType, bool isReadOnly) {
  SetRefs(std::move(rowOwner), std::move(rowLabel), rowType, isReadOnly);
  intRef = value;
}

void VariableInfo::SetBoolRef(std::string rowOwner, std::string rowLabel, BoolCell* value,
                              int32_t rowType, bool isReadOnly) {
  SetRefs(std::move(rowOwner), std::move(rowLabel), rowType, isReadOnly);
  boolRef = value;
}

void VariableInfo::SetFloatRef(std::string rowOwner, std::string rowLabel, float* value,
                               int32_t rowType, bool isReadOnly) {
  SetRefs(std::move(rowOwner), std::move(rowLabel), rowType, isReadOnly);
  floatRef = value;
}

void VariableInfo::SetStringRef(std::string rowOwner, std::string rowLabel, std::string* value,
                                int32_t rowType, bool isReadOnly) {
  SetRefs(std::move(rowOwner), std::move(rowLabel), rowType, isReadOnly);
  stringRef = value;
}

void VariableInfo::SetFlagRef(std::string rowOwner, std::string rowLabel, bool* value,
                              bool isReadOnly) {
  // The type is fixed to kBool so that StoreEditedText treats the row like a bool variable.
  SetRefs(std::move(rowOwner), std::move(rowLabel), kBool, isReadOnly);
  flagRef = value;
}

void VariableInfo::BindInt(std::string rowOwner, std::string rowLabel, int32_t* value,
                           int32_t rowType) {
  SetIntRef(std::move(rowOwner), std::move(rowLabel), value, rowType, true);
}

void VariableInfo::BindBool(std::string rowOwner, std::string rowLabel, BoolCell* value,
                            int32_t rowType) {
  SetBoolRef(std::move(rowOwner), std::move(rowLabel), value, rowType, true);
}

void VariableInfo::BindFloat(std::string rowOwner, std::string rowLabel, float* value,
                             int32_t rowType) {
  SetFloatRef(std::move(rowOwner), std::move(rowLabel), value, rowType, true);
}

void VariableInfo::BindString(std::string rowOwner, std::string rowLabel, std::string* value,
                              int32_t rowType) {
  SetStringRef(std::move(rowOwner), std::move(rowLabel), value, rowType, true);
}

// Codes without a case, such as kHeading, give an empty type column.
std::string VariableInfo::TypeName() const {
  switch (type) {
    case kInt:
      return "int";
    case kBool:
      return "bool";
    case kFloat:
      return "float";
    case kString:
      return "string";
    case kSprite:
      return "sprite";
    case kButton:
      return "button";
    case kRect:
      return "rect";
    case kSound:
      return "sound";
    case kListString:
      return "liststring";
    case kRectList:
      return "rectlist";
    default:
      return "";
  }
}

// The returned reference is to displayText, which the next call overwrites. Only ints heed
// hexDisplay: -1 is shown as 0xffffffff. A reference wins over text, which is used when every
// pointer is null.
const std::string& VariableInfo::ValueText(bool hexDisplay) {
  char buffer[64];
  if (intRef != nullptr) {
    if (hexDisplay) {
      std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(*intRef));
    } else {
      std::snprintf(buffer, sizeof buffer, "%d", *intRef);
    }
    displayText = buffer;
  } else if (boolRef != nullptr) {
    displayText = boolRef->Get() != 0 ? "true" : "false";
  } else if (flagRef != nullptr) {
    displayText = *flagRef ? "true" : "false";
  } else if (floatRef != nullptr) {
    // The largest float has 39 digits before the point, so with sign, point and six decimals it
    // takes 47 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(*floatRef));
    displayText = buffer;
  } else if (stringRef != nullptr) {
    displayText = *stringRef;
  } else {
    displayText = text;
  }
  return displayText;
}

// Goes by type and pointer alone and does not look at readOnly; a caller that honours it has to
// test it first.
bool VariableInfo::StoreEditedText(std::string_view edited) {
  const std::string digits(edited);
  switch (type) {
    case kInt: {
      if (intRef == nullptr || !AllDigits(edited)) return false;
      // Parsed in a wider type so that 2147483648, which has only ten digits, is seen to be above
      // the int range.
      const long long v = digits.empty() ? 0 : std::strtoll(digits.c_str(), nullptr, 10);
      // Too many digits for an int: left as it was rather than wrapped.
      if (digits.size() > 10 || v > INT32_MAX) return false;
      *intRef = static_cast<int32_t>(v);
      return true;
    }
    case kBool: {
      const std::optional<bool> value = EditedBool(edited);
      if (!value || (boolRef == nullptr && flagRef == nullptr)) return false;
      // Whatever number was typed, the cell gets 1 or 0: "25" stores 1.
      if (boolRef != nullptr) boolRef->Set(*value ? 1 : 0);
      if (flagRef != nullptr) *flagRef = *value;
      return true;
    }
    case kFloat: {
      if (floatRef == nullptr || !AllDigits(edited)) return false;
      const double v = digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
      // Tested after narrowing, because a number such as 1 with 39 zeros fits a double but not a
      // float.
      if (!std::isfinite(static_cast<float>(v))) return false;
      *floatRef = static_cast<float>(v);
      return true;
    }
    case kString:
      if (stringRef == nullptr) return false;
      *stringRef = digits;
      return true;
    default:
      return false;
  }
}
