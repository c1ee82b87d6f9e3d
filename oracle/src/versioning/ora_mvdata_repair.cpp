/*
 * Repairs the adds and deletes tables of a versioned table. S_registered_table_clean_mvdata drives
 * it: it removes adds rows whose state is gone, with the shapes, rasters and documents they leave
 * behind, then dead deletes rows, and then for the caller's states writes back missing deletes
 * rows and drops redundant ones. S_build_lineage_query writes the lineage queries, which share the
 * binds :bind_value1 (state id) and :bind_value2 (lineage name), and S_fetch_id_columns runs those
 * that return ids. The duplicates query stays prepared in the instance's versioning data from one
 * state to the next, so it must be released before another text takes that place. Orphaned ids are
 * logged before their adds rows are deleted, because afterwards nothing names them.
 */
#include "versioning/ora_mvdata_repair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "layers/ora_layer_orphans.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_states.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/state_tree_lost_deletes.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_versioned.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Rows per round trip. It sizes the fetch area and is also the row count given to execute and
// fetch, so a larger count passed there alone would write past the area.
constexpr int32_t kRepairIdBlock = 100;

// Moves the statement's error into the instance, where callers look for it, and answers the
// general I/O code. The error is read out of the statement, so this has to run before db_vya_free.
int repair_dbms_failure(DB_INSTANCE* inst, DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// Appends a block of fetched NUMBERs to a growing heap array.
bool repair_append_block(int64_t** array, int64_t have, const uint8_t (*numbers)[kOraNumberBytes], int64_t rows) {
  if (rows <= 0) return true;
  // With no array yet, realloc acts as malloc. If it fails, the old block is still valid and still
  // in *array, so the caller can free it as usual.
  auto* grown = static_cast<int64_t*>(std::realloc(*array, size_t(have + rows) * sizeof(int64_t)));
  if (!grown) return false;
  *array = grown;
  for (int64_t i = 0; i < rows; ++i) {
    int64_t v = 0;
    db_oracle_number_to_int64(numbers[i], &v);  // one that does not fit reads as 0
    grown[have + i] = v;
  }
  return true;
}

// The lineage of the state the repair examines, on alias l.
Text repair_lineage_of(const Text& admin) {
  // The states a given state sees: the members of its lineage whose id is not above its own. With
  // state 9 in a lineage holding 3, 5, 9 and 12, the query gives 3, 5 and 9. The callers put this
  // text inside larger queries, so both bind names can occur several times in one statement.
  return u"SELECT l.lineage_id FROM " + admin +
         u".state_lineages l WHERE l.lineage_name = :bind_value2 AND l.lineage_id <= :bind_value1";
}

}  // namespace

// Ends the reuse that S_fetch_id_columns starts. It does nothing for a null instance or one that
// has no versioning data yet.
void S_release_repair_statement(DB_INSTANCE* inst) {
  if (inst && inst->versioning) db_kept_release(&inst->versioning->repair);
}

// Runs a query of one to three NUMBER columns and hands each column back as a malloc'ed int64
// array that the caller frees. No rows gives null arrays, a count of 0 and success. On failure the
// outputs stay null and 0, so a caller may free them without looking at the result. An output
// passed as null drops that column.
int S_fetch_id_columns(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t columns, int32_t binds, int64_t value1,
                       int64_t value2, int32_t reuse_kind, int64_t** out1, int64_t** out2, int64_t** out3,
                       int64_t* out_count) {
  int64_t** outs[3] = {out1, out2, out3};
  for (int64_t** o : outs)
    if (o) *o = nullptr;
  if (out_count) *out_count = 0;
  if (!inst || !sql || columns < 1 || columns > 3 || binds < 0 || binds > 2) return QO_INVALID_PARAM_VALUE;
  // Just these three kinds keep their statement prepared between calls; another value, such as 0,
  // uses a local statement freed before returning.
  const bool reuse = reuse_kind == kRepairReuseDuplicates || reuse_kind == kRepairReuseNotIn ||
                     reuse_kind == kRepairReuseRedundant;
  OraVersioning* v = reuse ? db_versioning(inst) : nullptr;
  if (reuse && !v) return QO_OUT_OF_MEMORY;
  DB_VYA own;
  DB_VYA* vya = reuse ? &v->repair.vya : &own;
  auto release = [&] {
    if (reuse) db_kept_release(&v->repair);
    else db_vya_free(&own);
  };
  // A kept statement is run again without comparing its text with sql. Callers must therefore pass
  // the same text and column count until S_release_repair_statement is called.
  if (!reuse || !v->repair.prepared) {
    db_vya_init(inst, vya);
    vya->bind_count = binds;
    vya->define_count = columns;
    if (int32_t rc = db_vya_prepare_stmt(vya, sql)) {
      repair_dbms_failure(inst, vya);
      db_vya_free(vya);
      return rc;
    }
    if (reuse) {
      v->repair.prepared = 1;
      v->repair.text = sql;
    }
  }
  // The fetch area of one call: 100 NUMBERs a column, the two bind values.
  struct Area {
    uint8_t values[3][kRepairIdBlock][kOraNumberBytes];
    uint8_t binds[2][kOraNumberBytes];
  };
  // The area is new on each call, which is why defines and binds are set again below even when the
  // kept statement is already prepared.
  auto* a = static_cast<Area*>(std::calloc(1, sizeof(Area)));
  if (!a) {
    release();
    return QO_OUT_OF_MEMORY;
  }
  int32_t rc = 0;
  for (int32_t c = 0; rc == 0 && c < columns; ++c)
    rc = db_vya_define_by_pos(vya, c + 1, a->values[c], kOraNumberBytes, SQLT_VNU, nullptr, nullptr, nullptr);
  if (rc == 0 && binds >= 1)
    rc = db_vya_bind_by_name(vya, ":bind_value1", a->binds[0], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0 && binds >= 2)
    rc = db_vya_bind_by_name(vya, ":bind_value2", a->binds[1], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  // The binds hold addresses and the values are read at execute, so filling them after binding is
  // enough. Both are filled even if the query uses fewer.
  db_int64_to_oracle_number(value1, a->binds[0]);
  db_int64_to_oracle_number(value2, a->binds[1]);
  int64_t total = 0;
  bool at_end = false;
  if (rc == 0) {
    rc = db_vya_execute_stmt(vya, kRepairIdBlock, kExecDefault);
    // 1403 is Oracle's "no data found": fewer rows came than were asked for, and those that came
    // still have to be stored. For 250 rows, execute brings 100, the first fetch 100, and the
    // second 50 together with 1403.
    if (rc == 1403) at_end = true, rc = 0;
  } else {
    rc = repair_dbms_failure(inst, vya);
  }
  int64_t* arrays[3] = {nullptr, nullptr, nullptr};
  while (rc == 0) {
    // The row count runs over the whole statement, so this block's share is what exceeds the total
    // so far. With exactly 100 rows the next fetch answers 1403, the count stays at 100 and the
    // share is 0, which appends nothing.
    const int64_t rows = db_vya_get_row_count(vya) - total;
    for (int32_t c = 0; c < columns; ++c)
      if (!repair_append_block(&arrays[c], total, a->values[c], rows)) rc = QO_OUT_OF_MEMORY;
    // Columns before the failing one have already grown, so total no longer describes them all.
    // The arrays are freed below and never handed out.
    if (rc) break;
    total += rows;
    std::memset(a->values, 0, sizeof a->values);
    // The end is tested after storing, not before; otherwise the last, partly filled block would
    // be lost.
    if (at_end) break;
    const int32_t f = db_vya_fetch(vya, kRepairIdBlock);
    if (f == 1403) at_end = true;
    else if (f != 0) rc = repair_dbms_failure(inst, vya);
  }
  std::free(a);
  // A failure also drops the kept statement, so the next call prepares a fresh one.
  if (rc != 0) {
    for (int64_t* p : arrays) std::free(p);
    release();
    return rc;
  }
  if (!reuse) db_vya_free(&own);
  // Ownership passes to the caller here. Entries beyond the requested columns are still null, so
  // freeing or returning them is harmless.
  for (int32_t c = 0; c < 3; ++c) {
    if (outs[c]) *outs[c] = arrays[c];
    else std::free(arrays[c]);
  }
  if (out_count) *out_count = total;
  return 0;
}

// Writes one of four queries over the base table, the adds table and the deletes table, as seen
// from one state. Kinds 1 and 3 find row ids visible more than once, kind 2 lists the visible
// copies of logged ids, and kind 4 finds redundant deletes rows. Kind 2 alone needs a log. The
// text is malloc'ed for the caller to free; another kind gives an empty text and 0.
int S_build_lineage_query(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* business, const VYRWCHAR* adds,
                          const VYRWCHAR* deletes, int32_t kind, const DB_LOGFILE_INFO* log, VYRWCHAR** out_text) {
  if (!inst || !r || !business || !adds || !deletes || !out_text) return QO_INVALID_POINTER;
  *out_text = nullptr;
  try {
    const Text B = business, A = adds, D = deletes, S = inst->admin_schema, R = r->rowid_column;
    const Text V = u"V__" + vyr::common::db_decimal(r->registration_id), L = repair_lineage_of(S);
    SQL_STRING s;
    db_sql_string_init(&s);
    int rc = 0;
    // The first failed append sticks in rc and turns later ones into no-ops, so one check after
    // the switch covers the pieces of every kind.
    const auto add = [&](const Text& piece) {
      if (rc == 0) rc = db_sql_string_append_list_w(&s, {piece.c_str()});
    };
    // Joins each adds row to its state's entry in the examined lineage, which keeps rows of states
    // on other branches, or later than the examined one, out of the result.
    const Text adds_lineage = u" AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = :bind_value2 AND "
                              u"sl.lineage_id <= :bind_value1";
    switch (kind) {
      case 1:
        // A base row counts as a copy of state 0, and is hidden when a deletes row for state 0 was
        // written by a state of the lineage. Say row 7 is in the base and was edited in state 5,
        // but the deletes row (state 0, row 7, deleted at 5) is missing. Then this branch and the
        // adds branch both return 7, the count is 2, and row 7 is reported.
        add(u"SELECT " + V + u"." + R + u",COUNT(" + V + u"." + R + u") FROM (SELECT b." + R + u" FROM " + B +
            u" b WHERE NOT EXISTS (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM " + D + u" WHERE DELETED_AT IN (" + L +
            u") AND b." + R + u" = VYR_DELETES_ROW_ID AND VYR_STATE_ID = 0)");
        // UNION ALL is essential: a plain UNION would merge the equal ids, and no count could
        // exceed 1.
        add(u" UNION ALL SELECT a." + R + u" FROM " + A + u" a," + S +
            u".state_lineages sl WHERE NOT EXISTS (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + D +
            u" WHERE DELETED_AT IN (" + L + u") AND a." + R +
            u" = VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = VYR_STATE_ID)" + adds_lineage + u") " + V);
        add(u" GROUP BY " + V + u"." + R + u" HAVING COUNT(" + V + u"." + R + u") > 1");
        break;
      // The same question as kind 1, put with NOT IN. The two agree as long as the compared
      // columns hold no nulls: a null among the subquery's values makes NOT IN true for no row.
      case 3:
        add(u"SELECT " + V + u"." + R + u",COUNT(" + V + u"." + R + u") FROM (SELECT b." + R + u" FROM " + B +
            u" b WHERE b." + R + u" NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM " + D +
            u" WHERE DELETED_AT IN (" + L + u") AND VYR_STATE_ID = 0)");
        add(u" UNION ALL SELECT a." + R + u" FROM " + A + u" a," + S + u".state_lineages sl WHERE (a." + R +
            u",a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + D +
            u" WHERE DELETED_AT IN (" + L + u"))" + adds_lineage + u") " + V);
        add(u" GROUP BY " + V + u"." + R + u" HAVING COUNT(" + V + u"." + R + u") > 1");
        break;
      case 2: {
        // This return leaves before the common clean-up below, so it frees the builder itself.
        if (!log) {
          db_sql_string_free(&s);
          return QO_INVALID_POINTER;
        }
        const Text T = db_make_logfile_data_table_name(inst, *log);
        // Oracle's hints name a table without its schema, so a qualified name is cut after its
        // last dot: OWNER.LOG1 becomes LOG1. A name without a dot is used whole.
        const size_t dot = T.rfind(u'.');
        const Text bare = dot == Text::npos ? T : T.substr(dot + 1);
        // DISTINCT keeps an id logged twice from listing the same copy twice. The data id
        // condition picks this log's rows out of a table that holds several logs; a log without a
        // data id takes the whole table.
        const Text lf = u"(SELECT /*+ USE_HASH (" + bare + u") */ DISTINCT vyr_row_id FROM " + T +
                        (db_log_without_data_id(*log)
                             ? Text()
                             : u" WHERE " + T + u".logfile_data_id = " + vyr::common::db_decimal(log->data_id)) +
                        u") LF_";
        add(u"SELECT " + V + u"." + R + u"," + V + u".VYR_STATE_ID FROM (SELECT b." + R + u",0 VYR_STATE_ID FROM " + B +
            u" b, " + lf + u" WHERE b." + R + u" NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM " + D +
            u" WHERE DELETED_AT IN (" + L + u") AND VYR_STATE_ID = 0) AND LF_.vyr_row_id = b." + R);
        add(u" UNION ALL SELECT a." + R + u",a.VYR_STATE_ID FROM " + A + u" a," + S + u".state_lineages sl, " + lf +
            u" WHERE (a." + R + u",a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " +
            D + u" WHERE DELETED_AT IN (" + L + u"))" + adds_lineage + u" AND LF_.vyr_row_id = a." + R + u") " + V);
        // Puts the copies of one row together, newest state first. For row 7 in the base and in
        // states 5 and 9 the result is (7,9), (7,5), (7,0).
        add(u" ORDER BY " + V + u"." + R + u" ASC," + V + u".VYR_STATE_ID DESC");
        break;
      }
      case 4: {
        const Text in_lineage = u"(SELECT DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + D +
                                u" WHERE DELETED_AT IN (" + L + u"))";
        // Selects a deletes row when an earlier one in the same lineage already hides the same
        // copy. Say the copy of row 7 from state 3 was deleted at 5, where state 5 also has its
        // own adds row 7, and again at 9: the entry at 9 is returned and the one at 5 stays. The
        // column order must match the column list of the DELETE in S_delete_redundant_deletes.
        add(u"SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + in_lineage + u" d,");
        // An entry counts as the earlier one if the state that wrote it also added a row with that
        // id, which means the row was replaced there and not just removed.
        add(u"(SELECT dsec.DELETED_AT, dsec.VYR_DELETES_ROW_ID, dsec.VYR_STATE_ID FROM " + in_lineage + u" dsec, (SELECT " +
            R + u",VYR_STATE_ID FROM " + A + u" WHERE VYR_STATE_ID IN (" + L +
            u")) asec WHERE dsec.VYR_DELETES_ROW_ID = asec." + R + u" AND dsec.DELETED_AT = asec.VYR_STATE_ID");
        // Entries written at state 0 qualify through the base table instead, since state 0's rows
        // are kept there and not in the adds table.
        add(u" UNION ALL SELECT dsec2.DELETED_AT, dsec2.VYR_DELETES_ROW_ID, dsec2.VYR_STATE_ID FROM " + in_lineage +
            u" dsec2, " + B + u" b WHERE dsec2.VYR_DELETES_ROW_ID = b." + R + u" AND dsec2.DELETED_AT = 0) dels");
        // The strict comparison keeps an entry from matching itself; with >= the earliest entry
        // would be selected too, and the copy would become visible again.
        add(u" WHERE d.VYR_DELETES_ROW_ID = dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = dels.VYR_STATE_ID AND "
            u"d.DELETED_AT > dels.DELETED_AT");
        break;
      }
      default:
        break;
    }
    if (rc != 0) {
      db_sql_string_free(&s);
      return rc;
    }
    // The builder's text is the caller's.
    const size_t units = s.text ? std::char_traits<char16_t>::length(s.text) : 0;
    // Copied into plain malloc memory because the callers release the text with std::free, while
    // the builder's buffer goes back through db_sql_string_free.
    auto* out = static_cast<VYRWCHAR*>(std::malloc((units + 1) * sizeof(VYRWCHAR)));
    if (!out) {
      db_sql_string_free(&s);
      return QO_OUT_OF_MEMORY;
    }
    if (units) std::memcpy(out, s.text, units * sizeof(VYRWCHAR));
    out[units] = 0;
    db_sql_string_free(&s);
    *out_text = out;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Runs one statement without binds and reports its row count, which stays 0 unless the statement
// succeeds. exec_kind decides whether the statement commits. The message and the report file may
// both be null.
int S_execute_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t exec_kind, const char* message, FILE* report,
                  int64_t* out_rows) {
  if (out_rows) *out_rows = 0;
  if (!inst || !sql) return QO_INVALID_POINTER;
  const int32_t ora = db_execute_immediate(inst, sql, 0, exec_kind);
  // Only 0 is done: a missing table or privilege, whichever layer names it, is returned
  // without a log line, any other failure logged.
  switch (ora) {
    case 0:
      if (out_rows) *out_rows = inst->immediate_row_count;
      return 0;
    case 942: case QO_TABLE_NOEXIST: return QO_TABLE_NOEXIST;
    case 1031: case QO_NO_PERMISSIONS: return QO_NO_PERMISSIONS;
    default: break;
  }
  const char* what = message ? message : "";
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_sql (\"%U\") Execute Immediate error (%d).\n%s\n", sql,
                   int(ora), what);
  if (report)
    std::fprintf(report, "S_execute_sql (\"%s\") Execute Immediate error (%d).\n%s\n", vyr::core::narrow(sql).c_str(),
                 int(ora), what);
  db_print_extended_error(inst, report);
  // The statement layer's own code stays the caller's to read.
  return ora < 0 ? ora : QO_DB_IO_ERROR;
}

// Writes count deletes rows in a single array execute. The three arrays run in parallel: entry i
// says that the copy of row_ids[i] made in older_states[i] is deleted as of newer_states[i]. Row 7
// with older state 0 and newer state 5 becomes VYR_STATE_ID 0, VYR_DELETES_ROW_ID 7, DELETED_AT 5.
int S_insert_deletes_entries(DB_INSTANCE* inst, const VYRWCHAR* deletes, const int64_t* row_ids,
                             const int64_t* older_states, const int64_t* newer_states, int64_t count) {
  if (!inst || !deletes || count < 0 || (count > 0 && (!row_ids || !older_states || !newer_states)))
    return QO_INVALID_POINTER;
  if (count == 0) return 0;
  // The execute call takes a 32-bit row count; a larger one would be cut by the cast further down.
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  std::vector<uint8_t> older, newer;
  try {
    older.resize(size_t(count) * kOraNumberBytes);
    newer.resize(size_t(count) * kOraNumberBytes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // State ids go over as Oracle NUMBERs while row ids are bound straight from the caller's array.
  // These buffers must stay alive and unmoved until the execute, because the binds point into
  // them.
  for (int64_t i = 0; i < count; ++i) {
    db_int64_to_oracle_number(older_states[i], &older[size_t(i) * kOraNumberBytes]);
    db_int64_to_oracle_number(newer_states[i], &newer[size_t(i) * kOraNumberBytes]);
  }
  const Text sql =
      u"INSERT INTO " + Text(deletes) + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 3;
  if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_insert_deletes_entries.\n");
    const int rc = repair_dbms_failure(inst, &vya);
    db_vya_free(&vya);
    return rc;
  }
  int32_t rc = db_vya_bind_by_name(&vya, ":d1", older.data(), kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":d2", const_cast<int64_t*>(row_ids), sizeof(int64_t), SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":d3", newer.data(), kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc != 0) {
    rc = repair_dbms_failure(inst, &vya);
    db_vya_free(&vya);
    return rc;
  }
  if (db_vya_execute_stmt(&vya, int32_t(count), kExecDefault) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_insert_deletes_entries OCI Execute error (%d).\n",
                     inst->common.xerr.dbms_code);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  // Inside a user transaction, or an operation held to one commit (save to base), the
  // entries commit with the rest of its work.
  if (db_trans_in_user_trans(inst)) return 0;
  if (int32_t c = db_commit(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_insert_delete_entries Error (%d) when commiting changes to %U.\n",
                     c, deletes);
    return c < 0 ? c : QO_DB_IO_ERROR;
  }
  return 0;
}

// Puts a list of row ids into a new log file, so that a query can join them as a table and need
// not spell out a list of any length. On success the log is the caller's to delete. If adding or
// closing fails, it is deleted here.
int S_make_id_logfile(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* table, const int64_t* row_ids,
                      int64_t count, DB_LOGFILE_INFO* log) {
  if (!inst || !r || !table || !log || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  std::memset(log, 0, sizeof(*log));
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, table);
  log->registration_id = r->registration_id;
  log->reginfo = *r;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  int32_t descriptor = 0;
  if (int rc = DB_log_open(inst, log, 1, &descriptor)) return rc;
  int rc = DB_log_add_id_list(inst, descriptor, row_ids, int32_t(count));
  // Closed even when adding failed, so the descriptor is not left open. The first error is the one
  // returned.
  const int closed = DB_log_close(inst, descriptor);
  if (rc == 0) rc = closed;
  if (rc != 0) db_log_delete_keeping_error(inst, log->name);
  return rc;
}

// Finds rows that show more than once in a state and writes the deletes rows that should have
// hidden the older copies. state_ids[i] and lineage_names[i] belong together. The shared state
// tree code decides what is missing; the two callbacks here supply its data from the database.
// *recreated is set only after the insert succeeds.
int S_repair_duplicate_rows(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* business, const VYRWCHAR* adds,
                            const VYRWCHAR* deletes, const int64_t* state_ids, const int64_t* lineage_names,
                            int32_t count, int64_t* recreated) {
  if (recreated) *recreated = 0;
  if (!inst || !r || (count > 0 && (!state_ids || !lineage_names))) return QO_INVALID_POINTER;
  // If this environment variable is set, to whatever value, the NOT IN form (kind 3) replaces the
  // NOT EXISTS form (kind 1).
  const bool not_in = std::getenv("VYRREPAIR_USE_NOT_IN_QRY") != nullptr;
  VYRWCHAR* duplicates = nullptr;
  // Built once for all states: the text depends on the table alone, and the state arrives through
  // the binds. That is what allows the statement to stay prepared.
  if (int rc = S_build_lineage_query(inst, r, business, adds, deletes, not_in ? 3 : 1, nullptr, &duplicates)) return rc;
  std::vector<vyr::common::StateTreeLostDelete> lost;
  int rc = 0;
  try {
    // Each state's duplicated ids are read into the copies' query through a log file.
    vyr::common::StateTreeDuplicatesFace face;
    face.duplicated = [&](const vyr::common::StateTreeState& s, std::vector<int64_t>* found) {
      int64_t *rows = nullptr, *counts = nullptr, n = 0;
      const int drc = S_fetch_id_columns(inst, duplicates, 2, 2, s.state_id, s.lineage_name,
                                         not_in ? kRepairReuseNotIn : kRepairReuseDuplicates, &rows, &counts, nullptr,
                                         &n);
      // The counts serve the HAVING test in the query; only the ids are used here.
      std::free(counts);
      if (drc == 0) found->assign(rows, rows + n);
      std::free(rows);
      return drc;
    };
    face.copies = [&](const vyr::common::StateTreeState& s, const std::vector<int64_t>& found,
                      std::vector<std::pair<int64_t, int64_t>>* copies) {
      DB_LOGFILE_INFO log{};
      int crc = S_make_id_logfile(inst, r, business, found.data(), int64_t(found.size()), &log);
      if (crc != 0) return crc;
      VYRWCHAR* copies_sql = nullptr;
      crc = S_build_lineage_query(inst, r, business, adds, deletes, 2, &log, &copies_sql);
      int64_t *ids = nullptr, *states = nullptr, n = 0;
      // Reuse kind 0, because this text names the log just made for this state and so differs from
      // call to call.
      if (crc == 0)
        crc = S_fetch_id_columns(inst, copies_sql, 2, 2, s.state_id, s.lineage_name, 0, &ids, &states, nullptr, &n);
      std::free(copies_sql);
      // The copies query reads the log table, so the log can go only once the rows have been
      // fetched. It goes after a failed query too.
      db_log_delete_keeping_error(inst, log.name);
      for (int64_t k = 0; crc == 0 && k < n; ++k) copies->emplace_back(ids[k], states[k]);
      std::free(ids);
      std::free(states);
      return crc;
    };
    std::vector<vyr::common::StateTreeState> examined;
    for (int32_t i = 0; i < count; ++i) examined.push_back({state_ids[i], lineage_names[i]});
    const vyr::common::StateTreeReport rep{inst, nullptr, "Repair Tables: "};
    rc = vyr::common::db_state_tree_lost_deletes(rep, vyr::core::narrow(business), face, examined, &lost,
                                                 VYR_LOG_INFO);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  std::free(duplicates);
  // Released after failures as well. The next table needs a different text, and a statement still
  // kept would be run in its place.
  S_release_repair_statement(inst);
  if (rc != 0 || lost.empty()) return rc;
  std::vector<int64_t> row_ids, newer, older;
  try {
    for (const vyr::common::StateTreeLostDelete& e : lost) {
      row_ids.push_back(e.row_id);
      newer.push_back(e.newer_state);
      older.push_back(e.older_state);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The insert takes the older states before the newer ones, the reverse of the order in which the
  // vectors are filled above.
  rc = S_insert_deletes_entries(inst, deletes, row_ids.data(), older.data(), newer.data(), int64_t(row_ids.size()));
  if (rc == 0 && recreated) *recreated = int64_t(row_ids.size());
  return rc;
}

// Deletes, for each given state, the rows that query kind 4 finds. One statement serves all
// states, and *removed is set only after the commit.
int S_delete_redundant_deletes(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* business, const VYRWCHAR* adds,
                               const VYRWCHAR* deletes, const int64_t* state_ids, const int64_t* lineage_names,
                               int32_t count, int64_t* removed) {
  if (removed) *removed = 0;
  if (!inst || !r || !deletes || (count > 0 && (!state_ids || !lineage_names))) return QO_INVALID_POINTER;
  VYRWCHAR* query = nullptr;
  if (int rc = S_build_lineage_query(inst, r, business, adds, deletes, 4, nullptr, &query)) return rc;
  Text sql;
  try {
    sql = u"DELETE FROM " + Text(deletes) + u" WHERE (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) IN (" + Text(query) +
          u")";
  } catch (const std::bad_alloc&) {
    std::free(query);
    return QO_OUT_OF_MEMORY;
  }
  std::free(query);
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  // Bound once by address and refilled for each state in the loop, so the statement is prepared
  // and bound a single time.
  uint8_t values[2][kOraNumberBytes];
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":bind_value1", values[0], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":bind_value2", values[1], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc != 0) {
    rc = repair_dbms_failure(inst, &vya);
    db_vya_free(&vya);
    return rc;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    db_int64_to_oracle_number(state_ids[i], values[0]);
    db_int64_to_oracle_number(lineage_names[i], values[1]);
    const int32_t e = db_vya_execute_stmt(&vya, 1, kExecDefault);
    // 1403 only means that this state had nothing to delete; it is not a failure.
    if (e != 0 && e != 1403) {
      db_vya_free(&vya);
      return QO_DB_IO_ERROR;
    }
    total += db_vya_get_row_count(&vya);
  }
  db_vya_free(&vya);
  // One commit for all states, after the loop; a state that fails returns before reaching it.
  if (int32_t c = db_commit(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_delete_redundant_deletes Error (%d) when commiting changes to %U.\n", c, deletes);
    return c < 0 ? c : QO_DB_IO_ERROR;
  }
  if (removed) *removed = total;
  return 0;
}

// Counts the adds rows whose state no longer exists in the states table. The clean-up uses it to
// skip the logging and deleting altogether when there are none.
int S_count_orphan_adds(DB_INSTANCE* inst, const VYRWCHAR* adds, int64_t* count) {
  if (count) *count = 0;
  if (!inst || !adds || !count) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    const Text sql = u"SELECT COUNT(*) FROM " + Text(adds) + u" WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM " +
                     inst->admin_schema + u".states)";
    int64_t* n = nullptr;
    int64_t rows = 0;
    // The query has no binds and is not kept. A positive code is turned into the general I/O code,
    // so callers see either 0 or one of the library's own errors.
    if (int rc = S_fetch_id_columns(inst, sql.c_str(), 1, 0, 0, 0, 0, &n, nullptr, nullptr, &rows))
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    *count = rows > 0 ? n[0] : 0;
    std::free(n);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Logs the shape ids named by the adds rows that meet the condition, and counts them into *ids. It
// must run while those rows still exist. On success the log stays for the caller to use and
// delete; a failure after opening deletes it.
int S_log_orphan_shapes(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* adds, const VYRWCHAR* condition,
                        DB_LOGFILE_INFO* log, int64_t* ids) {
  if (ids) *ids = 0;
  if (!inst || !r || !adds || !condition || !log) return QO_INVALID_POINTER;
  try {
    int32_t descriptor = 0;
    if (int rc = db_open_shape_id_log(inst, r, adds, log, &descriptor)) return rc;
    // Shapes kept in the row are found by its id; binary shapes by their own.
    const bool by_row = (log->flags & DB_LOG_ROWID) != 0;
    const Text column = by_row ? Text(r->rowid_column) : Text(log->column_name);
    // Binary shape columns can be null where a row has no shape, and such rows give no id to clean
    // up. A row id needs no such test.
    const Text where = by_row ? Text(condition) : Text(condition) + u" AND " + column + u" IS NOT NULL";
    int rc = db_log_add_user_ids_by_query(inst, descriptor, column.c_str(), adds, where.c_str());
    // Closed before counting, so that what was added is complete in the log when DB_log_count
    // reads it.
    const int closed = DB_log_close(inst, descriptor);
    if (rc == 0) rc = closed;
    if (rc == 0) rc = DB_log_count(inst, log, ids);
    if (rc != 0) db_log_delete_keeping_error(inst, log->name);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The raster ids the condition's adds rows name, in a new log the raster code makes
// (the instance's raster_log_where), counted; a failure deletes the log.
int S_log_orphan_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR*, const VYRWCHAR* adds,
                         const VYRWCHAR* condition, DB_LOGFILE_INFO* log, int64_t* ids) {
  if (!log || !ids) return QO_INVALID_POINTER;
  std::memset(log, 0, sizeof(*log));
  *ids = 0;
  if (!inst || !r || !inst->raster_log_where) return QO_OPERATION_NOT_AVAILABLE;
  int rc = inst->raster_log_where(inst, r, adds, condition, log);
  if (rc == 0) rc = DB_log_count(inst, log, ids);
  // The name is still empty if the raster code failed before naming a log, and then there is
  // nothing to delete.
  if (rc != 0 && log->name[0]) db_log_delete_keeping_error(inst, log->name);
  return rc;
}

// Runs the whole repair of one table. Each counter is set as its step finishes, so after a failure
// the earlier ones still tell what was removed. *stop is set to 1 when logging the shapes or
// deleting the rasters fails. With count 0 only rows of vanished states are handled, and the two
// lineage steps are skipped.
int S_registered_table_clean_mvdata(DB_INSTANCE* inst, const DB_REGINFO* r, const int64_t* state_ids,
                                    const int64_t* lineage_names, int32_t count, FILE* report, int32_t* stop,
                                    int64_t* adds_removed, int64_t* deletes_removed, int64_t* deletes_recreated,
                                    int64_t* redundant_removed) {
  for (int64_t* o : {adds_removed, deletes_removed, deletes_recreated, redundant_removed})
    if (o) *o = 0;
  if (stop) *stop = 0;
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    // The rasters and documents the dead adds rows leave to nobody go after them (the
    // rasters through the raster code's log and clean-up).
    if ((r->object_flags & DB_REG_RASTER) && !(inst->raster_log_where && inst->raster_delete_logged))
      return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    // The logs' steps commit nothing before the dead deletes rows' removal, which commits
    // the dead adds rows' with it: a commit between would end the repair's table lock.
    OraCommitHold hold(inst);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Repair Tables: Begin Processing %U.%U\n", r->owner, r->table_name);
    int64_t orphans = 0, removed_adds = 0;
    if (int rc = S_count_orphan_adds(inst, n.adds.c_str(), &orphans)) return rc;
    if (orphans > 0) {
      // The logs must cover exactly the rows that the DELETE below removes, so its WHERE clause
      // states the same condition.
      const Text condition = u"VYR_STATE_ID NOT IN (SELECT state_id FROM " + inst->admin_schema + u".STATES)";
      DB_LOGFILE_INFO shapes{};
      int64_t shape_ids = 0;
      bool logged = false;
      if (r->object_flags & DB_REG_LAYER) {
        if (int rc = S_log_orphan_shapes(inst, r, n.adds.c_str(), condition.c_str(), &shapes, &shape_ids)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "S_registered_table_clean_mvdata(): Error creating shape logfile %U.\n", shapes.name);
          if (rc == QO_DB_IO_ERROR) db_print_extended_error(inst, report);
          if (stop) *stop = 1;
          return rc;
        }
        logged = true;
      }
      DB_LOGFILE_INFO rasters{};
      int64_t raster_ids = 0;
      bool rasters_logged = false;
      if (r->object_flags & DB_REG_RASTER) {
        if (int rc = S_log_orphan_rasters(inst, r, n.business.c_str(), n.adds.c_str(), condition.c_str(), &rasters,
                                          &raster_ids)) {
          // An early return has to delete the logs made so far: here the shape log, and after a
          // failed DELETE both of them.
          if (logged) db_log_delete_keeping_error(inst, shapes.name);
          return rc;
        }
        rasters_logged = true;
      }
      const Text removal = u"DELETE FROM " + n.adds + u" WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM " +
                           inst->admin_schema + u".states)";
      if (int rc = S_execute_sql(inst, removal.c_str(), kExecDefault, "Unable to remove dead adds rows", report,
                                 &removed_adds)) {
        if (logged) db_log_delete_keeping_error(inst, shapes.name);
        if (rasters_logged) db_log_delete_keeping_error(inst, rasters.name);
        return rc;
      }
      if (logged) {
        QO_LAYER* layer = nullptr;
        int rc = DB_layer_get_info_by_table_name(inst, nullptr, n.business.c_str(), nullptr, r->owner, &layer);
        // Done after the adds rows are gone, with the ids logged before. A failure here is logged
        // and the repair goes on, unlike a raster failure, which ends it.
        if (rc == 0 && layer && shape_ids > 0)
          rc = db_layer_delete_orphan_shapes(inst, *layer, r->registration_id, &shapes, false);
        if (rc != 0) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "S_registered_table_clean_mvdata(): Error removing orphan shapes, result = %d.\n", rc);
          if (rc == QO_DB_IO_ERROR) db_print_extended_error(inst, report);
        }
        if (db_log_delete_keeping_error(inst, shapes.name) != 0)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "S_registered_table_clean_mvdata(): Error deleting shape logfile %s.\n",
                           vyr::core::narrow(shapes.name).c_str());
      }
      // The rasters only the removed rows named, in the repair's transaction: its deletes'
      // removal commits them; a failure stops the clean-up with its error.
      if (rasters_logged) {
        const int rc = raster_ids > 0 ? inst->raster_delete_logged(inst, r, &rasters, 0) : 0;
        db_log_delete_keeping_error(inst, rasters.name);
        if (rc != 0) {
          if (stop) *stop = 1;
          return rc;
        }
      }
    }
    // Looks for orphaned documents only if adds rows were really removed. As with shapes, a
    // failure is logged and does not end the repair.
    if (removed_adds > 0 && (r->object_flags & DB_REG_XML))
      if (int rc = db_xml_delete_orphan_docs(inst, *r, false)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "S_registered_table_clean_mvdata(): Error removing orphan XML documents, result = %d.\n", rc);
        if (rc == QO_DB_IO_ERROR) db_print_extended_error(inst, report);
      }
    if (adds_removed) *adds_removed = removed_adds;
    if (removed_adds > 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Repair Tables: %d adds rows removed.\n", int(removed_adds));
    // The marks a save keeps on its copies name no state and stay while their state does.
    const Text dead = u"DELETE FROM " + n.deletes + u" WHERE DELETED_AT NOT IN (SELECT state_id FROM " +
                      inst->admin_schema + u".states) OR (VYR_STATE_ID NOT IN (SELECT state_id FROM " +
                      inst->admin_schema + u".states) AND VYR_STATE_ID <> -1)";
    int64_t removed = 0, recreated = 0;
    // The hold must end here, since the next statement is the one meant to commit, and it commits
    // the adds rows' removal along with its own.
    hold.release();
    if (int rc = S_execute_sql(inst, dead.c_str(), kExecCommit, "Unable to remove dead deletes rows", report, &removed))
      return rc;
    if (deletes_removed) *deletes_removed = removed;
    if (count > 0) {
      if (int rc = S_repair_duplicate_rows(inst, r, n.business.c_str(), n.adds.c_str(), n.deletes.c_str(), state_ids,
                                           lineage_names, count, &recreated))
        return rc;
      if (deletes_recreated) *deletes_recreated = recreated;
    }
    if (removed > 0 || recreated > 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Repair Tables: %d delete rows removed, %d delete rows recreated.\n",
                       int(removed), int(recreated));
    // Runs after the recreation, so the query also sees the deletes rows just written back.
    if (count > 0) {
      int64_t redundant = 0;
      if (int rc = S_delete_redundant_deletes(inst, r, n.business.c_str(), n.adds.c_str(), n.deletes.c_str(), state_ids,
                                              lineage_names, count, &redundant))
        return rc;
      if (redundant_removed) *redundant_removed = redundant;
      if (redundant > 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Repair Tables: %d redundant deletes rows removed.\n",
                         int(redundant));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
