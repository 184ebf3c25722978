#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct BoolCell;

// What one row of a variable tree shows in its four columns (name, declaration place, type,
// value), where its live value lies and whether the value may be edited in place.
struct VariableInfo {
  // Row type codes.
  enum Type : int32_t {
    kHeading = -1,
    kInt = 0,
    kBool = 1,
    kFloat = 2,
    kString = 3,
    kSprite = 4,
    kButton = 5,
    kRect = 7,
    kSound = 8,
    kListString = 9,
    kRectList = 10,
    kPoint = 11,
  };

  std::string displayText;  // the value text last made (shown while the script runs)
  int32_t* intRef = nullptr;
  BoolCell* boolRef = nullptr;
  bool* flagRef = nullptr;  // a live bool of an object rather than a variable (a button's enable)
  float* floatRef = nullptr;
  std::string* stringRef = nullptr;
  int32_t type = kInt;
  bool readOnly = false;
  std::string label;
  std::string place;
  std::string text;  // the value when no reference is set
  std::string owner;

  // text := the formatted arguments (a constant format: data is never a format); read-only.
  void SetFormatted(int32_t rowType, std::string rowOwner, std::string rowLabel, const char* format,
                    ...) __attribute__((format(printf, 5, 6)));
  // Read-only rows bound to a live value.
  void BindInt(std::string rowOwner, std::string rowLabel, int32_t* value, int32_t rowType);
  void BindBool(std::string rowOwner, std::string rowLabel, BoolCell* value, int32_t rowType);
  void BindFloat(std::string rowOwner, std::string rowLabel, float* value, int32_t rowType);
  void BindString(std::string rowOwner, std::string rowLabel, std::string* value, int32_t rowType);
  // Rows bound to a live value, read-only as asked.
  void SetIntRef(std::string rowOwner, std::string rowLabel, int32_t* value, int32_t rowType,
                 bool isReadOnly);
  void SetBoolRef(std::string rowOwner, std::string rowLabel, BoolCell* value, int32_t rowType,
                  bool isReadOnly);
  void SetFloatRef(std::string rowOwner, std::string rowLabel, float* value, int32_t rowType,
                   bool isReadOnly);
  void SetStringRef(std::string rowOwner, std::string rowLabel, std::string* value, int32_t rowType,
                    bool isReadOnly);
  void SetFlagRef(std::string rowOwner, std::string rowLabel, bool* value, bool isReadOnly);

  // The type column's text.
  std::string TypeName() const;
  // The value column's text, read through the reference; also kept in displayText.
  const std::string& ValueText(bool hexDisplay);

  // Stores an edited text through the reference when the row's type accepts it: type 0 and 2
  // only decimal digits (the empty text is 0), type 1 digits (true when above 0) or
  // "true"/"TRUE"/"false"/"FALSE" (into the variable's cell or the object's flag), type 3 any
  // text. False (nothing stored) otherwise, and for numbers outside the value's range.
  bool StoreEditedText(std::string_view edited);

  // Whether the same variable, element or member: the key a selection is restored by.
  bool SamePlace(const VariableInfo& other) const {
    return place == other.place && label == other.label && owner == other.owner;
  }

 private:
  void SetRefs(std::string rowOwner, std::string rowLabel, int32_t rowType, bool isReadOnly);
};
