#include "unmeant_input.h"

namespace {

// How many single presses the history of dropped presses holds: a triple click is made of three.
constexpr unsigned kPressHistoryMask = 0b111;

}  // namespace

UnmeantInputFilter::UnmeantInputFilter(std::uint32_t shown, const KeySet& keys_down) noexcept
    : shown_(shown), held_keys_(keys_down) {}

void UnmeantInputFilter::Drawn(std::uint32_t at) noexcept {
  if (drawn_) return;
  drawn_ = true;
  drawn_at_ = at;
}

bool UnmeantInputFilter::Protected(std::uint32_t time) const noexcept {
  return !drawn_ || ServerTimeBefore(time, drawn_at_ + kInputProtectionMs);
}

bool UnmeantInputFilter::TakesKeyPress(const KeyInput& key) noexcept {
  if (key.time == kNoEventTime) return true;
  if (key.modifier) return !BeforeShown(key.time);
  const bool repeat_after_release =
      released_ && key.keycode == released_keycode_ && key.time == released_time_;
  if (key.keycode < held_keys_.size()) {
    if (held_keys_.test(key.keycode)) return false;
    if (repeat_after_release) {
      released_ = false;
      held_keys_.set(key.keycode);
      return false;
    }
  }
  const bool takes = !BeforeShown(key.time) && !(key.activates && Protected(key.time));
  if (!takes && key.keycode < held_keys_.size()) held_keys_.set(key.keycode);
  return takes;
}

bool UnmeantInputFilter::TakesKeyRelease(const KeyInput& key) noexcept {
  if (key.time == kNoEventTime) return true;
  if (!key.modifier && key.keycode < held_keys_.size() && held_keys_.test(key.keycode)) {
    held_keys_.reset(key.keycode);
    released_ = true;
    released_keycode_ = key.keycode;
    released_time_ = key.time;
    return false;
  }
  return !BeforeShown(key.time);
}

bool UnmeantInputFilter::TakesButtonPress(std::uint32_t time, unsigned button,
                                          int clicks) noexcept {
  if (time == kNoEventTime) return true;
  if (clicks > 1) {
    // The toolkit reports a double or triple click right after the press that completes it.
    const unsigned presses = (1u << (clicks > 3 ? 3 : clicks)) - 1;
    return (dropped_presses_ & presses) == 0 && !BeforeShown(time) && !Protected(time);
  }
  const bool takes = !BeforeShown(time) && !Protected(time);
  dropped_presses_ = ((dropped_presses_ << 1) | (takes ? 0u : 1u)) & kPressHistoryMask;
  if (!takes && button < held_buttons_.size()) held_buttons_.set(button);
  return takes;
}

bool UnmeantInputFilter::TakesButtonRelease(std::uint32_t time, unsigned button) noexcept {
  if (time == kNoEventTime) return true;
  if (button < held_buttons_.size() && held_buttons_.test(button)) {
    held_buttons_.reset(button);
    return false;
  }
  return !BeforeShown(time);
}
