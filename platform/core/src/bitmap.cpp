// Bit sets stored as 64-bit words.
#include "vyr/core/bitmap.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/errors.h"

struct MUB_BITMAP {
  int64_t bits = 0;
  uint64_t* words = nullptr;
};

namespace {

// Far beyond any memory, and small enough that word and byte counts never overflow.
constexpr int64_t kMaxBits = int64_t{1} << 48;

int64_t words_for(int64_t bits) { return (bits + 63) / 64; }

// Bits past the end of the set stay clear so that whole-word scans never report them.
void trim_tail(MUB_BITMAP* set) {
  int64_t rest = set->bits % 64;
  if (rest != 0) set->words[set->bits / 64] &= (uint64_t{1} << rest) - 1;
}

}  // namespace

extern "C" {

MUB_BITMAP* MUB_Bitmap_Create(int64_t bits, int32_t flags) {
  if (bits < 0 || bits > kMaxBits || flags != 0) return nullptr;
  auto* set = new (std::nothrow) MUB_BITMAP;
  if (!set) return nullptr;
  set->bits = bits;
  if (bits > 0) {
    set->words = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(words_for(bits)), 8));
    if (!set->words) {
      delete set;
      return nullptr;
    }
  }
  return set;
}

int32_t MUB_Bitmap_Set(MUB_BITMAP* set, int64_t index, int32_t value) {
  if (!set) return QO_INVALID_POINTER;
  if (index < 0 || index >= set->bits) return QO_INVALID_PARAM_VALUE;
  uint64_t mask = uint64_t{1} << (index % 64);
  if (value)
    set->words[index / 64] |= mask;
  else
    set->words[index / 64] &= ~mask;
  return QO_SUCCESS;
}

int64_t MUB_Bitmap_Scan(const MUB_BITMAP* set, int64_t start, int32_t value) {
  if (!set || start >= set->bits) return -1;
  if (start < 0) start = 0;
  int64_t nwords = words_for(set->bits);
  uint64_t flip = value ? 0 : ~uint64_t{0};
  int64_t w = start / 64;
  // Bits below start in the first word are masked off.
  uint64_t word = (set->words[w] ^ flip) & (~uint64_t{0} << (start % 64));
  while (true) {
    if (word != 0) {
      int64_t bit = w * 64 + std::countr_zero(word);
      return bit < set->bits ? bit : -1;
    }
    if (++w >= nwords) return -1;
    word = set->words[w] ^ flip;
  }
}

int32_t MUB_Bitmap_Clear(MUB_BITMAP* set, int32_t value) {
  if (!set) return QO_INVALID_POINTER;
  if (set->bits == 0) return QO_SUCCESS;
  std::memset(set->words, value ? 0xff : 0, static_cast<size_t>(words_for(set->bits)) * 8);
  trim_tail(set);
  return QO_SUCCESS;
}

int32_t MUB_Bitmap_ReSize(MUB_BITMAP* set, int64_t bits) {
  if (!set) return QO_INVALID_POINTER;
  if (bits <= set->bits) return QO_SUCCESS;
  if (bits > kMaxBits) return QO_NO_CONVERTER;
  int64_t old_words = words_for(set->bits);
  int64_t new_words = words_for(bits);
  if (new_words > old_words) {
    auto* grown = static_cast<uint64_t*>(std::realloc(set->words, static_cast<size_t>(new_words) * 8));
    if (!grown) return QO_NO_CONVERTER;
    std::memset(grown + old_words, 0, static_cast<size_t>(new_words - old_words) * 8);
    set->words = grown;
  }
  set->bits = bits;
  return QO_SUCCESS;
}

void MUB_Bitmap_Destroy(MUB_BITMAP* set) {
  if (!set) return;
  std::free(set->words);
  delete set;
}

}  // extern "C"
