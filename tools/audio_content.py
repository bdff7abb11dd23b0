"""The game scene's sounds (the clips are assets/sounds, written by make_sounds.py).

make_game_scene.py calls add(scene) once the rest of the scene is built: it finds the
feedback players that pick-ups, keys, the runner's wall hit and finish and the camera's
win already play, by the components that name them, and gives each its sound; it puts
the footsteps on the runner and a music loop on each theme.
"""

THEME_MUSIC = ["music_day", "music_desert", "music_winter", "music_meadow"]
SOUL_MUSIC = "music_soul"


def _walk(objects, prefix=""):
    for o in objects:
        if "name" not in o:
            continue
        path = f"{prefix}{o['name']}"
        yield path, o
        yield from _walk(o.get("children", []), path + "/")


def _components(o, type_):
    return [c for c in o.get("components", []) if c.get("type") == type_]


def _ref_path(value):
    return value.get("ref") if isinstance(value, dict) else value


def _add_sound(by_path, path, sound):
    o = by_path.get(_ref_path(path) or "")
    players = _components(o, "FeedbackPlayer") if o else []
    if not players:
        raise SystemExit(f"audio_content: no FeedbackPlayer at {path!r} for the {sound} sound")
    feedbacks = players[0].setdefault("feedbacks", [])
    if {"kind": "Sound", "sound": sound} not in feedbacks:
        feedbacks.append({"kind": "Sound", "sound": sound})


def add(scene):
    by_path = dict(_walk(scene["objects"]))
    for path, o in list(by_path.items()):
        for c in _components(o, "Pickable"):
            _add_sound(by_path, c["feedbacksPickable"], "pickup")
        if _components(o, "TR_Key"):
            # The key's own trigger plays its sparks: the sound goes with them.
            for relay in _components(o, "TriggerEnterEvent"):
                for call in relay.get("onTriggerEnter", []):
                    if call.get("component") == "FeedbackPlayer":
                        _add_sound(by_path, call["target"], "key")
        for c in _components(o, "PlayerControlleur"):
            _add_sound(by_path, c["obstaclesLoseFB"], "wall_hit")
            _add_sound(by_path, c["finishLinePlayerFB"], "finish")
            if not _components(o, "RunnerSteps"):
                o["components"].append({"type": "RunnerSteps", "stepSound": "step", "stepsPerCycle": 2})
        for c in _components(o, "CameraControlleur"):
            _add_sound(by_path, c["cameraWinFB"], "win")
        for c in _components(o, "ThemeManager"):
            themes = max(1, len(c.get("roadMaterial", [])))
            c["themeMusic"] = [THEME_MUSIC[k % len(THEME_MUSIC)] for k in range(themes)]
            c["soulMusic"] = SOUL_MUSIC
