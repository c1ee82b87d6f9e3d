// Numbered scratch strings of a connection: slots numbered from 1, so the literals of
// one statement can live side by side without allocations per call. Each back-end
// keeps one wide and one narrow pool in its instance record.
#pragma once

#include <cstdint>

#include "vyr/types.h"

typedef struct DB_STRING_SLOTS {
  int32_t count;     // slots made
  int32_t* sizes;    // capacity of each slot, in units
  void** buffers;    // slot n at index n-1
} DB_STRING_SLOTS;

// Makes sure slot n holds at least len units of unit_size bytes: the first growth
// makes max(n, 10) slots, later ones n; each new slot gets max(len, 1024) units; a
// smaller existing slot is enlarged to len. 0, -66 for n < 1, -12 out of memory
// (slots already made stay).
int32_t db_string_slots_reserve(DB_STRING_SLOTS* pool, int32_t n, int32_t len, size_t unit_size);
// Widens an 8-bit literal into wide slot n and returns it. When the slot cannot grow,
// returns a newly allocated string of '?' (the literal's length, at most 10) that the
// caller frees.
VYRWCHAR* db_string_slots_widen(DB_STRING_SLOTS* pool, const char* literal, int32_t n);
// Converts a wide text to UTF-8 into narrow slot n, same fallback.
char* db_string_slots_narrow(DB_STRING_SLOTS* pool, const VYRWCHAR* text, int32_t n);
void db_string_slots_free(DB_STRING_SLOTS* pool);
