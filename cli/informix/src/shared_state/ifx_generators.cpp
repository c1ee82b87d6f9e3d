// A registration's id objects on Informix. The table, its routines and its open-ended row
// are made on the secondary connection, so that a registration's id table exists for every
// connection at once; the routines' texts are the resource files with the table's full
// name filled in.
#include "shared_state/ifx_generators.h"

#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_statement.h"
#include "shared_state/ifx_routine_calls.h"
#include "shared_state/ifx_routine_texts.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/raster_ids.h"
#include "vyr/common/backend.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/registry.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using std::u16string;

// Informix's answer for a routine that exists already.
constexpr int kRoutineExists = -673;
// The business table's storage text among a keyword's parameters.
constexpr int32_t kBusinessStorage = 0;

u16string decimal(int64_t v) { return vyr::core::widen(std::to_string(v)); }

struct IdObjects {
  u16string full;   // <database>:<owner>.i<n>
  u16string owned;  // <owner>.i<n>
  u16string bare;   // i<n>
  u16string get_ids;
  u16string return_ids;
};

IdObjects id_objects(const DB_REGINFO* r) {
  const int64_t n = r->registration_id;
  return {db_make_registration_object_name(u"i", n, r->database_name, r->owner),
          db_make_registration_object_name(u"i", n, nullptr, r->owner),
          db_make_registration_object_name(u"i", n, nullptr, nullptr),
          db_make_registration_routine_name(nullptr, r->owner, n, u"_get_ids"),
          db_make_registration_routine_name(nullptr, r->owner, n, u"_return_ids")};
}

// The table's storage: the business table's clause of the registration's keyword.
int storage_clause(DB_INSTANCE* inst, const DB_REGINFO* r, u16string* clause) {
  clause->clear();
  if (!r->config_keyword[0]) return 0;
  // The general read (DEFAULTS behind the keyword), kept by the connection.
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  int rc = vyr::common::db_dbtune_get_keyword(inst, r->object_flags, r->config_keyword, &keyword);
  if (rc == 0 && !keyword->own_rows) rc = QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc) return rc;
  const VYRWCHAR* text = vyr::common::db_dbtune_param_get_string(keyword, kBusinessStorage);
  if (text) *clause = text;
  // The keyword's text goes into DDL: only a storage clause, never a statement.
  return db_storage_clause_ok(*clause) ? 0 : QO_INVALID_PARAM_VALUE;
}

int create_routine(DB_INSTANCE* inst, const char* file, const u16string& name, const u16string& table) {
  const auto found = db_routine_texts().find(file);
  if (found == db_routine_texts().end()) return QO_INVALID_PARAM_VALUE;
  u16string text = vyr::core::widen(found->second);
  vyr::common::sql_resource_fill(&text, u"routine", name);
  vyr::common::sql_resource_fill(&text, u"id_table", table);
  const int rc = db_execute_ddlsql_secondary(inst, text, false, kKeepOpen);
  return rc == kRoutineExists ? 0 : rc;
}

}  // namespace

bool db_id_type_valid(int32_t* type) {
  if (*type == 1) *type = 2;
  return (*type >= 2 && *type <= 4) || *type > 1000;
}

int db_generator_create(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration, int64_t first) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (!db_id_type_valid(&id_type)) return QO_FAILURE;
  const IdObjects o = id_objects(registration);
  u16string clause;
  if (int rc = storage_clause(inst, registration, &clause)) return rc;
  u16string sql = u" CREATE TABLE " + o.owned +
                  u"    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT NULL,     "
                  u"last_id BIGINT,  PRIMARY KEY (id_type, num_ids, base_id) CONSTRAINT " +
                  o.bare + u"_pk)";
  if (!clause.empty()) sql += u" " + clause;
  int rc = db_execute_ddlsql_secondary(inst, sql, false, kCommitAfter);
  if (rc == QO_OBJECT_EXISTS) {
    // An existing table is used when it has the columns.
    const DB_XERR kept = inst->common.xerr;
    rc = db_execute_ddlsql_secondary(inst, u"SELECT id_type, base_id, num_ids, last_id from " + o.full, false,
                                     kCommitAfter);
    if (rc == QO_COLUMN_NOEXIST) inst->common.xerr = kept;
  }
  if (rc) return rc;
  if ((rc = create_routine(inst, "registration_get_ids", o.get_ids, o.full))) return rc;
  if ((rc = create_routine(inst, "registration_return_ids", o.return_ids, o.full))) return rc;
  rc = db_execute_ddlsql_secondary(inst,
                                   u"INSERT INTO " + o.full + u" (id_type, base_id, num_ids, last_id) VALUES      (" +
                                       decimal(id_type) + u", " + decimal(first) + u", -1, " + decimal(first) + u")",
                                   false, kCommitAfter);
  // The type's row is there already (the driver's state for a duplicate key or its number).
  if (rc == QO_UNIQUE_VIOLATION || rc == QO_OBJECT_EXISTS) rc = 0;
  if (rc) return rc;
  // The owner's id table is read and written through the routines alone.
  if (vyr::core::wequal_nocase(vyr::core::wstr(registration->owner), vyr::core::wstr(inst->current_user)))
    (void)db_execute_ddlsql_secondary(inst, u"REVOKE ALL ON " + o.full + u" FROM PUBLIC", false, kCommitAfter);
  return 0;
}

int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  const IdObjects o = id_objects(registration);
  // The registration's own table, whoever its owner.
  int rc = db_execute_ddlsql_secondary(inst, u"DELETE FROM " + o.full + u" WHERE id_type = " + decimal(id_type),
                                       true, kCommitDdl);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0 && rc != kNoRowTouched) return rc;
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepareAndExecute(inst, nullptr, u"SELECT COUNT(*) FROM " + o.full, vyr::odbc::kCursorAutonomous);
  int32_t left = 0;
  int ind = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, &left);
  if (int c = db_routine_finish(inst, cursor, rc)) return c;
  if (left > 0) return 0;
  int first_failure = 0;
  auto drop = [&](const u16string& sql, bool secondary) {
    const int r = secondary ? db_execute_ddlsql_secondary(inst, sql, true, kCommitDdl)
                            : db_execute_ddlsql(inst, sql, true, kCommitDdl);
    if (r != 0 && r != QO_TABLE_NOEXIST && r != kRoutineMissing && !first_failure) first_failure = r;
  };
  drop(u"DROP TABLE " + o.full, true);
  drop(u"DROP PROCEDURE " + o.get_ids, false);
  drop(u"DROP PROCEDURE " + o.return_ids, false);
  return first_failure;
}

std::u16string db_sequence_make_rowid_name(const DB_REGINFO* r) {
  return vyr::core::wstr(r->database_name) + u":" + vyr::core::wstr(r->owner) + u".R" +
         decimal(uint32_t(r->registration_id));
}

std::u16string db_sequence_make_raster_name(const QO_RASTERCOLUMN* c, int32_t kind) {
  if (kind != 1 && kind != 2) return u"";
  return vyr::core::wstr(c->database_name) + u":" + vyr::core::wstr(c->owner) + (kind == 1 ? u".VYR_RID_" : u".VYR_BID_") +
         decimal(uint32_t(c->rastercolumn_id));
}

int InformixSharedStateStore::registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  // Another user's missing generator stands: its owner makes it.
  if (!vyr::core::wequal_nocase(vyr::core::wstr(registration->owner), vyr::core::wstr(inst->current_user)))
    return QO_NOT_OWNER;
  // The ids start above the largest the table holds already: a table registered with
  // rows of its own never gets one of their ids again.
  const int64_t minimum = registration->minimum_id > 0 ? registration->minimum_id : 1;
  int64_t highest = 0;
  if (DB_registered_table_get_max_rowid(inst, registration, &highest) != 0) highest = 0;
  return db_generator_create(inst, 2, registration, highest + 1 > minimum ? highest + 1 : minimum);
}

namespace {

const vyr::cli::RasterIdPolicy& raster_id_policy() {
  static const vyr::cli::RasterIdPolicy policy = [] {
    vyr::cli::RasterIdPolicy p{};
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
      return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b)) ? 0 : 1;
    };
    p.current_database = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); };
    p.current_user = [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; };
    p.create = db_generator_create;
    p.drop = db_generator_clear_ids;
    return p;
  }();
  return policy;
}

}  // namespace

int InformixSharedStateStore::raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                                             int64_t (*start)(void* user, const QO_RASTERCOLUMN* column),
                                             void* user, int64_t* id) {
  return vyr::cli::db_raster_id_next(raster_id_policy(), *this, inst, column, band, start, user, id);
}

int InformixSharedStateStore::raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) {
  return vyr::cli::db_raster_ids_drop(raster_id_policy(), *this, inst, column, band);
}

}  // namespace vyr::informix
