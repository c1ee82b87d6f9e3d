/*
 * Runs table upkeep on Oracle: copies check constraints and column defaults, takes table locks,
 * alters storage, empties tables and moves LONG RAW values. Table names have to be concatenated
 * into the SQL, so the locks and alterations put them through db_ddl_name_check first. The two
 * constraint and default copies read the catalogue to its end and only then issue one ALTER TABLE
 * per item. Locks last until the transaction ends, and inst->locked_deletes, which spares repeated
 * locking, is right only for that long. LONG RAW values go out through a row callback and are
 * written back by a separate one-value update.
 */
#include "tables/ora_table_support.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_accessors.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Takes the positive Oracle number: 942 and 4043 mean a missing object, 1031 missing rights. The
// statement is logged for every failure, whatever code it becomes.
int lock_result(DB_INSTANCE* inst, const Text& sql, int32_t ora) {
  if (ora == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", sql.c_str());
  if (ora == 942 || ora == 4043) return QO_TABLE_NOEXIST;
  return ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

// Without NOWAIT the statement waits for other sessions instead of failing with ORA-54. It must
// not run with kExecEndsTransaction, as the end of the transaction would release the lock just
// taken.
int lock_table(DB_INSTANCE* inst, const Text& table, const char16_t* mode) {
  if (int rc = db_ddl_name_check(table)) return rc;
  const Text sql = u"LOCK TABLE " + table + u" IN " + mode + u" MODE";
  return lock_result(inst, sql, db_execute_immediate(inst, sql.c_str(), 0, kExecDefault));
}

// One storage alteration as DDL: its text logged when it fails.
int alter(DB_INSTANCE* inst, const VYRWCHAR* table, const Text& rest, const VYRWCHAR* column = nullptr) {
  if (int rc = db_ddl_name_check(table)) return rc;
  if (column) {
    if (int rc = db_ddl_name_check(column)) return rc;
    // The column must be one plain name: A.B is refused, while "A.B" in quotes passes because its
    // dot is part of the name.
    if (db_last_dot_outside_quotes(column) != Text::npos) return QO_INVALID_NAME;
  }
  const Text sql = u"ALTER TABLE " + Text(table) + rest;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecEndsTransaction);
  db_vya_free(&vya);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", sql.c_str());
  // Positive values are Oracle's numbers and fold into one code; the negative QO_ codes pass
  // unchanged.
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

// A column's own NOT NULL check as the catalogue writes it: "<column>" IS NOT NULL.
bool is_not_null_check(const Text& condition) {
  constexpr std::u16string_view kTail = u"\" IS NOT NULL";
  // The tail has 13 characters, so 15 is the least: an opening quote, one character of name and
  // the tail.
  if (condition.size() < kTail.size() + 2 || condition.front() != u'"') return false;
  if (std::u16string_view(condition).substr(condition.size() - kTail.size()) != kTail) return false;
  const std::u16string_view name = std::u16string_view(condition).substr(1, condition.size() - kTail.size() - 1);
  // A quote inside the name means a longer condition. "ID" IS NOT NULL leaves ID and matches; "A"
  // IS NULL OR "B" IS NOT NULL has the same start and end but leaves A" IS NULL OR "B, so it is
  // kept as a real check.
  return name.find(u'"') == std::u16string_view::npos;
}

}  // namespace

int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  if (!inst || !source || !target) return QO_INVALID_POINTER;
  if (int rc = db_ddl_name_check(target)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name "
                     u"AND owner = USER AND constraint_type = 'C' AND status = 'ENABLED'");
  // user_constraints covers the connected user's own tables and holds bare names in catalogue
  // case. The source is not upper-cased here, so a name in another case finds no rows and the copy
  // returns 0 with nothing added.
  const Text bare = db_strip_identifier_quotes(source);
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.execute();
  std::vector<Text> conditions;
  for (; rc == 0; rc = c.fetch()) {
    // The condition is read whole: the catalogue's LONG holds up to 32,767 bytes.
    std::u16string condition(16384, u'\0');
    int ind = 0;
    c.getWString(1, &ind, condition.data(), condition.size());
    condition.resize(std::char_traits<char16_t>::length(condition.c_str()));
    // A NOT NULL copied through ADD CHECK would become an ordinary check and not mark the column
    // as mandatory, so those rows are passed over.
    if (ind == vyr::common::kCursorNull || condition.empty() || is_not_null_check(condition)) continue;
    conditions.push_back(condition);
  }
  if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  // The cursor is done with before the first ALTER TABLE, because DDL commits and should not fall
  // in the middle of a fetch.
  c.reset();
  // The checks are added without a name, since constraint names are unique within a schema; Oracle
  // makes new ones. Each ALTER TABLE commits, so a failure part-way leaves the earlier checks on
  // the target.
  for (const Text& condition : conditions) {
    // The condition is the DBMS's own text of a constraint it enforces.
    const int32_t ora = db_execute_immediate(
        inst, (u"ALTER TABLE " + Text(target) + u" ADD CHECK (" + condition + u")").c_str(), 0, kExecEndsTransaction);
    if (ora != 0) return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_table_copy_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  if (!inst || !source || !target) return QO_INVALID_POINTER;
  if (int rc = db_ddl_name_check(target)) return rc;
  try {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT column_name,data_default,default_length FROM user_tab_columns WHERE table_name = "
                       u":table_name AND default_length > 0");
    const Text bare = db_strip_identifier_quotes(source);
    if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
    if (rc == 0) rc = c.execute();
    std::vector<std::pair<Text, Text>> defaults;
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR column[129] = {};
      int ind = 0, dind = 0;
      int32_t length = 0;
      c.getWString(1, &ind, column, 129);
      // The length, third in the select list, is read before the text because it sizes the buffer.
      // SYSDATE has length 7 and gets 8 units, the last for the terminator.
      c.getInt(3, &ind, &length);
      // The whole text, however long: a default cut short would be another default.
      Text text(size_t(std::max(length, 0)) + 1, u'\0');
      c.getWString(2, &dind, text.data(), text.size());
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      if (dind == vyr::common::kCursorNull || text.empty()) continue;
      // A default of NULL is no default; the string 'NULL' is one.
      if (length == 4 && text == u"NULL") continue;
      // The catalogue gives the name in its exact case; quoting it keeps a mixed-case column from
      // being read as upper case.
      defaults.emplace_back(db_quote_identifier(column), text);
    }
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
    c.reset();
    // As with the checks, defaults already set stay when a later one fails, for instance on a
    // column the target does not have.
    for (const auto& [column, text] : defaults) {
      const int32_t ora = db_execute_immediate(
          inst, (u"ALTER TABLE " + Text(target) + u" MODIFY " + column + u" DEFAULT " + text).c_str(), 0,
          kExecEndsTransaction);
      if (ora != 0) return QO_DB_IO_ERROR;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_lock_deletes_table(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (inst->trim_locking_type == kTrimLockingNone) return 0;
  const int32_t id = registration->registration_id;
  // One lock per registration is enough for a transaction, so a repeated call costs no round trip.
  if (std::find(inst->locked_deletes.begin(), inst->locked_deletes.end(), id) != inst->locked_deletes.end()) return 0;
  try {
    // ROW EXCLUSIVE lets editors hold the lock side by side, yet conflicts with the SHARE lock
    // that db_lock_deletes_table_for_compress asks for.
    if (int rc = lock_table(inst, db_make_deletes_table_name(id, registration->owner), u"ROW EXCLUSIVE")) return rc;
    // Remembered only after the lock is held, so a failed attempt is made again at the next call.
    inst->locked_deletes.push_back(id);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_lock_deletes_table_for_compress(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  // An unset type, 0, counts as kTrimLockingCompress, and under that type the lock is taken only
  // while compress_mode is on.
  const int32_t type = inst->trim_locking_type ? inst->trim_locking_type : kTrimLockingCompress;
  if (type == kTrimLockingNone || (type == kTrimLockingCompress && !inst->compress_mode)) return 0;
  const Text table = db_make_deletes_table_name(registration->registration_id, registration->owner);
  if (int rc = db_ddl_name_check(table)) return rc;
  // Busy (ORA-54) while editors hold their locks: tried again a bounded number of times.
  const Text sql =
      u"DECLARE tries PLS_INTEGER := 0; BEGIN :sql_code := 0; <<lock_loop>> LOOP BEGIN LOCK TABLE " + table +
      u" IN SHARE MODE NOWAIT; EXIT lock_loop; EXCEPTION WHEN OTHERS THEN IF SQLCODE = -54 AND tries < :max_tries "
      u"THEN tries := tries + 1; DBMS_LOCK.SLEEP (:wait_seconds); ELSE :sql_code := SQLCODE; :error_string := "
      u"SQLERRM; EXIT lock_loop; END IF; END; END LOOP lock_loop; END;";
  // This `tries` is the limit bound as :max_tries; the block counts in a variable of its own. A
  // limit of 3 with a wait of 2 seconds means up to 4 attempts with 3 sleeps between them, 6
  // seconds of sleep in all.
  int32_t sql_code = 0, tries = inst->compress_lock_tries, wait = inst->compress_lock_wait_seconds;
  char16_t error_string[513] = {};
  sb2 code_ind = 0, error_ind = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  // Four names are bound, though :sql_code stands twice in the block: one bind by name serves both
  // places.
  vya.bind_count = 4;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":sql_code", &sql_code, sizeof sql_code, SQLT_INT, &code_ind, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":max_tries", &tries, sizeof tries, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":wait_seconds", &wait, sizeof wait, SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":error_string", error_string, sizeof error_string, SQLT_STR, &error_ind, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  db_vya_free(&vya);
  if (rc != 0) return QO_DB_IO_ERROR;
  // The block catches its own exceptions, so a clean execution does not yet mean the table is
  // locked; `sql_code` tells. -54 is left only when the tries are used up.
  if (code_ind == -1 || sql_code == 0) return 0;
  if (sql_code == -54) return QO_LOCK_CONFLICT;
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  // SQLCODE is negative in PL/SQL while `dbms_code` holds the positive number: -942 is stored as
  // 942.
  inst->common.xerr.dbms_code = -sql_code;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN,
                   std::u16string(u"Error in PL/SQL block to lock  deletes table for compress."));
  if (error_ind != -1) vyr::core::wcopy(inst->common.xerr.text, DB_XERR_MSG_LEN, std::u16string(error_string));
  return QO_DB_IO_ERROR;
}

// `kind` picks the table: 0 the registered table itself, 1 its adds, 2 its deletes, 3 its history
// table, whose name has to be looked up and may fail with a code of its own. The EXCLUSIVE lock
// waits for other holders and is not entered in `locked_deletes`.
int db_registration_lock_table(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t kind) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    Text table;
    switch (kind) {
      case 0: table = Text(registration->owner) + u"." + registration->table_name; break;
      case 1: table = db_make_adds_table_name(registration->registration_id, registration->owner); break;
      case 2: table = db_make_deletes_table_name(registration->registration_id, registration->owner); break;
      case 3:
        if (int rc = db_registration_get_history_table_name(inst, registration, &table)) return rc;
        break;
      default: return QO_INVALID_PARAM_VALUE;
    }
    return lock_table(inst, table, u"EXCLUSIVE");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_set_logging(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t on) {
  return alter(inst, table, on ? u" LOGGING" : u" NOLOGGING");
}

// `column` must not be null: the text is built from it before alter() checks anything. It is
// passed a second time because alter() checks a column name only when handed one. The two
// functions that add columns work the same way.
int db_table_cache_lob(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  return alter(inst, table, u" MODIFY LOB (" + Text(column) + u") (CACHE)", column);
}

int db_table_add_blob_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  return alter(inst, table, u" ADD " + Text(column) + u" BLOB NOCACHE", column);
}

int db_table_add_st_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  return alter(inst, table, u" ADD (" + Text(column) + u" VYR.ST_RASTER NULL)", column);
}

// A DELETE, not a TRUNCATE: the rows go within the current transaction and come back on a
// rollback. A null or empty name is no error and deletes nothing.
int db_table_delete(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  if (!table || !table[0]) return 0;
  if (int rc = db_ddl_name_check(table)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + Text(table));
  if (rc == 0) rc = c.execute();
  // Emptying a table that has no rows is success.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_delete(): \n%U\n%U.\n", inst->common.xerr.message,
                     inst->common.xerr.text);
  return rc;
}

// Describes a select of the column without fetching a row. False also stands for any failure, such
// as a missing table or column, so it does not prove that the column has another type.
bool S_column_is_long_raw(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return false;
  try {
    const std::u16string sql = u"SELECT " + std::u16string(column) + u" FROM " + std::u16string(table);
    DB_VYA vya;
    db_vya_init(inst, &vya);
    int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
    if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
    DB_VYA_COLUMN described{};
    if (rc == 0) rc = db_vya_describe_column(&vya, &described, 1);
    db_vya_free(&vya);
    return rc == 0 && described.type == SQLT_LBI;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The select must give the LONG RAW first and the integer row id second. `write` gets each value
// that is not null, in one buffer reused from row to row, so it must copy what it wants to keep; a
// non-zero result stops the copy and is returned as it is. `bind` may be empty when the select has
// no markers.
int db_long_raw_copy_rows(DB_INSTANCE* inst, const std::u16string& select,
                          const std::function<int(int64_t row_id, std::vector<uint8_t>& value)>& write,
                          const std::function<int32_t(DB_VYA* select)>& bind, uint32_t kPiece) {
  constexpr int32_t kMorePieces = 99, kNoMoreRows = 1403;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 2;
  vya.bind_count = 2;  // a lineage's two markers at most
  int16_t ind = 0;
  int64_t row_id = 0;
  // Oracle's error is fetched before db_vya_free, while the statement still has it, and only when
  // no earlier error is recorded, so that the first cause survives.
  const auto failed = [&] {
    if (inst->common.xerr.dbms_code == 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
    }
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  };
  // The value is defined with no buffer and length 0, which leaves its memory to be supplied piece
  // by piece during the fetch.
  if (db_vya_prepare_stmt(&vya, select.c_str()) != 0 ||
      db_vya_define_by_pos(&vya, 1, nullptr, 0, SQLT_LBI, &ind, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 2, &row_id, sizeof row_id, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      (bind && bind(&vya) != 0))
    return failed();
  // Executed without a row; each row is then fetched on its own, its value piece by piece.
  if (int32_t rc = db_vya_execute_stmt(&vya, 0, kExecDefault); rc != 0 && rc != kNoMoreRows) return failed();
  try {
    std::vector<uint8_t> value;
    for (;;) {
      value.clear();
      ind = 0;
      int32_t rc = db_vya_fetch(&vya, 1);
      if (rc == kNoMoreRows) break;
      // Each round adds room for one piece, fetches into it and cuts the buffer to what arrived.
      // With pieces of 1000 a value of 2500 grows to 1000, 2000, then 3000 cut to 2500. The
      // address is taken after the resize, which may move the buffer.
      while (rc == kMorePieces) {
        const size_t have = value.size();
        value.resize(have + kPiece);
        uint32_t length = kPiece;
        if (db_vya_set_piece(&vya, value.data() + have, length, &ind, &length, nullptr) != OCI_SUCCESS) return failed();
        rc = db_vya_fetch(&vya, 1);
        value.resize(have + std::min<uint32_t>(length, kPiece));
      }
      if (rc != 0) return failed();
      // A null value is passed over, so `write` is not called for that row.
      if (ind == -1) continue;
      if (int w = write(row_id, value)) {
        db_vya_free(&vya);
        return w;
      }
    }
  } catch (const std::bad_alloc&) {
    db_vya_free(&vya);
    return QO_OUT_OF_MEMORY;
  }
  db_vya_free(&vya);
  return 0;
}

// `update` has one marker, the value, which is bound whole; its length goes out as an int32_t,
// hence the limit. The row to change must be fixed in the statement's own text.
int db_long_raw_update(DB_INSTANCE* inst, const std::u16string& update, std::vector<uint8_t>& value) {
  if (value.size() > size_t(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  int32_t rc = db_vya_prepare_stmt(&vya, update.c_str());
  if (rc == 0) rc = db_vya_bind_by_pos(&vya, 1, value.data(), int32_t(value.size()), SQLT_LBI, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  // Read before the statement is freed, and only if no error is recorded yet.
  if (rc != 0 && inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

extern "C" {

// The Oracle back-end has no such indexes to make.
int DB_add_objectid_pkcluster_xmlindex(DB_INSTANCE* inst, DB_REGINFO*, const VYRWCHAR*, int32_t, const VYRWCHAR* const*,
                                       const VYRWCHAR*) {
  // The other arguments are not looked at.
  return inst ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
