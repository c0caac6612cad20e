// The options screen's second page: the window, the frame rate, the 3D resolution, the view and
// the effects, each a button that steps through its values and shows the one in force. A change
// applies at once; the screen's close button saves it with the other options.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ud {

class Link_Script;

enum class OPTION_ROW { Fullscreen, VSync, Frame_Cap, Render_Scale, Invert_Look, Reduced_Flashes, Rumble };
inline constexpr size_t kOptionRowCount = 7;

/// The scene-object name of a row's button ("Option_Fullscreen_Button", ...).
std::string_view Option_Row_Button_Name(OPTION_ROW row);
/// The row whose button has that name; nothing for any other name.
std::optional<OPTION_ROW> Option_Row_Of(std::string_view button_name);

/// On the options screen's object: switches its two pages and answers the second page's buttons.
class Option_Page_Script : public Component {
 public:
  /// The first page (sound and sensitivity) and the second (these rows).
  Ref<SceneObject> Main_Page_OJ;
  Ref<SceneObject> More_Page_OJ;
  /// Each row's value, on its button, in OPTION_ROW order.
  std::array<Ref<Text>, kOptionRowCount> Value_Text;

  /// Registers the button protocol's two messages.
  Option_Page_Script();

  /// "Option_More_Button" and "Option_Main_Button" switch pages; a row's button steps its value.
  void Button_Down_Event(const std::string& Button_OJ_Name);
  /// Shows one page: the second when `more`.
  void Page_View(bool more);
  /// Writes each row's value as the options and the window have it now.
  void Value_Text_Init();

  /// The frame caps in the order the button steps through them; 0 is no cap.
  static constexpr std::array<int, 4> kFrameCaps{30, 60, 120, 0};
  /// The 3D resolutions in percent, in the button's order: down from the full one.
  static constexpr std::array<int, 6> kRenderScales{100, 90, 80, 70, 60, 50};

 protected:
  /// Each opening starts on the first page.
  void on_enable() override;
  /// F11 switches fullscreen too: the row follows.
  void tick() override;

 private:
  std::string Value_Of(OPTION_ROW row);
  void Step(OPTION_ROW row, Link_Script& link);
};

}  // namespace ud
