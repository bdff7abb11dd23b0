#pragma once
// The object templates of a scene file, kept as their JSON definitions and shared by
// every copy of the library and every ObjectTemplate handle into it.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/core/registry_fwd.h"

namespace lifespan {

struct TemplateLibraryData {
  std::string file;
  std::unordered_map<std::string, Json> defs;
};

struct TemplateDef {
  std::string name;
  Json def;
  std::shared_ptr<const TemplateLibraryData> library;
};

// The templates of one scene file. Cheap to copy; the definitions are shared.
class TemplateLibrary {
 public:
  TemplateLibrary() : data_(std::make_shared<TemplateLibraryData>()) {}
  explicit TemplateLibrary(std::shared_ptr<const TemplateLibraryData> data) : data_(std::move(data)) {}
  std::shared_ptr<const TemplateDef> find(std::string_view name) const;
  const TemplateLibraryData& data() const { return *data_; }

 private:
  std::shared_ptr<const TemplateLibraryData> data_;
};

}  // namespace lifespan
