#include "platform/ui/ControlTypes.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

// The slot dialog has no controls of its own: it makes them when it opens, and sizes itself.
constexpr ui::DialogTemplate kTemplates[] = {
    {126,
     "データ",
     0,
     0,
     296,
     323,
     ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_CENTER,
     "ＭＳ Ｐゴシック",
     9,
     {}},
};

}  // namespace

std::span<const ui::DialogTemplate> SlotDialogTemplates() {
  return kTemplates;
}
