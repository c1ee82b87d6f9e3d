// Row ids of a registered table's rows by the global ids a client knows them by: the ids
// go into the user's global temporary table VYR_UUID_TEMP$ in one array insert and are
// joined with the table (and a multiversioned table's adds table), read 100 rows a fetch.
// The table is made on first need in a transaction of its own, and the call's rows are
// deleted by registration afterwards: the caller's transaction is neither committed nor
// rolled back.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "stream/ora_codecs.h"
#include "stream/ora_stream.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

// Helpers of their own namespace: the unity build puts this file beside others.
namespace vyr::ora::uuid_rowids {

namespace {

// Two entry points share one path: check the names and put them into SQL text, load the ids in
// batches, run the outer join, then delete the loaded rows. One answers into an array of row ids
// parallel to the input; the other writes the row ids it finds to a log file and marks the ids
// without a row in a bit mask. The registration id ties the steps together, since the insert, the
// join and the delete all use it to pick out the rows. Fetched rows come back in no set order, so
// each is matched to its input position by the text of its global id.
constexpr const char16_t* kUuidTemp = u"VYR_UUID_TEMP$";
constexpr int32_t kUuidChars = 38;
constexpr int32_t kInsertRows = 1000;
constexpr int32_t kFetchRows = 100;
// Room for the 38 characters, a terminator and one spare. The define passes this width in bytes,
// 40 * 2 = 80.
constexpr int32_t kFetchChars = 40;

// Owns one statement for a scope, so the early returns below need no free of their own. Copying is
// deleted because two copies would free the same handle.
struct Statement {
  DB_VYA vya{};
  explicit Statement(DB_INSTANCE* inst) { db_vya_init(inst, &vya); }
  ~Statement() { db_vya_free(&vya); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

// A failure read from the statement: the connection's extended error, -51.
int32_t uuid_failure(DB_INSTANCE* inst, DB_VYA* vya, const char* format) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, format, e.code);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// The names the texts are made of, each through the identifier rule.
struct UuidTexts {
  // Only names that passed the parser are kept here, ready to be joined into SQL text. `versioned`
  // and `archived` are never both true, and read_joined relies on that: only plain_select writes
  // the :max_date bind.
  std::u16string table, adds, rowid, uuid;
  int32_t registration_id = 0;
  bool versioned = false, archived = false;
};

int32_t texts_of(DB_INSTANCE* inst, const DB_REGINFO& r, const VYRWCHAR* uuid_column, UuidTexts* out) {
  (void)inst;
  // A table registered without a row id column has nothing to return, so it is refused before any
  // statement is built.
  if (!r.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  OraTableName name;
  if (int rc = db_parse_table_name(std::u16string(r.owner) + u"." + r.table_name, r.owner, &name)) return rc;
  OraColumnName rowid, uuid;
  if (int rc = db_parse_column_name(r.rowid_column, r.owner, &rowid)) return rc;
  if (int rc = db_parse_column_name(uuid_column, r.owner, &uuid)) return rc;
  // Both names are written into the join as they are.
  if (int rc = db_ddl_name_check(rowid.column)) return rc;
  if (int rc = db_ddl_name_check(uuid.column)) return rc;
  out->table = name.owner + u"." + name.table;
  out->adds = db_make_adds_table_name(r.registration_id, r.owner);
  out->rowid = rowid.column;
  out->uuid = uuid.column;
  out->registration_id = int32_t(r.registration_id);
  out->versioned = (r.object_flags & DB_REG_MULTIVERSION) != 0;
  // Multiversioning wins when both flags are set: the versioned joins then run without the
  // archive's date condition.
  out->archived = !out->versioned && (r.object_flags & DB_REG_ARCHIVING);
  return 0;
}

// The temporary table, made in a transaction of its own: a DDL statement would commit
// the caller's. Made meanwhile by another session (955) is made.
int32_t make_uuid_table(DB_INSTANCE* inst) {
  const std::u16string sql = u"DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN EXECUTE IMMEDIATE 'CREATE GLOBAL "
                             u"TEMPORARY TABLE " +
                             std::u16string(kUuidTemp) + u" (registration_id  INTEGER,globalid  CHAR(" +
                             vyr::common::db_decimal(kUuidChars) + u")) ON COMMIT DELETE ROWS'; END;";
  // Positive codes are Oracle's and negative ones the library's own. So 955 turns into success,
  // another positive code into QO_DB_IO_ERROR, and a negative code is passed on as it is.
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecPlain);
  return rc == 955 || rc == QO_OBJECT_EXISTS ? 0 : rc > 0 ? QO_DB_IO_ERROR : rc;
}

// One array insert a thousand ids; a missing table is made and the insert run again.
int32_t load_uuids(DB_INSTANCE* inst, DB_STREAM* s, int32_t registration_id, const VYRWCHAR* const* uuids,
                   int32_t count) {
  Statement st(inst);
  DB_VYA* vya = &st.vya;
  vya->bind_count = 2;
  const std::u16string sql = u"INSERT INTO " + std::u16string(kUuidTemp) + u" (registration_id,globalid) VALUES "
                             u"(:regid,:uuid)";
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str()); rc != 0) return QO_DB_IO_ERROR;
  // The buffers are sized for the largest batch and bound once; each execution reads them again at
  // the same addresses. With 2500 ids the rounds insert 1000, 1000 and 500 rows.
  const int32_t rows = std::min(count, kInsertRows);
  std::vector<int32_t> ids(size_t(rows), registration_id);
  std::vector<VYRWCHAR> texts(size_t(rows) * (kUuidChars + 1));
  if (db_vya_bind_by_name(vya, ":regid", ids.data(), sizeof(int32_t), SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_bind_by_name(vya, ":uuid", texts.data(), (kUuidChars + 1) * 2, SQLT_STR, nullptr, nullptr) != 0)
    return uuid_failure(inst, vya, "DB_stream_query_rowid_by_uuid OCI Bind Error (%d).\n");
  // Allows one creation per call. If the table is still reported missing after that, the error is
  // returned instead of looping.
  bool made = false;
  for (int32_t first = 0; first < count;) {
    const int32_t n = std::min(rows, count - first);
    // Clears what the last batch left, so a short id is not followed by the tail of a longer one.
    // The copy stops at 38 characters, which leaves the 39th of each slot as the terminator.
    std::fill(texts.begin(), texts.end(), VYRWCHAR(0));
    for (int32_t i = 0; i < n; ++i)
      if (const VYRWCHAR* u = uuids[first + i])
        for (int32_t k = 0; k < kUuidChars && u[k]; ++k) texts[size_t(i) * (kUuidChars + 1) + k] = u[k];
    const int32_t rc = db_vya_execute(vya, n);
    if (rc == QO_TABLE_NOEXIST && !made) {
      made = true;
      if (int32_t m = make_uuid_table(inst)) return m;
      // `first` has not moved, so the same batch is filled and inserted again.
      continue;
    }
    if (rc != 0) return uuid_failure(inst, vya, "DB_stream_query_rowid_by_uuid OCI Execute Error (%d).\n");
    first += n;
  }
  return 0;
}

// The call's rows of the temporary table, by registration.
int32_t clear_uuids(DB_INSTANCE* inst, DB_STREAM* s, int32_t registration_id) {
  Statement st(inst);
  DB_VYA* vya = &st.vya;
  vya->bind_count = 1;
  const std::u16string sql = u"DELETE FROM " + std::u16string(kUuidTemp) + u" WHERE registration_id = :regid";
  if (db_stream_prepare_stmt(s, vya, sql.c_str()) != 0) return QO_DB_IO_ERROR;
  // The bind takes this variable's address, so it has to stay alive until the execution is done.
  int32_t id = registration_id;
  if (db_vya_bind_by_name(vya, ":regid", &id, sizeof id, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_execute(vya, 1) != 0)
    return uuid_failure(inst, vya, "DB_stream_query_rowid_by_uuid OCI Execute Error (%d).\n");
  return 0;
}

// The archive condition belongs to the ON clause. An id whose rows all have another end date still
// comes back, with a null row id, and counts as not found; in the WHERE clause the same condition
// would drop it from the result.
std::u16string plain_select(const UuidTexts& t) {
  return u"SELECT b." + t.rowid + u", t.globalid FROM " + kUuidTemp + u" t LEFT OUTER JOIN " + t.table +
         u" b ON (t.globalid = b." + t.uuid + u" " + (t.archived ? u"AND b.kwx_to_date = :max_date) " : u") ") +
         u"WHERE t.registration_id = " + vyr::common::db_decimal(t.registration_id);
}

// A multiversioned table: its rows and its adds rows, with the ids that have neither.
std::u16string versioned_select(const UuidTexts& t) {
  // UNION removes equal pairs, so a row id held by both the base and the adds table under the same
  // global id comes back once. No state is named: a row in either table counts, whichever state it
  // belongs to.
  return u"SELECT U_." + t.rowid + u", t.globalid FROM " + kUuidTemp + u" t LEFT OUTER JOIN (SELECT b." + t.rowid +
         u", b." + t.uuid + u"  FROM " + t.table + u" b  UNION  SELECT a." + t.rowid + u", a." + t.uuid + u"  FROM " +
         t.adds + u" a) U_ ON t.globalid = U_." + t.uuid + u" WHERE t.registration_id = " +
         vyr::common::db_decimal(t.registration_id) + u" ";
}

// The same with only the ids that have a row.
std::u16string versioned_found_select(const UuidTexts& t) {
  // The IS NOT NULL test on the joined side drops the unmatched ids that the outer join kept. The
  // array caller can do without them because its output starts as zeros.
  auto part = [&](const char16_t* alias, const std::u16string& table) {
    const std::u16string a = alias;
    return u"SELECT /*+ use_hash(t) */ distinct " + a + u"." + t.rowid + u", t.globalid FROM " + kUuidTemp +
           u" t LEFT OUTER JOIN " + table + u" " + a + u" ON t.globalid = " + a + u"." + t.uuid +
           u" WHERE t.registration_id = " + vyr::common::db_decimal(t.registration_id) + u" and " + a + u"." + t.rowid +
           u" IS NOT NULL";
  };
  return u"SELECT V." + t.rowid + u", V.globalid FROM (" + part(u"b", t.table) + u" UNION " + part(u"a", t.adds) +
         u") V ";
}

// Runs the join and hands each batch of up to 100 rows (row id, 0 for none, and its
// global id) to `take`.
template <typename Take>
int32_t read_joined(DB_INSTANCE* inst, DB_STREAM* s, const std::u16string& sql, bool archived, Take take) {
  Statement st(inst);
  DB_VYA* vya = &st.vya;
  vya->bind_count = archived ? 1 : 0;
  vya->define_count = 2;
  if (db_stream_prepare_stmt(s, vya, sql.c_str()) != 0) return QO_DB_IO_ERROR;
  int64_t ids[kFetchRows] = {};
  int16_t nulls[kFetchRows] = {};
  std::vector<VYRWCHAR> texts(size_t(kFetchRows) * kFetchChars);
  uint8_t open_end[kOraDateBytes] = {};
  db_ora_open_end_date(open_end);
  if (db_vya_define_by_pos(vya, 1, ids, sizeof(int64_t), SQLT_INT, nulls, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 2, texts.data(), kFetchChars * 2, SQLT_STR, nullptr, nullptr, nullptr) != 0 ||
      (archived && db_vya_bind_by_name(vya, ":max_date", open_end, kOraDateBytes, SQLT_DAT, nullptr, nullptr) != 0))
    return uuid_failure(inst, vya, "DB_stream_query_rowid_by_uuid OCI Define Error (%d).\n");
  int64_t before = 0;
  // The execution already fetches the first 100 rows, so the loop handles rows before it fetches
  // again.
  int32_t rc = db_vya_execute_stmt(vya, kFetchRows, kExecDefault);
  while (true) {
    if (rc != 0 && rc != 1403)
      return uuid_failure(inst, vya, "DB_stream_query_rowid_by_uuid OCI Execute/Fetch Error (%d).\n");
    // The row count is cumulative, so the batch size is its growth. For 230 rows it reads 100, 200
    // and 230, and the last batch has 30. Code 1403 can arrive together with those rows, which is
    // why it ends the loop only after they are handed on.
    const int64_t total = db_vya_get_row_count(vya);
    for (int64_t i = 0; i < total - before; ++i)
      if (int32_t t = take(nulls[i] == -1 ? 0 : ids[i], std::u16string(&texts[size_t(i) * kFetchChars])); t != 0)
        return t;
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(vya, kFetchRows);
  }
}

// The first input position with this global id (its first 38 characters), -1 for none.
int32_t position_of(const VYRWCHAR* const* uuids, int32_t count, const std::u16string& fetched) {
  // Input ids are cut to the length they were inserted with, so a longer input still matches its
  // stored text. Ids that agree in those characters share the first position.
  const std::u16string key = fetched.substr(0, kUuidChars);
  for (int32_t j = 0; j < count; ++j)
    if (uuids[j] && std::u16string(uuids[j]).substr(0, kUuidChars) == key) return j;
  return -1;
}

}  // namespace

// A count of zero or less succeeds before the arrays are checked, so they may be null then.
// Positions whose id finds no row keep the 0 written at the start.
int32_t export_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* uuid_column,
                             const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  if (!s || !s->common.instance || !reg || !uuid_column) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!uuids || !row_ids) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  std::fill(row_ids, row_ids + count, 0);
  UuidTexts t;
  if (int32_t rc = texts_of(inst, *reg, uuid_column, &t)) return rc;
  int32_t rc = load_uuids(inst, s, t.registration_id, uuids, count);
  if (rc == 0)
    rc = read_joined(inst, s, t.versioned ? versioned_found_select(t) : plain_select(t), t.archived,
                     [&](int64_t id, const std::u16string& uuid) {
                       // If several joined rows carry the same global id, each overwrites the one
                       // before, and the last fetched stays.
                       if (int32_t j = position_of(uuids, count, uuid); j >= 0) row_ids[j] = id;
                       return 0;
                     });
  // Runs after a failed load or read too, since earlier batches may already be in the table. Rows
  // left there would join into the next call for this registration in the same transaction. The
  // first error is the one reported.
  const int32_t cleared = clear_uuids(inst, s, t.registration_id);
  return rc != 0 ? rc : cleared;
}

// Unlike the array form, a count of zero still creates, opens and closes a log file, just without
// ids; only a negative count is refused.
int32_t export_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* uuid_column, const VYRWCHAR* const* uuids,
                       int32_t count, uint32_t* not_found, DB_LOGFILE_INFO* log) {
  if (!s || !s->common.instance || !reg || !uuid_column || !log) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && (!uuids || !not_found))) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  // One bit per input position, rounded up to whole words: 40 ids take (40 + 31) / 32 = 2 words.
  if (count > 0) std::fill(not_found, not_found + (count + 31) / 32, 0u);
  UuidTexts t;
  if (int32_t rc = texts_of(inst, *reg, uuid_column, &t)) return rc;
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, t.table);
  log->registration_id = reg->registration_id;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log->reginfo = *reg;
  int32_t descriptor = 0;
  if (int rc = DB_log_open(inst, log, 1, &descriptor)) return rc;
  // With the log open, errors are kept in `rc` instead of returned, so that control still reaches
  // the delete and the close below.
  int32_t rc = count > 0 ? load_uuids(inst, s, t.registration_id, uuids, count) : 0;
  std::vector<int64_t> batch;
  // Sends the gathered ids to the log and empties the batch; an empty batch is a success without a
  // call.
  auto flush = [&]() {
    const int32_t added = batch.empty() ? 0 : DB_log_add_id_list(inst, descriptor, batch.data(), int32_t(batch.size()));
    batch.clear();
    return added;
  };
  if (rc == 0 && count > 0)
    rc = read_joined(inst, s, t.versioned ? versioned_select(t) : plain_select(t), t.archived,
                     [&](int64_t id, const std::u16string& uuid) {
                       // No row: the position's bit; the log file takes no id for it.
                       if (id == 0) {
                         // Position 35 is bit 3 of word 1.
                         if (int32_t j = position_of(uuids, count, uuid); j >= 0) not_found[j / 32] |= 1u << (j % 32);
                         return 0;
                       }
                       batch.push_back(id);
                       return int32_t(batch.size()) == kFetchRows ? flush() : 0;
                     });
  // Writes the remainder below 100: with 230 found rows the callback flushed twice and 30 are left
  // for this call.
  if (rc == 0) rc = flush();
  if (count > 0) {
    const int32_t cleared = clear_uuids(inst, s, t.registration_id);
    if (rc == 0) rc = cleared;
  }
  // A failed close replaces any earlier result, because the ids may not have reached the file, and
  // the file is deleted.
  if (int closed = DB_log_close(inst, descriptor)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_stream_query_rowid_by_uuid: ERROR: Could not close logfile %U, rc = %d. Deleting logfile.\n\n",
                     log->name, closed);
    DB_log_delete(inst, log->name);
    return closed;
  }
  return rc;
}

}  // namespace vyr::ora::uuid_rowids

extern "C" {

// The strings and vectors underneath can throw on allocation, and a C caller cannot handle a C++
// exception, so it becomes a return code here. The unnamed pointer is ignored.
int DB_stream_query_rowid_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found,
                                  DB_LOGFILE_INFO* log) {
  try {
    return vyr::ora::uuid_rowids::export_by_uuid(s, reg, uuid_column, uuids, count, not_found, log);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  try {
    return vyr::ora::uuid_rowids::export_by_uuid_array(s, reg, uuid_column, uuids, count, row_ids);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
