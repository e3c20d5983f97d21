// What the user made of the bars, without windows: the buttons of a
// customisable toolbar (with its reset to the resource's buttons) and the
// side, size and visibility of a docking pane, each kept in the profile as
// a short text that is checked when read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class Profile;

// Reads "n1,n2,...": exactly count decimal integers (a leading minus
// allowed), each of at most seven digits. False on anything else.
bool parseIntList(const std::string& text, int count, int* out);

// Buttons of a toolbar as command ids, 0 for a separator.
class ToolbarLayout {
 public:
  ToolbarLayout() = default;
  explicit ToolbarLayout(std::vector<uint32_t> defaults) : defaults_(defaults), buttons_(std::move(defaults)) {}
  const std::vector<uint32_t>& buttons() const { return buttons_; }
  const std::vector<uint32_t>& defaults() const { return defaults_; }
  // Inserts before index (at the end when index is past it).
  void insert(size_t index, uint32_t id);
  bool remove(size_t index);
  // Moves the button at from so that it ends at position to.
  bool move(size_t from, size_t to);
  // Moves the button at from to where a drop before the button at index
  // `before` (the size: the end) puts it; false when that changes nothing
  // (its own place, either side of itself) or an index is out of range.
  bool moveBefore(size_t from, size_t before);
  void reset() { buttons_ = defaults_; }
  bool isDefault() const { return buttons_ == defaults_; }
  // "id,id,0,id"; empty for no buttons.
  std::string toText() const;
  // False (and no change) unless text is a list of decimal ids below
  // 65536 of at most 256 entries.
  bool fromText(const std::string& text);
  // Section "Toolbar-<barId>", value "Buttons"; a missing or broken value
  // leaves the defaults. User toolbars also keep "Name".
  void save(Profile& profile, uint32_t barId) const;
  bool load(Profile& profile, uint32_t barId);

 private:
  std::vector<uint32_t> defaults_;
  std::vector<uint32_t> buttons_;
};

// A button's box on its bar, in the bar's coordinates.
struct ButtonBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};
// Where a button dropped at (x, y) goes among a bar's buttons (their boxes
// in order; an empty box for one not shown): before the shown button
// nearest the point when the point lies in its first half (its upper half
// in a column), else after it. 0 when no button is shown.
size_t buttonDropIndex(const std::vector<ButtonBox>& boxes, int x, int y, bool column);

enum class PaneSide { left = 0, right = 1 };

struct PaneState {
  PaneSide side = PaneSide::left;
  int size = 160;  // width in pixels
  bool visible = true;
  // Sizes are kept between minSize and maxSize.
  static constexpr int minSize = 40;
  static constexpr int maxSize = 2000;
  // Section "Pane-<paneId>", values "Side", "Size", "Visible"; values out
  // of range fall back to the defaults given.
  void save(Profile& profile, uint32_t paneId) const;
  static PaneState load(Profile& profile, uint32_t paneId, const PaneState& defaults);
};

// The main frame's placement between runs: its restored rectangle in
// screen coordinates and whether it was maximized.
struct FramePlacement {
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box& o) const {
      return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
  };
  Box rect;
  bool maximized = false;
  // Section "Workspace", values "MainWindowRect" ("left,top,right,bottom")
  // and "MainWindowMaximized"; nothing (the system's default placement)
  // when missing or not a rectangle of at least minSize by minSize.
  static constexpr int minSize = 100;
  void save(Profile& profile) const;
  static bool load(Profile& profile, FramePlacement* out);
  // The rectangle moved (and shrunk where it is larger) into the work
  // area it overlaps most, or the nearest one when it overlaps none, so a
  // frame saved on a monitor that is gone comes back on screen.
  static Box onScreen(const Box& rect, const std::vector<Box>& workAreas);
  // A frame whose top left corner lies where another frame of the
  // program stands (a second start takes the same saved placement) moves
  // down and right by step until its corner is free, as the system
  // cascades new windows; a step that would take it past the work area's
  // right or bottom edge starts again at the area's top left corner.
  static Box cascaded(const Box& rect, const std::vector<Box>& others, const Box& workArea, int step);
};

}  // namespace fw
