// Scans over many states: any condition on STATES (with each state's lineage when
// asked), the states of one lineage between two ids, and every (state, parent) pair.
// Rows come 100 a fetch into a block kept with the connection. A caller's condition is
// read with the common where grammar and bound, never pasted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "versioning/ora_states.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/common/where_grammar.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

const vyr::common::WhereColumn kStateWhere[] = {
    {"state_id", vyr::common::WhereKind::integer},    {"owner", vyr::common::WhereKind::text},
    {"creation_time", vyr::common::WhereKind::time},  {"closing_time", vyr::common::WhereKind::time},
    {"lineage_name", vyr::common::WhereKind::integer}, {"parent_state_id", vyr::common::WhereKind::integer},
};

constexpr char16_t kFullScan[] = u"1 = 1 ORDER BY state_id";

bool is_full_scan(const VYRWCHAR* where) {
  if (!where) return false;
  return std::u16string(where) == kFullScan;
}

void close_cursor(OraStateCursor* c) {
  db_kept_release(&c->stmt);
  c->block.reset();
  std::free(c->handed_out);
  c->handed_out = nullptr;
  c->open = 0;
}

int cursor_failed(DB_INSTANCE* inst, OraStateCursor* c, int32_t rc) {
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &c->stmt.vya);
    db_instance_set_dbms_error(inst, &e);
  }
  close_cursor(c);
  return QO_DB_IO_ERROR;
}

void block_fetched(OraStateCursor* c, int32_t rc) {
  if (rc == 1403) c->at_end = 1;
  const int64_t running = db_vya_get_row_count(&c->stmt.vya);
  c->rows_left = int32_t(running - c->fetched);
  c->fetched = running;
  c->next_row = 0;
}

// Defines the state columns (six, or four for the old form) into the block.
int define_states(OraStateCursor* c, int32_t columns) {
  OraStateBlock& b = *c->block;
  DB_VYA* v = &c->stmt.vya;
  int32_t rc = db_vya_define_by_pos(v, 1, b.id, sizeof b.id[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 2, b.owner, sizeof b.owner[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 3, b.created, 7, SQLT_DAT, nullptr, nullptr, nullptr);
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
  const int32_t rc = db_vya_execute_stmt(&c->stmt.vya, kStateBlock, kExecDefault);
  if (rc != 0 && rc != 1403) return cursor_failed(inst, c, rc);
  block_fetched(c, rc);
  c->open = 1;
  return 0;
}

// The next row of the block, a new block when it is used up: 0, or -4 at the end (the
// cursor then closed).
int next_row(DB_INSTANCE* inst, OraStateCursor* c, int32_t* row) {
  if (c->rows_left == 0 && !c->at_end) {
    std::memset(c->block.get(), 0, sizeof(OraStateBlock));
    const int32_t rc = db_vya_fetch(&c->stmt.vya, kStateBlock);
    if (rc != 0 && rc != 1403) return cursor_failed(inst, c, rc);
    block_fetched(c, rc);
  }
  if (c->rows_left == 0) return QO_NO_MORE_ROWS;
  *row = c->next_row++;
  --c->rows_left;
  return 0;
}

void fill_state(const OraStateBlock& b, int32_t r, int32_t old_form, DB_STATE_INFO* out) {
  *out = DB_STATE_INFO{};
  std::memcpy(out->tag, "StA", 4);
  out->state_id = b.id[r];
  vyr::core::wcopy(out->owner, DB_STATE_OWNER_LEN, b.owner[r]);
  out->creation_time = db_state_date_seconds(b.created[r]);
  out->closing_time = b.closed_ind[r] == -1 ? 0 : db_state_date_seconds(b.closed[r]);
  out->lineage_name = old_form ? 0 : b.lineage[r];
  out->parent_state_id = old_form ? -1 : b.parent[r];
}

// The row's lineage: from the loaded table, else through the lineage statement. The
// list belongs to the scan until its next call.
int row_lineage(DB_INSTANCE* inst, OraStateCursor* c, int32_t old_form, DB_STATE_INFO* out) {
  OraVersioning* v = inst->versioning;
  int rc = v->table.loaded && !old_form
               ? S_find_state_lineage(inst, out->lineage_name, out->state_id, out->parent_state_id,
                                      &out->lineage_list, &out->lineage_count)
               : S_fetch_state_lineage(inst, old_form ? 1 : 0, out->lineage_name, out->state_id,
                                       out->parent_state_id, &out->lineage_list, &out->lineage_count);
  c->handed_out = out->lineage_list;
  return rc;
}

// Binds the values of a parsed where text by their markers.
int bind_where(OraStateCursor* c, const vyr::common::WhereText& w) {
  c->texts.clear();
  c->numbers.clear();
  c->texts.reserve(w.values.size());
  c->numbers.reserve(w.values.size());
  for (size_t i = 0; i < w.values.size(); ++i) {
    const std::string name = ":w" + std::to_string(i + 1);
    int32_t rc;
    if (w.values[i].is_integer) {
      c->numbers.push_back(w.values[i].integer);
      rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), &c->numbers.back(), sizeof(int64_t), SQLT_INT, nullptr,
                               nullptr);
    } else {
      c->texts.push_back(vyr::core::widen(w.values[i].text.c_str()));
      std::u16string& t = c->texts.back();
      rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), t.data(), int32_t((t.size() + 1) * 2), SQLT_STR, nullptr,
                               nullptr);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int db_where_parse_oracle(const VYRWCHAR* where, const vyr::common::WhereColumn* columns, size_t n,
                          vyr::common::WhereText* out) {
  return vyr::common::db_where_parse_named(where, columns, n, ":w", out, "TIMESTAMP", "NUMBER");
}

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
    if (c->open) {
      close_cursor(c);
      S_free_lineage_table(inst);
    }
    // The condition first: a text outside the grammar touches nothing.
    vyr::common::WhereText w;
    const bool full = !where || is_full_scan(where);
    if (int rc = db_where_parse_oracle(full ? nullptr : where, kStateWhere, sizeof kStateWhere / sizeof *kStateWhere,
                                       &w);
        rc != 0)
      return rc;
    if (with_lineage) {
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
    std::u16string sql = u"SELECT " + columns + u" FROM " + inst->admin_schema + u".states";
    if (!w.condition.empty()) sql += u" WHERE " + vyr::core::widen(w.condition.c_str());
    if (!old_form || !w.order_by.empty() || !w.condition.empty())
      sql += u" ORDER BY " + (w.order_by.empty() ? std::u16string(u"state_id") : vyr::core::widen(w.order_by.c_str()));
    db_vya_init(inst, &c->stmt.vya);
    c->stmt.vya.bind_count = int32_t(w.values.size());
    c->stmt.vya.define_count = old_form ? 4 : 6;
    int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, sql.c_str());
    c->stmt.prepared = 1;
    c->stmt.text = sql;
    if (rc != 0) {
      close_cursor(c);
      return rc;
    }
    rc = bind_where(c, w);
    if (rc == 0) rc = define_states(c, old_form ? 4 : 6);
    if (rc != 0) return cursor_failed(inst, c, rc);
    if ((rc = first_block(inst, c)) != 0) return rc;
    out->lineage_list = nullptr;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
  if (with_lineage) {
    std::free(c->handed_out);
    c->handed_out = nullptr;
    out->lineage_list = nullptr;
  }
  int32_t r = 0;
  int rc = next_row(inst, c, &r);
  if (rc == QO_NO_MORE_ROWS) {
    close_cursor(c);
    v->table.cursor = 0;
  }
  if (rc != 0) return rc;
  fill_state(*c->block, r, old_form, out);
  return with_lineage ? row_lineage(inst, c, old_form, out) : 0;
}

int db_state_old_format_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t intermediate,
                             DB_STATE_INFO* out) {
  if (!inst || (!out && mode != 3)) return QO_INVALID_POINTER;
  // STATES rows that carry their own lineage column are not read yet.
  if (!intermediate) return QO_OPERATION_NOT_AVAILABLE;
  return S_state_scan(inst, mode, where, 1, 1, out);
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
      db_kept_release(&c->stmt);
      c->open = 0;
      return QO_DB_IO_ERROR;
    }
    block_fetched(c, rc);
    c->open = 1;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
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
  if (rc == QO_NO_MORE_ROWS) close_cursor(c);
  if (rc != 0) return rc;
  *state_id = c->block->id[r];
  *parent_id = c->block->parent[r];
  return 0;
}

}  // extern "C"
