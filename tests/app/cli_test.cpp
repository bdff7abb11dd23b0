// The `lifespan` executable, run as a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lifespan {
namespace {

namespace fs = std::filesystem;

// Holds the complete text of both streams, read after the child has ended.
struct Outcome {
  int status = -1;  // exit code, or -1 when it did not exit normally
  std::string out, err;
};

// Binary mode keeps the bytes as they were written, which the exact comparisons below rely on. A
// file that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets a new directory for the child's streams, stores and scripts, and it is removed
// afterwards, so nothing saved by one test reaches the next.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/lifespan-cli-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~CliTest() override { fs::remove_all(dir); }

  // Output goes through files, so a chatty child can never block on a full pipe.
  Outcome run(std::vector<std::string> args, const std::string& input = "") {
    // The same three files serve each run of a test and are overwritten by the next, which is why
    // the outcome carries their text and not their paths.
    const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    // The first entry is the program itself and execv needs a null at the end. The pointers lead
    // into args, which is taken by value and stays alive until the child has started.
    std::vector<char*> argv{const_cast<char*>(LIFESPAN_BINARY)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                    open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      // The array is ordered by descriptor number: input becomes 0, output 1 and errors 2.
      for (int i = 0; i < 3; ++i) dup2(fds[i], i);
      execv(LIFESPAN_BINARY, argv.data());
      // Reached only when execv fails. _exit leaves without running the test program's exit
      // handlers or flushing the buffers copied from the parent, and 127 then shows up as the
      // status.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1, so it cannot pass for a
    // run that returned 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }

  std::string fixture(const std::string& name) { return (fs::path(LIFESPAN_TEST_FIXTURES) / name).string(); }

  fs::path dir;
};

TEST_F(CliTest, PrintsTheVersion) {
  Outcome r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "lifespan " LIFESPAN_VERSION "\n");
}

TEST_F(CliTest, BadArgumentsGiveOneLineOnStderrAndFail) {
  const std::string data = (dir / "data").string();
  // The cases cover unknown options, missing values, text that is no number, values out of range,
  // options that exclude each other, and scenes or files that do not exist.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--frames"},
      {"--frames", "abc"},
      {"--frames", "-5"},
      {"--frames", "010x"},
      {"--dt", "0"},
      {"--dt", "1.5"},
      {"--dt", "nan"},
      {"--seed", "-1"},
      {"--frames", "10", "--script", "-"},
      {"--check-scene", fixture("driver/plain.json"), "--scene", "Game"},
      {"--scene", "Nowhere", "--data-dir", data},
      {"--script", (dir / "missing.txt").string(), "--data-dir", data},
      {"--headless", "--ad-faults", (dir / "missing.json").string(), "--data-dir", data},
      {"--headless", "--purchase-faults", (dir / "missing.json").string(), "--data-dir", data},
  };
  for (const auto& args : cases) {
    Outcome r = run(args);
    // The loop goes on after a failed check, so each message carries the first two arguments to
    // tell the cases apart.
    std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_NE(r.status, 0) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(r.err.rfind("lifespan: ", 0), 0u) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
  }
}

TEST_F(CliTest, ChecksSceneFiles) {
  // A good scene is reported on standard output and a broken one on standard error, and in both
  // cases the other stream must stay empty.
  const std::string good = fixture("driver/plain.json"), broken = fixture("driver/broken.json");
  Outcome ok = run({"--check-scene", good});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, good + ": ok (3 objects)\n");
  EXPECT_EQ(ok.err, "");

  Outcome bad = run({"--check-scene", broken});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  // The message leads to the fault by the file, the object's path and the component's name.
  EXPECT_EQ(bad.err, broken + ": object 'Level/Wall', component 'NoSuchComponent': unknown component\n");
}

TEST_F(CliTest, RunsAScriptAgainstAPersistentStore) {
  const std::string data = (dir / "data").string();
  // Inside a raw string a backslash and an n stay two characters, so each line ending comes from
  // an ordinary literal beside it.
  std::ofstream(dir / "script.jsonl") << R"({"do":"store_set","key":"LM_CurrentLevel","value":4})" "\n"
                                      << R"({"do":"object","path":"Camera"})" "\n"
                                      << R"({"do":"scene"})" "\n";
  Outcome r = run({"--headless", "--script", (dir / "script.jsonl").string(), "--scene", fixture("driver/plain.json"),
                   "--data-dir", data});
  EXPECT_EQ(r.status, 0) << r.err;
  // One reply per command, in script order. The whole text is compared, so the order of the keys
  // and the form of the numbers count too. Frame 0 and time 0.0 show that these commands do not
  // advance the game.
  EXPECT_EQ(r.out,
            "{\"ok\":true}\n"
            R"({"ok":true,"activeInHierarchy":true,"activeSelf":true,"children":["Lens"],"components":[],"layer":0,"path":"Camera","position":[0.0,0.0,0.0],"tag":"Untagged"})" "\n"
            R"({"ok":true,"buildIndex":-1,"frame":0,"scene":"Plain","time":0.0,"timeScale":1.0})" "\n");
  EXPECT_EQ(r.err, "");

  // A second run, reading its script from standard input, sees the saved value.
  Outcome again = run({"--script", "-", "--scene", fixture("driver/plain.json"), "--data-dir", data},
                      R"({"do":"store","key":"LM_CurrentLevel"})" "\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "{\"ok\":true,\"value\":4}\n");
}

TEST_F(CliTest, AFaultPlanFileReachesTheAdKitAndABadOneIsRefused) {
  const std::string data = (dir / "data").string();
  std::ofstream(dir / "faults.json") << R"({"noFill": true, "lateFrames": 2})";
  // The script's only command gives no settings, so its reply shows the plan that was loaded from
  // the file.
  Outcome r = run({"--headless", "--script", "-", "--ad-faults", (dir / "faults.json").string(), "--data-dir", data},
                  "{\"do\":\"ad_faults\"}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"("lateFrames":2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("noFill":true)"), std::string::npos) << r.out;

  // Text in place of a boolean must be refused, not converted.
  std::ofstream(dir / "bad.json") << R"({"noFill": "yes"})";
  Outcome bad = run({"--headless", "--ad-faults", (dir / "bad.json").string(), "--data-dir", data});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("'noFill' must be true or false"), std::string::npos) << bad.err;
}

TEST_F(CliTest, APurchaseFaultPlanFileReachesTheStoreAndABadOneIsRefused) {
  const std::string data = (dir / "data").string();
  std::ofstream(dir / "faults.json") << R"({"refuse": 2, "deferToNextLaunch": true})";
  // As with the ads, the bare command reads back what the file has set.
  Outcome r = run({"--headless", "--script", "-", "--purchase-faults", (dir / "faults.json").string(), "--data-dir", data},
                  "{\"do\":\"purchase_faults\"}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"("refuse":2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("deferToNextLaunch":true)"), std::string::npos) << r.out;

  // -1 lies just below the accepted range.
  std::ofstream(dir / "bad.json") << R"({"refuse": -1})";
  Outcome bad = run({"--headless", "--purchase-faults", (dir / "bad.json").string(), "--data-dir", data});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("'refuse' must be a whole number from 0 to 1000000"), std::string::npos) << bad.err;
}

TEST_F(CliTest, HeadlessDemoReportsFramesAndASummary) {
  const fs::path data = dir / "data";
  Outcome r = run({"--headless", "--frames", "120", "--data-dir", data.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Stops the test here when output is missing, since the first and last lines are used below.
  ASSERT_GE(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0].rfind("scene Game (build index 0), 120 frames", 0), 0u) << lines[0];
  // A frame lasts a sixtieth of a second: frame 1 ends at 0.017 s after rounding, and 120 frames
  // make the 2.000 s expected below.
  EXPECT_NE(r.out.find("\nframe 1: time 0.017 s, level 1, waiting for a tap"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame 30: tap, the run of level 1 starts"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame 120: time 2.000 s, level 1, running"), std::string::npos) << r.out;
  // The run started at frame 30 is still going at frame 120, so no run has finished: 0 of 0.
  EXPECT_EQ(lines.back(), "done: 120 frames, 2.000 s simulated, 0 of 0 runs won, next level 1, store " +
                              (data / "store.db").string() + " (persists)");
  EXPECT_TRUE(fs::exists(data / "store.db"));

  // Without a display the play command says so in one line and plays the demo.
  std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  std::string wayland = getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "";
  // The child inherits this process's environment, so the variables are removed here and put back
  // straight after the run for the tests that follow. One that was empty counts as not set and
  // stays removed.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Outcome windowless = run({"--frames", "0", "--data-dir", data.string()});
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  EXPECT_EQ(windowless.status, 0) << windowless.err;
  // Only the first line is compared, as the demo's own report follows it.
  EXPECT_EQ(windowless.out.substr(0, windowless.out.find('\n')),
            "lifespan: no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set), so this runs the "
            "headless demo");
}

TEST_F(CliTest, ReplaceByWritesTheSceneBackWithCopiesOfTheModel) {
  const fs::path scene = dir / "scene.json";
  // The command writes over the file it reads, so it is given a copy and the fixture stays as it
  // is.
  fs::copy_file(fixture("effects/replace.json"), scene);
  Outcome o = run({"--replace-by", "Prototypes/Gem", "--objects", "Pickups/Coin1,Pickups/Coin2", "--in", scene.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, scene.string() + ": replaced 2 objects by 'Prototypes/Gem'\n");
  // Coin1 keeps its pose and scale; Coin2 its inactive state and turn; Coin3 is untouched.
  const auto doc = nlohmann::json::parse(readFile(scene), nullptr, false);
  // With exceptions turned off, parse returns a discarded value for broken text, which must be
  // ruled out before indexing.
  ASSERT_FALSE(doc.is_discarded());
  const auto& coins = doc["objects"][1]["children"];
  // dump sorts the keys and leaves out white space, so the layout of the written file does not
  // matter, only its content.
  EXPECT_EQ(coins[0].dump(), R"({"active":true,"name":"Coin1","position":[1,0,2],"scale":[2,2,2],"template":"Gem"})");
  EXPECT_EQ(coins[1].dump(), R"({"active":false,"name":"Coin2","position":[3,0,4],"rotation":[0,90,0],"template":"Gem"})");
  EXPECT_EQ(coins[2].dump(), R"({"name":"Coin3","position":[5,0,6]})");
  EXPECT_TRUE(doc.contains("templates")) << "templates are kept";
  // The written scene must still pass the program's own check.
  EXPECT_EQ(run({"--check-scene", scene.string()}).status, 0);

  // An unknown model, an unknown target, a scene that cannot be parsed and a missing option, each
  // with a part of the message it must give.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"--replace-by", "Nowhere", "--objects", "Pickups/Coin3", "--in", scene.string()}, "no model object at path 'Nowhere'"},
      {{"--replace-by", "Prototypes/Gem", "--objects", "Pickups/Coin9", "--in", scene.string()}, "no object at path 'Pickups/Coin9'"},
      {{"--replace-by", "Prototypes/Gem", "--objects", "Pickups/Coin3", "--in", fixture("scenes/bad_json.json")}, "bad_json.json"},
      {{"--replace-by", "Prototypes/Gem", "--in", scene.string()}, "--replace-by requires --objects"},
  };
  // Taken after the successful replacement above, so this is the state that the refusals must
  // preserve.
  const std::string before = readFile(scene);
  for (Case& c : refused) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(readFile(scene), before) << "a refused replacement leaves the file as it was";
}

}  // namespace
}  // namespace lifespan

namespace lifespan {
namespace {

// Gives the recording tests a suite name of their own while they share the same directory and
// process handling.
class RecordingCliTest : public CliTest {};

TEST_F(RecordingCliTest, ABotsLevelRecordedReplaysStepByStepAndAChangeIsNamed) {
  const std::string rec = (dir / "level.rec").string(), data = (dir / "data").string();
  Outcome played = run({"--headless", "--autoplay", "--levels", "2", "--seed", "3", "--data-dir", data, "--record", rec});
  ASSERT_EQ(played.status, 0) << played.err;
  // The replay is given only the recording, without the seed, the number of levels or the data
  // directory.
  Outcome replayed = run({"--headless", "--replay", rec});
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("steps match the recording"), std::string::npos) << replayed.out;

  // The session state recorded at one step is changed: the replay stops there.
  std::string text = readFile(rec);
  // Starting halfway through the text puts the change well inside the session, after many steps
  // that still match.
  size_t at = text.find("\"state\":1", text.size() / 2);
  ASSERT_NE(at, std::string::npos);
  // 9 is the length of the text found, quotes and colon included, so only the digit changes.
  text.replace(at, 9, "\"state\":4");
  std::ofstream(rec, std::ios::binary | std::ios::trunc) << text;
  Outcome changed = run({"--headless", "--replay", rec});
  EXPECT_EQ(changed.status, 1);
  // The value reached by the replay comes first, then the one read from the file: 1 against the 4
  // written above.
  EXPECT_NE(changed.out.find("differs: the session state (1, recorded 4)"), std::string::npos) << changed.out;

  // A valid JSON line that belongs to a script, so the refusal is about the kind of file and not
  // its syntax.
  std::ofstream(rec, std::ios::binary | std::ios::trunc) << "{\"do\":\"scene\"}\n";
  Outcome bad = run({"--headless", "--replay", rec});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("not a recording"), std::string::npos) << bad.err;
}

TEST_F(RecordingCliTest, ARecordingCutShortByAKillReplaysUpToItsLastWholeStep) {
  const std::string rec = (dir / "level.rec").string(), data = (dir / "data").string();
  ASSERT_EQ(run({"--headless", "--autoplay", "--seed", "3", "--data-dir", data, "--record", rec}).status, 0);
  std::string text = readFile(rec);
  // The first line is a header and not a step: 101 lines would make 100 steps.
  const size_t steps = size_t(std::count(text.begin(), text.end(), '\n')) - 1;
  // Imitates a write that was cut off: the next step's line stops inside a key and has no line
  // ending.
  std::ofstream(rec, std::ios::binary | std::ios::app) << "{\"s\":" << steps + 1 << ",\"in\":{\"poi";
  Outcome cut = run({"--headless", "--replay", rec});
  EXPECT_EQ(cut.status, 0) << cut.err;
  // The torn step is left out of both numbers, so the replay counts as complete.
  EXPECT_EQ(cut.out, "replay: " + std::to_string(steps) + " of " + std::to_string(steps) + " steps match the recording\n");
  // A torn line followed by others is damage, not a crash.
  std::ofstream(rec, std::ios::binary | std::ios::app) << "\n" << text.substr(text.find('\n') + 1, 40) << "\n";
  // The torn line now has an ending and part of the first step after it, so it no longer counts as
  // the unfinished end of the file.
  Outcome damaged = run({"--headless", "--replay", rec});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("not a JSON object"), std::string::npos) << damaged.err;
}

TEST_F(RecordingCliTest, ALostFocusInARecordingPausesTheReplayAtItsStep) {
  const std::string rec = (dir / "level.rec").string(), data = (dir / "data").string();
  Outcome played = run({"--headless", "--autoplay", "--levels", "1", "--seed", "3", "--data-dir", data, "--record", rec});
  ASSERT_EQ(played.status, 0) << played.err;
  // The window lost its focus before a step of the run: from there the replayed run
  // stands still while the recorded one ran on.
  std::istringstream in(readFile(rec));
  std::string out, line;
  int64_t at = -1, running = 0;
  // Copies the recording line by line and changes a single step, the 60th whose state is 1, by
  // adding a lost focus to it.
  while (std::getline(in, line)) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    // Once the step is found the first test fails and the counter stops. Lines without the field,
    // or without a state in it, do not count.
    if (at < 0 && j.contains("h") && j["h"].value("state", -1) == 1 && ++running == 60) {
      at = j["s"].get<int64_t>();
      j["a"] = nlohmann::json::array({{{"do", "focusLost"}}});
      line = j.dump();
    }
    // getline has removed the line ending, so it is put back.
    out += line + "\n";
  }
  ASSERT_GE(at, 0) << "no run in the recording";
  std::ofstream(rec, std::ios::binary | std::ios::trunc) << out;
  Outcome replayed = run({"--headless", "--replay", rec});
  EXPECT_EQ(replayed.status, 1);
  // The difference must show at the changed step itself, where the recorded runner moved on and
  // the paused one did not.
  EXPECT_NE(replayed.out.find("step " + std::to_string(at) + " differs: the runner's pose"), std::string::npos)
      << replayed.out;
}

TEST_F(RecordingCliTest, TheBotSaysWhenProgressWillNotBeSaved) {
  // /dev/null is not a directory, so nothing can be created beneath it, whatever rights the test
  // runs with.
  Outcome o = run({"--headless", "--autoplay", "--data-dir", "/dev/null/lifespan"});
  // Being unable to save is announced first and does not make the run fail.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("progress will not be saved after the game closes", 0), 0u) << o.out;
}

}  // namespace
}  // namespace lifespan
