#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class FileObject;

// Command class 9: script files. A File element opens a file for reading or writing, typed
// records of script variables are written into it and read back (TypedData.h), and files are
// timed, sized, removed, copied and looked for. The names scripts give are relative: they stay
// under the user-file folder (UserFolderPath.h). The statement list (statements/File.def) binds
// each statement to a handler below.
class FileCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<FileCommand>& Handlers();

  void OpenForRead();
  void OpenForWrite();
  void ReadData();
  void WriteData();
  void CloseFile();
  void GetFileTime();
  void GetFileSize();
  void RemoveFile();
  void FileExists();
  void CopyFileTo();

  // The File element of argument 0, or null.
  FileObject* FileArg() const;
  // The game path of a script-given name; a refused name ends the engine.
  static std::string PathOf(const std::string& name);
};

// Registers the File element type and installs the command of class 9. kvr and kvr-headless
// call it through InstallCommandClasses; tests of the class call it directly.
void InstallFileCommand();
