"""The run's own screens in the game scene: the road map read as five numbered dots,
the run's progress bar, the pause button with its panel and the 3-2-1 count-down, the
"drag to steer" hint with its hand on the first level, and the moment of growing up
on the success screen (the words, the next age's model on a stand, the confetti)."""
from shop_content import comp, label, obj, rect

SCREEN = "Canvas/Screen"
GAMEPLAY = f"{SCREEN}/Gameplay"
CAMERA = "CameraRig/Main Camera"
TITLE = f"{SCREEN}/LevelSuccess/Title"
INK, GOLD, GREEN = "#26262e", "#ffd23f", "#2fbf71"
SKIN = "#f6d2b4"
DOTS = 5


def image(name, anchor_min, anchor_max, size, colour, **keys):
    return obj(name, components=[rect(anchor_min, anchor_max, size), comp("Image", color=colour, raycastTarget=False)],
               **keys)


def blocker(colour):
    """A full-screen shade that takes every press, so none reaches the game below."""
    return obj("Shade", components=[rect((0, 0), (1, 1)), comp("Image", color=colour),
                                    comp("Button", interactable=False, disabledColor="#ffffff")])


def road_map():
    """Five dots on a line, numbered with their levels; the current one is marked."""
    path = f"{GAMEPLAY}/RoadMap"
    xs = [0.1 + k * 0.8 / (DOTS - 1) for k in range(DOTS)]
    children = [image("Track", (0.1, 0.62), (0.9, 0.7), (0, 0), "#ffffff66")]
    for k, x in enumerate(xs):
        children.append(image(f"Dot{k}", (x, 0.66), (x, 0.66), (34, 34), "#ffffff73"))
        children.append(label(f"Number{k}", str(k + 1), 34, (x - 0.1, 0), (x + 0.1, 0.4)))
    return obj("RoadMap", position=[0, -230, 0], components=[
        rect((0.5, 1), (0.5, 1), (640, 110), pivot=(0.5, 1)),
        comp("RoadMapDots", dots=[{"ref": f"{path}/Dot{k}", "component": "Image"} for k in range(DOTS)],
             numbers=[{"ref": f"{path}/Number{k}", "component": "Text"} for k in range(DOTS)])],
        children=children)


def run_progress():
    path = f"{GAMEPLAY}/RunProgress"
    return obj("RunProgress", position=[0, -360, 0], components=[
        rect((0.5, 1), (0.5, 1), (640, 44), pivot=(0.5, 1)),
        comp("RunProgress", follower={"ref": "Runner", "component": "SplineFollower"},
             fill={"ref": f"{path}/Fill", "component": "Image"}, label={"ref": f"{path}/Percent", "component": "Text"})],
        children=[
            image("Track", (0, 0.2), (0.82, 0.8), (0, 0), "#00000040"),
            obj("Fill", components=[rect((0, 0.2), (0.82, 0.8)), comp(
                "Image", color=GOLD, imageType="Filled", fillMethod="Horizontal", fillAmount=0, raycastTarget=False)]),
            label("Percent", "0%", 40, (0.84, -0.3), (1.05, 1.3))])


def pause_button():
    """Two bars on a round-cornered plate under the coin counter."""
    return obj("PauseButton", position=[-40, -150, 0], components=[
        rect((1, 1), (1, 1), (110, 110), pivot=(1, 1)), comp("Image", color="#ffffffd0"),
        comp("Button", onClick=[{"target": "GameController", "component": "GamePause", "method": "Pause"}])],
        children=[image("BarLeft", (0.3, 0.25), (0.43, 0.75), (0, 0), INK),
                  image("BarRight", (0.57, 0.25), (0.7, 0.75), (0, 0), INK)])


def panel_button(name, caption, colour, y, method_target):
    target, component, method = method_target
    return obj(name, position=[0, y, 0], components=[
        rect((0.5, 0.5), (0.5, 0.5), (560, 150)), comp("Image", color=colour),
        comp("Button", onClick=[{"target": target, "component": component, "method": method}])],
        children=[label("Caption", caption, 56)])


def pause_panel():
    return obj("PausePanel", active=False, components=[rect((0, 0), (1, 1))], children=[
        blocker([0, 0, 0, 0.55]),
        label("Title", "Paused", 110, (0, 0.62), (1, 0.72)),
        panel_button("Resume", "Resume", GREEN, 40, ("GameController", "GamePause", "Resume")),
        # A reload: the level again from its start screen, at normal speed.
        panel_button("Restart", "Restart level", "#6b6b78", -160, ("GameController", "GameManager", "Retry"))])


def count_down():
    return obj("CountDown", active=False, components=[rect((0, 0), (1, 1))], children=[
        blocker([0, 0, 0, 0.25]),
        obj("Ring", components=[rect((0.5, 0.5), (0.5, 0.5), (300, 300)), comp("Image", color="#00000055",
                                                                                raycastTarget=False)]),
        label("Count", "3", 220, (0, 0.4), (1, 0.6)),
        label("Ready", "Get ready", 56, (0, 0.3), (1, 0.36))])


def hand():
    """A pointing hand from quads: an outline behind a palm, a raised finger, three
    folded ones and a thumb."""
    parts = [("Palm", (0, 0), (96, 104)), ("Finger", (-26, 96), (30, 96)), ("Fold1", (6, 60), (26, 34)),
             ("Fold2", (30, 56), (24, 30)), ("Thumb", (-60, 6), (34, 52)), ("Cuff", (0, -70), (104, 36))]
    outline = [image(f"{n}Edge", (0.5, 0.5), (0.5, 0.5), (w + 10, h + 10), INK, position=[x, y, 0])
               for n, (x, y), (w, h) in parts]
    fill = [image(n, (0.5, 0.5), (0.5, 0.5), (w, h), "#3aa0ff" if n == "Cuff" else SKIN, position=[x, y, 0])
            for n, (x, y), (w, h) in parts]
    return obj("Hand", components=[rect((0.5, 0.5), (0.5, 0.5), (200, 240))], children=outline + fill)


def steer_hint():
    path = f"{GAMEPLAY}/SteerHint"
    return obj("SteerHint", components=[
        rect((0, 0.18), (1, 0.42)),
        comp("SteerHint", hint=f"{path}/Hint", hand=f"{path}/Hint/HandSpot/Hand", touchControlleur="GameController",
             sweep=150, period=1.6)],
        children=[obj("Hint", active=False, components=[rect((0, 0), (1, 1))], children=[
            image("Line", (0.2, 0.36), (0.8, 0.38), (0, 0), "#ffffffa0"),
            image("LeftEnd", (0.2, 0.3), (0.2, 0.44), (10, 0), "#ffffffa0"),
            image("RightEnd", (0.8, 0.3), (0.8, 0.44), (10, 0), "#ffffffa0"),
            obj("HandSpot", components=[rect((0.5, 0.37), (0.5, 0.37))], children=[hand()]),
            label("Words", "Drag to steer", 64, (0, 0.78), (1, 0.98))])])


def growing_up_words():
    """Under the success title, so they move with it: the words, then the spot the
    next age's model stands on."""
    def line(name, size, y, colour):
        return obj(name, position=[0, y, 0], components=[
            rect((0.5, 0.5), (0.5, 0.5), (1000, size + 20)), comp("Text", text="", fontSize=size, color=colour)])
    return [line("GrowingUp", 72, -120, GOLD), line("GrowingUpDetail", 42, -190, "#ffffff"),
            obj("StandSpot", position=[0, -330, 0], components=[rect((0.5, 0.5), (0.5, 0.5), (240, 200))])]


def camera_extras():
    """In front of the game's camera: the stand for the next age's model and the win's
    confetti in three colours."""
    burst = dict(playOnAwake=False, looping=False, duration=0.1, startLifetime=2.2, startSpeed=3.2, startSize=0.06,
                 burstCount=60, gravityModifier=0.45, shapeRadius=0.9, maxParticles=90, endAlphaMultiplier=0)
    return [obj("GrowStand", active=False, position=[0, 0, 3.2], children=[
                obj("Base", position=[0, -0.02, 0], scale=[0.34, 0.03, 0.34],
                    components=[comp("MeshRenderer", mesh="Cylinder", material="Materials/Stand")]),
                obj("Holder", rotation=[0, 180, 0], scale=[0.22, 0.22, 0.22],
                    components=[comp("RotationScript", rotationSpeed=[0, 50, 0])])]),
            obj("WinConfetti", position=[0, 1.3, 3.4], children=[
                obj(n, components=[comp("ParticleSystem", startColor=c, **burst)])
                for n, c in (("Pink", "#ff8fc7"), ("Gold", GOLD), ("Blue", "#6ec6ff"), ("Green", "#7be08f"))])]


def controllers():
    return [comp("GamePause", pauseButton=f"{GAMEPLAY}/PauseButton", pausePanel=f"{SCREEN}/PausePanel",
                 countDown=f"{SCREEN}/CountDown", countDownText={"ref": f"{SCREEN}/CountDown/Count", "component": "Text"}),
            comp("GrowingUpScreen", modelSelector="Runner",
                 headline={"ref": f"{TITLE}/GrowingUp", "component": "Text"},
                 detail={"ref": f"{TITLE}/GrowingUpDetail", "component": "Text"},
                 stand=f"{CAMERA}/GrowStand", standHolder=f"{CAMERA}/GrowStand/Holder",
                 camera={"ref": CAMERA, "component": "Camera"},
                 standSpot={"ref": f"{TITLE}/StandSpot", "component": "RectTransform"}, standDepth=3.2,
                 confetti=[{"ref": f"{CAMERA}/WinConfetti/{n}", "component": "ParticleSystem"}
                           for n in ("Pink", "Gold", "Blue", "Green")])]


def calls_on_enable(panel):
    return next(c for c in panel["components"] if c["type"] == "CallsOnEnable")["calls"]


def add(scene):
    objects = {o["name"]: o for o in scene["objects"]}
    objects["GameController"]["components"] += controllers()
    camera = next(c for c in objects["CameraRig"]["children"] if c["name"] == "Main Camera")
    camera.setdefault("children", []).extend(camera_extras())
    screen = objects["Canvas"]["children"][0]
    panels = {p.get("name"): p for p in screen["children"]}

    gameplay = panels["Gameplay"]
    # The road map with its milestone numbers (a "0" on the first levels) gives way to
    # the five numbered dots of the current stretch.
    gameplay["children"] = [c for c in gameplay["children"] if c.get("name") != "RoadMap"]
    gameplay["components"] = [c for c in gameplay["components"] if c["type"] != "RoadMap"]
    calls = calls_on_enable(gameplay)
    calls[:] = [c for c in calls if c.get("component") != "RoadMap"]
    calls.insert(1, {"target": f"{GAMEPLAY}/RoadMap", "component": "RoadMapDots", "method": "Refresh"})
    gameplay["children"] += [road_map(), run_progress(), steer_hint(), pause_button()]

    success = panels["LevelSuccess"]
    title = next(c for c in success["children"] if c.get("name") == "Title")
    title.setdefault("children", []).extend(growing_up_words())
    calls_on_enable(success).append({"target": "GameController", "component": "GrowingUpScreen", "method": "Celebrate"})
    # Over every screen and counter while they show.
    screen["children"] += [pause_panel(), count_down()]
