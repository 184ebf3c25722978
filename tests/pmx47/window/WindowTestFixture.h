/*
 * Gives window tests a parent whose window procedure writes down what child controls report. The
 * constructor makes the window system current and creates the parent. From then on ParentProc
 * turns each notification, command or scroll message into a Received entry, which tests read
 * directly or through NotifyCodes. Other messages get the system's default handling.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Rect.h"

// A window system without a display, current for the class library, with a parent window that
// records the notifications and commands its controls send it.
class WindowTestFixture : public ::testing::Test {
 protected:
  struct Received {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    int32_t code = 0;        // WM_NOTIFY: the notification code
    kvr::ui::Hwnd from = 0;  // the control
    int32_t item = -1;       // list and tree notifications: the row or the new item's value
    uint32_t newState = 0;
  };

  // current_ is set before CreateWindow, because ParentProc answers 0 without default handling
  // while it is null.
  WindowTestFixture() : system_(host_) {
    kvr::ui::WindowSystem::SetCurrent(&system_);
    current_ = this;
    system_.RegisterClass("parent", &ParentProc);
    kvr::ui::WindowCreate create;
    create.className = "parent";
    create.width = 640;
    create.height = 480;
    parent_ = system_.CreateWindow(create);
  }
  ~WindowTestFixture() override {
    // The parent goes first, while ParentProc can still reach the fixture and its system.
    system_.DestroyWindow(parent_);
    kvr::ui::WindowSystem::SetCurrent(nullptr);
    current_ = nullptr;
  }

  Rect Area() const { return Rect(0, 0, 300, 200); }
  // Gives the codes in order of arrival, leaving out commands and scrolls, whose code is 0.
  std::vector<int32_t> NotifyCodes() const {
    std::vector<int32_t> codes;
    for (const Received& r : received_) {
      if (r.message == kvr::ui::WM_NOTIFY) codes.push_back(r.code);
    }
    return codes;
  }

  static intptr_t ParentProc(kvr::ui::Hwnd window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    namespace ui = kvr::ui;
    if (current_ == nullptr) return 0;
    if (message == ui::WM_NOTIFY) {
      const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lParam);
      Received r{message, wParam, header->code, header->from};
      if (header->code == ui::LVN_ITEMCHANGED) {
        const auto* notify = reinterpret_cast<const ui::ListNotify*>(header);
        r.item = notify->item;
        r.newState = notify->newState;
      }
      // Here item holds the param of the newly selected tree item, not a row.
      if (header->code == ui::TVN_SELCHANGED) {
        r.item =
            static_cast<int32_t>(reinterpret_cast<const ui::TreeNotify*>(header)->itemNew.param);
      }
      current_->received_.push_back(r);
      return current_->notifyAnswer_;
    }
    if (message == ui::WM_COMMAND || message == ui::WM_HSCROLL || message == ui::WM_VSCROLL) {
      // For these messages lParam is the control's handle itself, not a pointer to a header.
      current_->received_.push_back({message, wParam, 0, static_cast<ui::Hwnd>(lParam)});
      return 0;
    }
    return current_->system_.DefWindowProc(window, message, wParam, lParam);
  }

  kvr::ui::NullWindowHost host_;
  kvr::ui::WindowSystem system_;
  kvr::ui::Hwnd parent_ = 0;
  std::vector<Received> received_;
  // Returned to the control for every WM_NOTIFY, so a test can set it to answer a notification
  // differently.
  intptr_t notifyAnswer_ = 0;
  // The window procedure is static and gets no fixture pointer, so it finds the running test's
  // fixture here; only one can be live at a time.
  static inline WindowTestFixture* current_ = nullptr;
};
