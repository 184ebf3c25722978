#pragma once

#include <span>

#include "platform/ui/DialogTemplate.h"

// The dialog templates of the program, each group in its own table.
std::span<const kvr::ui::DialogTemplate> InputDialogTemplates();
std::span<const kvr::ui::DialogTemplate> SlotDialogTemplates();
std::span<const kvr::ui::DialogTemplate> SettingsTemplates();
std::span<const kvr::ui::DialogTemplate> ChoiceDialogTemplates();

// Makes every dialog template of the program known to the window layer; start-up calls it
// once, before any dialog is shown.
void InstallResources();
