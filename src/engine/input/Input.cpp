/*
 * Turns input events fed at any moment into a steady picture that the game polls during a frame.
 * Feeding only appends to a locked queue; Update then clears last frame's edges, applies the
 * queued events in order and recomputes the axes. An event that would hide an earlier change of
 * the same key, button or touch stops the run, and it waits with all later ones for the next
 * Update. The getters read the resulting shared state, and those for keys, axes and the virtual
 * joystick report nothing while the game is covered, unless a CoverReads scope is alive.
 */
#include "engine/input/Input.h"

#include "engine/core/Console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

namespace engine {

namespace {

struct AxisDef {
  std::string_view name;
  KeyCode negative[2];
  KeyCode positive[2];
};
constexpr AxisDef kAxes[] = {
    {Input::kHorizontal, {KeyCode::A, KeyCode::LeftArrow}, {KeyCode::D, KeyCode::RightArrow}},
    {Input::kVertical, {KeyCode::S, KeyCode::DownArrow}, {KeyCode::W, KeyCode::UpArrow}},
};
constexpr int kAxisCount = static_cast<int>(std::size(kAxes));
constexpr std::size_t kKeys = static_cast<std::size_t>(kKeyCodeCount);

// The raw value is picked each Update from the fed value and the keys; the smoothed one chases it
// and carries over between frames.
struct AxisState {
  float fed = 0;  // analog value from the live source or a script
  float raw = 0;
  float smoothed = 0;
};

struct State {
  std::array<bool, kKeys> held{};
  std::array<bool, kKeys> down{};
  std::array<bool, kKeys> up{};
  // Set once a key has gone down or up in this frame, which limits each key to one edge per frame.
  std::array<bool, kKeys> changed{};
  std::array<bool, Input::kMouseButtonCount> buttonHeld{};
  std::array<bool, Input::kMouseButtonCount> buttonDown{};
  std::array<bool, Input::kMouseButtonCount> buttonUp{};
  std::array<bool, Input::kMouseButtonCount> buttonChanged{};
  bool anyDown = false;
  Vector2 mouse{0, 0};
  Vector2 joystick{0, 0};
  std::array<AxisState, kAxisCount> axes{};
  AxisSettings settings;
  std::vector<Touch> touches;
  std::vector<bool> touchChanged;  // parallel to touches: changed phase this frame

  // Guards the queue alone. The rest of the state is read and written without a lock, so it
  // belongs to the thread that calls Update.
  std::mutex queueMutex;
  std::vector<InputEvent> queued;  // fed since the last Update (under queueMutex)
  std::vector<InputEvent> work;    // being applied; what is left waits for the next frame
  std::set<std::string, std::less<>> reportedAxes;
  bool gameCovered = false;
  int coverReads = 0;  // live CoverReads scopes

  State() {
    // Room for ordinary frames without allocating; the vectors still grow beyond it.
    touches.reserve(10);
    touchChanged.reserve(10);
    queued.reserve(64);
    work.reserve(64);
  }
};

State& S() {
  static State state;
  return state;
}

// Codes outside 1 to kKeyCodeCount - 1 collapse to slot 0, which means no key. Apply never writes
// that slot, so it stays false.
std::size_t KeyIndex(KeyCode key) {
  const int i = static_cast<int>(key);
  return i > 0 && i < kKeyCodeCount ? static_cast<std::size_t>(i) : 0;
}

bool ValidButton(int b) { return b >= 0 && b < Input::kMouseButtonCount; }

// Never overshoots: from 0.2 towards 1 with a step of 0.3 gives 0.5, while from 0.9 the same step
// lands exactly on 1.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

int FindTouch(const State& s, int id) {
  for (std::size_t i = 0; i < s.touches.size(); ++i)
    if (s.touches[i].fingerId == id) return static_cast<int>(i);
  return -1;
}

// Applies one event; false when it must wait for the next frame (its key, button or touch already changed
// in this one, so applying it now would hide an edge).
bool Apply(State& s, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key: {
      const std::size_t k = KeyIndex(e.key);
      if (k == 0 || s.held[k] == e.down) return true;  // no key, or a repeat
      // A press and release fed together would otherwise leave the key up with both edges set. The
      // release waits, so the game sees the key held for one frame.
      if (s.changed[k]) return false;
      s.held[k] = e.down;
      s.changed[k] = true;
      (e.down ? s.down : s.up)[k] = true;
      if (e.down) s.anyDown = true;
      return true;
    }
    case InputEvent::Kind::MouseButton: {
      if (!ValidButton(e.button)) return true;
      const auto b = static_cast<std::size_t>(e.button);
      if (s.buttonHeld[b] == e.down) return true;
      if (s.buttonChanged[b]) return false;
      s.buttonHeld[b] = e.down;
      s.buttonChanged[b] = true;
      (e.down ? s.buttonDown : s.buttonUp)[b] = true;
      return true;
    }
    case InputEvent::Kind::MouseMove:
      s.mouse = e.value;
      return true;
    case InputEvent::Kind::Axis:
      if (e.axis >= 0 && e.axis < kAxisCount)
        s.axes[static_cast<std::size_t>(e.axis)].fed = std::clamp(e.value.x, -1.0f, 1.0f);
      return true;
    case InputEvent::Kind::Joystick:
      s.joystick = {std::clamp(e.value.x, -1.0f, 1.0f), std::clamp(e.value.y, -1.0f, 1.0f)};
      return true;
    case InputEvent::Kind::Touch: {
      const int i = FindTouch(s, e.touchId);
      if (e.phase == TouchPhase::Began) {
        if (i < 0) {
          s.touches.push_back({e.touchId, e.value, {0, 0}, TouchPhase::Began});
          s.touchChanged.push_back(true);
          return true;
        }
        // The finger already began or ended in this frame. After an end, the next BeginFrameState
        // removes the old touch and the waiting event starts a fresh one.
        if (s.touchChanged[static_cast<std::size_t>(i)]) return false;
        // Already down: a second "began" is a move.
      }
      if (i < 0) return true;  // moved or ended without a touch: nothing to change
      Touch& t = s.touches[static_cast<std::size_t>(i)];
      const bool changed = s.touchChanged[static_cast<std::size_t>(i)];
      if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled) {
        // A tap that begins and ends within one batch is spread over two frames. Moves don't set
        // the flag, so a move and an end can share a frame.
        if (changed) return false;
        t.deltaPosition += e.value - t.position;
        t.position = e.value;
        t.phase = e.phase;
        s.touchChanged[static_cast<std::size_t>(i)] = true;
        return true;
      }
      if (changed && t.phase == TouchPhase::Began) return false;  // let the touch be seen beginning first
      // Added up rather than assigned, so several moves in one frame give the whole distance: x 10
      // to 14 to 17 leaves a delta of 7.
      t.deltaPosition += e.value - t.position;
      t.position = e.value;
      t.phase = TouchPhase::Moved;
      return true;
    }
  }
  return true;
}

// Has to run before new events are applied, as it wipes every edge. Held keys and buttons survive
// it.
void BeginFrameState(State& s) {
  s.down.fill(false);
  s.up.fill(false);
  s.changed.fill(false);
  s.buttonDown.fill(false);
  s.buttonUp.fill(false);
  s.buttonChanged.fill(false);
  s.anyDown = false;
  // Compacts the list in place, keeping the order. Ended and canceled touches were visible for one
  // frame and are dropped here; the others turn stationary until an event moves them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.touches.size(); ++i) {
    Touch t = s.touches[i];
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0, 0};
    s.touches[kept] = t;
    s.touchChanged[kept] = false;
    ++kept;
  }
  // Both vectors are cut to the same length, since they are indexed together.
  s.touches.resize(kept);
  s.touchChanged.resize(kept);
}

void UpdateAxes(State& s, float dt) {
  for (std::size_t a = 0; a < s.axes.size(); ++a) {
    AxisState& axis = s.axes[a];
    // Opposite keys cancel out, and two keys for the same direction sum to 2 before the clamp
    // brings them back to 1.
    float keys = 0;
    for (KeyCode k : kAxes[a].positive)
      if (s.held[KeyIndex(k)]) keys += 1;
    for (KeyCode k : kAxes[a].negative)
      if (s.held[KeyIndex(k)]) keys -= 1;
    keys = std::clamp(keys, -1.0f, 1.0f);
    // The stronger source wins and a tie goes to the keys: fed 0.5 with D held gives 1, fed -0.3
    // with no keys gives -0.3.
    axis.raw = std::fabs(axis.fed) > std::fabs(keys) ? axis.fed : keys;
    if (axis.raw != 0) {
      // With snap, a reversal starts from zero instead of first working off the old direction. At
      // sensitivity 3 and dt 0.1, going from 0.8 towards -1 gives -0.3; without snap it gives 0.5.
      if (s.settings.snap && axis.smoothed != 0 && (axis.smoothed > 0) != (axis.raw > 0)) axis.smoothed = 0;
      axis.smoothed = MoveTowards(axis.smoothed, axis.raw, s.settings.sensitivity * dt);
    } else {
      axis.smoothed = MoveTowards(axis.smoothed, 0, s.settings.gravity * dt);
    }
  }
}

const AxisState* FindAxis(std::string_view name) {
  const int i = Input::AxisIndex(name);
  State& s = S();
  if (i >= 0) return &s.axes[static_cast<std::size_t>(i)];
  // The insertion succeeds only the first time, so a misspelt name polled every frame is logged
  // once until Reset.
  if (s.reportedAxes.insert(std::string(name)).second)
    Console::Error("Input: there is no axis '" + std::string(name) +
                   "'; the axes are \"Horizontal\" and \"Vertical\"");
  return nullptr;
}

// The keys are kept from the game (something covers it and the reader is not the cover).
bool KeysWithheld() {
  // Withholding happens on reading: events are still applied underneath, so the held state is
  // current when the cover goes away.
  const State& s = S();
  return s.gameCovered && s.coverReads == 0;
}

}  // namespace

bool Input::GetKey(KeyCode key) { return !KeysWithheld() && S().held[KeyIndex(key)] && KeyIndex(key) != 0; }
bool Input::GetKeyDown(KeyCode key) {
  return !KeysWithheld() && S().down[KeyIndex(key)] && KeyIndex(key) != 0;
}
bool Input::GetKeyUp(KeyCode key) { return !KeysWithheld() && S().up[KeyIndex(key)] && KeyIndex(key) != 0; }
bool Input::anyKey() {
  // Slot 0 is skipped because it stands for no key.
  const State& s = S();
  return !KeysWithheld() && std::any_of(s.held.begin() + 1, s.held.end(), [](bool b) { return b; });
}
bool Input::anyKeyDown() { return !KeysWithheld() && S().anyDown; }

void Input::SetGameCovered(bool covered) { S().gameCovered = covered; }
bool Input::gameCovered() { return S().gameCovered; }
// A count rather than a flag, so nested scopes work and the inner one ending doesn't cut off the
// outer.
Input::CoverReads::CoverReads() { ++S().coverReads; }
Input::CoverReads::~CoverReads() { --S().coverReads; }

std::string_view Input::AxisName(int index) {
  return index >= 0 && index < kAxisCount ? std::string_view(kAxes[index].name) : std::string_view();
}

void Input::SetObserver(std::function<void(const InputEvent&)> observer) { Observer() = std::move(observer); }

int Input::AxisIndex(std::string_view axisName) {
  for (int i = 0; i < kAxisCount; ++i)
    if (kAxes[i].name == axisName) return i;
  return -1;
}

float Input::GetAxis(std::string_view axisName) {
  // Looked up before the cover is checked, so a wrong name is reported even while the game is
  // covered.
  const AxisState* a = FindAxis(axisName);
  return a && !KeysWithheld() ? a->smoothed : 0.0f;
}

float Input::GetAxisRaw(std::string_view axisName) {
  const AxisState* a = FindAxis(axisName);
  return a && !KeysWithheld() ? a->raw : 0.0f;
}

// Mouse and touch reads don't consult the cover state, unlike keys, axes and the virtual joystick.
Vector2 Input::mousePosition() { return S().mouse; }
bool Input::GetMouseButton(int button) { return ValidButton(button) && S().buttonHeld[std::size_t(button)]; }
bool Input::GetMouseButtonDown(int button) {
  return ValidButton(button) && S().buttonDown[std::size_t(button)];
}
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && S().buttonUp[std::size_t(button)]; }

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
Touch Input::GetTouch(int index) {
  const auto& t = S().touches;
  if (index < 0 || static_cast<std::size_t>(index) >= t.size()) {
    Console::Error("Input::GetTouch: index " + std::to_string(index) + " is out of range (" +
                   std::to_string(t.size()) + " touches)");
    return {};
  }
  return t[static_cast<std::size_t>(index)];
}
const std::vector<Touch>& Input::touches() { return S().touches; }

// Takes effect at once, without the queue, whereas a Joystick event waits for Update. Both clamp
// each component to -1 to 1.
void Input::SetVirtualJoystick(float x, float y) {
  S().joystick = {std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f)};
}
Vector2 Input::virtualJoystick() { return KeysWithheld() ? Vector2{0, 0} : S().joystick; }

// May be called from a thread other than the one running Update; the event becomes visible at a
// later Update.
void Input::Feed(const InputEvent& event) {
  State& s = S();
  std::lock_guard lock(s.queueMutex);
  s.queued.push_back(event);
}

void Input::FeedKey(KeyCode key, bool down) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key = key;
  e.down = down;
  Feed(e);
}

void Input::FeedMouseButton(int button, bool down) {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseButton;
  e.button = button;
  e.down = down;
  Feed(e);
}

void Input::FeedMousePosition(Vector2 pixels) {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseMove;
  e.value = pixels;
  Feed(e);
}

void Input::FeedAxis(std::string_view axisName, float value) {
  const int axis = AxisIndex(axisName);
  if (axis < 0) {
    FindAxis(axisName);  // reports it
    return;
  }
  InputEvent e;
  e.kind = InputEvent::Kind::Axis;
  e.axis = axis;
  // Passed on unclamped; Apply limits it to -1 to 1. The value then stays in force until another
  // one is fed.
  e.value = {value, 0};
  Feed(e);
}

void Input::FeedTouch(int fingerId, TouchPhase phase, Vector2 pixels) {
  InputEvent e;
  e.kind = InputEvent::Kind::Touch;
  e.touchId = fingerId;
  e.phase = phase;
  e.value = pixels;
  Feed(e);
}

AxisSettings Input::axisSettings() { return S().settings; }
void Input::SetAxisSettings(const AxisSettings& settings) { S().settings = settings; }

void Input::Update(float unscaledDeltaTime) {
  State& s = S();
  BeginFrameState(s);
  {
    std::lock_guard lock(s.queueMutex);
    // Events left from the last frame are already at the front, so everything is applied in the
    // order it was fed.
    s.work.insert(s.work.end(), s.queued.begin(), s.queued.end());
    // The observer sees each event once, when it leaves the queue, even if applying it is put off.
    // It runs under the queue lock, so it must not call Feed: the mutex is not recursive.
    if (const auto& observe = Observer())
      for (const InputEvent& e : s.queued) observe(e);
    s.queued.clear();
  }
  // Stops at the first event that must wait, even if later ones concern other keys. A down, A up,
  // B down gives A down in this frame, then A up and B down in the next.
  std::size_t applied = 0;
  while (applied < s.work.size() && Apply(s, s.work[applied])) ++applied;
  s.work.erase(s.work.begin(), s.work.begin() + static_cast<std::ptrdiff_t>(applied));
  // A negative step would push the smoothed values away from their targets, so it counts as 0.
  UpdateAxes(s, std::max(0.0f, unscaledDeltaTime));
}

std::function<void(const InputEvent&)>& Input::Observer() {
  static std::function<void(const InputEvent&)> observer;
  return observer;
}

void Input::Reset() {
  State& s = S();
  {
    std::lock_guard lock(s.queueMutex);
    s.queued.clear();
  }
  s.work.clear();
  s.held.fill(false);
  s.buttonHeld.fill(false);
  BeginFrameState(s);
  s.touches.clear();
  s.touchChanged.clear();
  s.mouse = {0, 0};
  s.joystick = {0, 0};
  s.axes = {};
  s.settings = AxisSettings{};
  s.reportedAxes.clear();
  // coverReads is left out on purpose: live scopes still decrement it when they end, and zeroing
  // it here would take it below zero. The observer stays installed too.
  s.gameCovered = false;
}

}  // namespace engine
