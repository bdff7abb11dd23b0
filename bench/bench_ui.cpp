// Cost of resolving a pointer press against a screen full of buttons.
#include <benchmark/benchmark.h>

#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_events.h"

namespace lifespan {
namespace {

// 200 buttons in a 10 x 20 grid inside two nested panels, each with an image.
void BM_ResolvePressAmong200Buttons(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  GameObject& canvas = rt.createObject("Canvas");
  canvas.addComponent<Canvas>();
  canvas.addComponent<CanvasScaler>();
  canvas.addComponent<RectTransform>();
  GameObject& panel = rt.createObject("Panel", &canvas.transform());
  auto* pr = panel.addComponent<RectTransform>();
  // Opposite corner anchors with a zero sizeDelta make the panel fill its parent, and the grid
  // below does the same, so button anchors are fractions of the whole canvas.
  pr->anchorMin = {0, 0};
  pr->anchorMax = {1, 1};
  pr->sizeDelta = {0, 0};
  GameObject& grid = rt.createObject("Grid", &panel.transform());
  auto* gr = grid.addComponent<RectTransform>();
  gr->anchorMin = {0, 0};
  gr->anchorMax = {1, 1};
  gr->sizeDelta = {0, 0};
  for (int i = 0; i < 200; ++i) {
    GameObject& b = rt.createObject("B" + std::to_string(i), &grid.transform());
    auto* r = b.addComponent<RectTransform>();
    // Equal anchors pin each button to the centre of its cell: button 0 at (0.05, 0.025), button
    // 199 at (0.95, 0.975).
    r->anchorMin = r->anchorMax = {(float(i % 10) + 0.5f) / 10, (float(i / 10) + 0.5f) / 20};
    r->sizeDelta = {90, 80};
    b.addComponent<Image>();
    b.addComponent<Button>();
  }
  UiEvents& ui = rt.system<UiEvents>();
  rt.step(1.0f / 60);
  int hits = 0;
  for (auto _ : state) {
    // On a canvas of 1080 by 1920 this is the centre of button 94 (column 4, row 9). The shift of
    // 0 to 6 varies the query yet stays within the button's half width of 45.
    Button* b = ui.buttonAt({486 + float(hits % 7), 912});
    hits += b ? 1 : 0;
    benchmark::DoNotOptimize(b);
  }
  // Without a single hit the loop would have timed misses only, so the figure is rejected.
  if (hits == 0) state.SkipWithError("no button was found");
}
BENCHMARK(BM_ResolvePressAmong200Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
