// The decisions of a new window on the keys and clicks it receives, from the X server's times:
// typed ahead, held down and auto-repeating, tapped before the window could be read.
#include "unmeant_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kReturn = 36;
constexpr unsigned kSpace = 65;
constexpr unsigned kLetter = 38;
constexpr unsigned kShift = 50;
constexpr std::uint32_t kShown = 10'000;
constexpr std::uint32_t kDrawn = kShown + 40;
// The first moment an activation is taken.
constexpr std::uint32_t kOpen = kDrawn + kInputProtectionMs;

KeyInput Answer(unsigned keycode, std::uint32_t time) { return {keycode, time, true, false}; }
KeyInput Typing(unsigned keycode, std::uint32_t time) {
  return {keycode, time, false, false, true};
}
// A key that neither answers nor types: an arrow moving in a list.
KeyInput Moving(unsigned keycode, std::uint32_t time) { return {keycode, time, false, false}; }

UnmeantInputFilter::KeySet Down(std::initializer_list<unsigned> keys) {
  UnmeantInputFilter::KeySet set;
  for (unsigned key : keys) set.set(key);
  return set;
}

// One event of a sequence and whether it must reach the window.
struct Step {
  enum Kind { kPress, kRelease, kClick, kDoubleClick, kTripleClick, kButtonUp } kind;
  KeyInput key;  // for clicks: keycode is the button, time the time
  bool reaches;
};

Step Press(KeyInput key, bool reaches) { return {Step::kPress, key, reaches}; }
Step Release(KeyInput key, bool reaches) { return {Step::kRelease, key, reaches}; }
Step Click(Step::Kind kind, std::uint32_t time, bool reaches) {
  return {kind, {1, time, true, false}, reaches};
}

struct Sequence {
  std::string name;
  UnmeantInputFilter::KeySet down_when_shown;
  std::vector<Step> steps;
};

bool Apply(UnmeantInputFilter& filter, const Step& step) {
  switch (step.kind) {
    case Step::kPress:
      return filter.TakesKeyPress(step.key);
    case Step::kRelease:
      return filter.TakesKeyRelease(step.key);
    case Step::kClick:
      return filter.TakesButtonPress(step.key.time, step.key.keycode, 1);
    case Step::kDoubleClick:
      return filter.TakesButtonPress(step.key.time, step.key.keycode, 2);
    case Step::kTripleClick:
      return filter.TakesButtonPress(step.key.time, step.key.keycode, 3);
    case Step::kButtonUp:
      return filter.TakesButtonRelease(step.key.time, step.key.keycode);
  }
  return false;
}

TEST(UnmeantInputFilter, TakesOnlyInputMeantForTheWindow) {
  const Sequence sequences[] = {
      {"Return typed ahead: press and release dropped",
       {},
       {Press(Answer(kReturn, kShown - 5), false), Release(Answer(kReturn, kShown - 1), false)}},
      {"a letter typed ahead is dropped too",
       {},
       {Press(Typing(kLetter, kShown - 5), false), Release(Typing(kLetter, kShown + 20), false)}},
      {"Return held when shown, detectable auto-repeat: every repeat after the protection too",
       Down({kReturn}),
       {Press(Answer(kReturn, kOpen + 100), false), Press(Answer(kReturn, kOpen + 140), false),
        Release(Answer(kReturn, kOpen + 150), false), Press(Answer(kReturn, kOpen + 900), true)}},
      {"Return held when shown, repeats as release and press of one time",
       Down({kReturn}),
       {Release(Answer(kReturn, kOpen + 100), false), Press(Answer(kReturn, kOpen + 100), false),
        Release(Answer(kReturn, kOpen + 140), false), Press(Answer(kReturn, kOpen + 140), false),
        Release(Answer(kReturn, kOpen + 160), false), Press(Answer(kReturn, kOpen + 700), true)}},
      {"a held letter is held back as well until released",
       Down({kLetter}),
       {Press(Typing(kLetter, kShown + 500), false), Release(Typing(kLetter, kShown + 520), false),
        Press(Typing(kLetter, kShown + 600), true)}},
      {"Return tapped before the first draw, then held: held back until released",
       {},
       {Press(Answer(kReturn, kShown + 10), false), Press(Answer(kReturn, kOpen + 300), false),
        Release(Answer(kReturn, kOpen + 310), false), Press(Answer(kReturn, kOpen + 400), true),
        Release(Answer(kReturn, kOpen + 450), true)}},
      {"Return tapped within the protection, then again after it",
       {},
       {Press(Answer(kReturn, kOpen - 1), false), Release(Answer(kReturn, kOpen + 30), false),
        Press(Answer(kReturn, kOpen + 60), true)}},
      {"Space as an activation the same way",
       {},
       {Press(Answer(kSpace, kDrawn + 100), false), Release(Answer(kSpace, kDrawn + 150), false),
        Press(Answer(kSpace, kOpen), true)}},
      {"typing is taken at once, before and after the first draw",
       {},
       {Press(Typing(kLetter, kShown), true), Release(Typing(kLetter, kShown + 10), true),
        Press(Typing(kSpace, kDrawn + 1), true), Release(Typing(kSpace, kDrawn + 9), true)}},
      {"a held modifier does not hold back the keys typed with it",
       Down({kShift}),
       {Press({kShift, kShown + 3, false, true}, true), Press(Typing(kLetter, kShown + 5), true),
        Release({kShift, kShown + 9, false, true}, true)}},
      {"events made up by the toolkit carry no time and are kept",
       Down({kReturn}),
       {Press(Answer(kReturn, kNoEventTime), true), Click(Step::kClick, kNoEventTime, true)}},
      {"a click within the protection and its release are dropped; later ones are taken",
       {},
       {Click(Step::kClick, kDrawn + 5, false), Click(Step::kButtonUp, kDrawn + 50, false),
        Click(Step::kClick, kOpen, true), Click(Step::kButtonUp, kOpen + 50, true)}},
      {"a double click is judged by its second press, whenever its first came",
       {},
       {Click(Step::kClick, kOpen - 80, false), Click(Step::kButtonUp, kOpen - 40, false),
        Click(Step::kClick, kOpen + 40, true), Click(Step::kDoubleClick, kOpen + 40, true),
        Click(Step::kButtonUp, kOpen + 80, true)}},
      {"a double click within the protection is dropped whole",
       {},
       {Click(Step::kClick, kDrawn + 10, false), Click(Step::kClick, kDrawn + 200, false),
        Click(Step::kDoubleClick, kDrawn + 200, false),
        Click(Step::kButtonUp, kDrawn + 250, false)}},
      {"a triple click by its third press",
       {},
       {Click(Step::kClick, kOpen - 100, false), Click(Step::kClick, kOpen - 10, false),
        Click(Step::kDoubleClick, kOpen - 10, false), Click(Step::kClick, kOpen + 60, true),
        Click(Step::kTripleClick, kOpen + 60, true)}},
      {"typing after the first draw ends the protection: Return right after a typed name",
       {},
       {Press(Answer(kReturn, kDrawn + 20), false), Release(Answer(kReturn, kDrawn + 40), false),
        Press(Typing(kLetter, kDrawn + 50), true), Press(Answer(kReturn, kDrawn + 300), true),
        Click(Step::kClick, kDrawn + 310, true)}},
      {"moving in a list does not end it",
       {},
       {Press(Moving(kLetter, kDrawn + 50), true), Press(Answer(kReturn, kDrawn + 300), false)}},
  };
  for (const Sequence& sequence : sequences) {
    UnmeantInputFilter filter(kShown, sequence.down_when_shown);
    filter.Drawn(kDrawn);
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      EXPECT_EQ(Apply(filter, sequence.steps[i]), sequence.steps[i].reaches)
          << sequence.name << ", step " << i;
    }
  }
}

TEST(UnmeantInputFilter, ActivationsWaitForTheFirstDrawHoweverLate) {
  UnmeantInputFilter filter(kShown, {});
  // Not drawn yet, even long after it was shown (a busy machine): nobody could have seen it.
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, kShown + 5'000)));
  EXPECT_FALSE(filter.TakesKeyRelease(Answer(kReturn, kShown + 5'010)));
  EXPECT_FALSE(filter.TakesButtonPress(kShown + 5'020, 1, 1));
  EXPECT_TRUE(filter.TakesKeyPress(Typing(kLetter, kShown + 5'030)));
  filter.Drawn(kShown + 6'000);
  filter.Drawn(kShown + 9'000);  // only the first draw counts
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, kShown + 6'000 + kInputProtectionMs - 1)));
  EXPECT_TRUE(filter.TakesKeyPress(Answer(kSpace, kShown + 6'000 + kInputProtectionMs)));
  EXPECT_TRUE(filter.TakesButtonPress(kShown + 6'000 + kInputProtectionMs, 1, 1));
}

TEST(UnmeantInputFilter, AWindowHiddenAndSeenAgainIsProtectedAsWhenFirstShown) {
  // Answered once and typed into, then taken off the screen by the window manager: on its
  // return nothing is taken until it has been drawn again and seen for the protection time.
  UnmeantInputFilter filter(kShown, {});
  filter.Drawn(kDrawn);
  EXPECT_TRUE(filter.TakesKeyPress(Typing(kLetter, kDrawn + 10)));
  EXPECT_TRUE(filter.TakesKeyPress(Answer(kReturn, kDrawn + 20)));  // typed: taken at once
  filter.Hidden();
  constexpr std::uint32_t kAgain = kOpen + 5'000;
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kSpace, kAgain - 10)));  // not drawn again yet
  EXPECT_FALSE(filter.TakesButtonPress(kAgain - 5, 1, 1));
  filter.Drawn(kAgain);
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, kAgain + kInputProtectionMs - 2)));
  EXPECT_FALSE(filter.TakesKeyRelease(Answer(kReturn, kAgain + kInputProtectionMs - 1)));
  EXPECT_TRUE(filter.TakesKeyPress(Answer(kReturn, kAgain + kInputProtectionMs)));
  EXPECT_TRUE(filter.TakesButtonPress(kAgain + kInputProtectionMs + 10, 1, 1));
}

TEST(UnmeantInputFilter, TellsWhichDropsWereActsMadeTooEarly) {
  // Each drop's reason, read right after it.
  UnmeantInputFilter again(kShown, Down({kSpace}));
  again.Drawn(kDrawn);
  for (const auto& [take, too_early] :
       std::initializer_list<std::pair<std::function<bool()>, bool>>{
           {[&] { return again.TakesKeyPress(Answer(kReturn, kShown - 1)); }, false},
           {[&] { return again.TakesKeyPress(Answer(kSpace, kDrawn + 10)); }, false},
           {[&] { return again.TakesKeyPress(Answer(kLetter, kDrawn + 20)); }, true},
           {[&] { return again.TakesKeyPress(Answer(kLetter, kDrawn + 60)); }, false},
           {[&] { return again.TakesButtonPress(kDrawn + 70, 1, 1); }, true},
       }) {
    EXPECT_FALSE(take());
    EXPECT_EQ(again.DroppedTooEarly(), too_early);
  }
  // The press before a taken one was dropped too early: the two may be one double click.
  EXPECT_TRUE(again.TakesButtonPress(kOpen + 10, 1, 1));
  EXPECT_EQ(again.DroppedPressBefore(1), std::optional<std::uint32_t>(kDrawn + 70));
  EXPECT_EQ(again.DroppedPressBefore(3), std::nullopt);
}

TEST(UnmeantInputFilter, JudgesNothingAgainstATimeTheServerDidNotTell) {
  // The server's clock past 2^31 ms, and neither time told in time: no event is taken for
  // made before the window was shown, and the protection counts from the first event.
  constexpr std::uint32_t late = 0x8000'1000u;
  UnmeantInputFilter filter(std::nullopt, {});
  EXPECT_TRUE(filter.TakesKeyPress(Typing(kLetter, late)));
  filter.Drawn(std::nullopt);
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, late + 100)));  // counted from here
  EXPECT_FALSE(filter.TakesButtonPress(late + 100 + kInputProtectionMs - 1, 1, 1));
  EXPECT_TRUE(filter.TakesKeyPress(Answer(kSpace, late + 100 + kInputProtectionMs)));

  // The times arrive late and put the guess right.
  UnmeantInputFilter corrected(std::nullopt, {});
  corrected.Drawn(std::nullopt);
  corrected.Shown(late);
  corrected.Drawn(late + 50);
  corrected.Drawn(late + 900);  // only the first time told counts
  EXPECT_FALSE(corrected.TakesKeyPress(Typing(kLetter, late - 1)));
  EXPECT_FALSE(corrected.TakesKeyPress(Answer(kReturn, late + 50 + kInputProtectionMs - 1)));
  EXPECT_TRUE(corrected.TakesKeyPress(Answer(kSpace, late + 50 + kInputProtectionMs)));
}

TEST(UnmeantInputFilter, HoldsBackKeysStillDownWhenAnotherWindowWentAway) {
  UnmeantInputFilter filter(kShown, {});
  filter.Drawn(kDrawn);
  filter.HoldBack(Down({kReturn}));
  // The server's plain auto-repeat: a release and a press of one time, again and again.
  EXPECT_FALSE(filter.TakesKeyRelease(Answer(kReturn, kOpen + 10)));
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, kOpen + 10)));
  EXPECT_FALSE(filter.TakesKeyRelease(Answer(kReturn, kOpen + 50)));
  EXPECT_TRUE(filter.TakesKeyPress(Answer(kReturn, kOpen + 700)));  // released, pressed anew

  HeldKeys held;
  held.Hold(Down({kReturn, kShift}));
  EXPECT_FALSE(held.HoldsPress({kShift, kOpen, false, true}));  // modifiers go through
  EXPECT_TRUE(held.HoldsPress(Answer(kReturn, kOpen)));
  EXPECT_TRUE(held.HoldsRelease(Answer(kReturn, kOpen + 30)));
  EXPECT_FALSE(held.HoldsPress(Answer(kReturn, kOpen + 90)));
}

TEST(UnmeantInputFilter, FollowsTheServerClockAcrossItsWrapAround) {
  // The 32-bit millisecond clock wraps after 49.7 days; times just after the wrap are later.
  constexpr std::uint32_t shown = 0xFFFF'FF00u;
  UnmeantInputFilter filter(shown, {});
  filter.Drawn(shown + 0x80);  // still before the wrap
  EXPECT_FALSE(filter.TakesKeyPress(Typing(kLetter, shown - 1)));
  EXPECT_TRUE(filter.TakesKeyPress(Moving(kSpace, shown + 0x10)));
  EXPECT_FALSE(filter.TakesKeyPress(Answer(kReturn, 0x100)));  // after the wrap, still protected
  EXPECT_TRUE(filter.TakesButtonPress(shown + 0x80 + kInputProtectionMs, 1, 1));
}

}  // namespace
