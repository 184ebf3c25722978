#include "engine/commands/FileCommand.h"

#include <algorithm>
#include <cerrno>

#include "engine/commands/ArgumentElements.h"
#include "engine/commands/DataMessages.h"
#include "engine/commands/FileObject.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/TypedData.h"
#include "engine/commands/UserFolderPath.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/TextFile.h"

namespace {

using statement::ContinueAfter;
using statement::Results;

// Reads or writes one typed record through the argument's elements.
class RecordTransfer {
 public:
  RecordTransfer(const ArgumentValue* variable, int32_t count)
      : variable_(variable), count_(count) {}

  void Write(std::vector<uint8_t>& out) const {
    Visit([&]<spt::ValueType VT>(const ArgumentElements<VT>& elements) {
      typeddata::AppendRecord<VT>(out, elements.Span());
      return typeddata::RecordRead{};
    });
  }
  typeddata::RecordRead Read(ByteCursor& in) const {
    return Visit([&]<spt::ValueType VT>(const ArgumentElements<VT>& elements) {
      return typeddata::ReadRecord<VT>(in, elements.Span());
    });
  }
  // How many elements the record moves.
  size_t Count() const {
    return Visit([]<spt::ValueType VT>(const ArgumentElements<VT>& elements) {
             return typeddata::RecordRead{typeddata::ReadResult::kRead, elements.Size()};
           })
        .elements;
  }

 private:
  template <typename F>
  typeddata::RecordRead Visit(F&& f) const {
    if (variable_ == nullptr || variable_->Type() < 0) return {};
    const auto type = static_cast<spt::ValueType>(variable_->Type());
    return VisitValueType(type, [&]<spt::ValueType VT>() {
      const ArgumentElements<VT> elements(variable_, count_);
      return f.template operator()<VT>(elements);
    });
  }

  const ArgumentValue* variable_;
  int32_t count_;
};

}  // namespace

const StatementHandlers<FileCommand>& FileCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<FileCommand> table(spt::CommandClass::File);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&FileCommand::handler>(opcode);
#include "engine/script/statements/File.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult FileCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

FileObject* FileCommand::FileArg() const {
  auto* slot = GetElementArg<spt::ValueType::File>(0);
  return slot != nullptr ? slot->As<FileObject>() : nullptr;
}

std::string FileCommand::PathOf(const std::string& name) {
  return UserFilePathOrExit(TheSystemDevices().system, name);
}

// A file that is not there is the game's to test (a first run has no settings yet); one that is
// there and cannot be read is told.
void FileCommand::OpenForRead() {
  FileObject* file = FileArg();
  const std::string path = PathOf(script->FormatString(1));
  Results().resultStatus = file != nullptr && file->OpenRead(path);
  if (file == nullptr || Results().resultStatus) return;
  if (os::PathResolver::Instance().FindExisting(path)) {
    LogRuntimeDetail(script->name, file->WhyNotOpenFor(FileObject::Mode::kRead));
  }
}

// A file that cannot be written is the player's data lost, whether or not the game tests the
// result: always told.
void FileCommand::OpenForWrite() {
  FileObject* file = FileArg();
  const std::string path = PathOf(script->FormatString(1));
  Results().resultStatus = file != nullptr && file->OpenWrite(path);
  if (file == nullptr || Results().resultStatus) return;
  LogRuntimeDetail(script->name, file->WhyNotOpenFor(FileObject::Mode::kWrite));
}

// A read the file cannot serve transfers nothing and the game goes on: a settings file that does
// not exist yet on the first run, or an older save with fewer records than the script reads, is
// a pattern games rely on. Only a record of another type than the variable ends the engine.
void FileCommand::ReadData() {
  FileObject* file = FileArg();
  ByteCursor* input = file != nullptr ? file->Input() : nullptr;
  const RecordTransfer transfer(Arg(1), GetIntArg(2));
  if (input == nullptr) {
    LogRuntimeDetail(script->name, "ReadData on a file that is not open for reading (" +
                                       WhyNotOpenFor(file, FileObject::Mode::kRead) +
                                       "): nothing read, the variable keeps its value");
    return;
  }
  const typeddata::RecordRead read = transfer.Read(*input);
  switch (read.result) {
    case typeddata::ReadResult::kRead:
      return;
    case typeddata::ReadResult::kOtherType:
      LogRuntimeDetail(file->Path(), "the record is of another type than the variable");
      FatalRuntimeError("%s", DataText(DataMessage::DataTypeMismatch).c_str());
    case typeddata::ReadResult::kDamaged:
      LogRuntimeDetail(file->Path(),
                       "the data ends early or is damaged: " + std::to_string(read.elements) +
                           " of " + std::to_string(transfer.Count()) +
                           " elements read, the rest keep their values");
      return;
  }
}

void FileCommand::WriteData() {
  FileObject* file = FileArg();
  std::vector<uint8_t>* output = file != nullptr ? file->Output() : nullptr;
  if (output == nullptr) {
    LogRuntimeDetail(script->name, "WriteData on a file that is not open for writing (" +
                                       WhyNotOpenFor(file, FileObject::Mode::kWrite) +
                                       "): nothing written");
    return;
  }
  RecordTransfer(Arg(1), GetIntArg(2)).Write(*output);
}

void FileCommand::CloseFile() {
  FileObject* file = FileArg();
  if (file == nullptr) return;
  const bool writing = file->GetMode() == FileObject::Mode::kWrite;
  const std::string path = file->Path();
  if (file->Close() || !writing) return;
  // The box names the file the save failed at, which may be one of the save's own.
  const WriteFault fault = WriteFaultOf(path, errno);
  ContinueAfter(WriteFailureText(DataMessage::WriteFailed, fault.file, fault.reason));
}

void FileCommand::GetFileTime() {
  FileObject* file = FileArg();
  os::SystemTime time;
  if (file != nullptr && file->GetLastWriteTime(&time)) StoreDateTime(Arg(1), time);
}

void FileCommand::GetFileSize() {
  FileObject* file = FileArg();
  Results().resultInt =
      file != nullptr ? static_cast<int32_t>(std::min<int64_t>(file->Size(), INT32_MAX)) : -1;
}

// Files only: a folder of the name stays, as a missing file is no error.
void FileCommand::RemoveFile() {
  const std::string path = PathOf(GetStringArg(0));
  if (os::FileSystem::DirectoryExists(path)) {
    LogRuntimeDetail(path, "is a folder, which File.RemoveFile does not remove: nothing removed");
    return;
  }
  os::ReplacementGroup* group = os::ReplacementGroup::Staging();
  if (group == nullptr) {
    (void)os::FileSystem::RemoveFile(path);  // a missing file is no error
    return;
  }
  // A save under way removes the file when it commits, and drops what it gathered for it.
  os::PathResolver& resolver = os::PathResolver::Instance();
  std::optional<std::string> hostPath = resolver.FindExisting(path);
  if (!hostPath) hostPath = resolver.ForCreate(path);
  if (hostPath && !group->StageRemoval(*hostPath)) {
    LogRuntimeDetail(path, "cannot be removed with the save: " + WriteReason(path, errno));
  }
}

void FileCommand::FileExists() {
  GameSystem* system = TheSystemDevices().system;
  Results().resultStatus = system != nullptr && system->DataFileExists(GetStringArg(0));
}

// The destination is replaced only once the source has been read whole, through a temporary
// file: a missing source or a failed write leaves it as it was.
void FileCommand::CopyFileTo() {
  const std::string source = PathOf(GetStringArg(0));
  const std::string destination = PathOf(GetStringArg(1));
  for (const std::string* folder : {&source, &destination}) {
    if (!os::FileSystem::DirectoryExists(*folder)) continue;
    LogRuntimeDetail(*folder, "is a folder, not a file; nothing copied");
    return;
  }
  std::string bytes;
  if (!ReadBinaryFile(source, bytes, FileObject::kMaxReadBytes)) {
    LogRuntimeDetail(source,
                     ReadFailureReason(source, FileObject::kMaxReadBytes) + "; nothing copied");
    return;
  }
  if (!WriteFileAtomically(destination, bytes)) {
    LogRuntimeDetail(destination,
                     "cannot be written (" + WriteReason(destination, errno) + "); nothing copied");
  }
}

namespace {

FileCommand gFileCommand;

}  // namespace

void InstallFileCommand() {
  AddFatalExitStep(&FileObject::LandOpenWrites);
  RegisterObjectFactory(spt::ValueType::File, [] { return std::make_unique<FileObject>(); });
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::File), &gFileCommand);
}
