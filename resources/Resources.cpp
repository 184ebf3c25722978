#include "resources/Resources.h"

void InstallResources() {
  kvr::ui::InstallDialogTemplates(InputDialogTemplates());
}
