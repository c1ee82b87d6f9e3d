// The returning-row-id buffers of rows written with an empty LOB: the row ids the
// statement hands back (RETURNING ROWID INTO), one slot a row, and the empty locators
// the rows' LOBs are then selected into by those ids and written through.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

// Characters of a row id as the DBMS returns it.
constexpr int32_t kRowIdChars = 18;

// A set made empty holds no slots; db_lob_rowid_buffers_alloc gives it its rows.
struct OraLobRowidBuffers {
  int32_t rows = 0;      // slots the buffers hold
  int32_t returned = 0;  // row ids the last execute handed back
  std::vector<VYRWCHAR> rowids;  // kRowIdChars a slot
  std::vector<uint32_t> lengths;
  std::vector<int16_t> indicators;
  OCILobLocator** locators = nullptr;  // `rows` of them

  OraLobRowidBuffers() = default;
  OraLobRowidBuffers(const OraLobRowidBuffers&) = delete;
  OraLobRowidBuffers& operator=(const OraLobRowidBuffers&) = delete;
  ~OraLobRowidBuffers();
};

// The set made for n rows (what it held freed first). -12 out of memory, else the
// locators' allocation status; on a failure the set is left empty.
int32_t db_lob_rowid_buffers_alloc(DB_INSTANCE* inst, OraLobRowidBuffers* set, int32_t n);
// Frees what the set holds and leaves it empty.
void db_lob_rowid_buffers_free(OraLobRowidBuffers* set);

}  // namespace vyr::ora
