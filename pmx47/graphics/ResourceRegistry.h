#pragma once

#include <cstdint>
#include <vector>

#include "pmx47/base/Rect.h"

class DGraphics;
class GraphicsWindow;
class Surface;
class Texture;

// A font object that holds device resources (the sprite fonts); it implements these so that the
// registry can carry it across a device reset.
class DeviceFont {
 public:
  virtual ~DeviceFont() = default;
  virtual void OnDeviceLost() = 0;
  virtual void OnDeviceReset() = 0;
  // The device goes away: forget it.
  virtual void DetachDevice() = 0;
};

// The device's lists of default-pool textures and surfaces and of fonts, saved before and
// rebuilt after every device reset, and the main window's state around full screen. The lists
// hold plain pointers; every resource removes itself when released or destroyed, so a walk
// never reaches a released one.
class ResourceRegistry {
 public:
  void SetWindow(GraphicsWindow* window) { window_ = window; }

  void AddTexture(Texture* texture);
  void AddSurface(Surface* surface);
  void AddFont(DeviceFont* font);
  void RemoveTexture(Texture* texture);
  void RemoveSurface(Surface* surface);
  void RemoveFont(DeviceFont* font);
  size_t TextureCount() const { return textures_.size(); }
  size_t SurfaceCount() const { return surfaces_.size(); }
  size_t FontCount() const { return fonts_.size(); }

  // Saves and releases every listed resource, once until the next RestoreAll.
  void ReleaseAll();
  // Rebuilds every listed resource; with a device, its state caches forget what they knew.
  void RestoreAll(DGraphics* device);
  // Every listed resource forgets its device; the lists keep their entries.
  void DetachAll();
  bool IsReleased() const { return released_; }

  void SaveMainWindowStyle();
  void RestoreMainWindowStyle();
  void SetPopupStyle();
  void SaveWindowPosition();
  void RestoreWindowPosition();
  void MoveWindow(int32_t x, int32_t y);
  void SetClientSize(int32_t width, int32_t height);
  // The window's menu is kept while full screen puts it away, and put back on leaving.
  void SaveMenu();
  void RestoreMenu();
  // Other applications' windows are left alone: desktop full screen does not disturb them.
  void SaveTopLevelWindows() {}
  void RestoreTopLevelWindows() {}

  static constexpr uint32_t kPopup = 0x80000000u;
  static constexpr uint32_t kVisible = 0x10000000u;

 private:
  int32_t savedLeft_ = 0, savedTop_ = 0;
  uint32_t savedStyle_ = 0, savedExStyle_ = 0;
  GraphicsWindow* window_ = nullptr;
  uint32_t savedMenu_ = 0;
  bool menuSaved_ = false;
  bool released_ = false;
  std::vector<Texture*> textures_;
  std::vector<DeviceFont*> fonts_;
  std::vector<Surface*> surfaces_;
};
