#include "platform/core/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Every class a scene file can place.
std::vector<std::string> placeableClasses() {
  std::vector<std::string> names;
  for (const std::string& name : Registry::instance().classNames())
    if (Registry::instance().find(name)->create) names.push_back(name);
  return names;
}

// Any operation without an argument, for a wired call to name.
std::pair<std::string, std::string> someOperation() {
  for (const std::string& name : placeableClasses())
    for (const OperationInfo& op : Registry::instance().find(name)->operations)
      if (op.arity == 0) return {name, op.name};
  return {};
}

// Values to set by field type, in their written form where it is known: the first one
// a field accepts and that changes what it writes is its sample. References point at
// "Target", which holds one component of every class; "Sample" is a template.
Json samplesByType() {
  Json samples = Json::parse(R"({
    "bool": [true, false],
    "int": [2, 3],
    "float": [0.5, 0.25],
    "double": [0.5, 0.25],
    "string": ["sample", "other sample"],
    "colour": [[0.25, 0.5, 0.75, 1], [1, 0.5, 0.25, 0.5]],
    "vector3": [[0.5, -1.25, 2], [0.25, 2, -4]],
    "vector2": [[0.5, -1.25], [0.25, 2]],
    "quaternion": [[1, 0, 0, 0], [0, 0, 0, 1]],
    "wired call": [],
    "feedback": [{"kind": "Sound", "sound": "sample"}],
    "named colour": [{"name": "_Sample", "value": [0.25, 0.5, 0.75, 1]}],
    "finger filter": [{"ignoreStartedOverGui": false, "requiredFingerCount": 2}],
    "object template": ["Sample"],
    "object reference": [{"ref": "Target"}],
    "component reference": [{"ref": "Target"}],
    "enum": [1, 0, 2, 3]
  })");  // an enum is set by number; its written form names the member
  const auto [component, method] = someOperation();
  samples["wired call"].push_back({{"target", {{"ref", "Target"}}}, {"component", component}, {"method", method}});
  return samples;
}

// A list says nothing of its items' type, so it tries one item of each kind, in an
// order where a list of another kind refuses the item.
Json listSamples(const Json& byType) {
  Json lists = Json::array();
  for (const char* type : {"bool", "float", "string", "colour", "vector3", "vector2", "wired call", "feedback",
                           "named colour", "finger filter", "object template", "object reference", "int", "enum"})
    for (const Json& item : byType.at(type)) lists.push_back(Json::array({item}));
  return lists;
}

// Whether the written form shows the sample: equal, an enum member named for its
// number, or an object holding at least the sample's members.
bool shows(const Json& written, const Json& sample) {
  if (sample.is_object()) {
    if (!written.is_object()) return false;
    for (const auto& [key, value] : sample.items())
      if (!written.contains(key) || !shows(written[key], value)) return false;
    return true;
  }
  if (sample.is_array()) {
    if (!written.is_array() || written.size() != sample.size()) return false;
    for (size_t i = 0; i < sample.size(); ++i)
      if (!shows(written[i], sample[i])) return false;
    return true;
  }
  if (sample.is_number_integer() && written.is_string()) return true;
  return written == sample;
}

class RegistryRoundTripTest : public testing::RuntimeTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    scene(R"({"templates":{"Sample":{"name":"Sample"}},"objects":[{"name":"Target","active":false}]})");
    GameObject& target = *rt.find("Target");
    for (const std::string& name : placeableClasses()) Registry::instance().find(name)->create(target);
    ctx.runtime = &rt;
    ctx.templates = &activeTemplates(rt);
  }
  FieldContext ctx;
};

// Each field reads back what it writes: its default, and then a sample that differs
// from the default, so a field whose reading or writing is broken cannot pass on its
// default alone.
TEST_P(RegistryRoundTripTest, EveryFieldReadsBackWhatItWrites) {
  const ClassInfo* info = Registry::instance().find(GetParam());
  GameObject& o = rt.createObject("Probe");
  o.setActive(false);  // no hooks, only data
  Component* c = info->create(o);
  ASSERT_NE(c, nullptr);
  const Json byType = samplesByType();
  const Json lists = listSamples(byType);
  for (const FieldInfo* f : info->allFields()) {
    if (!f->set) continue;
    SCOPED_TRACE(f->name + " (" + f->typeName + ")");
    const Json before = f->get(*c);
    ASSERT_EQ(f->set(*c, before, ctx), "");
    EXPECT_EQ(f->get(*c), before) << "the default does not read back";

    const bool isList = f->typeName == "list";
    if (!isList && !byType.contains(f->typeName)) {
      ADD_FAILURE() << "no sample values for this type: add some";
      continue;
    }
    const Json& candidates = isList ? lists : byType.at(f->typeName);
    std::string refusals;
    const Json* sample = nullptr;
    for (const Json& candidate : candidates) {
      std::string err = f->set(*c, candidate, ctx);
      if (err.empty() && f->get(*c) != before) {
        sample = &candidate;
        break;
      }
      refusals += "\n  " + candidate.dump() + ": " + (err.empty() ? "reads back as the default" : err);
      ASSERT_EQ(f->set(*c, before, ctx), "");
    }
    if (!sample) {
      ADD_FAILURE() << "no sample value changed what the field writes:" << refusals;
      continue;
    }
    const Json written = f->get(*c);
    EXPECT_TRUE(shows(written, *sample)) << "set " << sample->dump() << ", wrote " << written.dump();
    EXPECT_EQ(f->set(*c, written, ctx), "");
    EXPECT_EQ(f->get(*c), written) << "what it wrote for " << sample->dump() << " does not read back";
    ASSERT_EQ(f->set(*c, before, ctx), "");
  }
  rt.destroyImmediate(&o);
}

INSTANTIATE_TEST_SUITE_P(Classes, RegistryRoundTripTest, ::testing::ValuesIn(placeableClasses()),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace lifespan
