#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "pmx47/window/WindowControl.h"

class SelectDir;

// What the folder browser is asked: texts are kept by pointer until it has been shown.
struct SelectDirRecord {
  uint32_t flags = 0;
  const char* title = nullptr;
  kvr::ui::BrowseCallback callback = nullptr;
  intptr_t data = 0;  // the folder to show first, handed to the callback
};

class SelectDirProperty {
 public:
  static constexpr uint32_t kFileSystemOnly = 0x1;
  // No network places: the browser never offers them, and unlike the computer-picking flag
  // this one still lets a folder be chosen.
  static constexpr uint32_t kNoNetwork = 0x2;
  static constexpr uint32_t kFileSystemAncestors = 0x8;
  static constexpr uint32_t kEditBox = 0x10;
  static constexpr uint32_t kPrinters = 0x2000;

  virtual ~SelectDirProperty() = default;
  virtual void Attach(SelectDir* owner) { owner_ = owner; }

 protected:
  SelectDirRecord* Record();
  bool SetFlag(bool on, uint32_t bits);

  SelectDir* owner_ = nullptr;
};

template <uint32_t Bits>
class SelectDirFlag : public SelectDirProperty {
 public:
  bool Set(bool on) { return SetFlag(on, Bits); }
};
class SelectDirEdit : public SelectDirFlag<SelectDirProperty::kEditBox> {};
class SelectDirNoNetWork : public SelectDirFlag<SelectDirProperty::kNoNetwork> {};
class SelectDirNetWorkOnly : public SelectDirFlag<SelectDirProperty::kFileSystemAncestors> {};
class SelectDirSystemOnly : public SelectDirFlag<SelectDirProperty::kFileSystemOnly> {};
class SelectDirPrinterOnly : public SelectDirFlag<SelectDirProperty::kPrinters> {};

class SelectDirTitle : public SelectDirProperty {
 public:
  bool Set(const char* title);
};
class SelectDirInit : public SelectDirProperty {
 public:
  // The folder to show first (null clears it).
  bool Set(const char* folder);
};
class SelectDirCallBack : public SelectDirProperty {
 public:
  // Null restores the default callback, which shows the folder given to SelectDirInit.
  bool Set(kvr::ui::BrowseCallback callback);
};
class SelectDirSelect : public SelectDirProperty {
 public:
  // The chosen folder, in one string shared by every SelectDir.
  const std::string& Get();
};

// The folder browser: file-system folders only (modal, window thread; marshalled otherwise).
class SelectDir {
 public:
  SelectDir();
  SelectDir(const SelectDir&) = delete;
  SelectDir& operator=(const SelectDir&) = delete;

  bool Show();
  SelectDirRecord& Record() { return record_; }
  const std::string& PathBuffer() const { return path_; }
  static int32_t DefaultCallback(HWND browser, uint32_t message, intptr_t lParam, intptr_t data);

  SelectDirEdit edit;
  SelectDirNoNetWork noNetwork;
  SelectDirNetWorkOnly networkOnly;
  SelectDirSystemOnly systemOnly;
  SelectDirPrinterOnly printerOnly;
  SelectDirTitle title;
  SelectDirInit init;
  SelectDirCallBack callBack;
  SelectDirSelect select;

 private:
  std::string path_;
  SelectDirRecord record_;
};
