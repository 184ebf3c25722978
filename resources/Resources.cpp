/*
 * Hands the program's dialog template groups to the window layer, one call each.
 */
#include "resources/Resources.h"

void InstallResources() {
  kvr::ui::InstallDialogTemplates(InputDialogTemplates());
  kvr::ui::InstallDialogTemplates(SlotDialogTemplates());
  kvr::ui::InstallDialogTemplates(SettingsTemplates());
  kvr::ui::InstallDialogTemplates(ChoiceDialogTemplates());
}
