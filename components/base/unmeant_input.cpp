/*
 * Implements the key holding and per-window input decisions declared in unmeant_input.h. HeldKeys
 * keeps a bitset of held-back key codes and the last release of one of them, which lets an
 * auto-repeat's release and press pair be recognised. Each UnmeantInputFilter::Takes method
 * checks, in order: events with no server time, held keys or buttons, events made before the
 * window was shown, then the protection period computed by Protected. Drop records whether a drop
 * counts as too early. Protected may take the paint time from the first event, and a later Drawn
 * with the server's time replaces it.
 */
#include "unmeant_input.h"

void HeldKeys::Hold(unsigned keycode) noexcept {
  // Codes past 255 are ignored because bitset::set throws std::out_of_range, and throwing from a
  // noexcept function ends the program.
  if (keycode < held_.size()) held_.set(keycode);
}

bool HeldKeys::HoldsPress(const KeyInput& key) noexcept {
  if (key.modifier || key.keycode >= held_.size()) return false;
  if (held_.test(key.keycode)) return true;
  // Example: the release is stored at t=1000, then a press of the same key at t=1000 is held
  // again. The stored release is used up, so a later press at t=1030 is not caught by this check.
  if (released_ && released_->keycode == key.keycode && released_->time == key.time) {
    released_.reset();
    held_.set(key.keycode);
    return true;
  }
  return false;
}

bool HeldKeys::HoldsRelease(const KeyInput& key) noexcept {
  if (key.modifier || key.keycode >= held_.size() || !held_.test(key.keycode)) return false;
  held_.reset(key.keycode);
  released_ = key;
  return true;
}

UnmeantInputFilter::UnmeantInputFilter(std::optional<std::uint32_t> shown,
                                       const KeySet& keys_down) noexcept
    : shown_(shown), held_(keys_down) {}

void UnmeantInputFilter::Shown(std::uint32_t at) noexcept { shown_ = at; }

void UnmeantInputFilter::Drawn(std::optional<std::uint32_t> at) noexcept {
  // Returns early once the server's time is known, or when this call brings no time. A time that
  // Protected took from an event is therefore still overwritten by the server's.
  if (drawn_ && (drawn_at_known_ || !at)) return;
  drawn_ = true;
  if (at) {
    drawn_at_ = at;
    drawn_at_known_ = true;
  }
}

void UnmeantInputFilter::Hidden() noexcept {
  drawn_ = false;
  drawn_at_.reset();
  drawn_at_known_ = false;
  typed_ = false;
}

bool UnmeantInputFilter::Protected(std::uint32_t time) noexcept {
  // Until the first paint every activation and click is protected, with no time limit.
  if (!drawn_) return true;
  if (typed_) return false;
  // The time of the paint is not known yet: counted from the first event after it.
  if (!drawn_at_) drawn_at_ = time;
  // Example: drawn at 5000, an event at 5399 is protected and one at 5400 is taken;
  // ServerTimeBefore keeps this right across the clock's wrap.
  return ServerTimeBefore(time, *drawn_at_ + kInputProtectionMs);
}

bool UnmeantInputFilter::TakesKeyPress(const KeyInput& key) noexcept {
  if (key.time == kNoEventTime) return true;
  // Modifiers skip holding and protection: they are dropped only before the window is shown, and
  // never as too early.
  if (key.modifier) return BeforeShown(key.time) ? Drop(false) : true;
  // The held check runs before BeforeShown so that auto-repeats of a key held since the window was
  // shown are caught even when their times are after it.
  if (held_.HoldsPress(key)) return Drop(false);
  if (BeforeShown(key.time)) {
    held_.Hold(key.keycode);
    return Drop(false);
  }
  // A too-early activation key is held, so its repeats and its release are dropped as well.
  if (key.activates && Protected(key.time)) {
    held_.Hold(key.keycode);
    return Drop(true);
  }
  // Typing before the first paint leaves the protection in place, because drawn_ is still false.
  if (key.types && drawn_) typed_ = true;
  return true;
}

bool UnmeantInputFilter::TakesKeyRelease(const KeyInput& key) noexcept {
  if (key.time == kNoEventTime) return true;
  if (held_.HoldsRelease(key)) return false;
  return !BeforeShown(key.time);
}

bool UnmeantInputFilter::TakesButtonPress(std::uint32_t time, unsigned button,
                                          int clicks) noexcept {
  if (time == kNoEventTime) return true;
  const bool before = BeforeShown(time);
  const bool early = !before && Protected(time);
  // Double and triple clicks neither shift the press history nor hold the button; the single press
  // of the same physical press has already done both.
  if (clicks > 1) return before || early ? Drop(false) : true;
  // The last single press moves to previous_ so that DroppedPressBefore can still see it after the
  // current press is taken.
  previous_press_dropped_early_ = last_press_dropped_early_;
  previous_press_time_ = last_press_time_;
  previous_button_ = last_button_;
  last_button_ = button;
  last_press_time_ = time;
  last_press_dropped_early_ = early;
  if (!before && !early) return true;
  if (button < held_buttons_.size()) held_buttons_.set(button);
  // A press made before the window was shown is dropped, but not as too early.
  return Drop(early);
}

bool UnmeantInputFilter::TakesButtonRelease(std::uint32_t time, unsigned button) noexcept {
  if (time == kNoEventTime) return true;
  if (button < held_buttons_.size() && held_buttons_.test(button)) {
    held_buttons_.reset(button);
    return false;
  }
  return !BeforeShown(time);
}

std::optional<std::uint32_t> UnmeantInputFilter::DroppedPressBefore(
    unsigned button) const noexcept {
  // Example: a left press at 900 is dropped too early and a left press at 1300 is taken; this
  // returns 900 for the left button and nothing for any other.
  if (!previous_press_dropped_early_ || previous_button_ != button) return std::nullopt;
  return previous_press_time_;
}
