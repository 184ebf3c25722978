#pragma once

#include <vector>

// A boolean flag with a stack of saved values, so that one call can change it and put the old
// value back when it returns.
class FileBool {
 public:
  explicit FileBool(bool value = false) : value_(value) {}

  bool Get() const { return value_; }
  void Set(bool value) { value_ = value; }
  void Push() { saved_.push_back(value_); }
  void Pop() {
    if (saved_.empty()) return;
    value_ = saved_.back();
    saved_.pop_back();
  }

 private:
  bool value_;
  std::vector<bool> saved_;
};
