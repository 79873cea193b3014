/*
 * Expands printf-like content text against typed arguments, and counts its numeric conversions
 * ahead of use. Both jobs share one parser and one letter table, so they agree on what a
 * conversion is. A conversion that passes is rebuilt from its parsed parts for snprintf, so the
 * content text itself never serves as a format. Output goes through one bounded append that keeps
 * room for the NUL.
 */
#include "lib/fmt.h"

#include <cstdio>
#include <cstring>

namespace {

struct Spec {
  char flags[6];
  int width = -1;
  int precision = -1;
  char letter = 0;
  size_t length = 0;  // characters of text the conversion spans, '%' included
};

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Reads a conversion at text (which points at '%'); false when malformed.
bool SpecRead(const char* text, Spec* spec) {
  // Flags come first, so a leading zero is a flag: "%05d" gives flags "0" and width 5.
  size_t i = 1, nFlags = 0;
  while (IsFlag(text[i])) {
    if (nFlags >= sizeof spec->flags - 1) return false;
    spec->flags[nFlags++] = text[i++];
  }
  spec->flags[nFlags] = '\0';
  auto digits = [&](int* out) {
    int n = 0, v = 0;
    while (text[i] >= '0' && text[i] <= '9') {
      if (++n > 2) return false;
      v = v * 10 + (text[i++] - '0');
    }
    *out = n ? v : -1;
    return true;
  };
  if (!digits(&spec->width)) return false;
  if (text[i] == '.') {
    ++i;
    if (!digits(&spec->precision)) return false;
    if (spec->precision < 0) spec->precision = 0;
  }
  spec->letter = text[i];
  spec->length = i + 1;
  return spec->letter != '\0';
}

// The letter must not be NUL, because strchr would match its terminator and report Int; SpecRead
// refuses that case first.
FmtArg::Kind LetterKind(char c, bool* known) {
  *known = true;
  if (std::strchr("diuxXoc", c)) return FmtArg::Kind::Int;
  if (std::strchr("eEfgG", c)) return FmtArg::Kind::Float;
  if (c == 's') return FmtArg::Kind::Text;
  *known = false;
  return FmtArg::Kind::Int;
}

// Builds the printf format of one checked conversion from its parts.
void SpecFormat(const Spec& spec, const char* lengthMod, char* out, size_t size) {
  char width[8] = "", precision[8] = "";
  if (spec.width >= 0) std::snprintf(width, sizeof width, "%d", spec.width);
  if (spec.precision >= 0) std::snprintf(precision, sizeof precision, ".%d", spec.precision);
  std::snprintf(out, size, "%%%s%s%s%s%c", spec.flags, width, precision, lengthMod, spec.letter);
}

// Returns the new end, at most size - 1 for a nonzero size. With size 4 and at 2, one character
// fits and the rest is dropped.
size_t Put(char* out, size_t size, size_t at, const char* piece, size_t n) {
  if (at + 1 >= size) return at;
  size_t room = size - 1 - at;
  if (n > room) n = room;
  std::memcpy(out + at, piece, n);
  return at + n;
}

}  // namespace

size_t FmtContent(char* out, size_t size, const char* text, std::initializer_list<FmtArg> args) {
  if (!out || size == 0) return 0;
  size_t at = 0;
  const FmtArg* next = args.begin();
  if (!text) text = "";
  for (size_t i = 0; text[i];) {
    if (text[i] != '%') {
      at = Put(out, size, at, text + i, 1);
      ++i;
      continue;
    }
    if (text[i + 1] == '%') {
      at = Put(out, size, at, "%", 1);
      i += 2;
      continue;
    }
    Spec spec;
    bool known = false;
    FmtArg::Kind kind = FmtArg::Kind::Int;
    bool ok = SpecRead(text + i, &spec);
    if (ok) kind = LetterKind(spec.letter, &known);
    // On a mismatch only the '%' is printed and the argument stays unused, so a later conversion
    // can still take it.
    if (!ok || !known || next == args.end() || next->kind != kind) {
      at = Put(out, size, at, "%", 1);
      ++i;
      continue;
    }
    // A rebuilt format has at most 14 characters: '%', five flags, two width digits, '.' with two
    // digits, "ll" and the letter.
    char format[32], piece[512];
    int n = 0;
    switch (kind) {
      case FmtArg::Kind::Int:
        if (spec.letter == 'c') {
          SpecFormat(spec, "", format, sizeof format);
          n = std::snprintf(piece, sizeof piece, format, static_cast<int>(next->i));
        } else {
          SpecFormat(spec, "ll", format, sizeof format);
          n = std::snprintf(piece, sizeof piece, format, static_cast<long long>(next->i));
        }
        break;
      case FmtArg::Kind::Float:
        SpecFormat(spec, "", format, sizeof format);
        n = std::snprintf(piece, sizeof piece, format, next->f);
        break;
      case FmtArg::Kind::Text:
        SpecFormat(spec, "", format, sizeof format);
        n = std::snprintf(piece, sizeof piece, format, next->s ? next->s : "");
        break;
    }
    // snprintf returns the length it wanted, which long text can push past the buffer, so the copy
    // stops at 511.
    if (n > 0) at = Put(out, size, at, piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
    ++next;
    i += spec.length;
  }
  out[at] = '\0';
  return at;
}

// "%d/%d 100%%" gives 2. "100% sure" gives -1, since "% s" reads as a text conversion with a space
// flag.
int FmtCountNumeric(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (size_t i = 0; text[i];) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    if (text[i + 1] == '%') {
      i += 2;
      continue;
    }
    Spec spec;
    bool known = false;
    if (!SpecRead(text + i, &spec)) return -1;
    FmtArg::Kind kind = LetterKind(spec.letter, &known);
    if (!known || kind == FmtArg::Kind::Text) return -1;
    ++count;
    i += spec.length;
  }
  return count;
}
