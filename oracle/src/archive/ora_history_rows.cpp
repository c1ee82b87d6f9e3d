// The row-by-row copy of a history whose rows carry LONG RAW values. Oracle refuses a
// LONG column in a set operation or an INSERT ... SELECT, so the source lists only each
// row's rowid: the row's other values go in the DBMS from the table it lives in, under
// a history row id from the registration's blocks, and each LONG RAW value is read
// whole in pieces by that rowid and written bound. Nothing here commits.
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_support.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

constexpr char16_t kOpenEnd[] = u"'9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS'";
constexpr int32_t kIdBlock = 100;
constexpr int32_t kNoMoreRows = 1403;
// Characters of a rowid as text, with room to spare.
constexpr int32_t kRowidChars = 40;
constexpr const char* kInsertFailure = "S_history_table_insert Error updating history table, Error (%d).\n";

// The DBMS's error of a statement made the instance's, logged with the text: -51.
int copy_failed(DB_INSTANCE* inst, DB_VYA* vya, const U& sql) {
  if (vya) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    if (e.code != 0) db_instance_set_dbms_error(inst, &e);
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, kInsertFailure, int(inst->common.xerr.dbms_code));
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %U\n", sql.c_str());
  return QO_DB_IO_ERROR;
}

// The source rows: each one's rowid and whether it lives in the base table.
struct SourceRow {
  U rowid;
  bool base = false;
};

int source_rows(DB_INSTANCE* inst, const OraHistoryRowCopy& c, std::vector<SourceRow>* out) {
  const bool by_state = !c.base.empty();
  const U sql = u"SELECT ROWIDTOCHAR(" + c.source_rowid + u")" + (by_state ? U(u",VYR_STATE_ID") : U()) + c.source;
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = int32_t(c.values.size());
  vya.define_count = by_state ? 2 : 1;
  std::vector<uint8_t> numbers(c.values.size() * kOraNumberBytes);
  VYRWCHAR rowid[kRowidChars + 1] = {};
  int64_t state = 0;
  int16_t rowid_ind = 0, state_ind = 0;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, rowid, sizeof rowid, SQLT_STR, &rowid_ind, nullptr, nullptr);
  if (rc == 0 && by_state)
    rc = db_vya_define_by_pos(&vya, 2, &state, sizeof state, SQLT_INT, &state_ind, nullptr, nullptr);
  for (size_t i = 0; rc == 0 && i < c.values.size(); ++i) {
    db_int64_to_oracle_number(c.values[i].second, &numbers[i * kOraNumberBytes]);
    rc = db_vya_bind_by_name(&vya, c.values[i].first.c_str(), &numbers[i * kOraNumberBytes], kOraNumberBytes,
                             SQLT_VNU, nullptr, nullptr);
  }
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  for (; rc == 0; rc = db_vya_fetch(&vya, 1)) out->push_back({U(rowid), by_state && state == 0});
  if (rc == kNoMoreRows) rc = 0;
  if (rc != 0) rc = copy_failed(inst, &vya, sql);
  db_vya_free(&vya);
  return rc;
}

// One history row from the source row's table: every value but the LONG RAW ones, the
// history row id, the moment and the open end.
int insert_row(DB_INSTANCE* inst, const OraHistoryRowCopy& c, const U& sql, const SourceRow& row, int64_t id) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = 3;
  uint8_t moment[7];
  for (int i = 0; i < 7; ++i) moment[i] = c.moment[i];
  U rowid = row.rowid;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":h_row_id", &id, sizeof id, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":from_date", moment, 7, SQLT_DAT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":source_rowid", rowid.data(), int32_t((rowid.size() + 1) * 2), SQLT_STR,
                             nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  // The source row is read under the table lock: a row that is not there is a failure,
  // never a version left out.
  if (rc == 0 && db_vya_get_row_count(&vya) != 1) rc = kNoMoreRows;
  if (rc != 0) rc = copy_failed(inst, &vya, sql);
  db_vya_free(&vya);
  return rc;
}

}  // namespace

int db_history_ids_take(DB_INSTANCE* inst, const DB_REGINFO& history, OraHistoryIds* ids, int64_t* id) {
  if (ids->count <= 0) {
    const int32_t block = OraSharedStateStore::rowid_block_size(history);
    int rc = db_shared_state_store().rowid_range_get(inst, history, kIdBlock, block, int64_t(std::time(nullptr)),
                                                     &ids->last_empty, &ids->first, &ids->count);
    if (rc == QO_SEQUENCE_NOEXIST) {
      const U sequence = OraSharedStateStore::rowid_sequence_make_name(vyr::core::wstr(history.owner),
                                                                       uint32_t(history.registration_id));
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Sequence %U does not exist.\n", sequence.c_str());
      return QO_DB_IO_ERROR;
    }
    if (rc != 0) return rc;
    if (ids->count <= 0) return QO_DB_IO_ERROR;
  }
  *id = ids->first++;
  --ids->count;
  return 0;
}

void db_history_ids_return(DB_INSTANCE* inst, const DB_REGINFO& history, OraHistoryIds* ids) {
  if (ids->count > 0) {
    // The copy's failure stays the error.
    const DB_XERR kept = inst->common.xerr;
    db_shared_state_store().rowid_pipe_send(inst, history.registration_id, ids->first, ids->count);
    inst->common.xerr = kept;
  }
  ids->first = ids->count = 0;
}

int S_history_table_insert(DB_INSTANCE* inst, const OraHistoryRowCopy& c, OraHistoryIds* ids) {
  if (!inst || !c.history || !c.moment || !ids) return QO_INVALID_POINTER;
  try {
    std::vector<SourceRow> rows;
    if (int rc = source_rows(inst, c, &rows)) return rc;
    U list;
    for (const U& name : c.columns) list += name + u",";
    const U tail = U(c.history->rowid_column) + u"," + c.from_date + u"," + c.to_date;
    const auto insert = [&](const U& table) {
      return u"INSERT INTO " + c.table + u" (" + list + tail + u") SELECT " + list + u":h_row_id,:from_date,to_date(" +
             kOpenEnd + u") FROM " + table + u" WHERE rowid = CHARTOROWID(:source_rowid)";
    };
    const U from_base = c.base.empty() ? U() : insert(c.base), from_adds = insert(c.adds);
    for (const SourceRow& row : rows) {
      int64_t id = 0;
      if (int rc = db_history_ids_take(inst, *c.history, ids, &id)) return rc;
      const U& table = row.base ? c.base : c.adds;
      if (int rc = insert_row(inst, c, row.base ? from_base : from_adds, row, id)) return rc;
      for (const U& column : c.long_raw) {
        const U select = u"SELECT " + column + u"," + c.rowid_column + u" FROM " + table +
                         u" WHERE rowid = CHARTOROWID(:source_rowid)";
        const U update = u"UPDATE " + c.table + u" SET " + column + u" = :1 WHERE " + c.history->rowid_column +
                         u" = " + vyr::core::widen(std::to_string(id));
        U rowid = row.rowid;
        const int rc = db_long_raw_copy_rows(
            inst, select, [&](int64_t, std::vector<uint8_t>& value) { return db_long_raw_update(inst, update, value); },
            [&](DB_VYA* v) {
              return db_vya_bind_by_name(v, ":source_rowid", rowid.data(), int32_t((rowid.size() + 1) * 2), SQLT_STR,
                                         nullptr, nullptr);
            },
            kHistoryLongRawPiece);
        if (rc == QO_DB_IO_ERROR) return copy_failed(inst, nullptr, select);
        if (rc != 0) return rc;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
