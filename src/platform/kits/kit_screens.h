#pragma once
// Building blocks of the screens the desktop kits draw over the game (ad cards, the
// purchase sheet, the social screen): plain screen objects, so the window shows them
// and the headless driver can click them.
#include "platform/core/math.h"

namespace lifespan {

class GameObject;
class Image;
class RectTransform;
class Runtime;
class Text;

GameObject& kitChild(Runtime& rt, GameObject& parent, const char* name);
RectTransform& kitRect(GameObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 pivot = {0.5f, 0.5f},
                       Vec2 position = {0, 0});
Text& kitLabel(Runtime& rt, GameObject& parent, const char* name, const char* text, int size, Vec2 anchor,
               Vec2 box = {1000, 140});
Image& kitImage(GameObject& o, Color c, bool takesPresses = true);
// A canvas of its own over the game's, at `sortingOrder`, scaled like the game's.
GameObject& kitCanvas(Runtime& rt, GameObject& parent, const char* name, int sortingOrder);

}  // namespace lifespan
