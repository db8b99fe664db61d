// Which keys and clicks a newly shown window takes: the decision, from the X server's times and
// the keys held, with no toolkit in sight.
//
// A window that asks a question must not be answered by input that nobody meant for it: a key
// pressed before it appeared (typed ahead at the window below), a key that was already down
// when it appeared and is now auto-repeating (a user leaning on Return), or a second tap of
// Return that lands on the window before anyone could have seen it. Keys and clicks that answer
// the window (an activation key, a mouse button) therefore reach it only once it has been on
// the screen, drawn, for kInputProtectionMs; other keys (typing a name, moving in a list) are
// taken at once.
#pragma once

#include <bitset>
#include <cstdint>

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
};

// The input decisions for one window, from the moment it is shown until it goes away.
class UnmeantInputFilter {
 public:
  // All key codes and mouse buttons the X server can report.
  using KeySet = std::bitset<256>;
  using ButtonSet = std::bitset<256>;

  // shown: X server time just before the window was shown; every event stamped earlier was
  // made before anyone could see it. keys_down: the keys that were down at that time.
  UnmeantInputFilter(std::uint32_t shown, const KeySet& keys_down) noexcept;

  // The window was drawn for the first time at X server time `at`; later calls change nothing.
  void Drawn(std::uint32_t at) noexcept;

  // Each returns whether the event reaches the window (false: it is dropped).
  //
  // A key press is dropped when it was made before the window was shown, when its key has
  // been held back (it was down when the window was shown, or its press was dropped) and not
  // released since (auto-repeat presses, with or without the server's detectable auto-repeat,
  // where a repeat comes as a release and a press of the same time), and, for an activation
  // key, while the window is protected. A dropped key is held back until it is released; its
  // release is dropped too. Modifier keys follow only the first rule.
  bool TakesKeyPress(const KeyInput& key) noexcept;
  bool TakesKeyRelease(const KeyInput& key) noexcept;

  // A press of a mouse button (clicks: 1, or 2 and 3 for the double and triple click the
  // toolkit reports after the second and third press) is dropped while the window is
  // protected; a double or triple click also when any of its presses was dropped. The release
  // of a dropped press is dropped as well, as is any event made before the window was shown.
  bool TakesButtonPress(std::uint32_t time, unsigned button, int clicks) noexcept;
  bool TakesButtonRelease(std::uint32_t time, unsigned button) noexcept;

 private:
  // Whether an activation or click at `time` comes too early: before the window was drawn, or
  // within kInputProtectionMs after it was.
  bool Protected(std::uint32_t time) const noexcept;
  bool BeforeShown(std::uint32_t time) const noexcept { return ServerTimeBefore(time, shown_); }

  std::uint32_t shown_;
  bool drawn_ = false;
  std::uint32_t drawn_at_ = 0;
  KeySet held_keys_;
  // The last release of a held-back key: a press of the same key at the same time is its
  // auto-repeat (the server reports each repeat as a release and a press).
  bool released_ = false;
  unsigned released_keycode_ = 0;
  std::uint32_t released_time_ = 0;
  ButtonSet held_buttons_;
  // Whether each of the last three single presses was dropped, the latest in bit 0.
  unsigned dropped_presses_ = 0;
};
