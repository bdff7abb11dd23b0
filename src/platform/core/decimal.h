#pragma once
// Decimal text of floating-point numbers, exact and locale-free where the standard
// library has the <charconv> conversions for them; some (the web build's) have them
// only for integers, and there printf-style conversions in the "C" locale stand in.
#include <string_view>

namespace lifespan {

// The shortest decimal that reads back as f, read as a double (so 0.1f gives 0.1).
double shortestDecimal(float f);

// A whole text that is one decimal number; false for anything else (spaces included).
bool readDecimal(std::string_view text, double& out);

}  // namespace lifespan
