// Formatting of text that comes from content. Such text is never a printf
// format: the caller says which conversions it fills, in order, and every
// other character (a stray '%' included) prints as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct FmtArg {
  enum class Kind : uint8_t { Int, Float, Text };
  Kind kind;
  int64_t i;
  double f;
  const char* s;
  static FmtArg Int(int64_t v) { return {Kind::Int, v, 0.0, nullptr}; }
  static FmtArg Float(double v) { return {Kind::Float, 0, v, nullptr}; }
  static FmtArg Text(const char* v) { return {Kind::Text, 0, 0.0, v}; }
};

// Writes at most size - 1 characters and a NUL into out; returns the length
// written. A conversion is filled only when it is well formed (flags "-+ #0",
// width and precision of at most two digits each) and its letter matches the
// kind of the next unused argument: d i u x X o c for Int, e E f g G for
// Float, s for Text. "%%" prints one '%'. Anything else prints literally.
size_t FmtContent(char* out, size_t size, const char* text, std::initializer_list<FmtArg> args);

// Counts the conversions of text that FmtContent would fill with numbers;
// -1 when text holds a conversion outside that set (used to refuse content
// formats at load time).
int FmtCountNumeric(const char* text);
