#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The numeric part of an error object: 0 = no error, 1-22 the codes shared by every class,
// 23 and up codes of the owning class (its own ...ErrorCode class lists them).
class ErrorCode {
 public:
  enum : int32_t {
    kNone = 0,
    kPointerNull = 1,
    kCreateFailed = 2,
    kSetCooperativeLevelFailed = 3,
    kLoadFailed = 4,
    kSaveFailed = 5,
    kOpenFailed = 6,
    kCloseFailed = 7,
    kLockFailed = 8,
    kLockAlready = 9,
    kUnlockFailed = 10,
    kUnlockAlready = 11,
    kGetCapsFailed = 12,
    kGetDescFailed = 13,
    kQueryInterfaceFailed = 14,
    kAreaCheckError = 15,
    kZeroError = 16,
    kNotZeroError = 17,
    kInvalidFlag = 18,
    kMemoryAllocationFailed = 19,
    kInvalidValue = 20,
    kGetFailed = 21,
    kSetFailed = 22,
    kFirstClassCode = 23,
  };

  int32_t code = 0;
};

// The error object that every class of the class library embeds. An operation clears the code
// when it starts, stores a code when it fails and returns its failure value; the caller reads
// the code when it needs the reason. Nothing is thrown, printed or logged here.
class Error : public ErrorCode {
 public:
  Error() = default;
  explicit Error(std::string ownerName) : owner(std::move(ownerName)) {}
  virtual ~Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;

  void Set(int32_t newCode) { SetCode(newCode); }
  void SetCode(int32_t newCode) { code = newCode; }
  int32_t GetCode() const { return code; }

  // Turns a shared code (1-22) into its English text and keeps it as the message; other codes
  // leave the message unchanged.
  virtual void MessageFor(int32_t forCode);
  const std::string& GetMessage() const { return message; }
  const std::string& GetOwner() const { return owner; }

  // An information entry of the owning object; accepted and dropped (there is no sink).
  template <typename... Args>
  void Info(std::string_view /*format*/, const Args&... /*arguments*/) {}

  // The text of a shared code, empty for other codes.
  static std::string_view SharedText(int32_t forCode);

  std::string message;
  std::string owner;
  std::string function;
  std::string sourceFile;
  int32_t line = 0;
};

// Saves an error object's owner, function, source file and line, and writes them back when the
// scope ends.
class ErrorScope {
 public:
  explicit ErrorScope(Error& error)
      : error_(error),
        owner_(error.owner),
        function_(error.function),
        sourceFile_(error.sourceFile),
        line_(error.line) {}
  ~ErrorScope() {
    error_.owner = owner_;
    error_.function = function_;
    error_.sourceFile = sourceFile_;
    error_.line = line_;
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

 private:
  Error& error_;
  std::string owner_;
  std::string function_;
  std::string sourceFile_;
  int32_t line_;
};
