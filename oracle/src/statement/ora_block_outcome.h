// The outcome of an engine PL/SQL block: its :sql_code and, right after it, its
// :error_string output markers, as every package block of the back-end ends
// ("EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM;").
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/common/cursor.h"

namespace vyr::ora {

// False when the block succeeded (the code NULL or 0); else true, with the code and the
// block's text (cut to `units` characters) read.
inline bool db_block_failed(vyr::common::Cursor& c, int code_pos, int64_t* code, VYRWCHAR* text, size_t units) {
  int ind = 0;
  *code = 0;
  c.getParamInt64(code_pos, &ind, code);
  if (ind == vyr::common::kCursorNull || *code == 0) return false;
  if (units > 0) text[0] = 0;
  c.getParamWString(code_pos + 1, &ind, text, units);
  return true;
}

}  // namespace vyr::ora
