// The state tree as the Oracle back-end reads it: one state, its lineage (from the
// lineage table, or from a copy of the whole table during a full scan), the scans over
// many states, the version reads, and the statements a connection keeps for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "stream/ora_lineage_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"

namespace vyr::ora {

constexpr int32_t kStateBlock = 100;

// A statement kept prepared for the connection: a failure that releases it clears the
// flag, so the next use prepares it again.
struct OraKeptStmt {
  DB_VYA vya{};
  int32_t prepared = 0;
  std::u16string text;  // what it was prepared with
};

// One block of STATES rows.
struct OraStateBlock {
  int64_t id[kStateBlock];
  VYRWCHAR owner[kStateBlock][DB_STATE_OWNER_LEN];
  uint8_t created[kStateBlock][7];
  uint8_t closed[kStateBlock][7];
  int16_t closed_ind[kStateBlock];
  int64_t lineage[kStateBlock];
  int64_t parent[kStateBlock];
};

// A cursor over STATES (state, range and parentage scans).
struct OraStateCursor {
  int32_t open = 0;
  int32_t at_end = 0;
  int32_t rows_left = 0;
  int32_t next_row = 0;
  int64_t fetched = 0;
  uint8_t* handed_out = nullptr;  // the lineage list of the last row
  OraKeptStmt stmt;
  std::unique_ptr<OraStateBlock> block;
  std::vector<std::u16string> texts;  // bound texts of a where clause
  std::vector<int64_t> numbers;       // ... and its numbers
  int64_t binds[3] = {};              // the range scan's low, high and lineage name
};

// The older STATES rows that carry their own lineage (lineage_length ids, the lineage
// block as LONG RAW or as BLOB): per row the count, the block's first 256 bytes, the
// read's length and return code (or the row's locator), and the ROWID.
constexpr int32_t kOldLineageSlot = 256;
struct OraOldLineageBlock {
  int32_t count[kStateBlock];
  uint8_t lineage[kStateBlock][kOldLineageSlot];
  uint16_t lengths[kStateBlock];
  uint16_t rcodes[kStateBlock];
  int16_t lineage_ind[kStateBlock];
  VYRWCHAR rowid[kStateBlock][19];  // 18 characters and the terminator
};
struct OraOldStateScan {
  OraStateCursor c;  // the state columns; its handed_out stays null (the lineages are the scan's)
  std::unique_ptr<OraOldLineageBlock> extra;
  int32_t reader = 0;                  // 1 LONG RAW, 2 BLOB
  OCILobLocator** locators = nullptr;  // the BLOB reader's, one a row
  OraKeptStmt reread;                  // a long LONG RAW lineage read again by ROWID
  VYRWCHAR reread_rowid[19] = {};
  std::vector<uint8_t> kept;           // a lineage longer than its slot
};

// One block of VERSIONS rows; the one-version reads use its first row.
struct OraVersionBlock {
  VYRWCHAR name[kStateBlock][DB_VERSION_NAME_LEN];
  VYRWCHAR owner[kStateBlock][DB_VERSION_OWNER_LEN];
  int32_t id[kStateBlock];
  uint32_t status[kStateBlock];
  int64_t state[kStateBlock];
  VYRWCHAR description[kStateBlock][DB_VERSION_DESCRIPTION_LEN];
  VYRWCHAR parent_name[kStateBlock][DB_VERSION_NAME_LEN];
  VYRWCHAR parent_owner[kStateBlock][DB_VERSION_OWNER_LEN];
  int32_t parent_id[kStateBlock];
  uint8_t created[kStateBlock][7];
  int16_t description_ind[kStateBlock], parent_name_ind[kStateBlock], parent_owner_ind[kStateBlock],
      parent_id_ind[kStateBlock];
};

// A one-version read's bound values and its row.
struct OraVersionRead {
  OraVersionBlock row;
  VYRWCHAR owner[DB_VERSION_OWNER_LEN];
  VYRWCHAR name[DB_VERSION_NAME_LEN];
  int32_t id;
};

// The row of a one-state read and its bound id.
struct OraStateRow {
  int64_t id = 0;
  VYRWCHAR owner[DB_STATE_OWNER_LEN] = {};
  uint8_t created[7] = {};
  uint8_t closed[7] = {};
  int16_t closed_ind = 0;
  int64_t lineage = 0;
  int64_t parent = 0;
  int64_t bound = 0;
};

// The binds of the modified mark of a table in a state.
struct OraMarkBinds {
  int32_t table_id = 0;
  uint8_t state[22] = {};
  int32_t sql_code = 0;
  int16_t code_ind = 0, error_ind = 0;
  uint16_t error_len = 0;
  char16_t error[512] = {};
};

struct OraVersioning {
  // The lineage statement (current or intermediate form) and its binds.
  OraKeptStmt lineage;
  int32_t lineage_form = 0;  // 0 current, 1 intermediate
  int64_t lineage_name = 0, lineage_state = 0;
  int64_t lineage_ids[kStateBlock] = {};
  // One-state reads by kind: by id, has children, has versions.
  OraKeptStmt reads[3];
  OraStateRow read_rows[3];
  vyr::common::LineageTable table;
  OraStateCursor scan, range, parentage;
  OraOldStateScan old_scan;
  // The modified-tables statement of an id list and its collection.
  OraKeptStmt modified;
  void* numtab = nullptr;
  // Version reads by name and by id; the version scan.
  OraKeptStmt version_reads[2];
  OraStateCursor version_scan;
  std::unique_ptr<OraVersionBlock> version_block;
  std::unique_ptr<OraVersionRead> version_read_rows[2];
  // The modified mark, kept prepared from its first use until a call without a state.
  OraKeptStmt mark;
  OraMarkBinds mark_binds;
  int32_t mark_uses = 0;
  // The state-tree repair's statement, prepared once for a table's loop over its states
  // and released by the loop's owner.
  OraKeptStmt repair;
  // The state-list texts held and the log file each reads.
  std::vector<std::pair<const VYRWCHAR*, std::u16string>> list_logs;
};

OraVersioning* db_versioning(DB_INSTANCE* inst);
void db_versioning_free(DB_INSTANCE* inst);

// The bound forms of the parts of two lineages: the source state's part after the
// common ancestor, the difference state's, and the source lineage's past up to the
// common ancestor (the cut's values are bound by name).
constexpr int32_t kBoundSourcePart = 0, kBoundDifferencePart = 2, kBoundPast = 3;
OraLineageLines db_bound_part_lines(DB_INSTANCE* inst, int32_t part);
void db_kept_release(OraKeptStmt* s);

// Seconds since 1970 of a DATE read as local time; a DATE of them.
int64_t db_state_date_seconds(const uint8_t date[7]);
void db_state_seconds_date(int64_t seconds, uint8_t date[7]);

// The lineage statement prepared in its form (0 current, 1 intermediate), kept for the
// connection until another form is asked for or a failure releases it.
int S_prepare_lineage_stmt(DB_INSTANCE* inst, int32_t form);
// The lineage of one state through the lineage statement (form 0 current, 1
// intermediate): the ancestors cut at the parent (-1 unknown). 0, -172, -51, -12.
int S_fetch_state_lineage(DB_INSTANCE* inst, int32_t form, int64_t lineage_name, int64_t state_id, int64_t parent,
                          uint8_t** list, int32_t* count);
int S_find_state_lineage(DB_INSTANCE* inst, int64_t lineage_name, int64_t state_id, int64_t parent, uint8_t** list,
                         int32_t* count);
int S_load_lineage_table(DB_INSTANCE* inst);
void S_free_lineage_table(DB_INSTANCE* inst);
// The two characters a unique-name version insert appends at its retry (1 to 256):
// 01..99, 0a..9f, a0..ff, then 00; -177 after that.
int db_version_name_suffix(int32_t retry, char suffix[3]);
// The name with the suffix, shortened so that it fits the name column.
std::u16string db_version_suffixed_name(const VYRWCHAR* name, const char suffix[3]);

// The scans of the lineage table's creation: with `intermediate` the state scan over a
// lineage table keyed by state id (lineage name 0, parent unknown); without it the older
// STATES rows that carry their lineage, read as LONG RAW or, when that read fails, as
// BLOB (the reader that answered serves the scan until it ends). The record's lineage
// then points into the scan, valid until its next call; the condition as the state scan
// reads it.
int db_state_old_format_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t intermediate,
                             DB_STATE_INFO* out);
// The old-format scan's statements, block, locators and kept buffer released.
void db_old_state_scan_release(DB_INSTANCE* inst, OraOldStateScan* scan);
int S_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, int32_t old_form,
                 DB_STATE_INFO* out);

}  // namespace vyr::ora
