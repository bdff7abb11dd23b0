#!/usr/bin/env python3
"""Writes assets/scenes/keyboard.json: the letter keyboard scene. The player types the
word shown on the on-screen keys (or a real keyboard); right letters flash green, wrong
ones red. A hat spins above on a floor of tiles laid out by a repeater.

    python3 tools/make_keyboard_scene.py
"""
import json
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ROWS = ["QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"]
KEY = 96      # key size in canvas units (1080 x 1920 reference)
GAP = 8
WORD = "LIFESPAN"


def comp(type_, **fields):
    c = {"type": type_}
    c.update(fields)
    return c


def obj(name, components=None, children=None, **keys):
    o = {"name": name}
    o.update(keys)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def rect(anchor_min, anchor_max, size, pivot=(0.5, 0.5)):
    return comp("RectTransform", anchorMin=list(anchor_min), anchorMax=list(anchor_max), pivot=list(pivot),
                sizeDelta=list(size))


def label(name, text, size, box, color="#ffffff"):
    return obj(name, components=[rect((0.5, 0.5), (0.5, 0.5), box), comp("Text", text=text, fontSize=size, color=color)])


def key(letter, x, y):
    path = f"Canvas/Keyboard/Key{letter}"
    return obj(f"Key{letter}", position=[x, y, 0], components=[
        rect((0.5, 0.5), (0.5, 0.5), (KEY, KEY)), comp("Image", color="#3a3f4b"),
        comp("Button", onClick=[{"target": "Keyboard", "component": "LetterPrompt", "method": "Type", "arg": letter}])],
        children=[
            obj("Flash", components=[rect((0, 0), (1, 1), (0, 0)), comp("Image", color="#ffffffd9", raycastTarget=False),
                                     comp("LetterUI", letter=letter)]),
            label("Cap", letter, 56, (KEY, KEY))])


def keyboard():
    keys = []
    for r, row in enumerate(ROWS):
        width = len(row) * (KEY + GAP) - GAP
        for i, letter in enumerate(row):
            x = -width / 2 + KEY / 2 + i * (KEY + GAP)
            keys.append(key(letter, round(x, 1), -r * (KEY + GAP)))
    return obj("Keyboard", position=[0, -420, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (1040, 320))],
               children=keys)


def hat():
    return obj("Hat", position=[0, 0.9, 0], rotation=[-15, 0, 0], scale=[0.8, 0.8, 0.8], components=[
        comp("RotationScript", rotationSpeed=[0, 50, 0])],
        children=[
            obj("Brim", scale=[1.6, 0.06, 1.6], components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Hat")]),
            obj("Crown", position=[0, 0.45, 0], scale=[0.9, 0.9, 0.9],
                components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Hat")]),
            obj("Band", position=[0, 0.12, 0], scale=[0.93, 0.12, 0.93],
                components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Band")])])


def main():
    all_keys = [f"Canvas/Keyboard/Key{l}/Flash" for row in ROWS for l in row]
    scene = {
        "scene": "Keyboard",
        "templates": {
            "Tile": obj("Tile", scale=[0.9, 0.05, 0.9], components=[
                comp("MeshRenderer", mesh="Box", material="Materials/Tile")]),
        },
        "objects": [
            obj("Materials", children=[
                obj("Hat", components=[comp("Material", color="#e85d9e", shader="Shiny")]),
                obj("Band", components=[comp("Material", color="#26262e")]),
                obj("Tile", components=[comp("Material", color="#5e9fd6")]),
            ]),
            obj("Sun", rotation=[50, -30, 0], components=[comp("Light", lightType="Directional", intensity=1.1)]),
            obj("Main Camera", tag="MainCamera", position=[0, 3.4, -7], rotation=[16, 0, 0], components=[
                comp("Camera", fieldOfView=60, clearFlags="SolidColor", backgroundColor=[0.12, 0.13, 0.17, 1])]),
            hat(),
            # Laid out when the scene starts: 5 x 5 tiles a metre apart, centred under the hat.
            obj("Floor", position=[-2, 0, -2], components=[
                comp("SceneObjectRepeater", Target="Tile", CloneCount=[5, 1, 5], DistanceBetweenClones=[1, 1, 1]),
                comp("CallsOnEnable", calls=[{"target": "Floor", "component": "SceneObjectRepeater",
                                              "method": "CloneTarget"}])]),
            obj("Keyboard", components=[
                comp("ManageKeyboard", listLetter=[{"ref": p, "component": "LetterUI"} for p in all_keys]),
                comp("LetterPrompt", word=WORD, wordLabel={"ref": "Canvas/Word", "component": "Text"})]),
            obj("DevTools", components=[comp("Inspector"), comp("ScreenshotTool")]),
            obj("Canvas", components=[
                comp("Canvas"), comp("CanvasScaler", referenceResolution=[1080, 1920], matchWidthOrHeight=1)],
                children=[
                    obj("Prompt", position=[0, 560, 0], components=[
                        rect((0.5, 0.5), (0.5, 0.5), (1000, 100)), comp("Text", text="Type the word", fontSize=64)]),
                    obj("Word", position=[0, 440, 0], components=[
                        rect((0.5, 0.5), (0.5, 0.5), (1000, 120)), comp("Text", text=WORD, fontSize=96)]),
                    obj("BackButton", position=[40, -40, 0], components=[
                        rect((0, 1), (0, 1), (220, 120), pivot=(0, 1)), comp("Image", color="#ffd23f"),
                        comp("Button", onClick=[{"target": "Keyboard", "component": "LetterPrompt", "method": "Back"}])],
                        children=[label("Caption", "Back", 52, (220, 120), color="#26262e")]),
                    keyboard(),
                ]),
        ],
    }
    (ROOT / "assets/scenes/keyboard.json").write_text(json.dumps(scene, indent=1) + "\n")
    print("wrote assets/scenes/keyboard.json")


if __name__ == "__main__":
    main()
