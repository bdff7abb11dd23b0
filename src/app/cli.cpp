/*
 * Turns a command line into one run: checking or editing a scene file, replaying a recording, or
 * playing by bot, driver script, window or headless demo. runCli parses and checks the option
 * values into an Options, then hands it to one mode function, which owns its Runtime. In runGame
 * and replayGame the seed, data directory, store and kits are set up before loadStartScene builds
 * the scene, because the scene starts from them. Errors travel as text and end as one line on
 * standard error with exit status 1.
 */
#include "app/cli.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <stdlib.h>

#include <CLI/CLI.hpp>

#include "app/autoplay.h"
#include "app/demo.h"
#include "app/desktop.h"
#include "app/driver.h"
#include "app/recording.h"
#include "app/stale_temp_files.h"
#include "effects/replace_by_utility.h"
#include "platform/core/decimal.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/memory_store.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/kits/ad_fault_plan.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/kits/desktop_purchase_kit.h"
#include "platform/kits/social_kit.h"
#include "platform/kits/json_lines_analytics.h"
#include "platform/store/data_dir.h"
#include "platform/store/sqlite_store.h"
#include "platform/store/text_files.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

// At the default 1/60 s a frame, this limit is about 19 days of game time.
constexpr int64_t kMaxDemoFrames = 100000000;

// The initial values are the defaults of a run. An empty string or path means the option was not
// given, which is why runCli refuses options passed with an empty value.
struct Options {
  bool headless = false;
  int64_t frames = 600;
  float dt = 1.0f / 60.0f;
  uint64_t seed = 1;
  fs::path dataDir;
  std::string scene;
  std::string script;
  std::string checkScene;
  // --replace-by MODEL --objects A,B --in FILE [--out FILE] [--keep-model-scale]
  std::string replaceModel, replaceIn, replaceOut;
  std::vector<std::string> replaceObjects;
  bool replaceScale = false;
  bool autoplay = false;
  int levels = 1;
  // Tells an explicit --frames from the default 600: the window ignores that default and runs
  // without a frame count, or for 60 frames when it takes a picture. dtGiven does the same for
  // --dt.
  bool framesGiven = false;
  bool dtGiven = false;
  std::string screenshot;
  bool frameStats = false;
  std::string adFaults;
  std::string purchaseFaults;
  std::string record, replay;
};

// Messages may carry names from files; a newline in one must not break the
// one-line contract of errors.
std::string oneLine(std::string text) {
  // Characters are replaced one for one, so a "\r\n" pair becomes two spaces.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Returns the exit status, so a caller can report and leave in one statement: return fail(...).
int fail(const std::string& what) {
  std::cerr << "lifespan: " << oneLine(what) << "\n";
  return 1;
}

// Decimal only: CLI11's own conversion reads "010" as octal and "-1" as a huge
// unsigned number.
template <class T>
std::optional<T> parseNumber(const std::string& text) {
  T v{};
  if constexpr (std::is_floating_point_v<T>) {
    if (!readDecimal(text, v)) return std::nullopt;
  } else {
    // from_chars skips no blanks and takes no plus sign, and for an unsigned type no minus either.
    // Comparing end with the end of the text refuses trailing characters: "12x" stops at the x. A
    // value too large for T comes back in ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  return v;
}

// The text of the newest error logged since `from` lines were captured.
std::string newestError(size_t from) {
  const auto& lines = Log::lines();
  for (size_t i = lines.size(); i > from && i > 0; --i)
    if (lines[i - 1].level == LogLevel::Error) return lines[i - 1].text;
  return "the scene did not load";
}

// The list of the game's scenes, the first of which a launch loads.
fs::path sceneListFile() { return fs::path(LIFESPAN_ASSETS_DIR) / "scenes" / "scenes.json"; }

// Loads --scene (a listed name, else a .json file) or the first listed scene, now.
// Returns an error text or "".
std::string loadStartScene(Runtime& rt, const Options& o) {
  const fs::path listFile = sceneListFile();
  std::vector<SceneEntry> scenes;
  std::string listError;
  // A list that cannot be read is not an error yet, since --scene may name a file that needs no
  // list. listError is returned further down only when the first listed scene is wanted.
  if (readSceneList(listFile, scenes, listError)) rt.setSceneList(scenes);
  size_t logged = Log::lines().size();
  // The load calls' own results are dropped. A load counts as successful when this counter has
  // moved, and the log lines added after `logged` supply the error text otherwise.
  int64_t before = rt.scenesLoaded();
  // Listed names are tried first, so a listed scene wins over a file of the same name.
  if (!o.scene.empty() && rt.sceneIndexByName(o.scene) >= 0) {
    (void)rt.loadScene(o.scene);  // checked below by the count of scenes loaded
    rt.flushPendingLoad();
  } else if (!o.scene.empty()) {
    // Checked before any load, so that a mistyped scene name is answered with the names that exist
    // instead of a file error.
    if (fs::path(o.scene).extension() != ".json") {
      std::string known;
      for (auto& s : rt.sceneList()) known += (known.empty() ? "" : ", ") + s.name;
      return "--scene: unknown scene '" + o.scene + "' (listed: " + (known.empty() ? "none" : known) +
             "; a scene file must end in .json)";
    }
    (void)rt.loadSceneFile(o.scene, true);
  } else {
    if (!listError.empty()) return listError;
    if (rt.sceneList().empty()) return listFile.string() + ": the scene list is empty";
    (void)rt.loadScene(0);
    // The pending load is carried out here, because the count of scenes is compared right after.
    rt.flushPendingLoad();
  }
  if (rt.scenesLoaded() == before) return newestError(logged);
  return {};
}

// The file loadStartScene will load, to be read ahead; empty when it is not known.
fs::path startSceneFile(const Options& o) {
  // Follows the same choice as loadStartScene: the first entry without --scene, else the entry of
  // that name, else a .json path. The two must stay in step, or the file read ahead is not the one
  // loaded. Errors are dropped here because loadStartScene reports them.
  std::vector<SceneEntry> scenes;
  std::string error;
  if (readSceneList(sceneListFile(), scenes, error))
    for (size_t i = 0; i < scenes.size(); ++i)
      if (o.scene.empty() ? i == 0 : scenes[i].name == o.scene) return scenes[i].file;
  if (fs::path(o.scene).extension() == ".json") return o.scene;
  return {};
}

int checkScene(const std::string& file) {
  // The result carries the error text, which is printed below; an echoed log would add further
  // lines to it.
  Log::setEcho(false);
  Runtime rt;
  // Every object is built, levels loaded on demand too, so the whole file is checked.
  SceneLoadResult r = loadSceneFromFile(rt, file, true);
  if (!r.ok) {
    std::cerr << oneLine(r.error) << "\n";
    return 1;
  }
  std::cout << file << ": ok (" << r.objectCount << " objects)\n";
  return 0;
}

int replaceInFile(const Options& o) {
  Log::setEcho(false);
  Runtime rt;
  ReplaceInFileRequest r;
  r.file = o.replaceIn;
  r.model = o.replaceModel;
  r.objects = o.replaceObjects;
  r.scaleOverride = o.replaceScale;
  r.out = o.replaceOut;
  int replaced = 0;
  std::string error;
  if (!replaceInSceneFile(rt, r, replaced, error)) return fail(error);
  // An empty --out means the input file was written back, so the path printed is the file that was
  // changed.
  std::cout << (r.out.empty() ? r.file : r.out).string() << ": replaced " << replaced << " object"
            << (replaced == 1 ? "" : "s") << " by '" << r.model << "'\n";
  return 0;
}

// Prints the captured lines of every level but Info, indented under the demo's heading.
void printLogSince() {
  for (const LogLine& l : Log::take()) {
    if (l.level == LogLevel::Info) continue;
    std::cout << "  " << logLevelName(l.level) << ": " << oneLine(l.text) << "\n";
  }
  std::cout << std::flush;
}

void runDemo(Runtime& rt, const Options& o) {
  // Reads the active scene, so a scene has to be loaded before. The casts match the printf formats
  // whatever type int64_t and uint64_t stand for on the platform.
  std::printf("scene %s (build index %d), %lld frames of %.6f s, seed %llu\n", rt.activeScene().name.c_str(),
              rt.activeScene().buildIndex, static_cast<long long>(o.frames), double(o.dt),
              static_cast<unsigned long long>(o.seed));
  printLogSince();
  runHeadlessDemo(rt, o.frames, o.dt);
}

int runGame(const Options& o) {
  // The driver's answers and the demo's report carry the log; echoing it as well
  // would mix it into standard output.
  Log::setEcho(false);
  Runtime rt;
  // The runtime starts on a scratch in-memory store, whose warning does not apply:
  // the real store is attached next.
  Log::clear();
  // Seeded before the scene is built, so that random draws made during loading follow from --seed
  // too.
  rt.random().setSeed(o.seed);
  // The start scene is parsed on a thread while the services (and the window) start.
  if (fs::path start = startSceneFile(o); !start.empty()) readSceneFileAhead(rt, start);
  const fs::path dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
  removeStaleTempFiles(dataDir);
  attachDataDir(rt, dataDir);
  useFileAnalytics(rt);
  rt.setStore(openStore(dataDir));
  // Ads play on the desktop kit; a first launch gets sandbox settings for it.
  ensureDesktopAdSettings(rt);
  DesktopAdKit& ads = useDesktopAdKit(rt);
  // The plan is set before the start scene loads, so an ad shown at the start of a level already
  // falls under it. A plan that cannot be read ends the run instead of playing without faults.
  if (!o.adFaults.empty()) {
    std::string err;
    auto plan = adFaultPlanFromFile(o.adFaults, err);
    if (!plan) return fail("--ad-faults: " + err);
    ads.setFaultPlan(*plan);
  }
  useDesktopSocialKit(rt);
  DesktopPurchaseKit& store = useDesktopPurchaseKit(rt);
  if (!o.purchaseFaults.empty()) {
    std::string err;
    auto plan = purchaseFaultPlanFromFile(o.purchaseFaults, err);
    if (!plan) return fail("--purchase-faults: " + err);
    store.setFaultPlan(*plan);
  }
  if (!o.record.empty()) {
    std::string err;
    // Opened once the store, files and kits are in place and before the scene is built. replayGame
    // restores the same things at the same point, so moving this call would make the two start
    // from different states.
    if (!rt.system<InputRecorder>().open(o.record, o.seed, o.scene, err)) return fail("--record: " + err);
  }
  // A window opens before the start scene is built, so the two overlap.
  const bool windowFirst = !o.autoplay && o.script.empty() && !o.headless;
  // The bot, a script and the headless demo need the scene now. The plain window gets the load as
  // beforeFirstFrame instead.
  if (!windowFirst)
    if (std::string err = loadStartScene(rt, o); !err.empty()) return fail(err);

  // The bot is chosen before the window is considered, so --autoplay runs without one even when
  // --headless is absent.
  if (o.autoplay) {
    // autoplay counts every level not won, so a run that timed out is among the lost: with 5
    // levels and 2 lost this prints "3 of 5". The exit status stays 0 either way.
    int lost = autoplay(rt, o.levels, o.dt, std::cout);
    std::printf("autoplay: %d of %d levels won\n", o.levels - lost, o.levels);
  } else if (!o.script.empty()) {
    // A trial open, so a wrong path is reported before a window appears. The file is opened again
    // below when the script runs headless.
    if (o.script != "-" && !std::ifstream(o.script, std::ios::binary)) return fail("--script: cannot open " + o.script);
    if (!o.headless) {
      DesktopOptions d;
      d.script = o.script;
      // 0 leaves the frame length unfixed in the window. The headless driver below has no such
      // choice and takes o.dt, 1/60 unless --dt was given.
      d.fixedDt = o.dtGiven ? o.dt : 0.0f;
      d.frameStats = o.frameStats;
      std::string why;
      DesktopEnd end = runDesktop(rt, d, why);
      if (end == DesktopEnd::Failed) return fail(why);
      // The script was handed to the window, so nothing is left to do once it closes. Only
      // NoDisplay goes on to the headless driver.
      if (end == DesktopEnd::Closed) return 0;
      // Standard output carries only answers, so the fallback is told on stderr.
      std::cerr << "lifespan: no display could be opened (" << oneLine(why) << "), so the script runs headless\n";
    }
    Driver driver(rt, o.dt, /*fixedStep=*/true);
    if (o.script == "-") {
      driver.run(std::cin, std::cout);
    } else {
      std::ifstream in(o.script, std::ios::binary);
      if (!in) return fail("--script: cannot open " + o.script);
      driver.run(in, std::cout);
    }
  } else if (!o.headless) {
    // The frame count comes from --frames if given, else it is 60 for a picture and -1, no count,
    // for ordinary play.
    DesktopOptions d;
    d.screenshot = o.screenshot;
    // A picture is taken after a fixed number of frames of fixed length, so the same
    // command gives the same picture.
    d.frames = o.framesGiven ? o.frames : (o.screenshot.empty() ? -1 : 60);
    // Only ordinary play without --dt gets 0, an unfixed frame length. With --screenshot alone the
    // 60 frames of 1/60 s show the game after one second.
    d.fixedDt = o.screenshot.empty() && !o.dtGiven ? 0.0f : o.dt;
    d.frameStats = o.frameStats;
    // Holds rt and o by reference, which is sound because both outlive the runDesktop call. A load
    // error is passed on as its text, an empty one meaning success.
    d.beforeFirstFrame = [&rt, &o] { return loadStartScene(rt, o); };
    std::string why;
    DesktopEnd end = runDesktop(rt, d, why);
    if (end == DesktopEnd::Failed) return fail(why);
    if (end == DesktopEnd::NoDisplay) {
      // The missing display may be noticed before or after beforeFirstFrame has run. The count of
      // loaded scenes tells which, so the scene is neither left out nor built twice.
      if (rt.scenesLoaded() == 0)
        if (std::string err = loadStartScene(rt, o); !err.empty()) return fail(err);
      // A picture needs a window, so this is an error, whereas ordinary play falls back to the
      // demo.
      if (!o.screenshot.empty()) return fail("--screenshot: no display could be opened (" + why + ")");
      std::printf("lifespan: no display could be opened (%s), so this runs the headless demo\n", oneLine(why).c_str());
      runDemo(rt, o);
    }
  } else {
    runDemo(rt, o);
  }
  // The runtime folds the store's journal in and closes it as it goes out of scope.
  return 0;
}

// Plays a recording back, in the window at real speed or headless at once, from the
// store and files it started with, in a scratch directory so the player's saves are
// never touched.
int replayGame(const Options& o) {
  Log::setEcho(false);
  Recording recording;
  std::string err;
  // Read before the scratch directory is made, so a bad recording leaves nothing to remove.
  if (!readRecording(o.replay, recording, err)) return fail("--replay: " + err);
  // A writable array, because mkdtemp replaces the X characters in place. The returned pointer
  // points into it.
  char tmpl[] = "/tmp/lifespan-replay-XXXXXX";
  const char* scratch = mkdtemp(tmpl);
  if (!scratch) return fail("--replay: cannot make a scratch directory");
  // Removes the directory on every way out, the early returns included. It is declared before the
  // Runtime and so destroyed after it, when the runtime no longer uses the files inside.
  struct RemoveScratch {
    fs::path dir;
    ~RemoveScratch() {
      // With an error code remove_all reports a failure without throwing, which matters inside a
      // destructor.
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } removeScratch{scratch};
  int status = 0;
  {
    Runtime rt;
    Log::clear();
    // The recording's seed counts here and --seed is ignored, since other random draws would lead
    // the replay away from the play.
    rt.random().setSeed(recording.seed);
    attachDataDir(rt, scratch);
    useFileAnalytics(rt);
    // The same kits as the play: the game's own front ends run on the desktop ones, a
    // test's runtime on none.
    if (recording.kits == "desktop") {
      ensureDesktopAdSettings(rt);
      useDesktopAdKit(rt);
      useDesktopSocialKit(rt);
      useDesktopPurchaseKit(rt);
    }
    // Entries that are not text, or whose name TextFiles does not accept, are skipped, and the
    // replay goes on without them.
    for (auto& [name, text] : recording.files.items())
      if (text.is_string() && TextFiles::validName(name)) (void)rt.files().writeAtomic(name, text.get<std::string>());
    auto store = std::make_unique<MemoryStore>(MemoryStore::Scratch{});
    // Only whole numbers are taken over; a value such as 2.5 or "3" is left out. The store is
    // filled before the runtime gets it, and the scene is loaded after that, so start-up code
    // reads the recorded values.
    for (auto& [key, value] : recording.store.items())
      if (value.is_number_integer()) store->setInt(key, value.get<int>());
    rt.setStore(std::move(store));
    // A copy of the options with only the scene exchanged, so that loadStartScene can be used
    // unchanged. An empty recorded scene means the first listed one, as in the play.
    Options start = o;
    start.scene = recording.scene;
    if (std::string e = loadStartScene(rt, start); !e.empty()) return fail(e);
    Replayer replayer(rt, recording);
    bool headless = o.headless;
    if (!headless) {
      DesktopOptions d;
      d.replayStep = [&] { return replayer.step(); };
      // The recorded screen size is used only when both sides are positive; otherwise the window
      // keeps its default size.
      if (recording.screenWidth > 0 && recording.screenHeight > 0) {
        d.width = recording.screenWidth;
        d.height = recording.screenHeight;
      }
      std::string why;
      DesktopEnd end = runDesktop(rt, d, why);
      if (end == DesktopEnd::Failed) {
        // Sets the status instead of returning. As headless stays false and the status is no
        // longer 0, both the headless loop and the report below are passed over.
        status = fail("--replay: " + why);
      } else if (end == DesktopEnd::NoDisplay) {
        std::printf("lifespan: no display could be opened (%s), so the replay runs headless\n", oneLine(why).c_str());
        headless = true;
      } else if (!replayer.finished()) {
        // Closing the window early is not a failure: the status stays 0, and the full report is
        // left out because the replay has not finished.
        std::printf("replay: the window was closed after %lld of %zu steps, all matching\n",
                    static_cast<long long>(replayer.result().steps), replayer.total());
      }
    }
    // Also entered when no display was found. The loop body is empty because step() does the work
    // and returns false when there is nothing more to do.
    if (headless)
      while (replayer.step()) {
      }
    if (status == 0 && replayer.finished()) {
      std::printf("%s\n", replayReport(replayer.result(), replayer.total()).c_str());
      // A mismatch gives exit status 1, so a calling script can tell it without reading the
      // report.
      status = replayer.result().matched ? 0 : 1;
    }
  }
  return status;
}

}  // namespace

int runCli(int argc, char** argv) {
  Options o;
  // Numbers are taken as text so that parseNumber, not CLI11, converts them. A text left empty
  // keeps the default in Options.
  std::string frames, dt, seed, dataDir;
  bool version = false;
  CLI::App app("Lifespan, a casual runner game: in a window, or headless without a display.", "lifespan");
  app.add_flag("--headless", o.headless, "Run without a window");
  auto* framesOpt = app.add_option("--frames", frames, "Frames the headless demo runs (default 600)")->type_name("N");
  app.add_option("--dt", dt, "Fixed frame time in seconds, > 0 and <= 1 (default 1/60)")->type_name("S");
  app.add_option("--seed", seed, "Seed of the random source (default 1)")->type_name("N");
  app.add_option("--data-dir", dataDir, "Directory of the saves (default " + defaultDataDir().string() + ")")->type_name("DIR");
  auto* sceneOpt = app.add_option("--scene", o.scene, "A scene of assets/scenes/scenes.json, or a scene file (.json)")
                      ->type_name("NAME|FILE");
  auto* scriptOpt = app.add_option("--script", o.script, "Run driver commands from FILE, or - for standard input")
                       ->type_name("FILE|-");
  auto* checkOpt = app.add_option("--check-scene", o.checkScene, "Load a scene file, report the result and exit")->type_name("FILE");
  auto* replaceOpt = app.add_option("--replace-by", o.replaceModel,
                                    "Scene editing: replace the --objects of the --in scene file by copies of the "
                                    "object at MODEL, and write the file back (or to --out)")
                         ->type_name("MODEL");
  auto* objectsOpt = app.add_option("--objects", o.replaceObjects, "Objects to replace, by path")
                         ->type_name("PATH,...")->delimiter(',');
  auto* inOpt = app.add_option("--in", o.replaceIn, "The scene file --replace-by edits")->type_name("FILE");
  auto* outOpt = app.add_option("--out", o.replaceOut, "Where --replace-by writes (default: --in)")->type_name("FILE");
  auto* keepOpt = app.add_flag("--keep-model-scale", o.replaceScale, "--replace-by gives copies the model's scale");
  // The needs run both ways: --replace-by is refused without --objects and --in, and each of the
  // editing options is refused without --replace-by.
  replaceOpt->needs(objectsOpt)->needs(inOpt);
  objectsOpt->needs(replaceOpt);
  inOpt->needs(replaceOpt);
  outOpt->needs(replaceOpt);
  keepOpt->needs(replaceOpt);
  replaceOpt->excludes(scriptOpt)->excludes(checkOpt)->excludes(sceneOpt);
  app.add_flag("--version", version, "Print the version and exit");
  auto* autoOpt = app.add_flag("--autoplay", o.autoplay, "A bot plays from the stored state, one line per level");
  std::string levels;
  auto* levelsOpt = app.add_option("--levels", levels, "Levels the bot plays (default 1)")->type_name("N");
  auto* shotOpt = app.add_option("--screenshot", o.screenshot, "Open the window, draw --frames frames (default 60) and save them as a PNG")
                     ->type_name("FILE");
  app.add_option("--ad-faults", o.adFaults, "Make the desktop ad kit fail as the JSON fault plan in FILE says")
      ->type_name("FILE");
  app.add_option("--purchase-faults", o.purchaseFaults, "Make the desktop store fail as the JSON fault plan in FILE says")
      ->type_name("FILE");
  auto* recordOpt = app.add_option("--record", o.record, "Record the play (input per simulation step, state hashes) to FILE")
                       ->type_name("FILE");
  auto* replayOpt = app.add_option("--replay", o.replay, "Replay a recording step by step, checking each (in the window at real speed; at once with --headless)")
                       ->type_name("FILE");
  // A recording brings its own input and scene, so options that would supply either are refused.
  // An exclusion in CLI11 holds in both directions, so it is declared on one side only.
  replayOpt->excludes(recordOpt)->excludes(scriptOpt)->excludes(autoOpt)->excludes(sceneOpt);
  recordOpt->excludes(scriptOpt);
  app.add_flag("--frame-stats", o.frameStats, "Print the mean CPU cost of a window frame when the window closes");
  levelsOpt->needs(autoOpt);
  shotOpt->excludes(scriptOpt)->excludes(autoOpt)->excludes(checkOpt);
  autoOpt->excludes(scriptOpt)->excludes(framesOpt);
  framesOpt->excludes(scriptOpt);
  checkOpt->excludes(scriptOpt)->excludes(sceneOpt)->excludes(framesOpt);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also leaves parse() by an exception when help is asked for. Exit code 0 tells that
    // case from a real error, so help goes to standard output with status 0.
    if (e.get_exit_code() == 0) {
      std::cout << app.help();
      return 0;
    }
    return fail(std::string(e.what()) + " (see --help)");
  }

  if (version) {
    std::cout << "lifespan " << LIFESPAN_VERSION << "\n";
    return 0;
  }
  if (!frames.empty()) {
    auto n = parseNumber<int64_t>(frames);
    // The signed parse accepts "-5", so the range test has to refuse it. 0 is allowed.
    if (!n || *n < 0 || *n > kMaxDemoFrames)
      return fail("--frames: expected a whole number from 0 to " + std::to_string(kMaxDemoFrames) + ", got '" +
                  frames + "'");
    o.frames = *n;
    o.framesGiven = true;
  }
  if (!dt.empty()) {
    auto s = parseNumber<double>(dt);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused.
    // The last test catches values that vanish in the narrower type: 1e-50 is above 0 as a double
    // but 0 as a float.
    if (!s || !(*s > 0 && *s <= 1) || !(float(*s) > 0))
      return fail("--dt: expected seconds above 0 and at most 1, got '" + dt + "'");
    o.dt = float(*s);
    o.dtGiven = true;
  }
  if (!seed.empty()) {
    auto s = parseNumber<uint64_t>(seed);
    if (!s) return fail("--seed: expected a whole number from 0 to 18446744073709551615, got '" + seed + "'");
    o.seed = *s;
  }
  // Asks whether the option was given, since an empty text alone cannot tell. runGame would take
  // an empty path for the default directory and use the player's usual saves.
  if (app.count("--data-dir")) {
    if (dataDir.empty()) return fail("--data-dir: expected a directory, got ''");
    o.dataDir = dataDir;
  }
  if (!levels.empty()) {
    auto n = parseNumber<int64_t>(levels);
    // The upper limit also makes the conversion to int below lossless.
    if (!n || *n < 1 || *n > 100000) return fail("--levels: expected a whole number from 1 to 100000, got '" + levels + "'");
    o.levels = int(*n);
  }
  // An empty script name would read as no script in runGame and open the game window; the checks
  // below refuse empty values for the same reason.
  if (app.count("--script") && o.script.empty()) return fail("--script: expected a file, or - for standard input");
  if (app.count("--screenshot") && o.screenshot.empty()) return fail("--screenshot: expected a file");
  if (app.count("--screenshot") && o.headless) return fail("--screenshot: needs the window, not --headless");
  if (app.count("--ad-faults") && o.adFaults.empty()) return fail("--ad-faults: expected a file");
  if (app.count("--purchase-faults") && o.purchaseFaults.empty()) return fail("--purchase-faults: expected a file");
  if (app.count("--check-scene") && o.checkScene.empty()) return fail("--check-scene: expected a scene file");
  try {
    // The editing, replay and checking modes come before play, so runGame is reached only when
    // none of them was asked for.
    if (app.count("--replace-by")) return replaceInFile(o);
    if (app.count("--record") && o.record.empty()) return fail("--record: expected a file");
    if (app.count("--replay")) return o.replay.empty() ? fail("--replay: expected a file") : replayGame(o);
    return app.count("--check-scene") ? checkScene(o.checkScene) : runGame(o);
  } catch (const std::exception& e) {
    // Outside input must never abort the program, even where a parser still throws.
    return fail(std::string("internal error: ") + e.what());
  }
}

}  // namespace lifespan
