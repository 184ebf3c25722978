/*
 * Lets scripts keep variables in registry values. The command holds one key, which the create and
 * open statements point at a place below a root and which the read, write and delete-value
 * statements then use by value name. Strings go through as text; Int, Bool and Float elements are
 * packed end to end into one binary value and unpacked the same way. Outcomes go to the shared
 * result status, except that a failed write is shown in a message box.
 */
#include "engine/commands/RegistryCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/commands/ArgumentElements.h"
#include "engine/commands/DataMessages.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/TypedData.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/RegistryStore.h"

namespace {

using statement::Results;

constexpr int32_t kRootCount = 4;

// The value types kept as binary values, element by element.
template <spt::ValueType VT>
constexpr bool kBinary =
    VT == spt::ValueType::Int || VT == spt::ValueType::Bool || VT == spt::ValueType::Float;

// Copies the value's bytes over the elements' bytes, as far as the value reaches: a short value
// changes only the first bytes of the element it ends in.
template <spt::ValueType VT>
void CopyIntoElements(const uint8_t* data, size_t size, std::span<ElementOf<VT>* const> elements) {
  using Layout = typeddata::FixedLayout<VT>;
  size_t offset = 0;
  for (ElementOf<VT>* element : elements) {
    // Elements that lie wholly past the end of the value keep what they had.
    if (offset >= size) return;
    uint8_t image[Layout::kBytes];
    // The element's present bytes go into the image first, so those the value does not reach
    // survive the load back. A value of 6 bytes over two Ints replaces the first Int and 2 bytes
    // of the second.
    Layout::Store(*element, image);
    std::memcpy(image, data + offset, std::min(Layout::kBytes, size - offset));
    Layout::Load(image, *element);
    offset += Layout::kBytes;
  }
}

// Element i starts at byte i * kBytes, so three Ints make 12 bytes. The pointers must not be null,
// as they are dereferenced without a test.
template <spt::ValueType VT>
std::vector<uint8_t> ElementBytes(std::span<ElementOf<VT>* const> elements) {
  using Layout = typeddata::FixedLayout<VT>;
  std::vector<uint8_t> bytes(elements.size() * Layout::kBytes);
  for (size_t i = 0; i < elements.size(); ++i)
    Layout::Store(*elements[i], &bytes[i * Layout::kBytes]);
  return bytes;
}

}  // namespace

const StatementHandlers<RegistryCommand>& RegistryCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<RegistryCommand> table(spt::CommandClass::Registry);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&RegistryCommand::handler>(opcode);
#include "engine/script/statements/Registry.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult RegistryCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void RegistryCommand::UseStore(os::RegistryStore* store) {
  // Emptied first, so the old key is gone before the next store is looked up.
  scriptRegistryKey_.reset();
  scriptRegistryKey_.emplace(store != nullptr ? *store : os::RegistryStore::UserStore());
}

RegistryKey& RegistryCommand::Key() {
  // A key asked for before any UseStore call is made on the user's store.
  if (!scriptRegistryKey_) UseStore(nullptr);
  return *scriptRegistryKey_;
}

RegistryKey::Root RegistryCommand::RootArg() const {
  // The cast relies on the Root enumerators having the same numbers, 0 to 3, as the script's
  // argument.
  return static_cast<RegistryKey::Root>(GetIntArgInRange(0, kRootCount, 0));
}

void RegistryCommand::CreateRegistryKey() {
  // The root is read first, so one out of range raises its error before the key is touched.
  const RegistryKey::Root root = RootArg();
  Results().resultStatus = Key().Create(root, GetStringArg(1));
}

void RegistryCommand::OpenRegistryKey() {
  const RegistryKey::Root root = RootArg();
  Results().resultStatus = Key().Open(root, GetStringArg(1));
}

void RegistryCommand::CloseRegistryKey() {
  Key().Close();
  // The status is true whether or not a key was open.
  Results().resultStatus = true;
}

// A string value's text without its terminating NUL; a value that cannot be read leaves an
// empty string. Binary values fill the elements as far as they reach, within `count`.
void RegistryCommand::ReadRegistryValue() {
  const std::string name = GetStringArg(0);
  const ArgumentValue* variable = Arg(1);
  if (variable == nullptr) return;
  if (variable->Is(spt::ValueType::String)) {
    SetStringArg(1, Key().GetString(name));
    return;
  }
  // A negative type is no ValueType, so it must not reach the cast below.
  if (variable->Type() < 0) return;
  VisitValueType(static_cast<spt::ValueType>(variable->Type()), [&]<spt::ValueType VT>() {
    // For other types the branch is dropped at compile time and the statement does nothing, so the
    // byte helpers need no layout for them.
    if constexpr (kBinary<VT>) {
      const ArgumentElements<VT> elements(variable, GetIntArg(2));
      const uint8_t* data = nullptr;
      // With no elements to fill, the value is not looked up. The size is asked for only once
      // GetBinary has succeeded.
      if (elements.Size() == 0 || !Key().GetBinary(name, &data)) return;
      CopyIntoElements<VT>(data, Key().GetBinarySize(), elements.Span());
    }
  });
}

void RegistryCommand::WriteRegistryValue() {
  const std::string name = GetStringArg(0);
  const ArgumentValue* variable = Arg(1);
  if (variable == nullptr) return;
  // Cleared so that a failure below cannot be explained by an error left over from some earlier
  // call.
  errno = 0;
  if (variable->Is(spt::ValueType::String)) {
    if (!Key().SetString(name, GetStringArg(1))) ReportWriteFailure(name);
    return;
  }
  if (variable->Type() < 0) return;
  VisitValueType(static_cast<spt::ValueType>(variable->Type()), [&]<spt::ValueType VT>() {
    if constexpr (kBinary<VT>) {
      const ArgumentElements<VT> elements(variable, GetIntArg(2));
      const std::vector<uint8_t> bytes = ElementBytes<VT>(elements.Span());
      if (!Key().SetBinary(name, bytes.data(), static_cast<uint32_t>(bytes.size())))
        ReportWriteFailure(name);
    }
  });
}

// The statement has no result to say so: the player is told, and standard error says why.
void RegistryCommand::ReportWriteFailure(const std::string& name) {
  // The reason is put into words before the message is built and shown, since those calls may
  // change errno. With no key open errno would say nothing useful, so a fixed text is used.
  const std::string reason = Key().IsOpen() ? ErrnoReason(errno) : "no registry key is open";
  const std::string text = WriteFailureText(DataMessage::RegistryWriteFailed, name, reason);
  (void)Runtime().boxes->ShowMessageBox(text, "", box::kOk | box::kIconError);
}

void RegistryCommand::DeleteRegistryValue() {
  Results().resultStatus = Key().DeleteValue(GetStringArg(0));
}

void RegistryCommand::DeleteRegistryKey() {
  const RegistryKey::Root root = RootArg();
  Results().resultStatus = Key().DeleteKey(root, GetStringArg(1));
}

namespace {

RegistryCommand gRegistryCommand;

}  // namespace

void InstallRegistryCommand() {
  // The store is set before the command is registered, so installing again also drops a key that
  // scripts had left open.
  gRegistryCommand.UseStore(TheSystemDevices().registry);
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Registry), &gRegistryCommand);
}
