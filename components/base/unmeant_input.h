// Which keys and clicks a newly shown window takes: the decision, from the X server's times and
// the keys held, with no toolkit in sight.
//
// A window that asks a question must not be answered by input that nobody meant for it: a key
// pressed before it appeared (typed ahead at the window below), a key that was already down
// when it appeared and is now auto-repeating (a user leaning on Return), or a second tap of
// Return that lands on the window before anyone could have seen it. Keys and clicks that answer
// the window (an activation key, a mouse button) therefore reach it only once it has been on
// the screen, drawn, for kInputProtectionMs, or once the user has typed into it (which shows
// that they see it); other keys (typing a name, moving in a list) are taken at once.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

// How long a new window ignores activation keys and clicks after it was first drawn, in
// milliseconds of X server time. Three taps of Return 150 ms apart end 300 ms after the first,
// which itself brings the window up; a person who reads the window before answering takes longer.
inline constexpr std::uint32_t kInputProtectionMs = 400;

// X server time of an event made up by the toolkit itself rather than received from the
// server (the toolkit's "current time"): such events are always taken.
inline constexpr std::uint32_t kNoEventTime = 0;

// Whether X server time `a` lies before `b`; the 32-bit millisecond clock wraps around.
constexpr bool ServerTimeBefore(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) < 0;
}

// A key event as the decision needs it.
struct KeyInput {
  unsigned keycode;    // the key on the keyboard (X key code, 8-255)
  std::uint32_t time;  // X server time of the event
  bool activates;      // the key answers the window (Return, Enter, Space on a button)
  bool modifier;       // Shift, Control and the like: they do nothing by themselves
  bool types = false;  // the key types a character (a letter, a digit, "/", Space in an entry)
};

// All key codes the X server can report.
using KeySet = std::bitset<256>;

// Keys held back: each is ignored, its auto-repeats included, until it is released; its release
// is ignored too. With the server's plain auto-repeat a held key sends a release and a press of
// the same time for each repeat: that release does not count.
class HeldKeys {
 public:
  HeldKeys() = default;
  explicit HeldKeys(const KeySet& keys) noexcept : held_(keys) {}

  void Hold(unsigned keycode) noexcept;
  void Hold(const KeySet& keys) noexcept { held_ |= keys; }

  // Whether the press or release of `key` is held back (false: it is not this class's matter).
  // Modifier keys are never held back.
  bool HoldsPress(const KeyInput& key) noexcept;
  bool HoldsRelease(const KeyInput& key) noexcept;

 private:
  KeySet held_;
  // The last release of a held-back key: a press of the same key at the same time is its
  // auto-repeat (the server reports each repeat as a release and a press).
  std::optional<KeyInput> released_;
};

// The input decisions for one window, from the moment it is shown until it goes away.
class UnmeantInputFilter {
 public:
  using KeySet = ::KeySet;
  using ButtonSet = std::bitset<256>;

  // shown: X server time just before the window was shown; every event stamped earlier was
  // made before anyone could see it. Not known (the server did not tell its time in time):
  // nothing is judged made before the window was shown until Shown tells it. keys_down: the
  // keys that were down at that time.
  UnmeantInputFilter(std::optional<std::uint32_t> shown, const KeySet& keys_down) noexcept;

  // The server's answer to the time asked for when the window was shown, arrived late.
  void Shown(std::uint32_t at) noexcept;

  // The window's first paint is complete, at X server time `at`; later calls change nothing
  // but put in the time where it was not known. Not known: the protection counts from the
  // first event that comes, until the time arrives.
  void Drawn(std::optional<std::uint32_t> at) noexcept;

  // The window has gone from the screen while it stays up for the program (a window manager
  // unmapped it, as on minimizing it): when it is seen again it is protected as when it was
  // first shown, from its next first paint (Drawn), typing into it included.
  void Hidden() noexcept;

  // Keys that are down when another window goes away: held back here until released, as the
  // keys down when this window was shown.
  void HoldBack(const KeySet& keys) noexcept { held_.Hold(keys); }

  // Each returns whether the event reaches the window (false: it is dropped).
  //
  // A key press is dropped when it was made before the window was shown, when its key has
  // been held back (it was down when the window was shown, or its press was dropped) and not
  // released since (auto-repeat presses, with or without the server's detectable auto-repeat),
  // and, for an activation key, while the window is protected. A dropped key is held back
  // until it is released; its release is dropped too. Modifier keys follow only the first
  // rule. A key that types, taken after the first paint, ends the protection.
  bool TakesKeyPress(const KeyInput& key) noexcept;
  bool TakesKeyRelease(const KeyInput& key) noexcept;

  // A press of a mouse button (clicks: 1, or 2 and 3 for the double and triple click the
  // toolkit reports after the second and third press, judged by that press's time) is dropped
  // while the window is protected. The release of a dropped press is dropped as well, as is
  // any event made before the window was shown.
  bool TakesButtonPress(std::uint32_t time, unsigned button, int clicks) noexcept;
  bool TakesButtonRelease(std::uint32_t time, unsigned button) noexcept;

  // Whether the last press or key dropped was dropped only because it came too early (an
  // activation or a click the user made on the window as shown): the user must be told to
  // repeat it. Input made before the window was shown, or held since, is no act on it.
  bool DroppedTooEarly() const noexcept { return dropped_too_early_; }

  // After TakesButtonPress took a single press: whether the press of the same button just
  // before it, at `earlier` (returned), was dropped too early. The two may make one double
  // click, which is judged by its second press.
  std::optional<std::uint32_t> DroppedPressBefore(unsigned button) const noexcept;

 private:
  // Whether an activation or click at `time` comes too early: before the window was drawn, or
  // within kInputProtectionMs after it was, unless the user has typed into it.
  bool Protected(std::uint32_t time) noexcept;
  bool BeforeShown(std::uint32_t time) const noexcept {
    return shown_ && ServerTimeBefore(time, *shown_);
  }
  bool Drop(bool too_early) noexcept {
    dropped_too_early_ = too_early;
    return false;
  }

  std::optional<std::uint32_t> shown_;
  bool drawn_ = false;
  std::optional<std::uint32_t> drawn_at_;
  bool drawn_at_known_ = false;  // drawn_at_ is the server's, not the first event's
  bool typed_ = false;
  HeldKeys held_;
  ButtonSet held_buttons_;
  bool dropped_too_early_ = false;
  // The last single press and whether it was dropped too early.
  unsigned last_button_ = 0;
  std::uint32_t last_press_time_ = 0;
  bool last_press_dropped_early_ = false;
  bool previous_press_dropped_early_ = false;
  std::uint32_t previous_press_time_ = 0;
  unsigned previous_button_ = 0;
};
