// The bars' saved layout as the profile may hold it, over arbitrary bytes:
// each bar's "Dock", "Floating", "Float", "Visible" and "Buttons" values
// read back and applied to a dock layout, which is then laid out and hit
// by the pointer; each text also as the personalised menus' usage (which
// then shortens a menu) and as the ribbon's quick-access toolbar. Input:
// texts separated by zero bytes, five per bar.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/framework/BarDock.h"
#include "viewer/framework/PersonalMenus.h"
#include "viewer/framework/Profile.h"
#include "viewer/framework/QuickAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!data) return 0;
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      texts.emplace_back();
    else
      texts.back() += (char)data[i];
  }
  fw::Profile profile(std::make_unique<fw::MemoryProfileStore>());
  const char* names[5] = {"Dock", "Floating", "Float", "Visible", "Buttons"};
  uint32_t bars = (uint32_t)(texts.size() + 4) / 5;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string section = "Toolbar-" + std::to_string(1 + i / 5);
    const char* name = names[i % 5];
    // Numbers as numbers where they read as one, as a damaged registry might not.
    if ((i % 5 == 1 || i % 5 == 3) && !texts[i].empty() && texts[i].size() < 10 &&
        texts[i].find_first_not_of("0123456789") == std::string::npos)
      profile.writeInt(section, name, std::stoi(texts[i]));
    else
      profile.writeString(section, name, texts[i]);
  }
  fw::BarDockLayout layout;
  for (uint32_t id = 1; id <= bars; ++id) {
    layout.append(id);
    fw::BarPlacement p;
    if (fw::BarPlacement::load(profile, id, &p)) layout.dock(id, p.side, p.row, false, p.offset);
    fw::ToolbarLayout buttons({1, 2, 0, 3});
    buttons.load(profile, id);
  }
  auto extent = [](uint32_t id, bool vertical) {
    return fw::BarExtent{(int)(id % 7) * 20, vertical ? 30 : 26};
  };
  layout.settle(extent);
  fw::DockGeometry g;
  g.right = 640;
  g.bottom = 480;
  for (int s = 0; s < 4; ++s) {
    fw::BarSide side = (fw::BarSide)s;
    g.rowDepths[s] = layout.layoutSide(side, fw::isVerticalSide(side) ? 400 : 640, extent).rowDepths;
  }
  for (int y = -30; y < 520; y += 37)
    for (int x = -30; x < 680; x += 53) {
      fw::DropTarget t = fw::dropTarget(g, {x, y}, 10, 4, false);
      if (!t.floating) layout.drop(1, t.side, t.row, t.newRow, t.offset, extent);
    }
  std::vector<int> widths;
  for (const std::string& t : texts) widths.push_back((int)t.size() % 60);
  fw::wrapButtons(widths, 50);
  fw::MenuUsage usage;
  usage.setAlwaysShown({57601, 57665});
  std::vector<fw::MenuItemInfo> menu;
  for (const std::string& t : texts) {
    usage.setRecentText(t);
    fw::Profile p(std::make_unique<fw::MemoryProfileStore>());
    p.writeString("Ribbon", "QuickAccess", t);
    fw::QuickAccessList quick({57601, 32776});
    quick.load(p, {57601, 32776, 57643, 57644, 1, 2, 3});
    fw::MenuItemInfo item;
    item.kind = t.empty() ? fw::MenuItemInfo::Kind::separator : fw::MenuItemInfo::Kind::command;
    item.id = t.empty() ? 0 : (uint32_t)(unsigned char)t[0];
    menu.push_back(item);
  }
  bool hidden = false;
  fw::shortMenuItems(menu, usage, &hidden);
  return 0;
}
