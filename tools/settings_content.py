"""The settings screen of the game scene: the gear button on the title screen, the
screen itself (sound, music, vibration, left-handed, battery saver, quality, back),
the object that opens it, the component that makes the settings act, and the
left-handed mirroring of the title screen's corner buttons. Also draws the gear
sprite the button shows."""
import math
import struct
import zlib
from pathlib import Path

from shop_content import comp, obj, rect

ROOT = Path(__file__).resolve().parent.parent
SCREEN = "Canvas/Screen/Settings"
TITLE = "Canvas/Screen/Title"
ON, OFF = "#2fbf71", "#8a8f99"
SELECTED, DESELECTED = "#ffd23f", "#ffffff"
INK = "#26262e"

# (object name, caption, UserConfig setting)
TOGGLES = [
    ("Sound", "Sound effects", "SoundFX"),
    ("Music", "Music", "AmbiantSound"),
    ("Vibration", "Vibration", "Vibration"),
    ("LeftHanded", "Left-handed", "LeftHanded"),
    ("BatterySaver", "Battery saver", "BatterySaver"),
]
# (object name, caption, stored QualityLevel)
QUALITIES = [("Low", "Low", 1), ("Medium", "Medium", 2), ("High", "High", 3)]


def label(name, text, size, color=INK, position=(0, 0), box=(900, 100)):
    return obj(name, position=[position[0], position[1], 0], components=[
        rect((0.5, 0.5), (0.5, 0.5), box), comp("Text", text=text, fontSize=size, color=color)])


def caption(text, size, color=INK):
    return obj("Caption", components=[rect((0, 0), (1, 1)), comp("Text", text=text, fontSize=size, color=color)])


def toggle_row(name, words, setting, y):
    switch = f"{SCREEN}/Card/{name}/Switch"
    return obj(name, position=[0, y, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (820, 120))], children=[
        label("Label", words, 54, position=(-150, 0), box=(520, 120)),
        obj("Switch", position=[270, 0, 0], components=[
            rect((0.5, 0.5), (0.5, 0.5), (220, 110)), comp("Image", color=ON),
            comp("Button", onClick=[{"target": switch, "component": "SettingToggle", "method": "Toggle"}]),
            comp("SettingToggle", setting=setting, stateText={"ref": f"{switch}/Caption", "component": "Text"},
                 switchImage={"ref": switch, "component": "Image"}, onColor=ON, offColor=OFF)],
            children=[caption("On", 50, "#ffffff")])])


def quality_row(y):
    buttons = []
    for i, (name, words, level) in enumerate(QUALITIES):
        path = f"{SCREEN}/Card/Quality/{name}"
        buttons.append(obj(name, position=[(i - 1) * 270, -70, 0], components=[
            rect((0.5, 0.5), (0.5, 0.5), (240, 110)), comp("Image", color=DESELECTED),
            comp("Button", onClick=[{"target": path, "component": "QualityButton", "method": "Choose"}]),
            comp("QualityButton", level=level, background={"ref": path, "component": "Image"},
                 selectedColor=SELECTED, normalColor=DESELECTED)],
            children=[caption(words, 46)]))
    return obj("Quality", position=[0, y, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (820, 240))],
               children=[label("Label", "Quality", 54, position=(0, 60), box=(820, 100))] + buttons)


def screen():
    rows = [toggle_row(name, words, setting, 430 - k * 150) for k, (name, words, setting) in enumerate(TOGGLES)]
    return {"template": "Panel", "name": "Settings", "active": False,
            "override": {"CanvasGroup.alpha": 0},
            "children": [
                # Takes every press that misses the card, so none starts a run below.
                obj("Shade", components=[rect((0, 0), (1, 1)), comp("Image", color=[0, 0, 0, 0.6]),
                                         comp("Button", interactable=False, disabledColor="#ffffff")]),
                obj("Card", components=[rect((0.5, 0.5), (0.5, 0.5), (940, 1500)), comp("Image", color="#f7f7f9")],
                    children=[label("Title", "Settings", 88, position=(0, 640), box=(900, 130))] + rows + [
                        quality_row(-380),
                        obj("Back", position=[0, -640, 0], components=[
                            rect((0.5, 0.5), (0.5, 0.5), (520, 140)), comp("Image", color="#3d7be0"),
                            comp("Button", onClick=[{"target": "Settings", "component": "SettingsScreen",
                                                     "method": "Close"}])],
                            children=[caption("Back", 56, "#ffffff")])])]}


def gear_button():
    return obj("SettingsButton", position=[-40, -340, 0], components=[
        rect((1, 1), (1, 1), (120, 120), pivot=(1, 1)), comp("Image", color="#dfe6ee"),
        comp("Button", onClick=[{"target": "Settings", "component": "SettingsScreen", "method": "Open"}])],
        children=[obj("Gear", components=[rect((0.15, 0.15), (0.85, 0.85)),
                                          comp("Image", sprite="gear", color=INK, preserveAspect=True,
                                               raycastTarget=False)])])


def is_corner(o):
    r = next((c for c in o.get("components", []) if c["type"] == "RectTransform"), None)
    return r is not None and r.get("anchorMin", [0.5])[0] in (0, 1) and r.get("anchorMax", [0.5])[0] in (0, 1)


def gear_png(size=128):
    """A white eight-toothed gear with a hole, on transparent pixels (4x4 samples)."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            cover = 0
            for sy in range(4):
                for sx in range(4):
                    dx = (x + (sx + 0.5) / 4) / size - 0.5
                    dy = (y + (sy + 0.5) / 4) / size - 0.5
                    r, a = math.hypot(dx, dy), math.atan2(dy, dx)
                    tooth = math.cos(8 * a) > -0.1
                    cover += 0.17 < r < (0.48 if tooth else 0.37)
            row += bytes([255, 255, 255, round(cover * 255 / 16)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def add(scene):
    """Puts the settings screen into a scene built by make_game_scene."""
    objects = {o["name"]: o for o in scene["objects"]}
    objects["GameController"]["components"].append(comp("SettingsEffects"))
    scene["objects"].append(obj("Settings", components=[comp("SettingsScreen", panel=SCREEN)]))
    screen_root = objects["Canvas"]["children"][0]
    title = next(p for p in screen_root["children"] if p["name"] == "Title")
    title["children"].append(gear_button())
    for button in title["children"]:
        if is_corner(button):
            button.setdefault("components", []).append(comp("LeftHandedMirror"))
    # Over every other screen, under the coin overlay; over the pause panel, which opens it.
    names = [p["name"] for p in screen_root["children"]]
    at = names.index("PausePanel") + 1 if "PausePanel" in names else names.index("Coins")
    screen_root["children"].insert(at, screen())
    gameplay = next(p for p in screen_root["children"] if p["name"] == "Gameplay")
    for button in gameplay["children"]:
        if button["name"] == "PauseButton":
            button["components"].append(comp("LeftHandedMirror"))
    sprite = ROOT / "assets/sprites/gear.png"
    sprite.parent.mkdir(parents=True, exist_ok=True)
    sprite.write_bytes(gear_png())
