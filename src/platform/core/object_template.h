#pragma once
// A handle to an object template (prefab) defined in a scene file.
#include <memory>
#include <string>

namespace lifespan {

struct TemplateDef;

// A handle to an object template defined in a scene file; instance it with
// instantiateTemplate(). Empty when no template is set.
class ObjectTemplate {
 public:
  ObjectTemplate() = default;
  explicit ObjectTemplate(std::shared_ptr<const TemplateDef> def) : def_(std::move(def)) {}
  explicit operator bool() const { return def_ != nullptr; }
  const TemplateDef* def() const { return def_.get(); }
  const std::string& name() const;

 private:
  std::shared_ptr<const TemplateDef> def_;
};

}  // namespace lifespan
