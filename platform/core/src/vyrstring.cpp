// VyrString: growable UTF-16 text.
#include "vyr/core/vyrstring.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "utf_internal.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::core::detail;

namespace {
const VYRWCHAR kEmpty[1] = {0};
}

VyrString::VyrString() = default;

VyrString::VyrString(const VYRWCHAR* s) { concat(s); }

VyrString::VyrString(const char* s) { concat(s); }

VyrString::VyrString(const VyrString& other) {
  if (other.len_) append(other.buf_, other.len_);
}

VyrString::VyrString(VyrString&& other) noexcept : buf_(other.buf_), len_(other.len_), cap_(other.cap_) {
  other.buf_ = nullptr;
  other.len_ = other.cap_ = 0;
}

VyrString& VyrString::operator=(const VyrString& other) {
  if (this != &other) {
    reset();
    if (other.len_) append(other.buf_, other.len_);
  }
  return *this;
}

VyrString& VyrString::operator=(VyrString&& other) noexcept {
  if (this != &other) {
    std::free(buf_);
    buf_ = other.buf_;
    len_ = other.len_;
    cap_ = other.cap_;
    other.buf_ = nullptr;
    other.len_ = other.cap_ = 0;
  }
  return *this;
}

VyrString::~VyrString() { std::free(buf_); }

bool VyrString::reserve(size_t total) {
  if (total + 1 <= cap_) return true;
  size_t cap = cap_ ? cap_ : 64;
  while (cap < total + 1) {
    if (cap > SIZE_MAX / 4) return false;
    cap *= 2;
  }
  auto* p = static_cast<VYRWCHAR*>(std::realloc(buf_, cap * sizeof(VYRWCHAR)));
  if (!p) return false;
  buf_ = p;
  cap_ = cap;
  return true;
}

int32_t VyrString::append(const VYRWCHAR* s, size_t n) {
  if (n == 0) return 0;
  // s may point into this text: remember its offset across a reallocation.
  bool inside = buf_ && s >= buf_ && s < buf_ + cap_;
  size_t offset = inside ? size_t(s - buf_) : 0;
  if (!reserve(len_ + n)) return QO_OUT_OF_MEMORY;
  if (inside) s = buf_ + offset;
  std::memmove(buf_ + len_, s, n * sizeof(VYRWCHAR));
  len_ += n;
  buf_[len_] = 0;
  return 0;
}

int32_t VyrString::concat(Piece a, Piece b, Piece c, Piece d) {
  try {
    // Convert every piece before touching the text, so a failure leaves it unchanged
    // and a piece that points into this text is read before it can move.
    std::u16string all;
    for (const Piece& p : {a, b, c, d}) {
      if (p.wide) all.append(p.wide, wlen(p.wide));
      else if (p.narrow) all += vyr::core::utf8_to_utf16(p.narrow);
    }
    return append(all.data(), all.size());
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t VyrString::vappendf(const char* format, va_list args) {
  try {
    std::u16string s;
    int32_t rc = vyr::core::vwformat_append(s, format, args);
    return rc ? rc : append(s.data(), s.size());
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t VyrString::appendf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t rc = vappendf(format, ap);
  va_end(ap);
  return rc;
}

void VyrString::reset() {
  len_ = 0;
  if (buf_) buf_[0] = 0;
}

const VYRWCHAR* VyrString::str() const { return buf_ ? buf_ : kEmpty; }

int32_t VyrString::wstrlen(const VYRWCHAR* s) { return MUB_wstrlen(s); }

VYRWCHAR* VyrString::wstrcpy(VYRWCHAR* dst, const VYRWCHAR* src) { return MUB_wstrcpy(dst, src); }

VYRWCHAR* VyrString::wastrcpy(VYRWCHAR* dst, const char* src) {
  MUB_WCharsFromAChars(dst, src, -1);
  return dst;
}

char* VyrString::awstrcpy(char* dst, const VYRWCHAR* src) {
  MUB_ACharsFromWChars(dst, src, -1);
  return dst;
}
