// The running input method (fcitx5, ibus) as exam mode meets it: ibus takes its switch keys
// with a grab of its own, which exam mode's grab keeps from it, so exam mode switches for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace quorvex::platform {

// A key with its modifiers, as an input method's settings name it.
struct TSwitchKey {
  unsigned long Keysym = 0;  // at the key's first level
  bool Shift = false, Control = false, Alt = false, Super = false;
};

class IInputMethod {
 public:
  virtual ~IInputMethod() = default;
  // Reads again, in the background, the switch keys of the running input method that exam
  // mode's grab keeps from it; none when the program's input method takes its keys from the
  // program itself. From the GUI thread.
  virtual void Watch() = 0;
  // Whether `key` is one of those switch keys. From the GUI thread.
  virtual bool IsSwitchKey(const TNativeKeyEvent& key) = 0;
  // Switches the running input method to its next engine, in the background.
  virtual void SwitchEngine() = 0;
};

// The input method of the program's display and session.
IInputMethod& InputMethod();

// The texts of a GSettings string list as `gsettings get` prints it ("['a', 'b']", "@as []"),
// GVariant's escapes ("\n", "\u00e9", "\'") undone.
std::vector<std::string> ParseStringList(std::string_view printed);
// The keys of GTK accelerator names ("<Super>space", "<Control><Shift>k"); a key whose name
// `keysym_of` does not know (0), or a release binding, is left out.
std::vector<TSwitchKey> ParseSwitchKeys(
    const std::vector<std::string>& accelerators,
    const std::function<unsigned long(const std::string&)>& keysym_of);
// Whether `key`, pressed or released, is `switch_key` with exactly its modifiers.
bool IsSwitchKeyEvent(const TNativeKeyEvent& key, const TSwitchKey& switch_key);
// The engine after `current` in `engines`, from the last back to the first; the first when
// `current` is none of them; empty when there are none.
std::string NextEngine(const std::vector<std::string>& engines, const std::string& current);

}  // namespace quorvex::platform
