"""The treasure room and the mystery gift of the game scene: a key in every level, the
key counter and the road to the room, the entry screen, the room (3D chests in front
of a camera of their own, with its panel), the mystery panel with its gauge and stand,
and the screen flow after a level: Next -> the room's entry when the keys are full (or
one short, with the rewarded offer) -> the mystery gift -> the next level."""
import math

from shop_content import comp, label, obj, rect

SCREEN = "Canvas/Screen"
ROOM = "TreasureRoom"
KEY_SPARKS = "CameraRig/Main Camera/KeySparks"
# Over the key counter at the top left (mirrors the coins' point at the top right).
KEY_COUNTER_POINT = [-0.48, 1.63, 3.0]
MAX_KEYS = 3
COINS = [50, 100, 150, 200, 250]
CHEST_X = [-1.05, 0.0, 1.05]
CHEST_Y, CHEST_Z = -0.9, 5.0
# The screens sit above the ad banner: canvas fractions start this far up the window.
BANNER = 100 / 960
GOLD, KEY_GREY = "#ffd23f", "#5a5a66"


def materials():
    return [obj(n, components=[comp("Material", color=c, smoothness=0.5, **extra)]) for n, c, extra in [
        ("Key", GOLD, {"emission": "#4a3a00"}), ("ChestWood", "#9a5b2e", {}), ("ChestBand", "#f2c230", {}),
        ("RoomWall", "#3b2f55", {}), ("RoomFloor", "#5b4a80", {}), ("Stand", "#e9e4f5", {}),
        ("Glow", "#fff2a8", {"shader": "Unlit", "transparent": True})]]


def key_visual():
    return obj("Visual", rotation=[0, 0, 90], scale=[0.9, 0.9, 0.9], children=[
        obj("Ring", position=[0, 0.32, 0], rotation=[90, 0, 0], scale=[0.36, 0.05, 0.36],
            components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Key")]),
        obj("Shaft", position=[0, -0.05, 0], scale=[0.08, 0.55, 0.08],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/Key")]),
        obj("Tooth1", position=[0.08, -0.22, 0], scale=[0.14, 0.06, 0.08],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/Key")]),
        obj("Tooth2", position=[0.08, -0.32, 0], scale=[0.1, 0.06, 0.08],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/Key")])])


def key_percent(walls):
    """A spot along the road with at least 0.05 of the level clear of walls both ways,
    so the bot (and a player) can fetch the key without risk."""
    best, gap = 0.5, -1.0
    stops = [0.1] + sorted(p for p, _, _ in walls) + [0.9]
    for a, b in zip(stops, stops[1:]):
        if b - a > gap:
            best, gap = (a + b) / 2, b - a
    return round(best, 4)


def add_key(level, index, rng_offset):
    base = f"Levels/{level['name']}"
    walls = []
    for w in next(c for c in level["children"] if c["name"] == "Walls").get("children", []):
        place = next(c for c in w["components"] if c["type"] == "PathPlacement")
        walls.append((place["percent"], 0, 0))
    path = f"{base}/Key"
    # A level may name its own spot for the key (percent, lateral offset).
    percent, offset = level.pop("keySpot", None) or (key_percent(walls), rng_offset)
    level["children"].append(obj("Key", tag="Key", components=[
        comp("PathPlacement", spline=f"{base}/Path", percent=percent, offset=[offset, 0.9]),
        comp("SphereCollider", radius=0.6, isTrigger=True),
        comp("TR_Key"),
        comp("RotationScript", rotationSpeed=[0, 120, 0]),
        # The sparks first (their player is a child of the key), then the key is taken.
        comp("TriggerEnterEvent", detectionTag="Player", onTriggerEnter=[
            {"target": f"{path}/Sparks", "component": "FeedbackPlayer", "method": "PlayFeedbacks"},
            {"target": path, "component": "TR_Key", "method": "RecoltKey"}])],
        children=[key_visual(), obj("Sparks", components=[comp("FeedbackPlayer", feedbacks=[
            {"kind": "ParticleBurst", "target": f"{KEY_SPARKS}/Key{index}", "count": 14, "fromPlayer": True}])])]))


def key_sparks(count):
    return obj("KeySparks", position=KEY_COUNTER_POINT, children=[obj(f"Key{k}", components=[
        comp("ParticleSystem", playOnAwake=False, looping=False, duration=0.1, startLifetime=2.0, startSpeed=2.5,
             startSize=0.14, startColor="#fff6c0", burstCount=0, shapeRadius=0.3, maxParticles=28),
        comp("MagneticParticle", delayBeforeMagnet=0.25, durationLerp=0.6, distanceForCollect=0.1)])
        for k in range(count)])


def key_icons(parent, count, size, name="Key"):
    return [obj(f"{name}{i}", position=[(i - (count - 1) / 2) * (size + 16), 0, 0], components=[
        rect((0.5, 0.5), (0.5, 0.5), (size, size)), comp("Image", color=GOLD, raycastTarget=False)])
        for i in range(count)]


def gameplay_counter():
    path = f"{SCREEN}/Gameplay/Keys"
    return obj("Keys", position=[40, -40, 0], components=[
        rect((0, 1), (0, 1), (320, 110), pivot=(0, 1)),
        comp("TR_GameplayKeyDisplayer", _currentKeyRecoltedText={"ref": f"{path}/Count", "component": "Text"},
             _keyIcons=[{"ref": f"{path}/Icons/Key{i}", "component": "Image"} for i in range(MAX_KEYS)],
             _enabledColor="", _disabledColor="")],
        children=[obj("Icons", position=[-40, 0, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (240, 70))],
                      children=key_icons("Icons", MAX_KEYS, 60)),
                  label("Count", "0 / 3", 40, (0.65, 0), (1.3, 1))])


def road_overlay(panel_path):
    path = f"{panel_path}/RoadToRoom"
    steps, trophies = [], []
    for i in range(MAX_KEYS):
        steps.append(obj(f"Step{i}", position=[-330 + i * 200, 0, 0], components=[
            rect((0.5, 0.5), (0.5, 0.5), (170, 34)), comp("Image", color="#ffffff", raycastTarget=False)],
            children=[obj("Trophy", position=[0, 50, 0], components=[
                rect((0.5, 0.5), (0.5, 0.5), (56, 56)), comp("Image", color=GOLD, raycastTarget=False)])]))
        trophies.append({"ref": f"{path}/Step{i}/Trophy", "component": "Image"})
    return obj("RoadToRoom", position=[0, -560, 0], components=[
        rect((0.5, 1), (0.5, 1), (860, 150), pivot=(0.5, 1)),
        comp("TR_RoadToChestRoomOverlay", _roadStepDisabledColor="#ffffff40", _roadStepEnabledColor=GOLD,
             _roadStepsFill=[{"ref": f"{path}/Step{i}", "component": "Image"} for i in range(MAX_KEYS)],
             _trophysEnabled=trophies, _finalStepFill={"ref": f"{path}/Room", "component": "Image"})],
        children=steps + [
            obj("Room", position=[340, 10, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (120, 100)),
                                                        comp("Image", color="#ffffff", raycastTarget=False)],
                children=[label("Caption", "Room", 32, color="#26262e")]),
            label("Title", "Road to the treasure room", 40, (0, 1), (1, 1.45))])


def button(name, caption, colour, anchor_y, onclick, size=(600, 150), extra=None, children=()):
    return obj(name, components=[rect((0.5, anchor_y), (0.5, anchor_y), size), comp("Image", color=colour),
                                 comp("Button", onClick=onclick)] + (extra or []),
               children=[label("Caption", caption, 52)] + list(children))


def rewarded(path, kind, placement):
    return [{"target": path, "component": kind, "method": "ShowRewardedVideo", "arg": placement}]


def entry_panel():
    path = f"{SCREEN}/GoToChestRoom"
    return {"template": "Panel", "name": "GoToChestRoom", "active": False,
            "override": {"UIPanel.PanelName": "GO_TO_CHEST_ROOM", "CanvasGroup.alpha": 0},
            "components": [comp("TR_ManageDisplaying", _goToChestRoomButton=f"{path}/Enter",
                                _rewardedButtonChestRoom=f"{path}/MoreKeys", _noThanksRewardedChestRoom=f"{path}/NoThanks",
                                _otherwise=[{"target": "GameController", "component": "MysteryManager",
                                             "method": "DisplayMysteryPanel"}])],
            "children": [
                obj("Backdrop", components=[rect((0, 0), (1, 1)), comp("Image", color="#1d1d24b0", raycastTarget=False)]),
                label("Title", "Treasure room!", 96, (0, 0.68), (1, 0.78)),
                label("Text", "Your keys open its chests", 48, (0, 0.6), (1, 0.66)),
                button("Enter", "Enter", "#2fbf71", 0.35, [
                    {"target": f"{path}/Enter", "component": "TR_GoToChestRoomButton", "method": "Action"},
                    {"target": "GameController", "component": "TR_KeyManager", "method": "OpenChestRoom"}],
                    extra=[comp("TR_GoToChestRoomButton")]),
                button("MoreKeys", "Watch an ad: +3 keys", "#8e5bd6", 0.35,
                       rewarded(f"{path}/MoreKeys", "TR_GoToChestRoomRewardButton", "ChestRoomKeys"),
                       extra=[comp("TR_GoToChestRoomRewardButton", ManuallyControlDisabling=True)]),
                button("NoThanks", "No thanks", "#6b6b78", 0.2, [
                    {"target": path, "component": "TR_ManageDisplaying", "method": "Decline"}], size=(420, 120)),
            ]}


def room_panel():
    path = f"{SCREEN}/TreasureRoom"
    amounts = []
    for i, x in enumerate(CHEST_X):
        # Over each chest, where the room's camera shows it.
        half_h = CHEST_Z * math.tan(math.radians(30))
        half_w = half_h * 1080 / 1920
        ax = round(0.5 + 0.5 * x / half_w, 4)
        ay = round((0.5 + 0.5 * (CHEST_Y + 0.85) / half_h - BANNER) / (1 - BANNER), 4)
        amounts.append(obj(f"Reward{i}", components=[rect((ax, ay), (ax, ay), (240, 160))], children=[
            obj("Icon", position=[0, 40, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (70, 70)),
                                                       comp("Image", color=GOLD, raycastTarget=False)]),
            label("Amount", "0", 56, (0, 0), (1, 0.45), color="#fff2a8")]))
    return {"template": "Panel", "name": "TreasureRoom",
            "override": {"UIPanel.PanelName": "TREASURE_ROOM", "CanvasGroup.alpha": 0},
            "components": [comp("TR_PannelTreasureRoom_KeyDisplayer", _homeButtonScaleUpTime=0.2,
                                _homeButtonEaseType="OutBack",
                                _availabeKeys=[{"ref": f"{path}/KeysLeft/Key{i}", "component": "Image"}
                                               for i in range(MAX_KEYS)],
                                _rewardedButtonMoreKeys=f"{path}/MoreKeys", _buttonNoThanksMoreKeys=f"{path}/NoThanks",
                                _keysRemainingDisplay=f"{path}/KeysLeft", _homeButton=f"{path}/Home",
                                _scenery=ROOM, _hiddenWhileOpen=["CameraRig/Main Camera"])],
            "children": [
                label("Title", "Treasure room", 88, (0, 0.88), (1, 0.96)),
                label("Hint", "Tap a chest to open it", 44, (0, 0.83), (1, 0.87)),
                obj("KeysLeft", components=[rect((0.5, 0.08), (0.5, 0.08), (400, 90))],
                    children=key_icons("KeysLeft", MAX_KEYS, 80)),
                button("MoreKeys", "Watch an ad: +3 keys", "#8e5bd6", 0.16,
                       rewarded(f"{path}/MoreKeys", "TR_MoreKeysRewardedButton", "MoreKeys"),
                       extra=[comp("TR_MoreKeysRewardedButton", ManuallyControlDisabling=True)]),
                button("NoThanks", "No thanks", "#6b6b78", 0.06,
                       [{"target": f"{path}/NoThanks", "component": "TR_NoThanksButton", "method": "Action"}],
                       size=(420, 110), extra=[comp("TR_NoThanksButton")]),
                button("Home", "Home", "#2fbf71", 0.12,
                       [{"target": f"{path}/Home", "component": "TR_HomeButton", "method": "Action"}],
                       extra=[comp("TR_HomeButton")]),
            ] + amounts}


def chest(i, x):
    path = f"{ROOM}/Chests/Chest{i}"
    reward = f"{SCREEN}/TreasureRoom/Reward{i}"
    return obj(f"Chest{i}", position=[x, CHEST_Y, CHEST_Z], components=[
        comp("BoxCollider", size=[0.9, 0.8, 0.7], center=[0, 0.35, 0]),
        comp("TR_Chest", _skinDisplayerOffset=f"{path}/SkinSpot", _spinSprite=f"{path}/SkinSpot/Glow",
             _onChestMoneyOpenedParticle={"ref": f"{ROOM}/Effects/Coins", "component": "ParticleSystem"},
             _onChestSkinOpenedParticle={"ref": f"{ROOM}/Effects/Hat", "component": "ParticleSystem"},
             _chestUpObject=f"{path}/Visual/Hinge", _idleAnimationEase="InOutSine", _onOpenAnimationEase="OutQuad",
             _scaleUpEase="OutBack", _moneyIcone={"ref": f"{reward}/Icon", "component": "Image"},
             _chestVisual=f"{path}/Visual", _moneyText={"ref": f"{reward}/Amount", "component": "Text"}),
        # The tap: a ray from the touch point into the room.
        comp("TR_TouchTarget", onTouch=[{"target": path, "component": "TR_Chest", "method": "Action"}])],
        children=[
            # Turned so the lid's hinge (its local z) runs left to right as the camera sees it.
            obj("Visual", rotation=[0, 90, 0], children=[
                obj("Body", position=[0, 0.2, 0], scale=[0.55, 0.4, 0.8],
                    components=[comp("MeshRenderer", mesh="Box", material="Materials/ChestWood")]),
                obj("Band", position=[0, 0.2, 0], scale=[0.57, 0.1, 0.82],
                    components=[comp("MeshRenderer", mesh="Box", material="Materials/ChestBand")]),
                obj("Hinge", position=[-0.27, 0.4, 0], children=[
                    obj("Lid", position=[0.27, 0.08, 0], scale=[0.55, 0.16, 0.8],
                        components=[comp("MeshRenderer", mesh="Box", material="Materials/ChestWood")]),
                    obj("Lock", position=[0.55, 0.02, 0], scale=[0.04, 0.14, 0.12],
                        components=[comp("MeshRenderer", mesh="Box", material="Materials/ChestBand")])])]),
            obj("SkinSpot", position=[0, 0.55, 0], scale=[0.6, 0.6, 0.6], children=[
                obj("Glow", active=False, position=[0, 0.1, 0.4], scale=[1.6, 1.6, 1],
                    components=[comp("MeshRenderer", mesh="Quad", material="Materials/Glow"),
                                comp("RotationScript", rotationSpeed=[0, 0, 60])])])])


def room():
    effect = dict(playOnAwake=False, looping=False, duration=0.1, startLifetime=1.0, startSpeed=3.5, startSize=0.12,
                  burstCount=30, gravityModifier=0.6, shapeRadius=0.2, maxParticles=60, endAlphaMultiplier=0)
    return obj(ROOM, active=False, position=[0, -100, 0], children=[
        obj("Camera", tag="MainCamera", components=[comp("Camera", fieldOfView=60, farClipPlane=60,
                                                         clearFlags="SolidColor", backgroundColor="#2b2250")]),
        obj("Light", rotation=[40, -20, 0], components=[comp("Light", lightType="Directional", intensity=1.2)]),
        obj("Wall", position=[0, 0, 9], scale=[14, 14, 1],
            components=[comp("MeshRenderer", mesh="Quad", material="Materials/RoomWall")]),
        obj("Floor", position=[0, CHEST_Y - 0.05, 6], scale=[12, 0.1, 8],
            components=[comp("MeshRenderer", mesh="Box", material="Materials/RoomFloor")]),
        obj("Stand", position=[0, 0.55, CHEST_Z + 1], scale=[0.9, 0.12, 0.9],
            components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Stand")]),
        obj("BestReward", position=[0, 1.0, CHEST_Z + 1]),
        obj("Chests", children=[chest(i, x) for i, x in enumerate(CHEST_X)]),
        obj("Effects", children=[
            obj("Coins", active=False, components=[comp("ParticleSystem", startColor=GOLD, **effect)]),
            obj("Hat", active=False, components=[comp("ParticleSystem", startColor="#ff8fc7", **effect)])])])


def mystery_panel():
    path = f"{SCREEN}/Mystery"
    return {"template": "Panel", "name": "Mystery", "active": False,
            "override": {"UIPanel.PanelName": "MYSTERY", "CanvasGroup.alpha": 0},
            "components": [comp("MysteryItemPannel", _continueButton=f"{path}/Continue",
                                _unlockMysteryUnlockableButton=f"{path}/Unlock", _noThanksButton=f"{path}/NoThanks",
                                _mysteryItemPercentage={"ref": f"{path}/Percent", "component": "Text"},
                                _mysteryImage=f"{path}/Parcel", _previewImage="CameraRig/Main Camera/GiftStand",
                                _mysteryFillingImage={"ref": f"{path}/Gauge/Fill", "component": "Image"},
                                _confettiParticles={"ref": "CameraRig/Main Camera/Confetti",
                                                    "component": "ParticleSystem"})],
            "children": [
                obj("Backdrop", components=[rect((0, 0.55), (1, 0.9)), comp("Image", color="#1d1d24a0",
                                                                             raycastTarget=False)]),
                label("Title", "Mystery gift", 88, (0, 0.82), (1, 0.9)),
                obj("Parcel", position=[0, 0, 0], components=[rect((0.5, 0.7), (0.5, 0.7), (220, 220)),
                                                              comp("Image", color="#e85d9e", raycastTarget=False)],
                    children=[obj("RibbonV", components=[rect((0.42, 0), (0.58, 1)), comp("Image", color=GOLD,
                                                                                          raycastTarget=False)]),
                              obj("RibbonH", components=[rect((0, 0.42), (1, 0.58)), comp("Image", color=GOLD,
                                                                                          raycastTarget=False)])]),
                obj("Gauge", components=[rect((0.15, 0.58), (0.85, 0.61)), comp("Image", color="#ffffff40",
                                                                                raycastTarget=False)],
                    children=[obj("Fill", components=[rect((0, 0), (1, 1)), comp(
                        "Image", color="#2fbf71", imageType="Filled", fillMethod="Horizontal", fillAmount=0,
                        raycastTarget=False)])]),
                label("Percent", "0%", 64, (0, 0.515), (1, 0.575)),
                button("Continue", "Continue", "#2fbf71", 0.2,
                       [{"target": "GameController", "component": "LevelManager", "method": "LoadNextLevel"}]),
                button("Unlock", "Watch an ad: open it", "#8e5bd6", 0.34,
                       rewarded(f"{path}/Unlock", "RB_UnlockDance", "MysteryGift"),
                       extra=[comp("RB_UnlockDance", ManuallyControlDisabling=True)]),
                button("NoThanks", "No thanks", "#6b6b78", 0.2,
                       [{"target": "GameController", "component": "LevelManager", "method": "LoadNextLevel"}],
                       size=(420, 120)),
            ]}


def camera_extras(levels):
    """In front of the game's camera: the key sparks, the gift's stand and its confetti."""
    return [key_sparks(levels),
            obj("GiftStand", active=False, position=[0.62, 0.05, 3.2], children=[
                obj("Base", position=[0, -0.12, 0], scale=[0.5, 0.05, 0.5],
                    components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Stand")]),
                obj("Holder", scale=[0.45, 0.45, 0.45], components=[comp("RotationScript", rotationSpeed=[0, 60, 0])])]),
            obj("Confetti", position=[0, 0.6, 3.2], components=[comp(
                "ParticleSystem", playOnAwake=False, looping=False, duration=0.1, startLifetime=1.6, startSpeed=2.2,
                startSize=0.07, startColor="#ff8fc7", burstCount=80, gravityModifier=0.35, shapeRadius=0.25,
                maxParticles=120, endAlphaMultiplier=0)])]


def controllers():
    return [comp("TR_KeyManager", _maxKeyNumber=MAX_KEYS),
            comp("TR_ChestManager", _bestRewardCategory="HAT",
                 _allChests=[{"ref": f"{ROOM}/Chests/Chest{i}", "component": "TR_Chest"} for i in range(len(CHEST_X))],
                 _possibleMoneyAmoutInChests=COINS, _bestRewardSpawn=f"{ROOM}/BestReward"),
            comp("MysteryManager", _mysteryGiftHolder="CameraRig/Main Camera/GiftStand/Holder",
                 MysteryItemPannel={"ref": f"{SCREEN}/Mystery", "component": "MysteryItemPannel"},
                 totalStepsToGetGift=5, mysteryAnimationTime=1.2)]


def add(scene, rng):
    objects = {o["name"]: o for o in scene["objects"]}
    objects["Materials"]["children"] += materials()
    objects["GameController"]["components"] += controllers()
    for i, level in enumerate(objects["Levels"]["children"]):
        add_key(level, i, round(rng.uniform(-1.6, 1.6), 2))
    camera = next(c for c in objects["CameraRig"]["children"] if c["name"] == "Main Camera")
    camera.setdefault("children", []).extend(camera_extras(len(objects["Levels"]["children"])))
    scene["objects"].insert(scene["objects"].index(objects["Levels"]) + 1, room())
    canvas = objects["Canvas"]
    ui = next(c for c in canvas["components"] if c["type"] == "UIController")
    ui["UIPanels"] += [f"{SCREEN}/GoToChestRoom", f"{SCREEN}/TreasureRoom", f"{SCREEN}/Mystery"]
    screen_root = canvas["children"][0]
    save_keys = {"target": "GameController", "component": "TR_KeyManager", "method": "SaveKeyCount"}
    for panel in screen_root["children"]:
        name = panel.get("name")
        if name == "Gameplay":
            panel["children"].append(gameplay_counter())
        if name == "Title":
            panel["children"].append(road_overlay(f"{SCREEN}/Title"))
        if name in ("LevelSuccess", "GameOver"):
            # Keys picked up in the level survive the reload that follows.
            for c in panel["components"]:
                if c["type"] == "CallsOnEnable":
                    c["calls"].insert(0, save_keys)
        if name == "LevelSuccess":
            panel["children"][1]["override"]["Button.onClick"] = [
                {"target": f"{SCREEN}/GoToChestRoom", "component": "TR_ManageDisplaying", "method": "ShowAfterLevel"}]
    coins = next(i for i, p in enumerate(screen_root["children"]) if p.get("name") == "Coins")
    for p in (mystery_panel(), entry_panel(), room_panel()):
        screen_root["children"].insert(coins, p)
