#pragma once
// The in-game inspector's state: whether the developer overlay is open (its key,
// F1, toggles it), the object shown, and where the window's view last laid out its
// editable fields (so automation can click them). The view itself belongs to the
// window front end; it lists objects, fields, stored keys, log lines, outside-service
// events and frame statistics through the same registry the scene files use.
//
// One inspector serves for as long as the game runs: the first one made survives
// scene loads and later copies remove themselves.
#include <string>
#include <vector>

#include "platform/core/registry.h"

namespace lifespan {

// A widget of the view, in window pixels (x right, y down).
struct InspectorWidget {
  std::string id;  // "Path/To/Object:Component.field", or a fixed name
  Vec2 min{0, 0}, max{0, 0};
};

template <>
struct FieldCodec<InspectorWidget> {
  static const char* typeName() { return "inspector widget"; }
  static Json write(const InspectorWidget& w) {
    return {{"id", w.id}, {"rect", Json::array({w.min.x, w.min.y, w.max.x, w.max.y})}};
  }
  static std::string read(const Json&, InspectorWidget&, FieldContext&) { return "widgets are read-only"; }
};

class Inspector : public Component {
 public:
  static Inspector* instance();

  bool open = false;
  std::string toggleKey = "F1";
  Ref<GameObject> selected;
  // Only the title bar shows, so the scene (and what probes draw) is seen whole.
  bool collapsed = false;
  // Probes draw when their object is shown; this draws them all.
  bool drawAllProbes = false;
  // Filled by the view each frame it draws; kept while closed.
  std::vector<InspectorWidget> widgets;

  void Toggle();
  // Shows the object at `path`; false when there is none.
  bool Select(const std::string& path);

  static void bind(ClassBuilder<Inspector>& b);

 protected:
  void awake() override;
  void update() override;
  void onDestroy() override;

 private:
  void syncOverlay();
};

}  // namespace lifespan
