#pragma once

#include "platform/ui/ControlTypes.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "resources/Resources.h"

// The window system of a dialog test without a display, current while it lives, with the
// program's dialog templates and a plain 640 by 480 window that owns the dialogs.
struct DialogOwner {
  DialogOwner() {
    kvr::ui::WindowSystem::SetCurrent(&system);
    InstallResources();
    kvr::ui::WindowCreate create;
    create.className = kvr::ui::kStaticClass;
    create.width = 640;
    create.height = 480;
    owner = system.CreateWindow(create);
  }
  ~DialogOwner() {
    system.DestroyWindow(owner);
    kvr::ui::WindowSystem::SetCurrent(nullptr);
  }
  DialogOwner(const DialogOwner&) = delete;
  DialogOwner& operator=(const DialogOwner&) = delete;

  kvr::ui::NullWindowHost host;
  kvr::ui::WindowSystem system{host};
  kvr::ui::Hwnd owner = 0;
};
