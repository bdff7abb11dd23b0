#pragma once
// An on-screen letter keyboard: keys that flash green or red when pressed, found by
// their letter through the keyboard.
#include <map>
#include <string>
#include <vector>

#include "platform/core/registry.h"

namespace lifespan {

class Image;
class Text;

class LetterUI : public Component {
 public:
  std::string letter;
  Ref<Image> ownImage;
  float alphaNormal = 0;  // the image's opacity found at start
  Vec3 scaleInit{1, 1, 1};
  bool NoScale = false;
  int idColor = -1;
  int idScale = -1;

  // Flashes the key green for a right letter, red otherwise, and bounces it.
  void Press(bool rightLetter);
  void ChangeColor(float alpha);

  static void bind(ClassBuilder<LetterUI>& b);

 protected:
  void start() override;
};

// The arguments of ManageKeyboard::letterPress, as one wired or driver argument:
// {"letter": "a", "rightLetter": true}.
struct LetterPressArgs {
  std::string letter;
  bool rightLetter = false;
};

template <>
struct FieldCodec<LetterPressArgs> {
  static const char* typeName() { return "letter press"; }
  static Json write(const LetterPressArgs& a) { return {{"letter", a.letter}, {"rightLetter", a.rightLetter}}; }
  static std::string read(const Json& j, LetterPressArgs& a, FieldContext& ctx);
};

class ManageKeyboard : public Component {
 public:
  // The most recently created keyboard.
  static ManageKeyboard* instance();
  std::vector<Ref<LetterUI>> listLetter;
  std::map<std::string, Ref<LetterUI>> dicoLetter;  // by upper-case letter

  void letterPress(const std::string& letter, bool rightLetter);

  static void bind(ClassBuilder<ManageKeyboard>& b);

 protected:
  void awake() override;
  void start() override;
};

// A small letter game on the keyboard: the player types `word`; the key of the next
// letter flashes green and moves the game on, any other flashes red.
class LetterPrompt : public Component {
 public:
  std::string word = "LIFESPAN";
  int typed = 0;  // letters of the word typed so far
  Ref<Text> wordLabel;  // shows the word, the typed part in brackets
  std::string backScene = "Game";  // loaded by Back

  // Types one letter (a key's press, or the physical keyboard).
  void Type(const std::string& letter);
  void Refresh();
  void Back();

  static void bind(ClassBuilder<LetterPrompt>& b);

 protected:
  void start() override;
  void update() override;
};

}  // namespace lifespan
