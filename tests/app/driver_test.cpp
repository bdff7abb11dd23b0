/*
 * Feeds JSON commands to a Driver on a live runtime and compares the answers as exact text. Input
 * given to a command reaches the probe component through the runtime's Input system during a
 * frame, and a later "get" reads back what the probe stored. The fixture loads the scene first and
 * clears the log afterwards, since the tests count log lines and object state from that point.
 * Scene, store and log state carry over from one command to the next, so the order of commands
 * within a test matters. The remaining tests cover malformed lines, a store whose writes fail,
 * stopping at quit, and repeatability under a fixed seed.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <sstream>

#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/store/text_files.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Reads the frame's input into read-only properties, so scripts can see what the game saw.
class DriverProbe : public Component {
 public:
  // Starts at 1 here, yet the test first reads 2.5, so that value comes from the loaded scene.
  // Reading 2.5 again after a later "set" to 0.1 and a reload shows that the load built a new
  // component.
  float speed = 1;
  int count = 0;
  float drag = 0;
  int presses = 0;
  std::string lastKey;

  // What is bound with field() can be read and set by a command, while a property() has a getter
  // only, so setting it is refused as read-only. That keeps scripts from faking the input totals.
  static void bind(ClassBuilder<DriverProbe>& b) {
    b.field("speed", &DriverProbe::speed)
        .field("count", &DriverProbe::count)
        .property("drag", [](const DriverProbe& p) { return p.drag; })
        .property("presses", [](const DriverProbe& p) { return p.presses; })
        .property("lastKey", [](const DriverProbe& p) { return p.lastKey; })
        .op("Reset", &DriverProbe::Reset)
        .op("Add", &DriverProbe::Add)
        .op("Roll", [](DriverProbe& p) { return p.runtime().random().range(0, 1000); })
        .op("Warn", [](DriverProbe&) {
          // Writes one log line and one event, so a single call gives both the "logs" and the
          // "events" command something to return. Each of those is then asked twice, and the
          // second answer must be empty.
          Log::warning("probe warned");
          EventLog::record({{"name", "probe"}, {"n", 1}});
        })
        .op("Explode", [](DriverProbe&) { throw std::runtime_error("boom"); });
  }
  // Returns nothing, so the answer to invoking it is a bare ok with no "result" member; it also
  // takes no argument, and passing one is an error.
  void Reset() { count = 0; }
  // Returns the new total, which the answer carries as "result": from 0, an argument of 5 gives 5.
  // The test's following Reset then has a non-zero count to clear.
  int Add(int n) { return count += n; }

 protected:
  void update() override {
    Input& in = runtime().system<Input>();
    // Adds up across frames, so the total shows how many frames received the drag: 0.5 over two
    // frames gives 1.0, and a following frame without drag leaves it at 1.0.
    drag += in.scaledHorizontalDrag();
    // Counts press edges, not frames: a two-frame command with "press" true must raise this by one
    // only.
    if (in.pointerPressed()) ++presses;
    // The emptiness check is required because front() on an empty container is undefined. It also
    // means a frame without keys keeps the previous name, so "E" can still be read after a later
    // idle frame.
    if (!in.keysDown().empty()) lastKey = in.keysDown().front();
  }
};
LIFESPAN_COMPONENT(DriverProbe)

class DriverButton : public Component {
 public:
  bool interactable = true;
  bool jammed = false;
  int presses = 0;
  // Press itself looks only at jammed, and the && stops before the increment, so a jammed button
  // returns false with its count unchanged. It doesn't consult interactable, so the "not
  // interactable" answer can't come from this operation's return value.
  static void bind(ClassBuilder<DriverButton>& b) {
    b.field("interactable", &DriverButton::interactable)
        .field("jammed", &DriverButton::jammed)
        .property("presses", [](const DriverButton& p) { return p.presses; })
        .op("Press", [](DriverButton& p) { return !p.jammed && ++p.presses > 0; });
  }
};
LIFESPAN_COMPONENT(DriverButton)

std::string fixturesDir() { return LIFESPAN_TEST_FIXTURES; }

// Returns void because gtest's ASSERT macros need that. A failed assertion leaves only this
// helper, and the caller carries on. The list position is the build index: Probe is 0, Broken is
// 1, and 2 is out of range, which the load tests rely on.
void loadProbeScene(Runtime& rt) {
  rt.setSceneList({{"Probe", testing::fixture("driver/probe.json")}, {"Broken", testing::fixture("driver/broken.json")}});
  ASSERT_TRUE(rt.loadScene(0));
  // loadScene only requests the load; this call carries it out, so the count below can be checked
  // without running a frame.
  rt.flushPendingLoad();
  // Expects exactly one load, so the helper fits only a runtime that has not loaded a scene
  // before. On failure it prints the last log line, if there is one.
  ASSERT_EQ(rt.scenesLoaded(), 1) << (Log::lines().empty() ? "" : Log::lines().back().text);
}

// Goes through run() with in-memory streams, so line splitting, blank lines and stopping at quit
// are exercised too; answer() called directly handles a single command.
std::string runScript(Driver& d, const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  d.run(in, out);
  return out.str();
}

// Gives each test its own temporary data directory and a runtime with the probe scene loaded. The
// driver member is initialised before the constructor body runs, so it is bound to the runtime
// before the directory, the store file and the scene are in place.
class DriverTest : public testing::RuntimeTest {
 protected:
  DriverTest() {
    // Must be a writable array, not a pointer to a literal: mkdtemp replaces the six X characters
    // in place and returns the same buffer, whose text is then copied into dir.
    char tmpl[] = "/tmp/lifespan-driver-XXXXXX";
    dir = mkdtemp(tmpl);
    attachDataDir(rt, dir);
    // The "file" command later reads this back as text, while COLOR, which is never written, must
    // answer null.
    EXPECT_TRUE(rt.files().writeAtomic("HAT", "{\"hat\":2}"));
    loadProbeScene(rt);
    // Drops what setup and loading logged, so that the first "logs" answer holds just the probe's
    // own warning.
    Log::clear();
  }
  ~DriverTest() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  // A quarter second per frame is exact in binary, so the expected times are exact as well: 2
  // frames give 0.5, 3 give 0.75 and 4 give 1.0.
  Driver driver{rt, 0.25f};
};

// The steps form one continuous session, so inserting, removing or moving one can change later
// answers. For example, the deletion of TotalCoinKey is what leaves Age alone in the second full
// listing, and deleting the same key again still answers ok.
TEST_F(DriverTest, AnswersEachCommandInTurn) {
  struct Step {
    std::string command, answer;
  };
  // Answers are compared as text, so member order counts: "ok" comes first and the others follow
  // alphabetically, as when an event recorded as name, n returns as n, name. The integer rows
  // probe the 32-bit edges: -2147483648 is accepted, and 2147483648, one above the maximum, is
  // refused.
  const Step steps[] = {
      {R"({"do":"scene"})", R"({"ok":true,"buildIndex":0,"frame":0,"scene":"Probe","time":0.0,"timeScale":1.0})"},
      // Input given to "frames" is what the game reads in those frames.
      {R"({"do":"frames","n":2,"drag":0.5,"press":true,"key":"E"})", R"({"ok":true,"frame":2,"time":0.5})"},
      {R"({"do":"frames","n":1})", R"({"ok":true,"frame":3,"time":0.75})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"drag"})", R"({"ok":true,"value":1.0})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"presses"})", R"({"ok":true,"value":1})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"lastKey"})", R"({"ok":true,"value":"E"})"},
      {R"({"do":"frames","n":1,"key":"F12"})", R"({"ok":true,"frame":4,"time":1.0})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"lastKey"})", R"({"ok":true,"value":"F12"})"},
      {R"({"do":"frames","n":0,"press":true})", R"({"ok":true,"frame":4,"time":1.0})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"speed"})", R"({"ok":true,"value":2.5})"},
      {R"({"do":"set","path":"Runner","component":"DriverProbe","field":"speed","value":0.1})",
       R"({"ok":true,"value":0.1})"},
      {R"({"do":"set","path":"Runner","component":"DriverProbe","field":"speed","value":"fast"})",
       R"({"ok":false,"error":"set: field 'speed': expected a number"})"},
      {R"({"do":"set","path":"Runner","component":"DriverProbe","field":"drag","value":1})",
       R"({"ok":false,"error":"set: field 'drag' of 'DriverProbe' is read-only"})"},
      {R"({"do":"set","path":"Runner","component":"DriverProbe","field":"count"})",
       R"({"ok":false,"error":"set: missing 'value'"})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Add","arg":5})",
       R"({"ok":true,"result":5})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Reset"})", R"({"ok":true})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"count"})", R"({"ok":true,"value":0})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Add"})",
       R"({"ok":false,"error":"invoke: operation 'Add' needs an 'arg'"})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Reset","arg":1})",
       R"({"ok":false,"error":"invoke: operation 'Reset' takes no argument"})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Add","arg":"x"})",
       R"({"ok":false,"error":"invoke: operation Add: argument: expected an integer"})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Jump"})",
       R"({"ok":false,"error":"invoke: component 'DriverProbe' has no operation 'Jump'"})"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Explode"})",
       R"({"ok":false,"error":"internal error: boom"})"},
      {R"({"do":"get","path":"Runner/Nope","component":"DriverProbe","field":"speed"})",
       R"({"ok":false,"error":"get: no object at path 'Runner/Nope'"})"},
      {R"({"do":"get","path":"Runner","component":"Nope","field":"speed"})",
       R"({"ok":false,"error":"get: unknown component class 'Nope'"})"},
      {R"({"do":"get","path":"Runner","component":"DriverButton","field":"presses"})",
       R"({"ok":false,"error":"get: object 'Runner' has no component 'DriverButton'"})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"nope"})",
       R"({"ok":false,"error":"get: component 'DriverProbe' has no field 'nope'"})"},
      {R"({"do":"object","path":"Runner"})",
       R"({"ok":true,"activeInHierarchy":true,"activeSelf":true,"children":["Model","Hat"],"components":["DriverProbe"],"layer":3,"path":"Runner","position":[1.0,2.0,3.0],"tag":"Player"})"},
      {R"({"do":"object","path":"UI/Hidden"})",
       R"({"ok":true,"activeInHierarchy":false,"activeSelf":false,"children":[],"components":["DriverButton"],"layer":0,"path":"UI/Hidden","position":[0.0,0.0,0.0],"tag":"Untagged"})"},
      {R"({"do":"find","component":"DriverButton"})", R"({"ok":true,"paths":["UI/Play","UI/Locked","UI/Hidden","UI/Jammed"]})"},
      {R"({"do":"find","component":"KeepAlive"})", R"({"ok":true,"paths":[]})"},
      {R"({"do":"click","path":"UI/Play"})", R"({"ok":true,"clicked":true})"},
      {R"({"do":"get","path":"UI/Play","component":"DriverButton","field":"presses"})", R"({"ok":true,"value":1})"},
      {R"({"do":"click","path":"UI/Locked"})", R"({"ok":true,"clicked":false,"reason":"not interactable"})"},
      {R"({"do":"click","path":"UI/Hidden"})", R"({"ok":true,"clicked":false,"reason":"inactive"})"},
      {R"({"do":"click","path":"UI/Jammed"})", R"({"ok":true,"clicked":false,"reason":"refused"})"},
      {R"({"do":"click","path":"UI/Label"})", R"({"ok":true,"clicked":false,"reason":"no button"})"},
      {R"({"do":"click","path":"UI/Nope"})", R"({"ok":false,"error":"click: no object at path 'UI/Nope'"})"},
      {R"({"do":"store_set","key":"TotalCoinKey","value":-2147483648})", R"({"ok":true})"},
      {R"({"do":"store","key":"TotalCoinKey"})", R"({"ok":true,"value":-2147483648})"},
      {R"({"do":"store","key":"Age"})", R"({"ok":true,"value":null})"},
      {R"({"do":"store_set","key":"Age","value":2147483648})",
       R"({"ok":false,"error":"store_set: 'value' must be an integer from -2147483648 to 2147483647"})"},
      {R"({"do":"store_set","key":"Age","value":1.5})",
       R"({"ok":false,"error":"store_set: 'value' must be an integer from -2147483648 to 2147483647"})"},
      {R"({"do":"store_set","key":"Age","value":2})", R"({"ok":true})"},
      {R"({"do":"store"})", R"({"ok":true,"values":{"Age":2,"TotalCoinKey":-2147483648}})"},
      {R"({"do":"store_delete","key":"TotalCoinKey"})", R"({"ok":true})"},
      {R"({"do":"store_delete","key":"TotalCoinKey"})", R"({"ok":true})"},
      {R"({"do":"store"})", R"({"ok":true,"values":{"Age":2}})"},
      {R"({"do":"file","name":"HAT"})", R"({"ok":true,"text":"{\"hat\":2}"})"},
      {R"({"do":"file","name":"COLOR"})", R"({"ok":true,"text":null})"},
      {R"({"do":"file","name":"../HAT"})",
       R"j({"ok":false,"error":"file: invalid file name '../HAT' (a plain name in the data directory)"})j"},
      {R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Warn"})", R"({"ok":true})"},
      {R"({"do":"logs"})", R"({"ok":true,"lines":[{"level":"warning","text":"probe warned"}]})"},
      {R"({"do":"logs"})", R"({"ok":true,"lines":[]})"},
      {R"({"do":"events"})", R"({"ok":true,"events":[{"n":1,"name":"probe"}]})"},
      {R"({"do":"events"})", R"({"ok":true,"events":[]})"},
      // A load happens at once: the next command sees the fresh scene.
      {R"({"do":"load","scene":"Probe"})", R"({"ok":true,"buildIndex":0,"scene":"Probe"})"},
      {R"({"do":"get","path":"Runner","component":"DriverProbe","field":"speed"})", R"({"ok":true,"value":2.5})"},
      {R"({"do":"load","scene":1})",
       R"({"ok":false,"error":"load: load failed: {fixtures}/driver/broken.json: object 'Level/Wall', component 'NoSuchComponent': unknown component"})"},
      {R"({"do":"load","scene":"Nope"})", R"({"ok":false,"error":"load: unknown scene 'Nope'"})"},
      {R"({"do":"load","scene":2})", R"({"ok":false,"error":"load: no scene with build index 2"})"},
      {R"({"do":"load","scene":true})", R"({"ok":false,"error":"load: 'scene' must be a scene name or a build index"})"},
      {R"({"do":"load","scene":0})", R"({"ok":true,"buildIndex":0,"scene":"Probe"})"},
      {R"({"do":"quit"})", R"({"ok":true})"},
  };
  for (const Step& s : steps) {
    std::string want = s.answer;
    // An error that quotes a scene file contains a path that depends on the build, so the table
    // holds a placeholder. The 10 is the length of "{fixtures}" with its braces, and only the
    // first occurrence is replaced.
    if (auto at = want.find("{fixtures}"); at != std::string::npos) want.replace(at, 10, fixturesDir());
    EXPECT_EQ(driver.answer(s.command), want) << s.command;
  }
  // Holds because quit is the table's last step; answer() merely records the request, and it is
  // run() that stops reading.
  EXPECT_TRUE(driver.quitRequested());
}

TEST_F(DriverTest, MalformedLinesGetAnErrorAndTheDriverGoesOn) {
  struct Case {
    // The error is written as it appears inside the answer's JSON string, with quotes already
    // escaped, because the check pastes it between fixed text without escaping it again.
    std::string line, error;
  };
  // Several rows guard number conversion: 18446744073709551615 is the largest unsigned 64-bit
  // value and must not wrap into range, and 1e300 fits a double but not a float. The row with byte
  // 0xFF is not valid UTF-8, so the answer shows the replacement character instead.
  const Case cases[] = {
      {"not json", "invalid JSON at byte 2 near 'no'"},
      {"[1,2]", R"(a command must be a JSON object like {\"do\":\"scene\"})"},
      {std::string(100000, '['), "JSON nested deeper than 64 levels"},
      {"{\"do\":\"\xff\"}", "invalid JSON at byte 8 near '\\\"\xef\xbf\xbd'"},
      {"{}", "missing 'do'"},
      {R"({"do":5})", "'do' must be a command name"},
      {R"({"do":"fly"})", "unknown command 'fly'"},
      {R"({"do":"frames"})", "frames: missing 'n'"},
      {R"({"do":"frames","n":-1})", "frames: 'n' must be an integer from 0 to 1000000"},
      {R"({"do":"frames","n":1000001})", "frames: 'n' must be an integer from 0 to 1000000"},
      {R"({"do":"frames","n":18446744073709551615})", "frames: 'n' must be an integer from 0 to 1000000"},
      {R"({"do":"frames","n":"3"})", "frames: 'n' must be an integer from 0 to 1000000"},
      {R"({"do":"frames","n":1,"drag":"left"})", "frames: 'drag' must be a number"},
      {R"({"do":"frames","n":1,"drag":1e300})", "frames: 'drag' must be a finite number"},
      {R"({"do":"frames","n":1,"press":1})", "frames: 'press' must be true or false"},
      {R"({"do":"frames","n":1,"key":"Banana"})", "frames: unknown key 'Banana'"},
      {R"({"do":"frames","n":1,"key":"F13"})", "frames: unknown key 'F13'"},
      {R"({"do":"frames","n":1,"key":"e"})", "frames: unknown key 'e'"},
      {R"({"do":"frames","n":1,"dragg":1})", "frames: unknown member 'dragg'"},
      {R"({"do":"object","path":5})", "object: 'path' must be a string"},
      {R"({"do":"object"})", "object: missing 'path'"},
      {R"({"do":"find","component":["DriverProbe"]})", "find: 'component' must be a string"},
      {R"({"do":"store","key":null})", "store: 'key' must be a string"},
      {R"({"do":"store_set","key":"a"})", "store_set: missing 'value'"},
      {R"({"do":"logs","all":true})", "logs: unknown member 'all'"},
  };
  // Starts with an empty line and one of spaces, neither of which may produce an answer.
  std::string script = "\n   \n";
  // Ends each command with a carriage return and newline plus an extra blank line, so both line
  // endings and gaps are covered.
  for (const Case& c : cases) script += c.line + "\r\n\n";
  script += R"({"do":"scene"})";  // no final newline

  std::istringstream out(runScript(driver, script));
  std::string line;
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(out, line));
    // The failure message is cut to 60 characters because one of the inputs is 100000 brackets
    // long.
    EXPECT_EQ(line, R"({"ok":false,"error":")" + c.error + "\"}") << c.line.substr(0, 60);
  }
  ASSERT_TRUE(std::getline(out, line));
  // Compares just the 11 characters of the success prefix; reaching it shows that the valid
  // command still works after every refused one.
  EXPECT_EQ(line.substr(0, 11), R"({"ok":true,)");
  EXPECT_FALSE(std::getline(out, line)) << "one answer per command, none for blank lines";
  // Rows such as "n":1 with an unknown key have a valid frame count, so this proves that the whole
  // command is checked before a frame runs.
  EXPECT_EQ(rt.time().frameCount, 0) << "refused commands do not run frames";
}

// A store on a full disk: values read back, nothing is saved.
class FullDiskStore final : public KeyValueStore {
 public:
  int getInt(std::string_view key, int defaultValue) override {
    // The map is keyed by std::string with the default ordering, which can't look up a
    // string_view, hence the temporary string here and in the other methods.
    auto it = values_.find(std::string(key));
    return it == values_.end() ? defaultValue : it->second;
  }
  void setInt(std::string_view key, int value) override { values_[std::string(key)] = value; }
  void deleteKey(std::string_view key) override { values_.erase(std::string(key)); }
  bool hasKey(std::string_view key) override { return values_.count(std::string(key)) > 0; }
  void save() override {}
  std::vector<std::pair<std::string, int>> all() override { return {values_.begin(), values_.end()}; }
  bool persistent() const override { return true; }
  void checkpoint() override {}
  // Never empty, so every write counts as failed even though the map has changed.
  std::string lastWriteError() const override { return "database or disk is full"; }
  std::string description() const override { return "full disk"; }

 private:
  std::map<std::string, int> values_;
};

// A failed save must be reported without undoing the change in memory: 250 is refused as unsaved,
// yet reading the key gives 250.
TEST_F(DriverTest, StoreWritesThatAreNotSavedAnswerAnError) {
  // The driver was built before this swap and its answers still come from the new store, so it
  // must fetch the store from the runtime for each command and not keep an earlier one.
  rt.setStore(std::make_unique<FullDiskStore>());
  EXPECT_EQ(driver.answer(R"({"do":"store_set","key":"TotalCoinKey","value":250})"),
            R"({"ok":false,"error":"store_set: the value was not saved: database or disk is full"})");
  EXPECT_EQ(driver.answer(R"({"do":"store","key":"TotalCoinKey"})"), R"({"ok":true,"value":250})")
      << "the running game still has it";
  EXPECT_EQ(driver.answer(R"({"do":"store_delete","key":"TotalCoinKey"})"),
            R"({"ok":false,"error":"store_delete: the deletion was not saved: database or disk is full"})");
}

// The frames command after quit must neither run nor answer, so the output is one line and the
// frame count stays 0.
TEST_F(DriverTest, StopsReadingAfterQuit) {
  EXPECT_EQ(runScript(driver, "{\"do\":\"quit\"}\n{\"do\":\"frames\",\"n\":1}\n"), "{\"ok\":true}\n");
  EXPECT_EQ(rt.time().frameCount, 0);
}

// Fresh runtimes in turn, as two runs of the game would be.
std::string runFresh(const std::string& script, uint64_t seed) {
  Runtime rt;
  // Seeded before the scene loads, so random draws made during loading would follow the seed too.
  rt.random().setSeed(seed);
  loadProbeScene(rt);
  Driver d(rt, 1.0f / 60.0f);
  return runScript(d, script);
}

TEST(DriverDeterminism, SameSeedAndScriptGiveIdenticalOutput) {
  Log::setEcho(false);
  // Adjacent literals join into one script, each command ending in a newline. The two Roll calls
  // put random draws into the output; without them, the comparison between seeds below would have
  // little to tell apart.
  const std::string script =
      R"({"do":"frames","n":90,"drag":0.3})" "\n"
      R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Roll"})" "\n"
      R"({"do":"invoke","path":"Runner","component":"DriverProbe","method":"Roll"})" "\n"
      R"({"do":"get","path":"Runner","component":"DriverProbe","field":"drag"})" "\n"
      R"({"do":"set","path":"Runner","component":"DriverProbe","field":"speed","value":0.7})" "\n"
      R"({"do":"object","path":"Runner"})" "\n"
      R"({"do":"logs"})" "\n"
      R"({"do":"scene"})" "\n";
  std::string first = runFresh(script, 7);
  // Compares complete outputs, so a difference in time, drag, position or log lines fails it as
  // well as a different roll.
  EXPECT_EQ(first, runFresh(script, 7));
  EXPECT_NE(first, runFresh(script, 8)) << "the seed reaches the game's random draws";
  // The log is static and outlives both runtimes, so it is emptied for whichever test comes next.
  Log::clear();
}

}  // namespace
}  // namespace lifespan
