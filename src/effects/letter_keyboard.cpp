/*
 * Shows typed letters on an on-screen keyboard and checks them against a word. LetterPrompt takes
 * a letter from its operation or the physical keyboard, judges it and passes it to the current
 * ManageKeyboard, which finds the key by its upper-case letter and has that LetterUI flash.
 * ManageKeyboard fills its lookup in start, so presses before that find no key.
 */
#include "effects/letter_keyboard.h"

#include <algorithm>
#include <cctype>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {
std::string upper(std::string s) {
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
struct KeyboardStatics {
  Ref<ManageKeyboard> instance;
};
}  // namespace

// ---- LetterUI

void LetterUI::start() {
  ownImage = getComponent<Image>();
  if (Image* img = ownImage.get()) {
    // The scene's alpha is remembered as the peak of the flash before the image is made invisible.
    alphaNormal = img->color.a;
    img->color = Color::clear();
  }
  scaleInit = transform().localScale();
}

void LetterUI::ChangeColor(float alpha) {
  if (Image* img = ownImage.get()) img->color.a = alpha;
}

// Needs the alpha and scale recorded in start. The colour is set with alpha 0, green for right and
// red for wrong, and the tween then brings up the alpha.
void LetterUI::Press(bool rightLetter) {
  if (Image* img = ownImage.get()) img->color = rightLetter ? Color{0, 1, 0, 0} : Color{1, 0, 0, 0};
  Tweens& tw = tweens();
  // A quick second press would otherwise leave two tweens writing the same alpha.
  tw.cancel(idColor);
  // The callbacks hold a reference rather than a plain pointer, because the key may be destroyed
  // before the tween ends.
  Ref<LetterUI> self(this);
  idColor = tw.value(gameObject(), 0.0f, alphaNormal, 0.2f)
                .from(0.0f)
                .pingPong(1)
                .onUpdate([self](float v) {
                  if (LetterUI* k = self.get()) k->ChangeColor(v);
                })
                .id();
  if (NoScale) return;
  tw.cancel(idScale);
  // Grows from the recorded scale, not the current one, so repeated presses do not add up: a scale
  // of 1 peaks at 1.1 each time.
  idScale = tw.scale(gameObject(), scaleInit + Vec3(0.1f), 0.1f)
                .onComplete([self] {
                  if (LetterUI* k = self.get()) tweens().scale(k->gameObject(), k->scaleInit, 0.1f);
                })
                .id();
}

void LetterUI::bind(ClassBuilder<LetterUI>& b) {
  b.field("letter", &LetterUI::letter)
      .field("ownImage", &LetterUI::ownImage)
      .field("alphaNormal", &LetterUI::alphaNormal)
      .field("scaleInit", &LetterUI::scaleInit)
      .field("NoScale", &LetterUI::NoScale)
      .field("idColor", &LetterUI::idColor)
      .field("idScale", &LetterUI::idScale)
      .op("Press", &LetterUI::Press)
      .op("ChangeColor", &LetterUI::ChangeColor);
}

// ---- ManageKeyboard

std::string FieldCodec<LetterPressArgs>::read(const Json& j, LetterPressArgs& a, FieldContext&) {
  // An empty result means success. A key left out keeps the value already in the record, while an
  // unknown key or a wrong type is refused.
  if (!j.is_object()) return "expected {\"letter\": \"A\", \"rightLetter\": true}";
  for (auto& [k, v] : j.items()) {
    if (k == "letter" && v.is_string()) a.letter = v.get<std::string>();
    else if (k == "rightLetter" && v.is_boolean()) a.rightLetter = v.get<bool>();
    else return "\"" + k + "\": expected \"letter\" (a string) and \"rightLetter\" (true or false)";
  }
  return {};
}

ManageKeyboard* ManageKeyboard::instance() { return Runtime::current().statics<KeyboardStatics>().instance.get(); }

// The latest keyboard to awake takes over as the instance.
void ManageKeyboard::awake() { runtime().statics<KeyboardStatics>().instance = Ref<ManageKeyboard>(this); }

// Builds the lookup from the scene's list, skipping empty entries. For a repeated letter the first
// key stays.
void ManageKeyboard::start() {
  for (const Ref<LetterUI>& key : listLetter) {
    LetterUI* k = key.get();
    if (!k) continue;
    const std::string l = upper(k->letter);
    // Letters must be unique; a second key of a letter is a scene mistake worth a line.
    if (!dicoLetter.emplace(l, key).second) Log::error("ManageKeyboard: a second key for letter " + l);
  }
}

void ManageKeyboard::letterPress(const std::string& letter, bool rightLetter) {
  const std::string l = upper(letter);
  auto it = dicoLetter.find(l);
  // A key destroyed since start counts as missing too.
  LetterUI* key = it != dicoLetter.end() ? it->second.get() : nullptr;
  if (!key) {
    Log::error("Letter doesn't exsit :: " + l);
    return;
  }
  key->Press(rightLetter);
}

void ManageKeyboard::bind(ClassBuilder<ManageKeyboard>& b) {
  b.field("listLetter", &ManageKeyboard::listLetter)
      .property("dicoLetter",
                [](const ManageKeyboard& k) {
                  std::vector<std::string> letters;
                  for (auto& [l, key] : k.dicoLetter) letters.push_back(l);
                  return letters;
                })
      .op("letterPress", [](ManageKeyboard& k, LetterPressArgs a) { k.letterPress(a.letter, a.rightLetter); });
}

// ---- LetterPrompt

void LetterPrompt::start() { Refresh(); }

// Only a single character is accepted. A wrong letter flashes its key but leaves the progress
// where it was.
void LetterPrompt::Type(const std::string& letter) {
  const std::string l = upper(letter);
  if (word.empty() || l.size() != 1) return;
  // The remainder keeps the index inside the word when it was shortened after typing began: 7
  // typed in a word of 5 compares with index 2.
  const bool right = l[0] == char(std::toupper(static_cast<unsigned char>(word[size_t(typed) % word.size()])));
  if (ManageKeyboard* k = ManageKeyboard::instance()) k->letterPress(l, right);
  // A finished word starts over.
  if (right && ++typed >= int(word.size())) typed = 0;
  Refresh();
}

void LetterPrompt::Refresh() {
  if (Text* t = wordLabel.get()) {
    // The count is held within the word because both are editable fields. For HELLO with 2 typed
    // the label reads [HE]LLO.
    const size_t n = std::min(size_t(std::max(typed, 0)), word.size());
    t->setText(n == 0 ? word : "[" + word.substr(0, n) + "]" + word.substr(n));
  }
}

// A failed load is logged and the keyboard stays.
void LetterPrompt::Back() { (void)runtime().loadScene(backScene); }

void LetterPrompt::update() {
  // Letters typed on a physical keyboard press the on-screen keys too.
  for (const std::string& key : runtime().system<Input>().keysDown())
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') Type(key);
}

void LetterPrompt::bind(ClassBuilder<LetterPrompt>& b) {
  b.field("word", &LetterPrompt::word)
      .field("typed", &LetterPrompt::typed)
      .field("wordLabel", &LetterPrompt::wordLabel)
      .field("backScene", &LetterPrompt::backScene)
      .op("Type", &LetterPrompt::Type)
      .op("Refresh", &LetterPrompt::Refresh)
      .op("Back", &LetterPrompt::Back);
}

LIFESPAN_COMPONENT(LetterUI)
LIFESPAN_COMPONENT(ManageKeyboard)
LIFESPAN_COMPONENT(LetterPrompt)

}  // namespace lifespan
