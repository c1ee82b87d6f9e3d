// VyrString: growable UTF-16 text, used to build SQL and messages of any length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

class VYR_EXPORT VyrString {
 public:
  // One piece of concat: narrow (UTF-8) or wide text; null pieces add nothing.
  struct Piece {
    Piece() : narrow(nullptr), wide(nullptr) {}
    Piece(const char* s) : narrow(s), wide(nullptr) {}
    Piece(const VYRWCHAR* s) : narrow(nullptr), wide(s) {}
    const char* narrow;
    const VYRWCHAR* wide;
  };

  VyrString();
  explicit VyrString(const VYRWCHAR* s);
  explicit VyrString(const char* s);
  VyrString(const VyrString& other);
  VyrString(VyrString&& other) noexcept;
  VyrString& operator=(const VyrString& other);
  VyrString& operator=(VyrString&& other) noexcept;
  ~VyrString();

  // Appends one to four pieces. 0, or QO_OUT_OF_MEMORY (-12) with the text unchanged.
  int32_t concat(Piece a, Piece b = {}, Piece c = {}, Piece d = {});
  // Appends n units of wide text (which may hold NULs only if the caller wants them).
  int32_t append(const VYRWCHAR* s, size_t n);
  // Appends formatted text (see vyr/core/format.h). 0, -12 or -66.
  int32_t appendf(const char* format, ...);
  int32_t vappendf(const char* format, va_list args);
  // Empties the text (keeps the allocation).
  void reset();

  // Always a NUL-terminated text, never null.
  const VYRWCHAR* str() const;
  operator const VYRWCHAR*() const { return str(); }
  size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }

  // C-style helpers on plain buffers (the destination must have room).
  static int32_t wstrlen(const VYRWCHAR* s);
  static VYRWCHAR* wstrcpy(VYRWCHAR* dst, const VYRWCHAR* src);
  // Narrow (UTF-8) into wide: dst needs strlen(src)+1 units.
  static VYRWCHAR* wastrcpy(VYRWCHAR* dst, const char* src);
  // Wide into narrow (UTF-8): dst needs MUB_utf8_size(src, -1)+1 bytes.
  static char* awstrcpy(char* dst, const VYRWCHAR* src);

 private:
  bool reserve(size_t total);
  VYRWCHAR* buf_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};
