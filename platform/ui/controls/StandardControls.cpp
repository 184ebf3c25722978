/*
 * Ties each standard window class name to the model that implements it. Registration gives the
 * window system two things per class: a window procedure that looks up the window's model and
 * forwards messages to it, and a factory that builds that model from the creation data.
 * RegisterStandardClasses has to run before windows of these classes can be created.
 */
#include <memory>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/ButtonModel.h"
#include "platform/ui/controls/ComboModel.h"
#include "platform/ui/controls/DialogState.h"
#include "platform/ui/controls/EditModel.h"
#include "platform/ui/controls/HeaderModel.h"
#include "platform/ui/controls/ListModel.h"
#include "platform/ui/controls/RichEditModel.h"
#include "platform/ui/controls/StaticModel.h"
#include "platform/ui/controls/TabModel.h"
#include "platform/ui/controls/TrackbarModel.h"
#include "platform/ui/controls/TreeModel.h"

namespace kvr::ui {

namespace {

// Every message of a control's window goes to its model.
template <typename M>
intptr_t ControlProc(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The procedure is a plain function with no object of its own, so it reaches the window system
  // through Current and the model through the window handle.
  WindowSystem* system = WindowSystem::Current();
  if (system == nullptr) return 0;
  M* model = system->State<M>(window);
  // A window without a model still gets the default treatment.
  if (model == nullptr) return system->DefWindowProc(window, message, wParam, lParam);
  return model->Handle(message, wParam, lParam);
}

template <typename M>
std::unique_ptr<WindowState> MakeModel(WindowSystem& system, Hwnd window,
                                       const WindowCreate& create) {
  return std::make_unique<M>(system, window, create.style);
}

// For models whose constructor also takes the window's title, because they keep the text in a
// buffer of their own.
template <typename M>
std::unique_ptr<WindowState> MakeTextModel(WindowSystem& system, Hwnd window,
                                           const WindowCreate& create) {
  return std::make_unique<M>(system, window, create.style, create.title);
}

template <typename M>
void Register(WindowSystem& system, const char* className, WindowStateFactory factory) {
  // The factory must build the same M as the procedure is instantiated with, since ControlProc
  // asks for the window's state as an M.
  system.RegisterClass(className, &ControlProc<M>, factory);
}

}  // namespace

void RegisterStandardClasses(WindowSystem& system) {
  Register<TreeModel>(system, kTreeViewClass, &MakeModel<TreeModel>);
  Register<ListModel>(system, kListViewClass, &MakeModel<ListModel>);
  Register<HeaderModel>(system, kHeaderClass, &MakeModel<HeaderModel>);
  Register<RichEditModel>(system, kRichEditClass, &MakeTextModel<RichEditModel>);
  Register<TabModel>(system, kTabControlClass, &MakeModel<TabModel>);
  Register<EditModel>(system, kEditClass, &MakeTextModel<EditModel>);
  Register<ButtonModel>(system, kButtonClass, &MakeModel<ButtonModel>);
  Register<ComboModel>(system, kComboBoxClass, &MakeModel<ComboModel>);
  Register<StaticModel>(system, kStaticClass, &MakeModel<StaticModel>);
  Register<TrackbarModel>(system, kTrackbarClass, &MakeModel<TrackbarModel>);
  Register<DialogState>(system, kDialogClass, &MakeModel<DialogState>);
}

}  // namespace kvr::ui
