#!/usr/bin/env python3
"""Writes assets/scenes/game.json: the screens (tools/scene_parts/ui.json), the levels,
the runner with every model of the human, the camera rig, the themes and the game
controller. Levels are generated from a seed so they can be tuned and regenerated.

    python3 tools/make_game_scene.py
"""
import json
import math
import random
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ROAD_HALF_WIDTH = 3.0
MAX_OFFSET = 2.4          # the runner's sideways limit
RUNNER_RADIUS = 0.35
START = 0.02              # start position on each path
SPEED = 9.0

FAMILIES = ["A", "B", "C"]
AGES = ["Kids", "Teens", "Adults", "Adults_2", "Seniors", "Souls"]
GENDERS = ["Girl", "Boy"]

# Road, background (with its depth colour for the fog) per theme.
THEMES = [
    ("#5b6170", "#9fd3f5", "#5e9fd6"),   # day
    ("#6b5a4a", "#f7c59f", "#d9825b"),   # desert dusk
    ("#44505e", "#b9c8e6", "#7a8fc4"),   # winter
    ("#3d5a45", "#bfe3b4", "#6fb36a"),   # meadow
]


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


def path_points(rng, length):
    """Control points of a curved road starting at the origin heading +z."""
    pts = [(0.0, 0.0, 0.0)]
    heading = 0.0
    x = z = 0.0
    step = 10.0
    n = int(length / step)
    turn = 0.0
    for i in range(n):
        if i % 3 == 0:
            turn = rng.uniform(-22, 22) if i > 0 else 0.0
        heading = max(-70, min(70, heading + turn))
        x += step * math.sin(math.radians(heading))
        z += step * math.cos(math.radians(heading))
        pts.append((round(x, 2), 0.0, round(z, 2)))
    return pts


def wall_layout(rng, length):
    """Walls as (percent, lateral centre, width): each leaves a way through."""
    walls = []
    p = 0.16
    first = True
    while p < 0.88:
        kind = "center" if first else rng.choice(["left", "right", "center", "left", "right"])
        first = False
        if kind == "left":       # blocks the left side, pass on the right
            gap = rng.uniform(0.5, 1.8)
            walls.append((p, (-ROAD_HALF_WIDTH + gap - 0.6) / 2, gap - 0.6 + ROAD_HALF_WIDTH))
        elif kind == "right":
            gap = rng.uniform(0.5, 1.8)
            walls.append((p, (ROAD_HALF_WIDTH - gap + 0.6) / 2, gap - 0.6 + ROAD_HALF_WIDTH))
        else:                    # a block in the middle, pass on either side
            w = rng.uniform(1.6, 2.6)
            walls.append((p, rng.uniform(-0.3, 0.3), w))
        p += rng.uniform(9, 14) / length
    return walls


def level(i, rng):
    name = f"Level{i + 1:02d}"
    length = 80 + (i % 4) * 25 + rng.uniform(0, 20)
    pts = path_points(rng, length)
    base = f"Levels/{name}"
    walls = []
    for k, (p, lateral, width) in enumerate(wall_layout(rng, length)):
        walls.append(obj(f"Wall{k + 1:02d}", tag="Wall", components=[
            comp("PathPlacement", spline=f"{base}/Path", percent=round(p, 4), offset=[round(lateral, 3), 0.75]),
            comp("BoxCollider", size=[round(width, 3), 1.5, 0.6]),
            comp("MeshRenderer", mesh="Box", material="Materials/Wall")]))
    pickups = []
    for k in range(6):
        p = 0.12 + k * 0.13
        pickups.append(obj(f"Coin{k + 1}", tag="Pickables", components=[
            comp("PathPlacement", spline=f"{base}/Path", percent=round(p, 4),
                 offset=[round(rng.uniform(-2, 2), 2), 0.8]),
            comp("SphereCollider", radius=0.4),
            comp("MeshRenderer", mesh="Cylinder", material="Materials/Coin"),
            comp("Pickable", feedbacksPickable=f"{base}/Pickups/Coin{k + 1}/Burst")],
            children=[obj("Burst", components=[
                comp("ParticleSystem", playOnAwake=False, looping=False, startLifetime=0.5, startSpeed=3.0,
                     startSize=0.15, startColor="#ffd23f", burstCount=0, maxParticles=64),
                comp("FeedbackPlayer", feedbacks=[
                    {"kind": "ParticleBurst", "target": f"{base}/Pickups/Coin{k + 1}/Burst", "count": 16},
                    {"kind": "Haptic", "haptic": "LightImpact"}])])]))
    finish = obj("Finish", tag="FinishLine", components=[
        comp("PathPlacement", spline=f"{base}/Path", percent=0.97, offset=[0, 1.5]),
        comp("BoxCollider", isTrigger=True, size=[ROAD_HALF_WIDTH * 2 + 1, 3, 0.5]),
        comp("FinishLine", modelFinishLine=f"{base}/Finish/Arch")],
        children=[obj("Arch", children=[
            obj("PostLeft", position=[-ROAD_HALF_WIDTH - 0.3, 0, 0], scale=[0.4, 3, 0.4],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]),
            obj("PostRight", position=[ROAD_HALF_WIDTH + 0.3, 0, 0], scale=[0.4, 3, 0.4],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")]),
            obj("Banner", position=[0, 1.6, 0], scale=[ROAD_HALF_WIDTH * 2 + 1, 0.6, 0.2],
                components=[comp("MeshRenderer", mesh="Box", material="Materials/Finish")])])])
    return obj(name, active=(i == 0), components=[
        comp("LevelData", levelSpline=f"{base}/Path", levelFinishLine=f"{base}/Finish")],
        children=[
            obj("Path", components=[comp("SplinePath", points=[list(p) for p in pts])]),
            obj("Road", components=[comp("RoadMesh", spline=f"{base}/Path", width=ROAD_HALF_WIDTH * 2),
                                    comp("MeshRenderer", mesh="Road", material="Materials/Road0")]),
            obj("Walls", children=walls),
            obj("Pickups", children=pickups),
            finish])


def models():
    out = []
    skins = {"A": "#f1c7a5", "B": "#c68c5a", "C": "#8d5a3b"}
    for f in FAMILIES:
        out.append(obj(f"Baby_{f}", active=False, components=[
            comp("ModelData", familie=f, gender="Baby", age="Baby"), comp("Animator")]))
    for f in FAMILIES:
        for g in GENDERS:
            for a in AGES:
                out.append(obj(f"{f}_{g}_{a}", active=False, components=[
                    comp("ModelData", familie=f, gender=g, age=a), comp("Animator")]))
    return out


def materials():
    mats = []
    for k, (road, bg, depth) in enumerate(THEMES):
        mats.append(obj(f"Road{k}", components=[comp("Material", color=road)]))
        mats.append(obj(f"Background{k}", components=[
            comp("Material", shader="Gradient", color=bg, colors=[{"name": "_DepthColor2", "value": depth}])]))
    mats += [
        obj("RoadSoul", components=[comp("Material", shader="Soul", color="#c9b8ff80", transparent=True)]),
        obj("BackgroundSoul", components=[
            comp("Material", shader="Gradient", color="#2b2250", colors=[{"name": "_DepthColor2", "value": "#120e2a"}])]),
        obj("Wall", components=[comp("Material", color="#e2574c")]),
        obj("Coin", components=[comp("Material", color="#ffd23f", emission="#5a4a00")]),
        obj("Finish", components=[comp("Material", color="#ffffff")]),
    ]
    return obj("Materials", children=mats)


def collapse(text):
    # Short lists of numbers or strings on one line keep the file readable.
    return re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + re.sub(r"\s*\n\s*", " ", m.group(1)) + "]", text)


def main():
    rng = random.Random(20261223)
    ui = json.loads((ROOT / "tools/scene_parts/ui.json").read_text())
    levels = [level(i, rng) for i in range(12)]
    n = len(levels)
    scene = {
        "scene": "Game",
        "templates": ui["templates"],
        "objects": [
            materials(),
            obj("Environment", components=[
                comp("RenderSettingsData", fog=True, fogColor=THEMES[0][2], fogMode="ExponentialSquared",
                     fogDensity=0.01, ambientLight="#8a8f99")],
                children=[
                    obj("Sun", rotation=[50, -30, 0], components=[comp("Light", lightType="Directional", intensity=1.1)]),
                    obj("Background", position=[0, 0, 400], scale=[2000, 800, 1],
                        components=[comp("MeshRenderer", mesh="Quad", material="Materials/Background0")])]),
            obj("Levels", children=levels),
            obj("Runner", tag="Player", components=[
                comp("SplineFollower"),
                comp("Rigidbody", isKinematic=True, useGravity=False),
                comp("CapsuleCollider", radius=RUNNER_RADIUS, height=1.6, center=[0, 0.8, 0]),
                comp("ModelSelector", allModel=[f"Runner/Models/{m['name']}" for m in models()]),
                comp("PlayerControlleur", splineFollower="Runner", touchControlleur="GameController",
                     speed=SPEED, maxOffset=MAX_OFFSET, maxRotation=25, rotationStrengh=2,
                     startDistanceSline=START, evolveFX="Runner/EvolveFX",
                     obstaclesLoseFB="Runner/LoseFB", finishLinePlayerFB="Runner/WinFB")],
                children=[
                    obj("Models", children=models()),
                    obj("EvolveFX", components=[comp("ParticleSystem", playOnAwake=False, burstCount=40,
                                                     startColor="#fff2a8", startLifetime=0.8)]),
                    obj("LoseFB", components=[comp("FeedbackPlayer", feedbacks=[
                        {"kind": "CameraShake", "target": "CameraRig/Main Camera", "amplitude": 0.3,
                         "duration": 0.35, "frequency": 25}])]),
                    obj("WinFB", components=[comp("FeedbackPlayer", feedbacks=[
                        {"kind": "ScalePunch", "target": "Runner/Models", "amount": 0.25, "duration": 0.4}])]),
                ]),
            obj("CameraRig", components=[
                comp("SplineFollower"),
                comp("CameraControlleur", splineFollower="CameraRig", splineFollowerPlayer="Runner",
                     cameraWinFB="CameraRig/WinFB", offsetFinalPosition=[0, 2.5, 4.5], camera="CameraRig/Main Camera")],
                children=[
                    obj("Main Camera", tag="MainCamera", position=[0, 6.5, -9], rotation=[22, 0, 0],
                        components=[comp("Camera", fieldOfView=60, farClipPlane=600)]),
                    obj("WinFB", components=[comp("FeedbackPlayer", feedbacks=[{"kind": "Haptic", "haptic": "Success"}])]),
                ]),
            obj("GameController", components=[
                comp("GameManager"),
                comp("GameControlleur", playerControlleur="Runner"),
                comp("LevelManager", levelHolder=[f"Levels/{l['name']}" for l in levels]),
                comp("ReadCurentLevelIndex"),
                comp("ThemeManager",
                     roadSoul="Materials/RoadSoul", backgroundSoul="Materials/BackgroundSoul",
                     roadMaterial=[f"Materials/Road{k}" for k in range(len(THEMES))],
                     backgroundMaterial=[f"Materials/Background{k}" for k in range(len(THEMES))],
                     backgroundMesh=["Environment/Background"],
                     roadMesh=[f"Levels/{l['name']}/Road" for l in levels],
                     useFog=True),
                comp("TouchControlleur", touchStrenghSensibility=1),
                comp("RestartScene", restartkeyCode="R", skipkeyCode="N", modelSelector="Runner"),
                comp("UserConfig"), comp("VibrationManager")]),
        ] + ui["objects"],
    }
    wire(scene)
    text = collapse(json.dumps(scene, indent=1)) + "\n"
    (ROOT / "assets/scenes/game.json").write_text(text)
    print(f"wrote assets/scenes/game.json: {n} levels")


def wire(scene):
    """The screens' controls: start on the first press, next level, retry, road map."""
    canvas = next(o for o in scene["objects"] if o["name"] == "Canvas")
    screen = canvas["children"][0]
    for panel in screen["children"]:
        if panel["name"] == "Title":
            panel.setdefault("components", []).append(comp("StartGameOnTouch", readyToStart=True))
        if panel["name"] == "LevelSuccess":
            panel["children"][1]["override"]["Button.onClick"] = [
                {"target": "GameController", "component": "LevelManager", "method": "LoadNextLevel"}]
        if panel["name"] == "GameOver":
            panel["children"][1]["override"]["Button.onClick"] = [
                {"target": "GameController", "component": "GameManager", "method": "Retry"}]


if __name__ == "__main__":
    main()
