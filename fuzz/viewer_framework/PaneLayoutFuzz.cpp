// The kept pane layout read back from arbitrary bytes; whatever is
// accepted must lay out inside the client, keep the view and write the
// same text again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/framework/PaneDock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  std::string text(reinterpret_cast<const char*>(data), size);
  PaneDockLayout l;
  if (!l.fromText(text, {32825, 32827, 40000}, {{0, 0, 1024, 768}})) return 0;
  const DockBox client{0, 0, 640, 480};
  PaneDockLayout::Arrangement a = l.arrange(client, [](uint32_t) { return 60; });
  if (a.view.width() < 0 || a.view.height() < 0) __builtin_trap();
  for (const PaneDockLayout::Placed& p : a.docked)
    if (p.rect.left < 0 || p.rect.top < 0 || p.rect.right > 640 || p.rect.bottom > 480) __builtin_trap();
  for (const DockGroup& g : l.groups())
    if (g.mode == GroupMode::floating && (g.floatRect.left < 0 || g.floatRect.bottom > 768)) __builtin_trap();
  for (const DockMarker& m : l.markers(a, 320, 240, l.groups().front().id)) l.previewRect(l.groups().front().id, m.target, client, nullptr);
  PaneDockLayout again;
  if (!again.fromText(l.toText(), {32825, 32827, 40000}, {{0, 0, 1024, 768}}) || again.toText() != l.toText())
    __builtin_trap();
  return 0;
}
