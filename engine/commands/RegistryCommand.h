#pragma once

#include <optional>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "pmx47/base/RegistryKey.h"

// Command class 24: registry values of the scripts. One key (the command's ScriptRegistryKey)
// is opened or created below one of the roots 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE and 3 HKEY_USERS; String variables are kept there as string values, Int,
// Bool and Float elements as binary values of 4, 1 and 4 bytes each. The statement list
// (statements/Registry.def) binds each statement to a handler below.
class RegistryCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;
  // Closes the key and takes the store its next key lives in (the user's store when null).
  void UseStore(os::RegistryStore* store);

 private:
  static const StatementHandlers<RegistryCommand>& Handlers();

  void CreateRegistryKey();
  void OpenRegistryKey();
  void CloseRegistryKey();
  void ReadRegistryValue();
  void WriteRegistryValue();
  void DeleteRegistryValue();
  void DeleteRegistryKey();

  // The root of argument 0 (0 to 3, else the range error).
  RegistryKey::Root RootArg() const;
  RegistryKey& Key();
  void ReportWriteFailure(const std::string& name);

  std::optional<RegistryKey> scriptRegistryKey_;
};

// Installs the command of class 24 on the registry store of TheSystemDevices(), with no key
// open. kvr and kvr-headless call it through InstallCommandClasses; tests of the class call it
// directly.
void InstallRegistryCommand();
