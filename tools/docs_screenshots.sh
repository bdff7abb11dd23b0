#!/usr/bin/env bash
# Retakes the pictures of docs/ that show the themes, the effects, the developer tools,
# the consent window, the purchase sheet, growing up, the pause count-down and the
# settings screen, each
# saved by the game itself from a driver script in a window (under Xvfb when there
# is no display).
#
#   tools/docs_screenshots.sh [build/lifespan]
set -euo pipefail
cd "$(dirname "$0")/.."
GAME=${1:-build/lifespan}
DOCS=$(pwd)/docs
DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
run() {  # scene, then the driver commands on standard input
  local scene=$1
  if [ -n "${DISPLAY:-}" ]; then
    "$GAME" --scene "$scene" --script - --dt 0.0166667 --data-dir "$DATA" >/dev/null
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$GAME" --scene "$scene" --script - --dt 0.0166667 --data-dir "$DATA" >/dev/null
  fi
}

# The inspector over the title screen, showing the probe ahead of the runner.
run Game <<JSON
{"do":"frames","n":5}
{"do":"frames","n":2,"key":"F1"}
{"do":"invoke","path":"DevTools","component":"Inspector","method":"Select","arg":"Runner/Probe"}
{"do":"frames","n":3}
{"do":"screenshot","file":"$DOCS/inspector.png"}
{"do":"quit"}
JSON

# The probe's sweep and its hits during a run, the inspector folded to its title bar.
run Game <<JSON
{"do":"frames","n":5}
{"do":"frames","n":3,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.40}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.40}
{"do":"frames","n":25}
{"do":"frames","n":2,"key":"F1"}
{"do":"set","path":"DevTools","component":"Inspector","field":"collapsed","value":true}
{"do":"invoke","path":"DevTools","component":"Inspector","method":"Select","arg":"Runner/Probe"}
{"do":"frames","n":3}
{"do":"screenshot","file":"$DOCS/probe.png"}
{"do":"quit"}
JSON

# The first bonus of level 1 run through: its burst, and its sparks on their way to
# the top of the screen.
run Game <<JSON
{"do":"frames","n":5}
{"do":"frames","n":3,"press":true}
{"do":"frames","n":20,"drag":0.1}
{"do":"frames","n":48}
{"do":"screenshot","file":"$DOCS/sparks.png"}
{"do":"quit"}
JSON

# The letter keyboard: L typed (right, green), then Q (wrong, red).
run Keyboard <<JSON
{"do":"frames","n":5}
{"do":"invoke","path":"Keyboard","component":"LetterPrompt","method":"Type","arg":"L"}
{"do":"invoke","path":"Keyboard","component":"LetterPrompt","method":"Type","arg":"Q"}
{"do":"frames","n":5}
{"do":"screenshot","file":"$DOCS/keyboard.png"}
{"do":"quit"}
JSON

# The shop open on its dances: each button shows a small human holding its dance.
run Game <<JSON
{"do":"frames","n":5}
{"do":"invoke","path":"Canvas/Screen/Title/ShopButton","component":"BUTTON_ShowShop","method":"Action"}
{"do":"invoke","path":"Canvas","component":"UIController","method":"ShowCashOverlay"}
{"do":"frames","n":3}
{"do":"invoke","path":"Canvas/Screen/Shop/Tab_ANIMATION","component":"ShopTab","method":"OnTabClicked"}
{"do":"frames","n":30}
{"do":"screenshot","file":"$DOCS/shop.png"}
{"do":"quit"}
JSON

# The treasure room: the keys full, the room opened by its developer key (P), a money
# chest opened: its coins popped in over it, the best reward spinning on its stand.
run Game <<JSON
{"do":"store_set","key":"CurrentTreasureKeyNumber","value":3}
{"do":"load","scene":"Game"}
{"do":"frames","n":5}
{"do":"frames","n":2,"key":"P"}
{"do":"frames","n":30}
{"do":"invoke","path":"TreasureRoom/Chests/Chest1","component":"TR_Chest","method":"Action"}
{"do":"frames","n":40}
{"do":"screenshot","file":"$DOCS/treasure-room.png"}
{"do":"quit"}
JSON

# The mystery gift's gauge after a won level (four steps of five), then a full gauge
# opened: the parcel gone under the confetti, the won hat on its stand.
run Game <<JSON
{"do":"store_set","key":"CurrentTreasureKeyNumber","value":0}
{"do":"store_set","key":"LM_CurrentLevel","value":2}
{"do":"load","scene":"Game"}
{"do":"frames","n":5}
{"do":"frames","n":2,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"frames","n":100}
{"do":"click","path":"Canvas/Screen/LevelSuccess/NextButton"}
{"do":"frames","n":100}
{"do":"screenshot","file":"$DOCS/mystery-gauge.png"}
{"do":"store_set","key":"CurrentTreasureKeyNumber","value":0}
{"do":"store_set","key":"LM_CurrentLevel","value":3}
{"do":"load","scene":"Game"}
{"do":"frames","n":5}
{"do":"frames","n":2,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"frames","n":100}
{"do":"click","path":"Canvas/Screen/LevelSuccess/NextButton"}
{"do":"frames","n":100}
{"do":"invoke","path":"Canvas/Screen/Mystery/Unlock","component":"RB_UnlockDance","method":"CollectReward"}
{"do":"frames","n":48}
{"do":"screenshot","file":"$DOCS/mystery-reveal.png"}
{"do":"quit"}
JSON

# A runner wearing a colour, a hat and a dance: red, the crown, the spin, danced at
# the finish (the success screen faded out for the picture).
run Game <<JSON
{"do":"store_set","key":"SHOP_Red","value":1}
{"do":"store_set","key":"SHOP_Crown","value":1}
{"do":"store_set","key":"SHOP_Spin","value":1}
{"do":"store_set","key":"Familie","value":0}
{"do":"store_set","key":"Gender","value":1}
{"do":"store_set","key":"Age","value":2}
{"do":"load","scene":"Game"}
{"do":"frames","n":3}
{"do":"invoke","path":"Canvas/Screen/Shop/List/Colours/Red","component":"ShopItem","method":"Select"}
{"do":"invoke","path":"Canvas/Screen/Shop/List/Hats/Crown","component":"ShopItem","method":"Select"}
{"do":"invoke","path":"Canvas/Screen/Shop/List/Dances/Spin","component":"ShopItem","method":"Select"}
{"do":"frames","n":3,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"frames","n":100}
{"do":"set","path":"Canvas/Screen/LevelSuccess","component":"CanvasGroup","field":"alpha","value":0}
{"do":"frames","n":1}
{"do":"screenshot","file":"$DOCS/cosmetics.png"}
{"do":"quit"}
JSON

# The consent window at a launch where the ad kit says the consent rules apply, then,
# once answered, the store's purchase sheet for the no-ads product.
LIFESPAN_AD_FAULTS='{"consentDialog": "applies", "loadSeconds": 0.25}' run Game <<JSON
{"do":"frames","n":40}
{"do":"screenshot","file":"$DOCS/consent.png"}
{"do":"click","path":"GDPRManager/ConsentWindow/Panel/Accept"}
{"do":"frames","n":60}
{"do":"click","path":"Canvas/Screen/Title/NoAdsButton"}
{"do":"frames","n":10}
{"do":"screenshot","file":"$DOCS/purchase-sheet.png"}
{"do":"quit"}
JSON

# Growing up at the finish: a kid wins a level and the success screen names the next
# age, the teen stands beside the runner, the confetti falls.
run Game <<JSON
{"do":"store_set","key":"Familie","value":2}
{"do":"store_set","key":"Gender","value":1}
{"do":"store_set","key":"Age","value":1}
{"do":"load","scene":"Game"}
{"do":"frames","n":90}
{"do":"frames","n":3,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.95}
{"do":"frames","n":45}
{"do":"screenshot","file":"$DOCS/growing-up.png"}
{"do":"quit"}
JSON

# A run of level 2 paused (the pause button), then resumed: the count-down at 3.
run Game <<JSON
{"do":"store_set","key":"LM_CurrentLevel","value":2}
{"do":"load","scene":"Game"}
{"do":"frames","n":90}
{"do":"frames","n":3,"press":true}
{"do":"frames","n":40}
{"do":"click","path":"Canvas/Screen/Gameplay/PauseButton"}
{"do":"frames","n":5}
{"do":"click","path":"Canvas/Screen/PausePanel/Resume"}
{"do":"frames","n":20}
{"do":"screenshot","file":"$DOCS/pause-countdown.png"}
{"do":"quit"}
JSON
echo "docs: inspector.png probe.png sparks.png keyboard.png treasure-room.png mystery-gauge.png mystery-reveal.png cosmetics.png consent.png purchase-sheet.png growing-up.png pause-countdown.png"
# The settings screen, opened by the gear on the title screen, with the sound
# effects off and the medium quality chosen.
run Game <<JSON
{"do":"frames","n":5}
{"do":"click","path":"Canvas/Screen/Title/SettingsButton"}
{"do":"click","path":"Canvas/Screen/Settings/Card/Sound/Switch"}
{"do":"click","path":"Canvas/Screen/Settings/Card/Quality/Medium"}
{"do":"frames","n":30}
{"do":"screenshot","file":"$DOCS/settings.png"}
{"do":"quit"}
JSON
echo "docs: inspector.png probe.png sparks.png keyboard.png treasure-room.png mystery-gauge.png mystery-reveal.png cosmetics.png consent.png purchase-sheet.png settings.png"
# Each theme with its scenery, a moment into a run: the stored level number picks the
# theme (day, desert dusk, winter, meadow), and a soul gets a world of its own.
theme_shot() {  # level number, age, picture
  run Game <<JSON
{"do":"store_set","key":"LM_CurrentLevel","value":$1}
{"do":"store_set","key":"Familie","value":0}
{"do":"store_set","key":"Gender","value":1}
{"do":"store_set","key":"Age","value":$2}
{"do":"load","scene":"Game"}
{"do":"frames","n":5}
{"do":"frames","n":2,"press":true}
{"do":"invoke","path":"Runner","component":"SplineFollower","method":"SetPercent","arg":0.06}
{"do":"invoke","path":"CameraRig","component":"SplineFollower","method":"SetPercent","arg":0.06}
{"do":"frames","n":40}
{"do":"screenshot","file":"$DOCS/$3"}
{"do":"quit"}
JSON
}
theme_shot 4 2 theme-day.png
theme_shot 1 2 theme-dusk.png
theme_shot 2 2 theme-winter.png
theme_shot 3 2 theme-meadow.png
theme_shot 5 6 theme-soul.png
echo "docs: theme-day.png theme-dusk.png theme-winter.png theme-meadow.png theme-soul.png"
echo "docs: inspector.png probe.png sparks.png keyboard.png treasure-room.png mystery-gauge.png mystery-reveal.png cosmetics.png consent.png purchase-sheet.png"
