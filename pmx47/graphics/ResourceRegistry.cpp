/*
 * Carries textures, surfaces and fonts through a device reset, and keeps the main window's style,
 * position and menu around full screen. Resources enter and leave lists of plain pointers, which
 * own nothing. ReleaseAll belongs before the reset and RestoreAll after it, with a flag between
 * them that makes repeated releases do nothing. Each window save stores values for its matching
 * restore, and without a window these calls have no effect.
 */
#include "pmx47/graphics/ResourceRegistry.h"

#include <algorithm>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GraphicsWindow.h"
#include "pmx47/graphics/Surface.h"
#include "pmx47/graphics/Texture.h"

namespace {

// Returns false for null or an item already listed, so a resource is told of a loss or reset once
// per walk however often it is added.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Walks a copy: a resource may leave the list while it is being restored.
template <typename T, typename F>
void ForEach(const std::vector<T*>& list, F f) {
  // The copy keeps the iteration valid when f changes the list. Looking each pointer up in the
  // live list first skips items removed by an earlier call, without touching the object; items
  // added during the walk are not visited.
  const std::vector<T*> copy = list;
  for (T* item : copy) {
    if (std::find(list.begin(), list.end(), item) != list.end()) f(item);
  }
}

}  // namespace

void ResourceRegistry::AddTexture(Texture* texture) {
  AddOnce(textures_, texture);
  // The flag mirrors membership in the list, so it is set even when the texture was there already.
  if (texture != nullptr) texture->listed = true;
}

void ResourceRegistry::AddSurface(Surface* surface) {
  AddOnce(surfaces_, surface);
  if (surface != nullptr) surface->listed = true;
}

void ResourceRegistry::AddFont(DeviceFont* font) {
  AddOnce(fonts_, font);
}

void ResourceRegistry::RemoveTexture(Texture* texture) {
  RemoveFrom(textures_, texture);
  if (texture != nullptr) texture->listed = false;
}

void ResourceRegistry::RemoveSurface(Surface* surface) {
  RemoveFrom(surfaces_, surface);
  if (surface != nullptr) surface->listed = false;
}

void ResourceRegistry::RemoveFont(DeviceFont* font) {
  RemoveFrom(fonts_, font);
}

void ResourceRegistry::ReleaseAll() {
  // Until RestoreAll clears the flag further calls stop here, so resources added in the meantime
  // are not told of the loss either.
  if (released_) return;
  ForEach(textures_, [](Texture* t) { t->OnDeviceLost(); });
  ForEach(surfaces_, [](Surface* s) { s->OnDeviceLost(); });
  ForEach(fonts_, [](DeviceFont* f) { f->OnDeviceLost(); });
  released_ = true;
}

void ResourceRegistry::RestoreAll(DGraphics* device) {
  // Cleared before the walk and whatever the resources report, so a failed rebuild does not block
  // the next ReleaseAll.
  released_ = false;
  ForEach(textures_, [](Texture* t) { (void)t->OnDeviceReset(); });
  ForEach(surfaces_, [](Surface* s) { (void)s->OnDeviceReset(); });
  ForEach(fonts_, [](DeviceFont* f) { f->OnDeviceReset(); });
  if (device == nullptr) return;
  // What the caches recorded as sent no longer holds after a reset; if kept, it would make needed
  // sends look redundant and be skipped.
  device->renderStates.Invalidate();
  device->samplerStates.Invalidate();
  device->stageStates.Invalidate();
}

void ResourceRegistry::DetachAll() {
  ForEach(textures_, [](Texture* t) { t->device = nullptr; });
  ForEach(surfaces_, [](Surface* s) { s->device = nullptr; });
  ForEach(fonts_, [](DeviceFont* f) { f->DetachDevice(); });
}

void ResourceRegistry::SaveMainWindowStyle() {
  if (window_ == nullptr) return;
  savedStyle_ = window_->GetStyle();
  savedExStyle_ = window_->GetExStyle();
}

void ResourceRegistry::RestoreMainWindowStyle() {
  if (window_ == nullptr) return;
  // kVisible is added so that a window hidden at the time of the save still shows. Without an
  // earlier save both styles are 0, and the window gets kVisible alone.
  window_->SetStyle(savedStyle_ | kVisible, savedExStyle_);
  window_->RaiseToTop();
}

void ResourceRegistry::SetPopupStyle() {
  if (window_ != nullptr) window_->SetStyle(kPopup | kVisible, 0);
}

void ResourceRegistry::SaveWindowPosition() {
  if (window_ == nullptr) return;
  const Rect r = window_->GetWindowRect();
  savedLeft_ = r.left;
  savedTop_ = r.top;
}

void ResourceRegistry::RestoreWindowPosition() {
  MoveWindow(savedLeft_, savedTop_);
}

void ResourceRegistry::MoveWindow(int32_t x, int32_t y) {
  if (window_ != nullptr) window_->MoveTo(x, y);
}

void ResourceRegistry::SetClientSize(int32_t width, int32_t height) {
  if (window_ != nullptr) window_->SetClientSize(width, height);
}

void ResourceRegistry::SaveMenu() {
  if (window_ == nullptr) return;
  // Calls must alternate with RestoreMenu: a second save would overwrite the kept menu with
  // whatever the window has by then.
  savedMenu_ = window_->GetMenu();
  window_->SetMenu(0);
  menuSaved_ = true;
}

void ResourceRegistry::RestoreMenu() {
  // The flag tells a window saved without a menu, where savedMenu_ is 0, from one where nothing
  // was saved.
  if (window_ == nullptr || !menuSaved_) return;
  window_->SetMenu(savedMenu_);
  menuSaved_ = false;
}
