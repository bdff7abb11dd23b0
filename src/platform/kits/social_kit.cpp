/*
 * Queues the results of service calls in next_ and delivers them from frame(), so callbacks run
 * after the call that caused them has returned. The constructor builds the friends page hidden;
 * opening and closing it change the object at once, while the matching visibility callback waits
 * for the next frame(). The page stays shut until the completion queued by Init() has run.
 */
#include "platform/kits/social_kit.h"

#include "platform/core/event_log.h"
#include "platform/kits/kit_screens.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

SocialKit& socialKit() { return Runtime::current().system<SocialService>().kit(); }

DesktopSocialKit::DesktopSocialKit(Runtime& rt) : rt_(rt) {
  rt_.beginBatch();
  GameObject& root = rt_.createObject("SocialKit");
  rt_.dontDestroyOnLoad(root);
  GameObject& screen = kitCanvas(rt_, root, "Screen", 1080);
  GameObject& page = kitChild(rt_, screen, "Page");
  kitRect(page, {0, 0}, {1, 1}, {0, 0});
  kitImage(page, {0.23f, 0.35f, 0.6f, 1});
  Button* blocker = page.addComponent<Button>();
  blocker->interactable = false;
  blocker->disabledColor = Color::white();
  kitLabel(rt_, page, "Title", "Friends", 96, {0.5f, 0.75f});
  kitLabel(rt_, page, "Line", "None of your friends plays yet", 46, {0.5f, 0.6f});
  kitLabel(rt_, page, "Note", "The game waits while this page is open", 38, {0.5f, 0.54f}).color = {0.8f, 0.85f, 0.95f, 1};
  GameObject& close = kitChild(rt_, page, "Close");
  kitRect(close, {0.5f, 0.25f}, {0.5f, 0.25f}, {600, 150});
  kitImage(close, Color::white());
  kitLabel(rt_, close, "Caption", "Back to the game", 48, {0.5f, 0.5f}, {600, 150}).color = {0.23f, 0.35f, 0.6f, 1};
  closePressed_ = close.addComponent<Button>()->onPressed.subscribe([this] { this->close(); });
  screen.setActive(false);
  screen_ = Ref<GameObject>(&screen);
  rt_.endBatch();
}

void DesktopSocialKit::Init(const std::string&, std::function<void()> onInitComplete, std::function<void(bool)> onVisibility) {
  // The identifier is only checked by the real service; it is never recorded.
  visibility_ = std::move(onVisibility);
  // The flag is set before done runs, so a completion handler may open the friends screen itself.
  next_.push_back([this, done = std::move(onInitComplete)] {
    initialized_ = true;
    EventLog::record({{"service", "social"}, {"call", "initialize"}});
    if (done) done();
  });
}

void DesktopSocialKit::ActivateApp() { EventLog::record({{"service", "social"}, {"call", "activateApp"}}); }

bool DesktopSocialKit::screenShown() const { return screen_ && screen_->activeSelf(); }

void DesktopSocialKit::showOwnScreen() {
  GameObject* s = screen_.get();
  // An open screen is left alone, so each opening queues a single hidden notice.
  if (!initialized_ || !s || s->activeSelf()) return;
  s->setActive(true);
  next_.push_back([this] {
    if (visibility_) visibility_(false);
  });
}

void DesktopSocialKit::close() {
  GameObject* s = screen_.get();
  if (!s || !s->activeSelf()) return;
  s->setActive(false);
  next_.push_back([this] {
    if (visibility_) visibility_(true);
  });
}

void DesktopSocialKit::frame() {
  std::vector<std::function<void()>> due;
  // Swapping empties next_ first, so a callback can queue more work without disturbing this loop.
  // If done opens the screen in this frame, its visibility callback runs in the next one.
  due.swap(next_);
  for (auto& f : due) f();
}

DesktopSocialKit& useDesktopSocialKit(Runtime& rt) { return rt.system<SocialService>().emplaceKit<DesktopSocialKit>(rt); }

}  // namespace lifespan
