#pragma once
// The controls of the shop screen: the category tabs, the owned-items counter, the
// shop button on the game screen with its attention animation, the close button and
// the random-unlock button with its price.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "shop/shop_item.h"

namespace lifespan {

class Button;
class Image;
class Text;

class ShopTab : public Component {
 public:
  static Event<ShopTab*>& OnTabSelectedEvent();

  ShopCategoryItem _tabCategory = ShopCategoryItem::UNDEFINED;
  ShopCategoryItem TabCategory() const { return _tabCategory; }
  Image* tabImage() const { return _tabImage.get(); }

  void OnTabClicked();
  void SetColor(const Color& tabColor);

  static void bind(ClassBuilder<ShopTab>& b);

 protected:
  void awake() override;

 private:
  Ref<Image> _tabImage;
};

class ShopProgressTracker : public Component {
 public:
  // "03/24": owned and total, each at least two digits.
  void UpdateCounter();

  static void bind(ClassBuilder<ShopProgressTracker>& b);

 protected:
  void awake() override;
  void start() override;

 private:
  Ref<Text> m_Text;
};

class BUTTON_ShowShop : public Component {
 public:
  bool _animateIcon = false;
  std::vector<std::string> _shopIcons;
  Ref<Image> _buttonImage;
  float _moveMult = 10;
  float _moveTime = 0.2f;
  float timer = 0;
  float _delayBeforeSpriteChange = 2;
  int currentSpriteIndex = 0;

  void Action();

  static void bind(ClassBuilder<BUTTON_ShowShop>& b);

 protected:
  void update() override;
};

class BUTTON_CloseShop : public Component {
 public:
  void Action();
  static void bind(ClassBuilder<BUTTON_CloseShop>& b);
};

class BUTTON_TryUnlockRandom : public Component {
 public:
  Ref<Text> m_PriceDisplayer;

  void Action();
  void UpdateButtonState();

  static void bind(ClassBuilder<BUTTON_TryUnlockRandom>& b);

 protected:
  void start() override;

 private:
  Ref<Button> m_Button;
};

}  // namespace lifespan
