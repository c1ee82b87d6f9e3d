// The connection's keyset table: made once (in the user's schema, else by the admin
// schema's keyset_util), ids handed out in order, a keyset's rows deleted by id, and the
// table dropped. Only the connection's own keyset table is ever dropped: the drop runs
// with the admin schema's rights when keyset_util made the table.
#include <algorithm>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

// The storage clause of the table: none set here, so the DBMS default. It travels as a
// bind, never inside the block's text.
constexpr char16_t kKeysetStorage[] = u" ";

// One named bind: a non-null text is bound as a terminated string, otherwise number is bound as an
// integer. Both are plain addresses, so what they point to has to stay alive until keyset_block
// has run the block.
struct KeysetBind {
  const char* name;
  const std::u16string* text;  // or
  int32_t* number;
};

// Runs a block with its binds: 0, or Oracle's code (-51 when it could not be prepared
// or bound, the DBMS error kept).
int32_t keyset_block(DB_INSTANCE* inst, const std::u16string& sql, std::initializer_list<KeysetBind> binds,
                     int32_t* ora) {
  *ora = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = int32_t(binds.size());
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  for (const KeysetBind& b : binds) {
    // A failed prepare also leaves the loop here, before the first bind, so the single check after
    // the loop covers both steps.
    if (rc != 0) break;
    // The length is in bytes and takes in the terminator that SQLT_STR relies on: a 10-character
    // name is passed as (10 + 1) * 2 = 22.
    if (b.text)
      rc = db_vya_bind_by_name(&vya, b.name, const_cast<char16_t*>(b.text->c_str()),
                               int32_t((b.text->size() + 1) * 2), SQLT_STR, nullptr, nullptr);
    else
      rc = db_vya_bind_by_name(&vya, b.name, b.number, sizeof(int32_t), SQLT_INT, nullptr, nullptr);
  }
  if (rc != 0) {
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  // A failure while running is reported through *ora while the return value stays 0, so callers
  // have to test both. An error without a code is turned into 1, which keeps *ora nonzero for
  // every failed run.
  if (rc != 0) {
    DB_OCI_ERROR e;
    // The error is taken from the statement, so this has to come before db_vya_free.
    db_vya_get_error(&e, &vya);
    *ora = e.code ? e.code : 1;
  }
  db_vya_free(&vya);
  return 0;
}

// The second entry prints what the instance's xerr holds, so this has to be called before another
// statement or a clear replaces it.
void keyset_log_failure(DB_INSTANCE* inst, const char* what, const std::u16string& name, int32_t ora) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to %s keyset table %U, error = %d.\n ", what, name.c_str(),
                   ora);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n ", inst->common.xerr.dbms_code,
                   inst->common.xerr.message, inst->common.xerr.text);
}

// Records a table that now exists. by_package is kept with the name because delete and remove
// choose their block by it: 1 goes through keyset_util, 0 works on the table directly.
void keyset_made(DB_INSTANCE* inst, const std::u16string& name, int32_t by_package) {
  inst->keyset_table = name;
  inst->keyset_ids.clear();
  inst->keyset_next = 1;
  inst->keyset_by_package = by_package;
}

}  // namespace

extern "C" {

int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  // One table per connection: a repeated call creates nothing and hands back the recorded name.
  // The caller's buffer has to hold the 226 characters that each copy is limited to.
  if (!inst->keyset_table.empty()) {
    vyr::core::wcopy(name, 226, inst->keyset_table.c_str());
    return 0;
  }
  const std::u16string user = db_connected_user(inst);
  const std::u16string table = db_make_keyset_table_name(inst, user.c_str());
  const std::u16string storage = kKeysetStorage;
  int32_t ora = 0;
  // DDL takes no bind variables, so the block receives the name and the storage clause as binds
  // and joins them into the CREATE TABLE text itself before EXECUTE IMMEDIATE.
  int32_t rc = keyset_block(
      inst,
      u"DECLARE sqlstmt CLOB; tname   VARCHAR2(256); BEGIN /* Wendal plsql */ tname  := :table_name; sqlstmt "
      u":='CREATE TABLE '|| tname ||'(KEYSET_ID INTEGER NOT NULL,';sqlstmt :=sqlstmt||'LONG_VAL\tINTEGER,STR_VAL\t\t"
      u"VARCHAR2(256),DBL_VAL\t\tFLOAT(64),';sqlstmt :=sqlstmt||'DATE_VAL\tDATE ) ';sqlstmt :=sqlstmt||:storage;"
      u"EXECUTE IMMEDIATE TO_CHAR(sqlstmt); EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; END; ",
      {{":table_name", &table, nullptr}, {":storage", &storage, nullptr}}, &ora);
  // A block that could not be prepared or bound ends the call here; only an Oracle error from
  // running it leads on to the admin schema's package.
  if (rc != 0) return rc;
  if (ora == 0) {
    keyset_made(inst, table, 0);
    vyr::core::wcopy(name, 226, table.c_str());
    return 0;
  }
  keyset_log_failure(inst, "create", table, ora);
  // The user may not create tables in its own schema: the admin schema's package makes it there.
  const std::u16string bare = db_make_keyset_table_name(inst, nullptr);
  rc = keyset_block(inst,
                    u"DECLARE tname   VARCHAR2(256); user    VARCHAR2(64); dbtune_str_param  NCLOB;BEGIN /* Wendal "
                    u"plsql */ tname := :table_name; user  := :user_name; dbtune_str_param := :dbtune_str_param;" +
                        inst->admin_schema +
                        u".keyset_util.create_keyset_table(tname,user, dbtune_str_param);EXCEPTION WHEN OTHERS THEN "
                        u"RAISE; END; ",
                    {{":table_name", &bare, nullptr}, {":user_name", &user, nullptr},
                     {":dbtune_str_param", &storage, nullptr}},
                    &ora);
  if (rc != 0) return rc;
  if (ora != 0) {
    keyset_log_failure(inst, "create", bare, ora);
    return QO_KEYSET_CREATE_FAILED;
  }
  // The table lies in the admin schema, so the name is stored qualified: schema ADM and table KS_5
  // give ADM.KS_5. The later delete and drop blocks receive this stored form.
  keyset_made(inst, inst->admin_schema + u"." + bare, 1);
  vyr::core::wcopy(name, 226, inst->keyset_table.c_str());
  return 0;
}

// Ids are counted in memory without a database call: after a create, three calls give 1, 2 and 3.
// Each id is remembered so that a delete can tell whether there may be rows at all.
int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  if (inst->keyset_table.empty()) return QO_NOT_SET_UP;
  *id = inst->keyset_next++;
  inst->keyset_ids.push_back(*id);
  return 0;
}

int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->keyset_table.empty()) return QO_NOT_SET_UP;
  // With no id outstanding the call succeeds without a round trip. An id that is not in the list
  // still runs the DELETE as long as another one is outstanding.
  if (inst->keyset_ids.empty()) return 0;
  // A table name cannot be a bind in a DELETE, so the direct form builds the statement with
  // dbms_sql and binds only the id. Its cursor is closed on the normal path and in the exception
  // handler, which then raises the error again.
  const std::u16string sql =
      inst->keyset_by_package
          ? u"DECLARE tabname    VARCHAR2(256);keyset_id  INTEGER;sqlstmt    VARCHAR2(1024); BEGIN /* Wendal plsql "
            u"*/ tabname := :table_name;keyset_id := :keyset_id;" +
                inst->admin_schema +
                u".keyset_util.delete_keyset(tabname,keyset_id);EXCEPTION WHEN OTHERS THEN RAISE; END; "
          : u"DECLARE tabname       VARCHAR2(256);key_id        PLS_INTEGER;cursor_id     INTEGER;cursor_status "
            u"INTEGER;/* Wendal plsql */ BEGIN tabname := :table_name;key_id := :keyset_id;cursor_id := "
            u"dbms_sql.open_cursor;dbms_sql.parse(cursor_id, 'DELETE FROM '||tabname||' WHERE keyset_id = "
            u":keyset_id', dbms_sql.native);dbms_sql.bind_variable(cursor_id, ':keyset_id', key_id);cursor_status := "
            u"dbms_sql.execute(cursor_id);dbms_sql.close_cursor(cursor_id);EXCEPTION WHEN OTHERS THEN "
            u"dbms_sql.close_cursor(cursor_id);RAISE;END; ";
  int32_t key = id, ora = 0;
  const std::u16string table = inst->keyset_table;
  if (int32_t rc = keyset_block(inst, sql, {{":table_name", &table, nullptr}, {":keyset_id", nullptr, &key}}, &ora))
    return rc;
  // The id stays in the list after a failure, so the same delete can be tried again.
  if (ora != 0) return QO_DB_IO_ERROR;
  auto at = std::find(inst->keyset_ids.begin(), inst->keyset_ids.end(), id);
  if (at != inst->keyset_ids.end()) inst->keyset_ids.erase(at);
  // Outside a user transaction the deletion is committed at once; inside one it is left to that
  // transaction's own end.
  if (!db_trans_in_user_trans(inst)) db_commit(inst);
  return 0;
}

int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  // Another table is never dropped here: with keyset_util that would be with the admin
  // schema's rights.
  if (inst->keyset_table.empty() ||
      !db_equal_table_names(inst, name, inst->keyset_table.substr(0, db_last_dot_outside_quotes(inst->keyset_table)),
                            inst->keyset_table.substr(db_last_dot_outside_quotes(inst->keyset_table) + 1)))
    return QO_KEYSET_DROP_FAILED;
  // Oracle commits around DDL. The autonomous transaction keeps that commit within the direct
  // block, so work pending in the caller's transaction is not committed by the drop.
  const std::u16string sql =
      inst->keyset_by_package
          ? u"DECLARE sqlstmt VARCHAR2(1024); tname   VARCHAR2(256); BEGIN /* Wendal plsql */ tname  := :table_name; " +
                inst->admin_schema + u".keyset_util.remove_keyset_table(tname);EXCEPTION WHEN OTHERS THEN RAISE; END; "
          : u"DECLARE PRAGMA AUTONOMOUS_TRANSACTION; sqlstmt VARCHAR2(1024); tname   VARCHAR2(256); BEGIN /* Wendal "
            u"plsql */ tname  := :table_name; sqlstmt :='DROP TABLE '||tname||'';EXECUTE IMMEDIATE sqlstmt; "
            u"EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; END; ";
  const std::u16string table = inst->keyset_table;
  int32_t ora = 0;
  if (int32_t rc = keyset_block(inst, sql, {{":table_name", &table, nullptr}}, &ora)) return rc;
  // The recorded name is kept when the drop fails, so a later call still passes the name check and
  // can try again.
  if (ora != 0) {
    keyset_log_failure(inst, "drop", table, ora);
    return QO_KEYSET_DROP_FAILED;
  }
  // An empty name is the mark for "not set up": from here on ids are refused and the next create
  // makes a new table, where keyset_made starts the count at 1 again.
  inst->keyset_table.clear();
  inst->keyset_ids.clear();
  inst->keyset_next = 0;
  return 0;
}

}  // extern "C"
