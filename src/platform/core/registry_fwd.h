#pragma once
// What a component header needs to declare its registry binding, its enums and its
// field codecs, without the JSON library or the class table:
//
//   static void bind(ClassBuilder<Runner>& b);   // defined in the .cpp, which includes registry.h
#include <nlohmann/json_fwd.hpp>

#include "platform/core/enum_names.h"
#include "platform/core/object.h"
#include "platform/core/object_template.h"

namespace lifespan {

using Json = nlohmann::json;
struct FieldContext;
// How a field type is written to and read from scene files; specialised per type.
template <class T, class = void>
struct FieldCodec;
template <class T>
class ClassBuilder;

}  // namespace lifespan
