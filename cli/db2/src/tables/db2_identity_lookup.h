// The identity column of a table as its metadata marks it, for the identity operations.
#pragma once

#include <new>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/errors.h"

namespace vyr::db2 {

// The connected user's table's identity column; -571 without one.
int db_table_identity_column(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* column);

// A metadata operation's answer, memory running out being -12.
template <typename F>
int db_metadata_guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
