/*
 * Resets a caller's record to a value-initialized DB_QUERYINFO; null is ignored.
 */
#include "vyr/core/queryinfo.h"

extern "C" void MUB_initialize_queryinfo(DB_QUERYINFO* info) {
  if (info) *info = DB_QUERYINFO{};
}
