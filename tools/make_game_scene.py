#!/usr/bin/env python3
"""Writes assets/scenes/game.json: the screens (tools/scene_parts/ui.json), the levels,
the runner with every model of the human, the camera rig, the themes and the game
controller. The levels come from level_content.py, generated from a seed so they can
be tuned and regenerated.

    python3 tools/make_game_scene.py
"""
import json
import random
import re
from pathlib import Path

import hud_content
import settings_content
import level_content
import level_loading
import audio_content
import scenery_content
import shop_content
import treasure_content
from level_content import MAX_OFFSET, SPEED, START
from shop_content import comp, obj

ROOT = Path(__file__).resolve().parent.parent
RUNNER_RADIUS = 0.35      # until the model shown sizes the runner's collider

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


# ---- the human: one figure per family, gender and age, built from primitives

SKIN = {"A": "#f1c7a5", "B": "#c68c5a", "C": "#8d5a3b"}
HAIR = {"A": "#8a5a2b", "B": "#1e1b1a", "C": "#3b2417"}
CLOTHES = {  # (boy's shirt, girl's dress, baby's onesie)
    "A": ("#3a7bd5", "#e85d9e", "#9fd3ff"),
    "B": ("#2fbf71", "#f0a23b", "#b8f0c0"),
    "C": ("#e2b33a", "#8e5bd6", "#ffd6a0"),
}
# Height, head (a fraction of the height), legs (a fraction), build (width per height),
# limbs (thickness per height), run stride, arm swing, animator speed.
AGE_SHAPE = {
    "Baby":     dict(h=0.72, head=0.36, legs=0.30, build=0.40, limb=0.11, stride=28, arms=25, speed=1.5),
    "Kids":     dict(h=1.05, head=0.28, legs=0.40, build=0.30, limb=0.085, stride=38, arms=42, speed=1.25),
    "Teens":    dict(h=1.45, head=0.21, legs=0.46, build=0.25, limb=0.07, stride=38, arms=42, speed=1.1),
    "Adults":   dict(h=1.72, head=0.18, legs=0.47, build=0.25, limb=0.068, stride=36, arms=40, speed=1.0),
    "Adults_2": dict(h=1.72, head=0.18, legs=0.46, build=0.30, limb=0.072, stride=32, arms=34, speed=0.95),
    "Seniors":  dict(h=1.60, head=0.19, legs=0.45, build=0.27, limb=0.068, stride=22, arms=22, speed=0.8),
    "Souls":    dict(h=1.65, head=0.19, legs=0.46, build=0.25, limb=0.068, stride=18, arms=30, speed=0.7),
}


def human_materials():
    mats = []
    for f in FAMILIES:
        boy, girl, baby = CLOTHES[f]
        mats += [obj(f"Skin_{f}", components=[comp("Material", color=SKIN[f], smoothness=0.3)]),
                 obj(f"Hair_{f}", components=[comp("Material", color=HAIR[f], smoothness=0.2)]),
                 obj(f"Shirt_{f}", components=[comp("Material", color=boy)]),
                 obj(f"Dress_{f}", components=[comp("Material", color=girl)]),
                 obj(f"Onesie_{f}", components=[comp("Material", color=baby)])]
    mats += [
        obj("Trousers", components=[comp("Material", color="#2f3e5c")]),
        obj("Tights", components=[comp("Material", color="#3b3450")]),
        obj("Shoes", components=[comp("Material", color="#2b2b2b", smoothness=0.7)]),
        obj("Diaper", components=[comp("Material", color="#f7f7f2")]),
        obj("Eyes", components=[comp("Material", shader="Unlit", color="#1d1d24")]),
        obj("HairMidlife", components=[comp("Material", color="#7d746c")]),
        obj("HairGrey", components=[comp("Material", color="#dcdcdc", smoothness=0.3)]),
        obj("Cane", components=[comp("Material", color="#6b4a2b")]),
        obj("SoulBody", components=[comp("Material", shader="Soul", color="#bfe6ff70", emission="#2c5a7a",
                                         transparent=True)]),
        obj("Halo", components=[comp("Material", shader="Unlit", color="#ffe27a", emission="#4a3a00")]),
    ]
    return mats


def part(name, mesh, material, position, scale, rotation=None, children=None):
    keys = dict(position=[round(v, 4) for v in position], scale=[round(v, 4) for v in scale])
    if rotation:
        keys["rotation"] = rotation
    return obj(name, components=[comp("MeshRenderer", mesh=mesh, material=f"Materials/{material}")],
               children=children, **keys)


def human(path, f, gender, age):
    """The figure's children and its HumanPose. Feet at the origin, facing +z."""
    s = AGE_SHAPE[age]
    soul = age == "Souls"
    girl = gender == "Girl"
    baby = age == "Baby"
    H = s["h"]
    head = s["head"] * H
    leg = s["legs"] * H
    torso = H - leg - head * 0.95
    width = s["build"] * H
    limb = s["limb"] * H
    arm = torso * 0.95
    hip_y, shoulder_y = leg, leg + torso * 0.9

    def m(name):
        return "SoulBody" if soul else name
    skin = m(f"Skin_{f}")
    top = m(f"Onesie_{f}" if baby else (f"Dress_{f}" if girl else f"Shirt_{f}"))
    legs_mat = m(f"Onesie_{f}" if baby else ("Tights" if girl else "Trousers"))
    hair = m({"Seniors": "HairGrey", "Adults_2": "HairMidlife"}.get(age, f"Hair_{f}"))
    belly = 1.25 if age == "Adults_2" else 1.0

    body = [part("Torso", "Capsule", top, [0, hip_y + torso * 0.5, 0], [width, torso * 0.5, width * 0.62 * belly])]
    head_y = shoulder_y + head * 0.62
    face = [part("EyeLeft", "Sphere", m("Eyes"), [-head * 0.18, head_y + head * 0.05, head * 0.43], [head * 0.12] * 3),
            part("EyeRight", "Sphere", m("Eyes"), [head * 0.18, head_y + head * 0.05, head * 0.43], [head * 0.12] * 3)]
    body.append(part("Head", "Sphere", skin, [0, head_y, 0], [head, head, head]))
    if not soul:
        body += face
    if baby:
        body.append(part("Diaper", "Sphere", "Diaper", [0, hip_y, 0], [width * 1.05, leg * 0.7, width * 0.8]))
        body.append(part("Tuft", "Sphere", hair, [0, head_y + head * 0.45, -head * 0.05], [head * 0.3, head * 0.2, head * 0.3]))
    elif not soul:
        body.append(part("Hair", "Sphere", hair, [0, head_y + head * 0.14, -head * 0.06], [head * 1.08, head * 0.82, head * 1.06]))
        if girl:
            # Long hair down the back, and a skirt over the hips.
            body.append(part("HairBack", "Capsule", hair, [0, head_y - head * 0.25, -head * 0.32],
                             [head * 0.95, head * (0.55 if age in ("Kids", "Seniors") else 0.75), head * 0.35]))
            body.append(part("Skirt", "Cone", top, [0, hip_y + leg * 0.02, 0], [width * 1.5, leg * 0.55, width * 1.2]))
    if soul:
        body.append(part("Halo", "Cylinder", "Halo", [0, head_y + head * 0.75, 0], [head * 0.9, head * 0.03, head * 0.9]))

    def limb_pivot(name, x, y, length, thickness, mat, end_mat, end_scale, extra=None):
        hang = [part("Upper", "Capsule", mat, [0, -length * 0.5, 0], [thickness, length * 0.5, thickness]),
                part("End", "Sphere" if "Arm" in name else "Box", end_mat,
                     [0, -length, thickness * 0.35 if "Leg" in name else 0], end_scale)]
        if extra:
            hang.append(extra)
        return obj(name, position=[round(x, 4), round(y, 4), 0], children=hang)

    shoe = [limb * 1.35, limb * 0.7, limb * 2.4]
    hand = [limb * 1.25] * 3
    sleeve = top
    cane = None
    if age == "Seniors":
        cane = part("Cane", "Cylinder", "Cane", [0, -arm - 0.05, limb * 0.8], [limb * 0.45, arm * 0.55, limb * 0.45])
    shoulder_x = width * 0.5 + limb * 0.45
    body += [
        limb_pivot("LeftArm", -shoulder_x, shoulder_y, arm, limb, sleeve, skin, hand),
        limb_pivot("RightArm", shoulder_x, shoulder_y, arm, limb, sleeve, skin, hand, cane),
        limb_pivot("LeftLeg", -width * 0.24, hip_y, leg, limb * 1.2, legs_mat, m("Shoes") if not baby else skin, shoe),
        limb_pivot("RightLeg", width * 0.24, hip_y, leg, limb * 1.2, legs_mat, m("Shoes") if not baby else skin, shoe),
    ]
    children = [obj("Body", children=body)]
    if soul:
        children.append(obj("Glow", position=[0, H * 0.6, 0], components=[
            comp("ParticleSystem", looping=True, duration=1.0, startLifetime=1.2, startSpeed=0.35, startSize=0.12,
                 startColor="#d8f0ffb0", emissionRate=14, shapeRadius=0.45, gravityModifier=-0.03,
                 maxParticles=48, endSizeMultiplier=0.2, endAlphaMultiplier=0)]))
    pose = comp("HumanPose", body=f"{path}/Body", leftArm=f"{path}/Body/LeftArm", rightArm=f"{path}/Body/RightArm",
                leftLeg=f"{path}/Body/LeftLeg", rightLeg=f"{path}/Body/RightLeg",
                stride=s["stride"], armSwing=s["arms"], bounce=round(0.035 * H, 3), jump=round(0.15 * H, 3),
                lean=12 if age == "Seniors" else 0, hover=0.35 if soul else 0)
    return children, pose, s["speed"]


def model(f, gender, age, name):
    path = f"Runner/Models/{name}"
    children, pose, speed = human(path, f, gender, age)
    return obj(name, active=False, components=[
        comp("ModelData", familie=f, gender=gender, age=age), comp("Animator", speed=speed), pose],
        children=children)


def models():
    out = []
    for f in FAMILIES:
        out.append(model(f, "Baby", "Baby", f"Baby_{f}"))
    for f in FAMILIES:
        for g in GENDERS:
            for a in AGES:
                out.append(model(f, g, a, f"{f}_{g}_{a}"))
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
        obj("Shadow", components=[comp("Material", shader="Unlit", color="#00000044", transparent=True)]),
        obj("Finish", components=[comp("Material", color="#ffffff")]),
        obj("FinishStripe", components=[comp("Material", color="#1d1d24")]),
    ]
    mats += level_content.materials() + human_materials()
    return obj("Materials", children=mats)


def collapse(text):
    # Short lists of numbers or strings on one line keep the file readable.
    return re.sub(r"\[\s+([^\[\]{}]*?)\s+\]", lambda m: "[" + re.sub(r"\s*\n\s*", " ", m.group(1)) + "]", text)


def main():
    ui = json.loads((ROOT / "tools/scene_parts/ui.json").read_text())
    levels = level_content.levels()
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
                    # What lies ahead of the runner: walls, pick-ups and the finish. Shown
                    # (and swept) while the inspector shows this object.
                    obj("Probe", components=[comp("FRayCaster", CastType="BoxCast", CollideWithTriggers="Collide",
                                                  CollisionMask=-1, MaxContacts=4, PosScaleSpace="Runner",
                                                  RotationSpace="Runner", PositionOffset=[0, 0.8, 0.6],
                                                  MaxDistance=14, HalfExtends=[0.35, 0.7, 0.1],
                                                  drawHitNormals=True)]),
                ]),
            # A soft shadow that stays under the runner on the road, whatever its height.
            obj("RunnerShadow", position=[0, 0.03, 0], scale=[0.9, 0.01, 0.9], components=[
                comp("MeshRenderer", mesh="Cylinder", material="Materials/Shadow"),
                comp("FollowSceneObject", Target="Runner", X=True, Z=True)]),
            obj("CameraRig", components=[
                comp("SplineFollower"),
                comp("CameraControlleur", splineFollower="CameraRig", splineFollowerPlayer="Runner",
                     cameraWinFB="CameraRig/WinFB", offsetFinalPosition=[0, 2.5, 4.5], camera="CameraRig/Main Camera")],
                children=[
                    obj("Main Camera", tag="MainCamera", position=[0, 6.5, -9], rotation=[22, 0, 0],
                        components=[comp("Camera", fieldOfView=60, farClipPlane=600)],
                        children=[level_content.sparks()]),
                    obj("WinFB", components=[comp("FeedbackPlayer", feedbacks=[{"kind": "Haptic", "haptic": "Success"}])]),
                ]),
            monetization(),
            obj("Purchases", components=[comp("IAPManager")]),
            consent_window(),
            obj("SocialManager", components=[comp("SocialManager"), comp("AttributionStartup")]),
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
            obj("DevTools", components=[comp("Inspector"), comp("ScreenshotTool")]),
        ] + ui["objects"],
    }
    wire(scene)
    shop_content.add(scene, lambda path: human(path, "A", "Boy", "Kids")[:2])
    treasure_content.add(scene, random.Random(20261224))
    hud_content.add(scene)
    settings_content.add(scene)
    audio_content.add(scene)
    scenery_content.add(scene)
    level_loading.add(scene)
    text = collapse(json.dumps(scene, indent=1)) + "\n"
    (ROOT / "assets/scenes/game.json").write_text(text)
    print(f"wrote assets/scenes/game.json: {n} levels")


def monetization():
    """The advertising controller. Its ad-unit and key fields name settings (the
    environment or ads.json in the data directory), never the identifiers themselves."""
    return obj("MonetizationManager", components=[comp(
        "MonetizationManager", EnableMonetisation=True, ActivateAds=True, ActivateBanner=True,
        AdShowingFrequency=30, SdkKeySetting="AD_SDK_KEY",
        MAX_iOS_interstitialAdUnitId="AD_IOS_INTERSTITIAL", MAX_iOS_rewardedAdUnitId="AD_IOS_REWARDED",
        MAX_iOS_bannerAdUnitId="AD_IOS_BANNER",
        MAX_Android_interstitialAdUnitId="AD_ANDROID_INTERSTITIAL",
        MAX_Android_rewardedAdUnitId="AD_ANDROID_REWARDED", MAX_Android_bannerAdUnitId="AD_ANDROID_BANNER",
        MAX_BannerBackgroundColor="#f4f4f4")])


def corner_button(name, anchor, position, size, color, caption, on_click, components=(), children=()):
    """A small captioned button pinned to a corner of the title screen."""
    return obj(name, position=position, components=[
        comp("RectTransform", anchorMin=anchor, anchorMax=anchor, pivot=anchor, sizeDelta=size),
        comp("Image", color=color), comp("Button", onClick=on_click)] + list(components),
        children=[{"template": "Label", "name": "Caption", "override": {
            "RectTransform.anchorMin": [0, 0], "RectTransform.anchorMax": [1, 1], "RectTransform.sizeDelta": [0, 0],
            "Text.text": caption, "Text.fontSize": 44, "Text.color": "#26262e"}}] + list(children))


def purchase_buttons():
    """The no-ads purchase (with its sale badge) under the shop button, and the restore
    button under the letters button. Opening the purchase counts for the sale badge."""
    t = "Canvas/Screen/Title"
    no_ads = corner_button(
        "NoAdsButton", [0, 1], [40, -190, 0], [220, 120], "#ff9f43", "No ads",
        [{"target": f"{t}/NoAdsButton", "component": "BuyNoAdsButton", "method": "Action"},
         {"target": "MonetizationManager", "component": "MonetizationManager", "method": "IAP_PanelOpened"}],
        components=[comp("BuyNoAdsButton", SALE_GO=f"{t}/NoAdsButton/Sale")],
        children=[obj("Sale", position=[20, 20, 0], components=[
            comp("RectTransform", anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1], sizeDelta=[110, 56]),
            comp("Image", color="#e2574c", raycastTarget=False)],
            children=[{"template": "Label", "name": "Caption", "override": {
                "RectTransform.anchorMin": [0, 0], "RectTransform.anchorMax": [1, 1],
                "RectTransform.sizeDelta": [0, 0], "Text.text": "SALE", "Text.fontSize": 34}}])])
    restore = corner_button(
        "RestoreButton", [1, 1], [-40, -190, 0], [220, 120], "#dfe6ee", "Restore",
        [{"target": f"{t}/RestoreButton", "component": "RestorePurchases", "method": "Action"}],
        components=[comp("RestorePurchases")])
    privacy = corner_button(
        "PrivacyButton", [0, 0], [40, 40, 0], [220, 100], "#dfe6ee", "Privacy",
        [{"target": "GDPRManager", "component": "GDPRManager", "method": "AskConsent"}])
    friends = corner_button(
        "FriendsButton", [1, 0], [-40, 40, 0], [220, 100], "#9fd3ff", "Friends",
        [{"target": "SocialManager", "component": "SocialManager", "method": "OpenSocialScreen"}])
    return [no_ads, restore, privacy, friends]


def consent_window():
    """The consent manager with its window: a canvas of its own over the game, so it
    survives scene loads with the manager."""
    g = "GDPRManager/ConsentWindow"

    def text(name, words, size, y, color="#26262e"):
        return {"template": "Label", "name": name, "position": [0, y, 0],
                "override": {"Text.text": words, "Text.fontSize": size, "Text.color": color}}

    def button(name, caption, x, color, call, arg=None, text_color="#ffffff"):
        click = {"target": "GDPRManager", "component": "GDPRManager", "method": call}
        if arg is not None:
            click["arg"] = arg
        return obj(name, position=[x, -260, 0], components=[
            comp("RectTransform", sizeDelta=[380, 140]), comp("Image", color=color),
            comp("Button", onClick=[click])],
            children=[{"template": "Label", "name": "Caption", "override": {
                "RectTransform.anchorMin": [0, 0], "RectTransform.anchorMax": [1, 1],
                "RectTransform.sizeDelta": [0, 0], "Text.text": caption, "Text.fontSize": 52,
                "Text.color": text_color}}])

    window = obj("ConsentWindow", components=[
        comp("Canvas", sortingOrder=1050),
        comp("CanvasScaler", referenceResolution=[1080, 1920], matchWidthOrHeight=1)], children=[
        obj("Shade", components=[
            comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
            comp("Image", color=[0, 0, 0, 0.6]),
            comp("Button", interactable=False, disabledColor="#ffffff")]),
        obj("Panel", components=[comp("RectTransform", sizeDelta=[960, 900]), comp("Image", color="#f7f7f9")],
            children=[
                text("Title", "Your privacy", 80, 330),
                text("Line1", "We show ads to keep Lifespan free.", 42, 190),
                text("Line2", "May our ad partners use data about", 42, 120),
                text("Line3", "this device to show ads that suit you?", 42, 50),
                text("Line4", "You can change this later: Privacy.", 36, -40, "#6b6f7a"),
                button("Accept", "Accept", 210, "#2fbf71", "SetConsent", True),
                button("Refuse", "Refuse", -210, "#8a8f99", "SetConsent", False),
                obj("PrivacyPolicy", position=[0, -390, 0], components=[
                    comp("RectTransform", sizeDelta=[520, 80]), comp("Image", color="#f7f7f9"),
                    comp("Button", onClick=[{"target": "GDPRManager", "component": "GDPRManager",
                                             "method": "LearnMore"}])],
                    children=[{"template": "Label", "name": "Caption", "override": {
                        "RectTransform.anchorMin": [0, 0], "RectTransform.anchorMax": [1, 1],
                        "RectTransform.sizeDelta": [0, 0], "Text.text": "Read the privacy policy",
                        "Text.fontSize": 38, "Text.color": "#2a6fdb"}}])])])
    return obj("GDPRManager", components=[comp("GDPRManager", UI_Consent_GO=g)], children=[window])


def rewarded_button(panel, name, kind, placement, **fields):
    """Makes a screen button a rewarded-ad button: its press asks for the ad. It hides
    while no rewarded ad is ready and comes back within half a second of one being
    ready, so a failed load never takes it away for the rest of the level."""
    path = f"Canvas/Screen/{panel['name']}/{name}"
    button = next(c for c in panel["children"] if c["name"] == name)
    button["override"]["Button.onClick"] = [
        {"target": path, "component": kind, "method": "ShowRewardedVideo", "arg": placement}]
    button.setdefault("components", []).append(comp(kind, ManuallyControlDisabling=False, **fields))


def wire(scene):
    """The screens' controls: start on the first press, next level, retry, road map."""
    canvas = next(o for o in scene["objects"] if o["name"] == "Canvas")
    screen = canvas["children"][0]
    for panel in screen["children"]:
        if panel["name"] == "Title":
            panel.setdefault("components", []).append(comp("StartGameOnTouch", readyToStart=True))
            panel.setdefault("children", []).append(obj("LettersButton", position=[-40, -40, 0], components=[
                comp("RectTransform", anchorMin=[1, 1], anchorMax=[1, 1], pivot=[1, 1], sizeDelta=[220, 120]),
                comp("Image", color="#9fd3ff"),
                comp("Button", onClick=[{"target": "GameController", "component": "LevelManager",
                                         "method": "LoadLevelByName", "arg": "Keyboard"}])],
                children=[{"template": "Label", "name": "Caption", "override": {
                    "RectTransform.sizeDelta": [220, 120], "Text.text": "Letters", "Text.fontSize": 48,
                    "Text.color": "#26262e"}}]))
            panel["children"] += purchase_buttons()
        if panel["name"] == "Gameplay":
            g = "Canvas/Screen/Gameplay"
            panel["children"].append(obj("RoadMap", position=[0, -250, 0], components=[
                comp("RectTransform", anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 1], sizeDelta=[640, 70])],
                children=[
                    obj("Track", components=[
                        comp("RectTransform", anchorMin=[0.15, 0.3], anchorMax=[0.85, 0.7], sizeDelta=[0, 0]),
                        comp("Image", color="#ffffff55", raycastTarget=False)]),
                    obj("Fill", components=[
                        comp("RectTransform", anchorMin=[0.15, 0.3], anchorMax=[0.85, 0.7], sizeDelta=[0, 0]),
                        comp("Image", color="#2fbf71", imageType="Filled", fillMethod="Horizontal", fillAmount=0,
                             raycastTarget=False)]),
                    obj("Current", components=[
                        comp("RectTransform", anchorMin=[0, 0], anchorMax=[0.15, 1], sizeDelta=[0, 0]),
                        comp("Text", text="0", fontSize=44)]),
                    obj("Next", components=[
                        comp("RectTransform", anchorMin=[0.85, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                        comp("Text", text="5", fontSize=44)])]))
            panel.setdefault("components", []).extend([
                comp("LevelNumberText", label=f"{g}/LevelText"),
                comp("RoadMap", currentLevel=f"{g}/RoadMap/Current", nextLevel=f"{g}/RoadMap/Next",
                     progressionSlider=f"{g}/RoadMap/Fill"),
                comp("CallsOnEnable", calls=[
                    {"target": g, "component": "LevelNumberText", "method": "Refresh"},
                    {"target": g, "component": "RoadMap", "method": "UpdateRoadMap"},
                    # The coin counter the pick-ups' sparks fly to.
                    {"target": "Canvas", "component": "UIController", "method": "ShowCashOverlay"}])])
        if panel["name"] == "LevelSuccess":
            panel["children"][1]["override"]["Button.onClick"] = [
                {"target": "GameController", "component": "LevelManager", "method": "LoadNextLevel"}]
            rewarded_button(panel, "FreeCoinsButton", "RB_FreeCurrency", "FreeCoins", CoinRewardAmount=100,
                                    RewardAmountDisplayer={"ref": "Canvas/Screen/LevelSuccess/FreeCoinsButton/Amount",
                                                           "component": "Text"})
            # The coins show beside the success, so a reward is seen arriving.
            panel.setdefault("components", []).append(comp("CallsOnEnable", calls=[
                {"target": "Canvas", "component": "UIController", "method": "ShowCashOverlay"}]))
        if panel["name"] == "GameOver":
            panel["children"][1]["override"]["Button.onClick"] = [
                {"target": "GameController", "component": "GameManager", "method": "Retry"}]
            rewarded_button(panel, "SkipButton", "RewardedSkipButton", "SkipLevel")
            panel.setdefault("components", []).append(comp("CallsOnEnable", calls=[]))


if __name__ == "__main__":
    main()
