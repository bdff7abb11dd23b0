/*
 * Keeps one inspector per runtime and pushes its state into the gizmo system. Toggle and Select
 * change fields and push at once; update handles the key and pushes again, so the fields here are
 * the source and the gizmo system follows them.
 */
#include "devtools/inspector.h"

#include "platform/core/gizmos.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"

namespace lifespan {

namespace {
struct InspectorStatics {
  Ref<Inspector> instance;
};
}  // namespace

Inspector* Inspector::instance() { return Runtime::current().statics<InspectorStatics>().instance.get(); }

void Inspector::awake() {
  auto& s = runtime().statics<InspectorStatics>();
  if (Inspector* first = s.instance.get(); first && first != this) {
    // Removes the whole object of a later copy, not just the component.
    runtime().destroy(&gameObject());
    return;
  }
  s.instance = Ref<Inspector>(this);
  if (!gameObject().transform().parent()) runtime().dontDestroyOnLoad(gameObject());
}

// A copy that removes itself is not the registered instance, so its end leaves the overlay on.
void Inspector::onDestroy() {
  if (Gizmos* g = runtime().findSystem<Gizmos>(); g && instance() == this) g->setEnabled(false);
}

void Inspector::Toggle() {
  open = !open;
  syncOverlay();
}

// A failed lookup keeps the previous selection.
bool Inspector::Select(const std::string& path) {
  GameObject* o = runtime().find(path);
  if (!o || o->destroyed()) return false;
  selected = Ref<GameObject>(o);
  syncOverlay();
  return true;
}

void Inspector::syncOverlay() {
  Gizmos& g = runtime().system<Gizmos>();
  if (g.enabled() != open) g.setEnabled(open);
  g.selected = selected;
  g.drawAll = drawAllProbes;
}

void Inspector::update() {
  if (!toggleKey.empty() && runtime().system<Input>().keyDown(toggleKey)) Toggle();
  // Fields may be changed from the view or the driver between frames.
  Gizmos* g = runtime().findSystem<Gizmos>();
  // The second condition covers a field set to closed from outside: the overlay is still enabled
  // then and needs one more sync to go off.
  if (open || (g && g->enabled())) syncOverlay();
}

void Inspector::bind(ClassBuilder<Inspector>& b) {
  b.field("open", &Inspector::open)
      .field("toggleKey", &Inspector::toggleKey)
      .field("selected", &Inspector::selected)
      .field("collapsed", &Inspector::collapsed)
      .field("drawAllProbes", &Inspector::drawAllProbes)
      .property("widgets", [](const Inspector& i) { return i.widgets; })
      .op("Toggle", &Inspector::Toggle)
      .op("Select", &Inspector::Select);
}

LIFESPAN_COMPONENT(Inspector)

}  // namespace lifespan
