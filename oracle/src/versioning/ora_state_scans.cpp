// Scans over many states: any condition on STATES (with each state's lineage when
// asked), the states of one lineage between two ids, every (state, parent) pair, and
// the older STATES rows that carry their own lineage.
// Rows come 100 a fetch into a block kept with the connection. A caller's condition is
// read with the common where grammar and bound, never pasted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/ora_error.h"
#include "statement/ora_lob.h"
#include "statement/ora_vya.h"
#include "versioning/ora_states.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/common/where_grammar.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Both the current scan and the old-format scan hand this table to the grammar, so a column added
// here becomes usable in the conditions of both.
const vyr::common::WhereColumn kStateWhere[] = {
    {"state_id", vyr::common::WhereKind::integer},    {"owner", vyr::common::WhereKind::text},
    {"creation_time", vyr::common::WhereKind::time},  {"closing_time", vyr::common::WhereKind::time},
    {"lineage_name", vyr::common::WhereKind::integer}, {"parent_state_id", vyr::common::WhereKind::integer},
};

// Compared character for character: the same condition in other case or spacing is read as an
// ordinary condition and does not load the lineage table.
constexpr char16_t kFullScan[] = u"1 = 1 ORDER BY state_id";

// Null answers false here although S_state_scan also scans the whole table for it; that difference
// decides whether the lineage table gets loaded.
bool is_full_scan(const VYRWCHAR* where) {
  if (!where) return false;
  return std::u16string(where) == kFullScan;
}

// Frees the last lineage list too, so a list the caller got from this cursor dies with it. The
// counters stay as they are; first_block resets fetched and at_end on the next open.
void close_cursor(OraStateCursor* c) {
  db_kept_release(&c->stmt);
  c->block.reset();
  std::free(c->handed_out);
  c->handed_out = nullptr;
  c->open = 0;
}

int cursor_failed(DB_INSTANCE* inst, OraStateCursor* c, int32_t rc) {
  // A positive rc is an Oracle error number whose details hang on the statement, so they are
  // copied to the instance before close_cursor releases it. A negative rc leaves the instance's
  // DBMS error as it was; the caller gets QO_DB_IO_ERROR either way.
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &c->stmt.vya);
    db_instance_set_dbms_error(inst, &e);
  }
  close_cursor(c);
  return QO_DB_IO_ERROR;
}

void block_fetched(OraStateCursor* c, int32_t rc) {
  // 1403 is Oracle's "no data found": the block came back short or empty, but rows that did arrive
  // with it are still to be handed out.
  if (rc == 1403) c->at_end = 1;
  // The row count runs over the whole execution, so the block's size is its growth since the last
  // fetch. With 250 rows the counts 100, 200, 250 give blocks of 100, 100 and 50. With exactly 200
  // rows a third fetch answers 1403, the count stays 200 and rows_left becomes 0.
  const int64_t running = db_vya_get_row_count(&c->stmt.vya);
  c->rows_left = int32_t(running - c->fetched);
  c->fetched = running;
  c->next_row = 0;
}

// Defines the state columns (six, or four for the old form) into the block.
int define_states(OraStateCursor* c, int32_t columns) {
  // The defines keep the addresses of the block's arrays, so the block must live as long as the
  // statement fetches, and a replaced block needs its columns defined again.
  OraStateBlock& b = *c->block;
  DB_VYA* v = &c->stmt.vya;
  int32_t rc = db_vya_define_by_pos(v, 1, b.id, sizeof b.id[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 2, b.owner, sizeof b.owner[0], SQLT_STR, nullptr, nullptr, nullptr);
  // SQLT_DAT is Oracle's 7-byte internal date; db_state_date_seconds turns it into seconds when
  // the row is handed out.
  if (rc == 0) rc = db_vya_define_by_pos(v, 3, b.created, 7, SQLT_DAT, nullptr, nullptr, nullptr);
  // The closing time is the one state column with an indicator, because an open state has null
  // there; fill_state tests the indicator for -1.
  if (rc == 0) rc = db_vya_define_by_pos(v, 4, b.closed, 7, SQLT_DAT, b.closed_ind, nullptr, nullptr);
  if (columns == 6) {
    if (rc == 0) rc = db_vya_define_by_pos(v, 5, b.lineage, sizeof b.lineage[0], SQLT_INT, nullptr, nullptr, nullptr);
    if (rc == 0) rc = db_vya_define_by_pos(v, 6, b.parent, sizeof b.parent[0], SQLT_INT, nullptr, nullptr, nullptr);
  }
  return rc;
}

// Executes the prepared cursor for its first block.
int first_block(DB_INSTANCE* inst, OraStateCursor* c) {
  c->fetched = 0;
  c->at_end = 0;
  // The execute also fetches the first rows, so an empty result shows up here as 1403 and is no
  // failure: the cursor opens with no rows left and next_row reports the end.
  const int32_t rc = db_vya_execute_stmt(&c->stmt.vya, kStateBlock, kExecDefault);
  if (rc != 0 && rc != 1403) return cursor_failed(inst, c, rc);
  block_fetched(c, rc);
  c->open = 1;
  return 0;
}

// The next row of the block, a new block when it is used up: 0, or -4 at the end (the
// cursor then closed).
int next_row(DB_INSTANCE* inst, OraStateCursor* c, int32_t* row) {
  // Without the at_end test a cursor that had already answered 1403 would be fetched from again.
  if (c->rows_left == 0 && !c->at_end) {
    // Clears the previous block's values and indicators so that a short block leaves no old rows
    // behind it.
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    const int32_t rc = db_vya_fetch(&c->stmt.vya, kStateBlock);
    if (rc != 0 && rc != 1403) return cursor_failed(inst, c, rc);
    block_fetched(c, rc);
  }
  // The cursor is still open at this point; both callers close it when they see this code.
  if (c->rows_left == 0) return QO_NO_MORE_ROWS;
  *row = c->next_row++;
  --c->rows_left;
  return 0;
}

// Resets the whole output first, so a lineage list or count left from the caller's previous row is
// gone and must be set after this call.
void fill_state(const OraStateBlock& b, int32_t r, int32_t old_form, DB_STATE_INFO* out) {
  *out = DB_STATE_INFO{};
  // Four bytes take in the terminating zero of the three-letter tag.
  std::memcpy(out->tag, "StA", 4);
  out->state_id = b.id[r];
  vyr::core::wcopy(out->owner, DB_STATE_OWNER_LEN, b.owner[r]);
  out->creation_time = db_state_date_seconds(b.created[r]);
  // A null closing time becomes 0, which is how a state that is still open reads to the caller.
  out->closing_time = b.closed_ind[r] == -1 ? 0 : db_state_date_seconds(b.closed[r]);
  // The old form selects four columns and defines neither of these arrays, so fixed values stand
  // in: lineage name 0 and parent -1.
  out->lineage_name = old_form ? 0 : b.lineage[r];
  out->parent_state_id = old_form ? -1 : b.parent[r];
}

// The row's lineage: from the loaded table, else through the lineage statement. The
// list belongs to the scan until its next call.
int row_lineage(DB_INSTANCE* inst, OraStateCursor* c, int32_t old_form, DB_STATE_INFO* out) {
  // The loaded table is searched by lineage name, state id and parent id, and an old-form row has
  // no real name or parent to search by, so it takes the statement even when the table is loaded.
  OraVersioning* v = inst->versioning;
  int rc = v->table.loaded && !old_form
               ? S_find_state_lineage(inst, out->lineage_name, out->state_id, out->parent_state_id,
                                      &out->lineage_list, &out->lineage_count)
               : S_fetch_state_lineage(inst, old_form ? 1 : 0, out->lineage_name, out->state_id,
                                       out->parent_state_id, &out->lineage_list, &out->lineage_count);
  // Recorded before the result is looked at, so a list set by a failing lookup is freed as well,
  // on the next call or at close.
  c->handed_out = out->lineage_list;
  return rc;
}

// Binds the values of a parsed where text by their markers.
int bind_where(OraStateCursor* c, const vyr::common::WhereText& w) {
  // The values are kept in the cursor, not in the parsed text, because a bind stores an address
  // that Oracle reads at execute time, after this function has returned.
  c->texts.clear();
  c->numbers.clear();
  // Reserving room for the full number of values up front keeps push_back from reallocating; a
  // reallocation would move values whose addresses are already bound.
  c->texts.reserve(w.values.size());
  c->numbers.reserve(w.values.size());
  for (size_t i = 0; i < w.values.size(); ++i) {
    // Markers count from 1, so values[0] binds to ":w1". The prefix must stay the one
    // db_where_parse_oracle gives the grammar.
    const std::string name = ":w" + std::to_string(i + 1);
    int32_t rc;
    if (w.values[i].is_integer) {
      c->numbers.push_back(w.values[i].integer);
      rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), &c->numbers.back(), sizeof(int64_t), SQLT_INT, nullptr,
                               nullptr);
    } else {
      c->texts.push_back(vyr::core::widen(w.values[i].text.c_str()));
      std::u16string& t = c->texts.back();
      // The length is in bytes and includes the terminator SQLT_STR needs: a text of 3 UTF-16
      // units binds as (3 + 1) * 2 = 8 bytes.
      rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), t.data(), int32_t((t.size() + 1) * 2), SQLT_STR, nullptr,
                               nullptr);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// The scan's text over STATES: the condition read by the grammar, ordered by state id
// unless it orders itself (the old form only with a condition).
std::u16string scan_sql(DB_INSTANCE* inst, const std::u16string& columns, const vyr::common::WhereText& w,
                        int32_t old_form) {
  // The condition and order put into the text are the grammar's output, with markers where the
  // caller's values stood. A current-form scan without either ends in "ORDER BY state_id"; an
  // old-form scan without either gets no ORDER BY at all.
  std::u16string sql = u"SELECT " + columns + u" FROM " + inst->admin_schema + u".states";
  if (!w.condition.empty()) sql += u" WHERE " + vyr::core::widen(w.condition.c_str());
  if (!old_form || !w.order_by.empty() || !w.condition.empty())
    sql += u" ORDER BY " + (w.order_by.empty() ? std::u16string(u"state_id") : vyr::core::widen(w.order_by.c_str()));
  return sql;
}

}  // namespace

int db_where_parse_oracle(const VYRWCHAR* where, const vyr::common::WhereColumn* columns, size_t n,
                          vyr::common::WhereText* out) {
  return vyr::common::db_where_parse_named(where, columns, n, ":w", out, "TIMESTAMP", "NUMBER");
}

// Mode 1 opens the scan and returns its first row, mode 3 closes it, and other modes return the
// next row. One cursor per connection's versioning data serves the current and the intermediate
// old form, so opening one ends the other.
int S_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, int32_t old_form,
                 DB_STATE_INFO* out) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraStateCursor* c = &v->scan;
  if (mode == 3) {
    if (c->open) {
      close_cursor(c);
      v->table.cursor = 0;
    }
    return 0;
  }
  if (mode == 1) {
    // Reopening an open scan drops the loaded lineage table as well; a full scan with lineage
    // loads it again below.
    if (c->open) {
      close_cursor(c);
      S_free_lineage_table(inst);
    }
    // The condition first: a text outside the grammar touches nothing.
    vyr::common::WhereText w;
    // The full-scan text is replaced by null for the grammar; scan_sql supplies the same order by
    // state id when the parsed text carries none.
    const bool full = !where || is_full_scan(where);
    if (int rc = db_where_parse_oracle(full ? nullptr : where, kStateWhere, sizeof kStateWhere / sizeof *kStateWhere,
                                       &w);
        rc != 0)
      return rc;
    if (with_lineage) {
      // Just the exact full-scan text loads the whole lineage table, which saves a lineage
      // statement per row. A null condition reads the same states but relies on a table that is
      // already loaded, or else looks up each row's lineage by statement.
      if (is_full_scan(where) && !old_form) {
        if (int rc = S_load_lineage_table(inst); rc != 0) return rc;
      } else if (v->table.loaded) {
        v->table.cursor = 0;
      }
    }
    c->block.reset(new (std::nothrow) OraStateBlock());
    if (!c->block) return QO_OUT_OF_MEMORY;
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    const std::u16string columns = old_form ? u"state_id,owner,creation_time,closing_time"
                                            : u"state_id,owner,creation_time,closing_time, lineage_name,parent_state_id";
    const std::u16string sql = scan_sql(inst, columns, w, old_form);
    db_vya_init(inst, &c->stmt.vya);
    c->stmt.vya.bind_count = int32_t(w.values.size());
    c->stmt.vya.define_count = old_form ? 4 : 6;
    int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, sql.c_str());
    // Set before rc is tested, so the release in close_cursor sees the statement marked as
    // prepared on the failure path too.
    c->stmt.prepared = 1;
    c->stmt.text = sql;
    if (rc != 0) {
      close_cursor(c);
      return rc;
    }
    rc = bind_where(c, w);
    if (rc == 0) rc = define_states(c, old_form ? 4 : 6);
    // From here on errors belong to a prepared statement, so cursor_failed collects the Oracle
    // details before it closes the cursor.
    if (rc != 0) return cursor_failed(inst, c, rc);
    if ((rc = first_block(inst, c)) != 0) return rc;
    out->lineage_list = nullptr;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
  // The previous row's list ends here, before the next row is known; the caller's pointer is
  // cleared too, so at the end of the scan it does not hold freed memory.
  if (with_lineage) {
    std::free(c->handed_out);
    c->handed_out = nullptr;
    out->lineage_list = nullptr;
  }
  int32_t r = 0;
  int rc = next_row(inst, c, &r);
  // The end closes the cursor, so a further call for the next row answers QO_SCAN_NOT_OPEN and not
  // the end again.
  if (rc == QO_NO_MORE_ROWS) {
    close_cursor(c);
    v->table.cursor = 0;
  }
  if (rc != 0) return rc;
  fill_state(*c->block, r, old_form, out);
  // A failed lineage lookup leaves the cursor open with this row already consumed, which lets
  // DB_state_scan go on to the following row.
  return with_lineage ? row_lineage(inst, c, old_form, out) : 0;
}

namespace {

constexpr int32_t kReaderLongRaw = 1, kReaderBlob = 2;
// The LOB read's answer when the buffer is full and the LOB has more bytes; the readers below do
// not count it as an error.
constexpr int32_t kLobMoreData = 99;

// Works on a scan that is partly open or not open, which the failure paths rely on. The statement
// goes first because its defines point into the extra block and the locator array. Lineage
// pointers handed out earlier end here.
void old_scan_close(DB_INSTANCE* inst, OraOldStateScan* o) {
  close_cursor(&o->c);
  db_kept_release(&o->reread);
  o->extra.reset();
  if (o->locators) db_lob_locators_free(o->locators, kStateBlock);
  o->locators = nullptr;
  o->kept.clear();
  o->kept.shrink_to_fit();
  o->reader = 0;
  (void)inst;
}

// The error may sit on the main statement or on the reread one, hence the vya argument. It must be
// read before the close, which releases both.
int old_scan_failed(DB_INSTANCE* inst, OraOldStateScan* o, DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
  old_scan_close(inst, o);
  return QO_DB_IO_ERROR;
}

// The full byte length of a lineage block from its leading byte count; a count no
// block can have ends the scan.
int old_lineage_length(DB_INSTANCE* inst, OraOldStateScan* o, const uint8_t* slot, int32_t* full) {
  int32_t n = 0;
  const uint8_t* after = MUB_decode_varLONG(slot, slot + MUB_VARLONG_SIZE, &n);
  // The last test keeps the sum of count and prefix within int32_t. The full length includes the
  // prefix: a count of 300 behind a 2-byte prefix gives 302.
  if (!after || n < 0 || n > INT32_MAX - int32_t(after - slot)) {
    old_scan_close(inst, o);
    return QO_INVALID_PARAM_VALUE;
  }
  *full = n + int32_t(after - slot);
  return 0;
}

// One reader's open: its text, the state columns, the count and the lineage (LONG RAW of
// 256 bytes with per-row return codes and the ROWID, or a locator a row), the first block.
int old_scan_open(DB_INSTANCE* inst, OraOldStateScan* o, int32_t reader, const vyr::common::WhereText& w) {
  OraStateCursor* c = &o->c;
  c->block.reset(new (std::nothrow) OraStateBlock());
  o->extra.reset(new (std::nothrow) OraOldLineageBlock());
  // An early return can leave blocks or locators allocated; db_state_old_format_scan calls
  // old_scan_close after a failed open of either reader.
  if (!c->block || !o->extra) return QO_OUT_OF_MEMORY;
  std::memset(c->block.get(), 0, sizeof(OraStateBlock));
  std::memset(o->extra.get(), 0, sizeof(OraOldLineageBlock));
  const bool long_raw = reader == kReaderLongRaw;
  if (!long_raw) {
    if (int32_t rc = db_lob_locators_alloc(inst, kStateBlock, &o->locators)) return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  const std::u16string sql =
      scan_sql(inst,
               long_raw ? u"state_id,owner,creation_time,closing_time,       lineage_length,lineage,ROWID"
                        : u"state_id,owner,creation_time,closing_time,       lineage_length,lineage",
               w, 1);
  db_vya_init(inst, &c->stmt.vya);
  c->stmt.vya.bind_count = int32_t(w.values.size());
  c->stmt.vya.define_count = long_raw ? 7 : 6;
  int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, sql.c_str());
  c->stmt.prepared = 1;
  c->stmt.text = sql;
  if (rc != 0) return old_scan_failed(inst, o, &c->stmt.vya);
  OraOldLineageBlock& x = *o->extra;
  DB_VYA* v = &c->stmt.vya;
  rc = bind_where(c, w);
  if (rc == 0) rc = define_states(c, 4);
  if (rc == 0) rc = db_vya_define_by_pos(v, 5, x.count, sizeof x.count[0], SQLT_INT, nullptr, nullptr, nullptr);
  // The per-row return codes are what tell a cut lineage from a whole one: a value longer than the
  // slot marks its own row with 1406.
  if (rc == 0 && long_raw)
    rc = db_vya_define_by_pos(v, 6, x.lineage, kOldLineageSlot, SQLT_LBI, x.lineage_ind, x.lengths, x.rcodes);
  if (rc == 0 && long_raw) rc = db_vya_define_by_pos(v, 7, x.rowid, sizeof x.rowid[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0 && !long_raw)
    rc = db_vya_define_by_pos(v, 6, o->locators, sizeof(OCILobLocator*), SQLT_BLOB, x.lineage_ind, nullptr, nullptr);
  if (rc != 0) return old_scan_failed(inst, o, v);
  // The same steps as first_block, but a failure must also release the extra block and the
  // locators, which cursor_failed does not know of.
  c->fetched = 0;
  c->at_end = 0;
  rc = db_vya_execute_stmt(v, kStateBlock, kExecDefault);
  if (rc != 0 && rc != 1403) return old_scan_failed(inst, o, v);
  block_fetched(c, rc);
  c->open = 1;
  o->reader = reader;
  return 0;
}

// A LONG RAW lineage longer than its slot, read again whole by the row's ROWID.
int old_long_raw_reread(DB_INSTANCE* inst, OraOldStateScan* o, int32_t r, int32_t full) {
  // Prepared on the first long lineage of a scan and reused for later ones; the ROWID buffer stays
  // bound, so a new row needs just its text copied in.
  if (!o->reread.prepared) {
    db_vya_init(inst, &o->reread.vya);
    o->reread.vya.bind_count = 1;
    o->reread.vya.define_count = 1;
    o->reread.text = u"SELECT lineage FROM " + inst->admin_schema + u".states WHERE ROWID = :row_id";
    o->reread.prepared = 1;
    if (db_vya_prepare_stmt(&o->reread.vya, o->reread.text.c_str()) != 0 ||
        db_vya_bind_by_name(&o->reread.vya, ":row_id", o->reread_rowid, sizeof o->reread_rowid, SQLT_STR, nullptr,
                            nullptr) != 0)
      return old_scan_failed(inst, o, &o->reread.vya);
  }
  std::memcpy(o->reread_rowid, o->extra->rowid[r], sizeof o->reread_rowid);
  // An Oracle ROWID in text form has 18 characters, so the terminator goes at index 18.
  o->reread_rowid[18] = 0;
  // Defined again for each row, since resizing kept can move its memory and the length differs by
  // row. The caller must have resized kept to full bytes before.
  if (db_vya_define_by_pos(&o->reread.vya, 1, o->kept.data(), full, SQLT_LBI, nullptr, nullptr, nullptr) != 0 ||
      db_vya_execute_stmt(&o->reread.vya, 1, kExecDefault) != 0)
    return old_scan_failed(inst, o, &o->reread.vya);
  return 0;
}

// A BLOB lineage: its first 256 bytes into the row's slot, the rest after them.
int old_blob_lineage(DB_INSTANCE* inst, OraOldStateScan* o, int32_t r, const uint8_t** lineage) {
  DB_VYA* v = &o->c.stmt.vya;
  uint8_t* slot = o->extra->lineage[r];
  uint64_t bytes = 0;
  int32_t rc = db_vya_lob_read_piece(v, o->locators[r], kLobBinary, true, slot, kOldLineageSlot, &bytes);
  if (rc != 0 && rc != kLobMoreData) {
    old_scan_close(inst, o);
    return rc;
  }
  *lineage = slot;
  // Rc 0 means the whole LOB fitted into the slot, so the slot itself is handed out.
  if (rc == 0) return 0;
  int32_t full = 0;
  if (int rc2 = old_lineage_length(inst, o, slot, &full)) return rc2;
  // The LOB may hold more bytes than its count covers; when the counted part fits the slot nothing
  // more is read.
  if (full <= kOldLineageSlot) return 0;
  try {
    o->kept.resize(size_t(full));
  } catch (const std::bad_alloc&) {
    old_scan_close(inst, o);
    return QO_OUT_OF_MEMORY;
  }
  // The second read goes on where the first stopped, so the bytes already in the slot are copied
  // and not read again. For a full length of 1000, 256 bytes are copied and 744 read behind them.
  std::memcpy(o->kept.data(), slot, kOldLineageSlot);
  const uint64_t rest = uint64_t(full - kOldLineageSlot);
  rc = db_vya_lob_read_piece(v, o->locators[r], kLobBinary, false, o->kept.data() + kOldLineageSlot, rest, &bytes);
  if (rc != 0 && rc != kLobMoreData) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_old_state_scan81::OCILobRead error (%d)\n", rc);
    old_scan_close(inst, o);
    return QO_DB_IO_ERROR;
  }
  // A read can succeed and still bring fewer bytes than the leading count promises; such a lineage
  // is refused rather than returned with an unfilled tail.
  if (bytes < rest) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_old_state_scan81::Cannot read (lineage) LOB of (%d) Bytes\n",
                     int32_t(rest));
    old_scan_close(inst, o);
    return QO_DB_IO_ERROR;
  }
  *lineage = o->kept.data();
  return 0;
}

// The next row of the open reader, its lineage pointing into the scan.
int old_scan_row(DB_INSTANCE* inst, OraOldStateScan* o, DB_STATE_INFO* out) {
  OraStateCursor* c = &o->c;
  if (c->rows_left == 0 && !c->at_end) {
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    std::memset(o->extra.get(), 0, sizeof(OraOldLineageBlock));
    // The locators of the last block are reset before the fetch defines them anew; the array
    // itself is kept for the whole scan.
    if (o->locators) db_lob_locators_reset(o->locators, kStateBlock);
    const int32_t rc = db_vya_fetch(&c->stmt.vya, kStateBlock);
    if (rc != 0 && rc != 1403) return old_scan_failed(inst, o, &c->stmt.vya);
    block_fetched(c, rc);
  }
  if (c->rows_left == 0) {
    old_scan_close(inst, o);
    return QO_NO_MORE_ROWS;
  }
  const int32_t r = c->next_row++;
  --c->rows_left;
  fill_state(*c->block, r, 1, out);
  OraOldLineageBlock& x = *o->extra;
  out->lineage_count = x.count[r];
  out->lineage_list = nullptr;
  // A null lineage or a count of 0 or less still returns the state, with count 0 and no list.
  if (x.lineage_ind[r] == -1 || x.count[r] <= 0) {
    out->lineage_count = 0;
    return 0;
  }
  const uint8_t* lineage = x.lineage[r];
  if (o->reader == kReaderBlob) {
    if (int rc = old_blob_lineage(inst, o, r, &lineage)) return rc;
  } else if (x.rcodes[r] == 1406) {
    int32_t full = 0;
    if (int rc = old_lineage_length(inst, o, x.lineage[r], &full)) return rc;
    try {
      o->kept.resize(size_t(full));
    } catch (const std::bad_alloc&) {
      old_scan_close(inst, o);
      return QO_OUT_OF_MEMORY;
    }
    if (int rc = old_long_raw_reread(inst, o, r, full)) return rc;
    lineage = o->kept.data();
  }
  // The pointer leads into the row's slot or into kept, and is the stored bytes with their leading
  // count. The caller must not free it, and has to use or copy it before the next call, which may
  // overwrite either place.
  out->lineage_list = const_cast<uint8_t*>(lineage);
  return 0;
}

}  // namespace

void db_old_state_scan_release(DB_INSTANCE* inst, OraOldStateScan* o) {
  if (o) old_scan_close(inst, o);
}

int db_state_old_format_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t intermediate,
                             DB_STATE_INFO* out) {
  if (!inst || (!out && mode != 3)) return QO_INVALID_POINTER;
  // The intermediate form runs on the shared state cursor, not on old_scan, so a scan must be
  // continued and closed with the same flag it was opened with.
  if (intermediate) return S_state_scan(inst, mode, where, 1, 1, out);
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraOldStateScan* o = &v->old_scan;
  if (mode == 3) {
    old_scan_close(inst, o);
    return 0;
  }
  if (mode == 1) {
    old_scan_close(inst, o);
    vyr::common::WhereText w;
    if (int rc = db_where_parse_oracle(where, kStateWhere, sizeof kStateWhere / sizeof *kStateWhere, &w)) return rc;
    // A release that kept the lineage as BLOB answers the LONG RAW read with an error.
    if (old_scan_open(inst, o, kReaderLongRaw, w) != 0) {
      old_scan_close(inst, o);
      vyr_xerr_clear(&inst->common.xerr);
      if (int rc = old_scan_open(inst, o, kReaderBlob, w)) {
        old_scan_close(inst, o);
        return rc;
      }
    }
  } else if (!o->c.open) {
    return QO_SCAN_NOT_OPEN;
  }
  return old_scan_row(inst, o, out);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || (!out && mode != 3)) return QO_INVALID_POINTER;
  int rc = S_state_scan(inst, mode, where, with_lineage, 0, out);
  // A state whose lineage went between the fetch and the lookup is skipped.
  while (rc == QO_STATE_NOEXIST) rc = S_state_scan(inst, 2, nullptr, with_lineage, 0, out);
  return rc;
}

// Both bounds are exclusive: low 10 and high 14 can return states 11, 12 and 13. The statement
// stays prepared between scans, so closing or reaching the end just marks the cursor closed.
int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || (!out && mode != 3)) return QO_INVALID_POINTER;
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraStateCursor* c = &v->range;
  if (mode == 3) {
    c->open = 0;
    v->table.cursor = 0;
    std::free(c->handed_out);
    c->handed_out = nullptr;
    return 0;
  }
  if (mode == 1) {
    std::free(c->handed_out);
    c->handed_out = nullptr;
    // The block is kept and not replaced, because the defines of the prepared statement still
    // point into it.
    if (!c->block) c->block.reset(new (std::nothrow) OraStateBlock());
    if (!c->block) return QO_OUT_OF_MEMORY;
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    if (!c->stmt.prepared) {
      c->stmt.text = u"SELECT state_id,owner,creation_time,closing_time, lineage_name,parent_state_id FROM  " +
                     inst->admin_schema +
                     u".states WHERE  state_id > :low_id AND state_id < :high_id AND lineage_name = :lineage_name "
                     u"ORDER BY state_id";
      db_vya_init(inst, &c->stmt.vya);
      c->stmt.vya.bind_count = 3;
      c->stmt.vya.define_count = 6;
      int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, c->stmt.text.c_str());
      c->stmt.prepared = 1;
      const char* names[] = {":low_id", ":high_id", ":lineage_name"};
      // The binds take the addresses of the cursor's own three numbers, so a later scan just
      // stores new bounds there and executes again.
      for (int i = 0; rc == 0 && i < 3; ++i)
        rc = db_vya_bind_by_name(&c->stmt.vya, names[i], &c->binds[i], sizeof(int64_t), SQLT_INT, nullptr, nullptr);
      if (rc == 0) rc = define_states(c, 6);
      if (rc != 0) {
        db_kept_release(&c->stmt);
        return rc < 0 ? rc : QO_DB_IO_ERROR;
      }
    }
    c->binds[0] = low;
    c->binds[1] = high;
    c->binds[2] = lineage_name;
    if (with_lineage && v->table.loaded) v->table.cursor = 0;
    c->fetched = 0;
    c->at_end = 0;
    const int32_t rc = db_vya_execute_stmt(&c->stmt.vya, kStateBlock, kExecDefault);
    if (rc != 0 && rc != 1403) {
      if (rc > 0) {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &c->stmt.vya);
        db_instance_set_dbms_error(inst, &e);
      }
      // Releasing the statement makes the next open prepare, bind and define from the start.
      db_kept_release(&c->stmt);
      c->open = 0;
      return QO_DB_IO_ERROR;
    }
    block_fetched(c, rc);
    c->open = 1;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
  // Done on each call for a row, with or without lineage, so a list from the previous call is
  // never valid after this one.
  std::free(c->handed_out);
  c->handed_out = nullptr;
  int32_t r = 0;
  if (c->rows_left == 0 && !c->at_end) {
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    const int32_t rc = db_vya_fetch(&c->stmt.vya, kStateBlock);
    if (rc != 0 && rc != 1403) {
      if (rc > 0) {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &c->stmt.vya);
        db_instance_set_dbms_error(inst, &e);
      }
      db_kept_release(&c->stmt);
      c->open = 0;
      return QO_DB_IO_ERROR;
    }
    block_fetched(c, rc);
  }
  if (c->rows_left == 0) {
    c->open = 0;
    v->table.cursor = 0;
    return QO_NO_MORE_ROWS;
  }
  r = c->next_row++;
  --c->rows_left;
  fill_state(*c->block, r, 0, out);
  if (!with_lineage) return 0;
  // Not skipped here: a state whose lineage is gone answers -172.
  return row_lineage(inst, c, 0, out);
}

int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  if (!inst) return QO_INVALID_POINTER;
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraStateCursor* c = &v->parentage;
  if (mode == 3) {
    // Comes before the pointer check, so a close may pass null for both outputs.
    close_cursor(c);
    return 0;
  }
  if (!state_id || !parent_id) return QO_INVALID_POINTER;
  if (mode == 1) {
    close_cursor(c);
    c->block.reset(new (std::nothrow) OraStateBlock());
    if (!c->block) return QO_OUT_OF_MEMORY;
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    c->stmt.text = u"SELECT state_id,parent_state_id FROM " + inst->admin_schema + u".states ORDER BY state_id";
    db_vya_init(inst, &c->stmt.vya);
    // Two columns are defined by hand because define_states expects the state columns in their own
    // order; just the id and parent arrays of the block are filled.
    c->stmt.vya.define_count = 2;
    int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, c->stmt.text.c_str());
    c->stmt.prepared = 1;
    if (rc != 0) {
      close_cursor(c);
      return rc;
    }
    OraStateBlock& b = *c->block;
    rc = db_vya_define_by_pos(&c->stmt.vya, 1, b.id, sizeof b.id[0], SQLT_INT, nullptr, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_define_by_pos(&c->stmt.vya, 2, b.parent, sizeof b.parent[0], SQLT_INT, nullptr, nullptr, nullptr);
    if (rc != 0) return cursor_failed(inst, c, rc);
    if ((rc = first_block(inst, c)) != 0) return rc;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
  int32_t r = 0;
  const int rc = next_row(inst, c, &r);
  // At the end the block is gone, so the outputs are left untouched and the function returns
  // before reading it.
  if (rc == QO_NO_MORE_ROWS) close_cursor(c);
  if (rc != 0) return rc;
  *state_id = c->block->id[r];
  *parent_id = c->block->parent[r];
  return 0;
}

}  // extern "C"
