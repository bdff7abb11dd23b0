/*
 * Draws the inspector window over the game with Dear ImGui and lets it change the running game.
 * Events come in through handleEvent, which feeds the GUI and answers whether the GUI claims them;
 * draw then builds one GUI frame of five tabs and renders it at once. Both do nothing while the
 * Inspector is absent or closed, and both go through started(), which creates the GUI on first
 * use. Edited fields are written by apply and operation buttons run through call, and the two
 * share the error text shown in the Scene tab. The Inspector object holds the open flag, the
 * selection, the folded state and the rectangles of the widgets drawn last.
 */
#include "app/overlay/imgui_overlay.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devtools/inspector.h"
#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"

namespace lifespan {
namespace {

// The Log tab lays its lines out anew each frame, so this bound keeps its cost from growing with
// the log.
constexpr int kLogLines = 200;
constexpr int kEvents = 100;

// JSON as it is edited: strings without their quotes, everything else as JSON.
std::string editText(Json v) {
  // The quotes are gone here, so whoever reads the edited text back must make it a JSON string
  // again, as component() does.
  if (v.is_string()) return v.get<std::string>();
  // This changes the value in place, which is why v is taken by copy.
  tidyFloats(v);
  return dumpJson(v);
}

// Starts in a state where neither ready_ nor failed_ is set; the first call of started() sets
// exactly one of them, and it stays set.
class ImguiOverlay final : public DeveloperOverlay {
 public:
  // Takes down what started() built, in reverse order: renderer, window backend, context. After a
  // failed start the GUI context is already gone, so only ready_ counts. The renderer deletes GL
  // objects, so the window's GL context must still be current here.
  ~ImguiOverlay() override {
    if (!ready_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }

  // The GUI starts the first time the inspector opens: most sessions never open it,
  // and starting it would delay the first frame by a millisecond or more.
  bool init(void* window, void* context, bool gles, std::string&) override {
    // Only keeps what started() needs later, so it cannot fail and leaves the error string alone.
    window_ = static_cast<SDL_Window*>(window);
    context_ = context;
    gles_ = gles;
    return true;
  }

  // True once the GUI runs on the window's context; a failure is told once.
  bool started() {
    // The first attempt decides for good: after a failure ready_ is still false, so later calls
    // return false at once and do not try again each frame.
    if (ready_ || failed_) return ready_;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the layout is fixed; nothing to save
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Alpha = 0.94f;
    // The shader version line must fit the kind of context: GLSL ES 3.00 on OpenGL ES, GLSL 3.30
    // core on the desktop.
    if (!ImGui_ImplSDL2_InitForOpenGL(window_, context_) ||
        !ImGui_ImplOpenGL3_Init(gles_ ? "#version 300 es" : "#version 330 core")) {
      Log::warning("The inspector is not available: the GUI library did not start on this context");
      ImGui::DestroyContext();
      failed_ = true;
      return false;
    }
    ready_ = true;
    return true;
  }

  // Returns true when the GUI claims the event, so that the game should not act on it too.
  bool handleEvent(Runtime&, const void* event) override {
    Inspector* in = Inspector::instance();
    // started() comes last in this test, so events that arrive while the inspector is closed do
    // not create the GUI.
    if (!in || !in->open || !started()) return false;
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    // The inspector's own key always reaches the game, which toggles it.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1) return false;
    // The GUI reads keys as held or not when its frame begins, so a key that goes
    // down and up between two frames (a quick tap) would never be seen: its release
    // waits for the frame after.
    if (e.type == SDL_KEYDOWN && pressedThisFrame_.size() < 64) pressedThisFrame_.push_back(e.key.keysym.scancode);
    // For a tap between two frames, the press goes to the GUI now and the release into
    // lateReleases_. The next draw sees the key held, then hands over the release for the frame
    // after it.
    if (e.type == SDL_KEYUP &&
        std::find(pressedThisFrame_.begin(), pressedThisFrame_.end(), e.key.keysym.scancode) != pressedThisFrame_.end()) {
      if (lateReleases_.size() < 64) lateReleases_.push_back(e);
      return ImGui::GetIO().WantCaptureKeyboard;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
    // The GUI works out these capture flags when a frame begins, so the answer reflects the last
    // frame drawn, not this event.
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT: return io.WantCaptureKeyboard;
      // Other events, such as those of the window, reach the GUI above and still go on to the
      // game.
      default: return false;
    }
  }

  void draw(Runtime& rt, const OverlayStats& stats) override {
    Inspector* in = Inspector::instance();
    if (!in || !in->open) {
      // SDL sends typed text only while text input is on. wasOpen_ limits the start and stop calls
      // to the moments the inspector opens and closes.
      if (wasOpen_) SDL_StopTextInput();
      wasOpen_ = false;
      return;
    }
    if (!started()) return;
    if (!wasOpen_) SDL_StartTextInput();
    wasOpen_ = true;
    // Both backends must go before ImGui::NewFrame: they supply the display size, the time step
    // and the mouse state that it reads.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // remember() fills this list again during the frame, so it describes only what is drawn now;
    // on a tab other than Scene, or with the window folded, it stays empty.
    in->widgets.clear();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(size.x, size.y * 0.6f), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.85f);
    // The field and the title bar's arrow both fold it; whichever changed last wins.
    if (in->collapsed != shownCollapsed_) ImGui::SetNextWindowCollapsed(in->collapsed, ImGuiCond_Always);
    // Begin returns false when the window is folded, yet ImGui::End must be called either way. The
    // tab calls differ: their End goes only with a Begin that returned true.
    const bool visible = ImGui::Begin("Inspector (F1)", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    // Storing both values lets the next frame tell who changed what. If code sets collapsed to
    // true while shownCollapsed_ is false, they differ and the fold is forced; a click on the
    // arrow updates both here and forces nothing.
    in->collapsed = shownCollapsed_ = ImGui::IsWindowCollapsed();
    if (visible) {
      if (ImGui::BeginTabBar("tabs")) {
        if (ImGui::BeginTabItem("Scene")) {
          scene(rt, *in);
          ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Store")) {
          store(rt);
          ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Log")) {
          log();
          ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Events")) {
          events();
          ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Frame")) {
          frame(rt, stats);
          ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
      }
    }
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // On OpenGL ES the GUI's renderer asks for a desktop-only state and leaves an
    // error behind; the game's own checks must not take it for theirs.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // The frame just rendered has seen these presses, so the held-back releases can go in now and
    // the next frame sees the keys up.
    pressedThisFrame_.clear();
    for (const SDL_Event& e : lateReleases_) ImGui_ImplSDL2_ProcessEvent(&e);
    lateReleases_.clear();
  }

 private:
  // Reads the rectangle of the item submitted last, so it must be called right after its widget,
  // before another one is added.
  void remember(Inspector& in, std::string id) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    in.widgets.push_back({std::move(id), Vec2(a.x, a.y), Vec2(b.x, b.y)});
  }

  // Draws one object and, if its node is open, its children by recursion. A destroyed or hidden
  // object is left out together with its whole subtree.
  void tree(Inspector& in, GameObject& o) {
    if (o.destroyed() || o.hiddenInHierarchy()) return;
    // A level not built yet still opens; opening it builds it (as inactive as it is).
    const bool unbuilt = o.childrenDeferred();
    // A leaf is drawn with NoTreePushOnOpen, so it must return before TreePop; an unbuilt object
    // has no children yet but must keep its arrow.
    const bool leaf = o.transform().childCount() == 0 && !unbuilt;
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (leaf) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (in.selected.get() == &o) flags |= ImGuiTreeNodeFlags_Selected;
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.6f, 0.6f, 1));
    // The object's address is the node's id, so siblings with the same name open and close
    // separately.
    const bool opened = ImGui::TreeNodeEx(&o, flags, "%s", o.name().c_str());
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only folds or unfolds; a click on the rest of the row selects.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) in.selected = Ref<GameObject>(&o);
    if (leaf || !opened) return;
    if (unbuilt) o.runtime().buildDeferredChildren(o);
    // Must be read after the build above, which is what gives a deferred object its children.
    const int kids = o.transform().childCount();
    for (int i = 0; i < kids; ++i) tree(in, o.transform().child(i)->gameObject());
    ImGui::TreePop();
  }

  void scene(Runtime& rt, Inspector& in) {
    ImGui::Checkbox("Draw every probe", &in.drawAllProbes);
    ImGui::SameLine();
    ImGui::Text("scene %s, frame %lld", rt.activeScene().name.c_str(), static_cast<long long>(rt.time().frameCount));
    // Measured before the tree's panel takes its 40 percent; the fields get whatever is left.
    const float h = ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("tree", ImVec2(0, h * 0.4f), true);
    for (GameObject* root : rt.roots()) tree(in, *root);
    ImGui::EndChild();
    ImGui::BeginChild("fields", ImVec2(0, 0), true);
    GameObject* o = in.selected.get();
    if (!o) {
      ImGui::TextDisabled("Click an object to see its components.");
    } else {
      const std::string path = o->path();
      bool active = o->activeSelf();
      ImGui::TextUnformatted(path.c_str());
      ImGui::SameLine();
      if (ImGui::Checkbox("active", &active)) o->setActive(active);
      for (auto& c : o->components())
        if (!c->destroyed() && c->classInfo()) component(in, *c, path);
    }
    ImGui::EndChild();
  }

  void component(Inspector& in, Component& c, const std::string& path) {
    const std::string cls(c.className());
    // The text after "##" is not shown but is part of the id, so two components of one class on
    // the same object fold separately.
    if (!ImGui::CollapsingHeader((cls + "##" + std::to_string(c.slotId().index)).c_str(),
                                 ImGuiTreeNodeFlags_DefaultOpen))
      return;
    ImGui::PushID(&c);
    for (const FieldInfo* f : c.classInfo()->allFields()) {
      const std::string id = path + ":" + cls + "." + f->name;
      Json value;
      // A getter that throws shows as "?" and the remaining fields are still drawn.
      try {
        value = f->get(c);
      } catch (...) {
        value = "?";
      }
      ImGui::PushID(f->name.c_str());
      // A field without a setter is shown as plain text and gets no entry in the widget list.
      if (!f->set) {
        ImGui::TextDisabled("%s", f->name.c_str());
        ImGui::SameLine(160);
        const std::string text = editText(value);
        ImGui::TextWrapped("%s", text.c_str());
      } else if (value.is_boolean()) {
        bool b = value.get<bool>();
        if (ImGui::Checkbox(f->name.c_str(), &b)) apply(c, *f, Json(b));
        remember(in, id);
      } else {
        ImGui::TextUnformatted(f->name.c_str());
        ImGui::SameLine(160);
        const std::string text = editText(value);
        char buf[512];
        // The buffer is filled from the field each frame. While a box is being edited the GUI
        // works on its own copy, so this does not overwrite the typing.
        std::snprintf(buf, sizeof buf, "%s", text.c_str());
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputText("##v", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
          std::string err;
          // The field's present value decides how the text is read: typing 12 gives the string
          // "12" in a string field and the number 12 in a numeric one. Text that does not parse
          // sets error_ and writes nothing.
          std::optional<Json> j = value.is_string() ? std::optional<Json>(Json(std::string(buf))) : parseJsonSafely(buf, err);
          if (j) apply(c, *f, *j);
          else error_ = f->name + ": " + err;
        }
        remember(in, id);
      }
      ImGui::PopID();
    }
    operations(in, c, path, cls);
    // error_ belongs to the whole overlay, so each unfolded component shows the latest one until
    // another write or call replaces it.
    if (!error_.empty()) ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s", error_.c_str());
    ImGui::PopID();
  }

  // The component's operations, base classes' included: a button each; one that takes
  // an argument reads it (as JSON) from the box beside it.
  void operations(Inspector& in, Component& c, const std::string& path, const std::string& cls) {
    // Ends the walk up the base classes after 64 steps.
    int guard = 0;
    bool first = true;
    for (const ClassInfo* k = c.classInfo(); k && guard < 64; k = k->base(), ++guard)
      for (const OperationInfo& op : k->operations) {
        ImGui::PushID(op.name.c_str());
        if (first) ImGui::Separator();
        first = false;
        if (op.arity == 1) {
          // The typed text lives in args_ because buf lasts only one frame; the key holds path,
          // class and operation, so the text is still there after another object was selected.
          std::string& arg = args_[path + ":" + cls + "." + op.name];
          char buf[256];
          std::snprintf(buf, sizeof buf, "%s", arg.c_str());
          ImGui::SetNextItemWidth(140);
          // Without the Enter flag this returns true on each edit, so the button finds the current
          // text even if Enter was never pressed.
          if (ImGui::InputText("##arg", buf, sizeof buf)) arg = buf;
          ImGui::SameLine();
        }
        if (ImGui::SmallButton(op.name.c_str())) call(c, op, path + ":" + cls + "." + op.name);
        remember(in, path + ":" + cls + "." + op.name + "()");
        ImGui::PopID();
      }
    if (!result_.empty()) ImGui::TextWrapped("%s", result_.c_str());
  }

  // Runs one operation. Both messages are cleared first, so an old result cannot pass for the
  // answer to this call.
  void call(Component& c, const OperationInfo& op, const std::string& key) {
    Json arg, result;
    error_.clear();
    result_.clear();
    if (op.arity == 1) {
      std::string err;
      const std::string& text = args_[key];
      std::optional<Json> j = parseJsonSafely(text, err);
      // A bare word is taken as a string, so a path or a name needs no quotes.
      arg = j ? *j : Json(text);
    }
    try {
      // The returned text is the error and an empty one means success; the operation's value comes
      // back through result.
      error_ = op.call(c, arg, result);
    } catch (const std::exception& e) {
      error_ = op.name + ": " + e.what();
    }
    if (error_.empty()) {
      tidyFloats(result);
      // A null result reads as "name done", a result of 5 as "name -> 5".
      result_ = op.name + (result.is_null() ? " done" : " -> " + dumpJson(result));
    }
  }

  // Errors arrive in two ways, as returned text or as an exception, and both end up in error_.
  void apply(Component& c, const FieldInfo& f, const Json& v) {
    try {
      error_ = writeField(c, f, v);
    } catch (const std::exception& e) {
      error_ = f.name + ": " + e.what();
    }
  }

  void store(Runtime& rt) {
    if (!ImGui::BeginTable("store", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) return;
    for (auto& [k, v] : rt.store().all()) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextUnformatted(k.c_str());
      ImGui::TableSetColumnIndex(1);
      ImGui::Text("%d", v);
    }
    ImGui::EndTable();
  }

  void log() {
    const auto& lines = Log::lines();
    // The sizes are unsigned, so the comparison must come first: with 50 lines, 50 - 200 would
    // wrap to a huge index. With 250 lines the loop starts at 50.
    const size_t from = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
    for (size_t i = from; i < lines.size(); ++i) {
      const LogLine& l = lines[i];
      const ImVec4 colour = l.level == LogLevel::Error     ? ImVec4(1, 0.45f, 0.45f, 1)
                            : l.level == LogLevel::Warning ? ImVec4(1, 0.85f, 0.4f, 1)
                                                           : ImVec4(0.85f, 0.85f, 0.85f, 1);
      ImGui::PushStyleColor(ImGuiCol_Text, colour);
      ImGui::TextWrapped("%s", l.text.c_str());
      ImGui::PopStyleColor();
    }
  }

  void events() {
    for (const Json& e : EventLog::recent(kEvents)) {
      const std::string text = dumpJson(e);
      ImGui::TextWrapped("%s", text.c_str());
    }
  }

  void frame(Runtime& rt, const OverlayStats& s) {
    const Time& t = rt.time();
    ImGui::Text("%dx%d pixels, frame %lld", s.width, s.height, static_cast<long long>(t.frameCount));
    // A frame time of 0 shows a rate of 0 instead of dividing by it; 0.02 s reads as 20.00 ms and
    // 50 per second.
    ImGui::Text("frame time %.2f ms (%.0f per second)", s.frameSeconds * 1000, s.frameSeconds > 0 ? 1 / s.frameSeconds : 0.0f);
    ImGui::Text("game step %.3f ms, scene walk %.3f ms, draw submission %.3f ms", s.stepMs, s.collectMs, s.submitMs);
    ImGui::Text("heap allocations in the last frame: %llu", static_cast<unsigned long long>(s.frameAllocations));
    ImGui::Text("time %.2f s, time scale %.2f, target %d per second", t.time, t.timeScale, t.targetFrameRate);
    ImGui::Text("components %zu", rt.componentCount());
  }

  // The window and its GL context belong to the caller; this class never frees them.
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = false;
  bool ready_ = false, failed_ = false;
  bool wasOpen_ = false;
  bool shownCollapsed_ = false;
  std::string error_, result_;
  // What was typed as each operation's argument, by "path:Class.operation".
  std::map<std::string, std::string> args_;
  std::vector<SDL_Scancode> pressedThisFrame_;
  std::vector<SDL_Event> lateReleases_;
};

}  // namespace

std::unique_ptr<DeveloperOverlay> createImguiOverlay() { return std::make_unique<ImguiOverlay>(); }

}  // namespace lifespan
