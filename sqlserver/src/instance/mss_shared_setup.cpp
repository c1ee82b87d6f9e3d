// The shared state's objects on SQL Server: the system id generators, the lock tables,
// the process rows and the change stamps, made and brought to the current layout by the
// installation, and checked when a server starts.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "instance/mss_shared_setup.h"
#include "shared_state/mss_sm_tables.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kNodenameUnits = 256;
constexpr int32_t kStandardStampRows = 6;

// A system id generator, the table whose highest id it follows, and its names in the
// messages of the creation and of the check.
struct SystemGenerator {
  int32_t id_type;
  const char16_t* table;  // null: the generator starts at 1
  const char16_t* column;
  bool wide;  // the maximum read as 64 bits
  const char* create_name;
  const char* check_name;
};

const SystemGenerator kGenerators[] = {
    {5, u"VYR_layers", u"layer_id", false, "LAYERS generator", "LAYERS GENERATOR"},
    {6, u"VYR_table_registry", u"registration_id", false, "REGISTRY generator", "REGISTRY GENERATOR"},
    {8, u"VYR_states", u"state_id", true, "STATE generator", "STATE GENERATOR"},
    {7, u"VYR_raster_columns", u"rastercolumn_id", false, "RASTER COLUMN generator", "RASCOL GENERATOR"},
    {9, u"VYR_versions", u"version_id", false, "VERSION generator", "VERSION GENERATOR"},
    {10, u"VYR_metadata", u"record_id", false, "METADATA generator", "METADATA GENERATOR"},
    {11, u"VYR_locators", u"locator_id", false, "LOCATOR sequence", "LOCATOR GENERATOR"},
    {12, nullptr, nullptr, false, "CONNECTION sequence", "CONNECTION GENERATOR"},
};

struct LockTable {
  const char16_t* name;
  int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  int (*upgrade)(DB_INSTANCE*);
};

const LockTable kLockTables[] = {
    {u"VYR_layer_locks", db_layer_locks_table_create, db_layer_locks_table_upgrade},
    {u"VYR_state_locks", db_state_locks_table_create, db_state_locks_table_upgrade},
    {u"VYR_table_locks", db_table_locks_table_create, db_table_locks_table_upgrade},
    {u"VYR_object_locks", db_object_locks_table_create, db_object_locks_table_upgrade},
};

std::u16string systab(const DB_INSTANCE* inst, std::u16string_view name) { return db_make_systab_name(inst, name); }

void dbms_error_lines(DB_INSTANCE* inst, int level) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, level, "DBMS error code: %d\n%U\n%U\n", static_cast<int>(x.dbms_code), x.message,
                   x.text);
}

// What the operator reads on standard error when the shared state is not usable.
void tell_operator(const std::string& object) {
  std::fprintf(stderr,
               "\nError locating Wendal system tables and stored procedures (%s).\nUpgrade the kwexstore using Brisko "
               "before starting pemvar. \n\n",
               object.c_str());
}

int count_rows(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view where, int32_t* count) {
  return db_fetch_int(inst, u"select count(*) from " + systab(inst, table) + std::u16string(where), count);
}

int xml_stamp_rows(DB_INSTANCE* inst, int32_t* count) {
  return count_rows(inst, u"VYR_tables_modified", u" where table_name = '" + db_name_fold_case(inst, u"VYR_xml_columns") + u"'",
                    count);
}

int create_generator(DB_INSTANCE* inst, const SystemGenerator& g) {
  int64_t start = 1;
  if (g.table) {
    const std::u16string sql = u"SELECT MAX(" + std::u16string(g.column) + u") FROM " + systab(inst, g.table);
    int64_t highest = 0;
    int rc = 0;
    if (g.wide) {
      rc = db_fetch_int64(inst, sql, &highest);
    } else {
      int32_t narrow = 0;
      rc = db_fetch_int(inst, sql, &narrow);
      highest = narrow;
    }
    if (rc != 0) return rc;
    start = highest + 1;
  }
  int rc = db_generator_init(inst, g.id_type, nullptr, nullptr, true, start);
  if (rc == 0 && g.id_type == 12) rc = db_grant_execute_to_public(inst, db_admin_owner(inst), u"VYR_get_primary_oid");
  return rc;
}

// The envelope of a layer lock takes 64-bit values from server version level 2 on.
int widen_layer_lock_envelope(DB_INSTANCE* inst) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  if (level < 2) return 0;
  const std::u16string table = systab(inst, u"VYR_layer_locks");
  int32_t is_bigint = 0;
  if (int rc = db_column_is_bigint(inst, u"minx", table, &is_bigint)) return rc;
  if (is_bigint) return 0;
  for (const char16_t* column : {u"minx", u"miny", u"maxx", u"maxy"})
    if (int rc = db_execute_immediate(inst, u"ALTER TABLE " + table + u" ALTER COLUMN " + column + u" BIGINT NULL",
                                      true, 1))
      return rc;
  return 0;
}

// Counts a shared table's rows, or creates it when it is missing (*made); a failure is
// logged with the DBMS error lines and returned.
int ensure_table(DB_INSTANCE* inst, const char16_t* table, int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*),
                 const DB_SYSTAB_STORAGE_CONFIG* st, int32_t* count, bool* made) {
  *made = false;
  int rc = count_rows(inst, table, u"", count);
  if (rc == QO_TABLE_NOEXIST) {
    if ((rc = create(inst, st)) == 0) {
      *made = true;
      return 0;
    }
    MUB_print_vyrerr(inst->common.log, 0, "ERROR in creating %U.\nError: %d\n", table, rc);
  } else if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "ERROR in testing %U's existence.\nError: %d\n", table, rc);
  }
  if (rc != 0) dbms_error_lines(inst, 0);
  return rc;
}

int lock_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  VYR_ERRLOG* log = inst->common.log;
  for (const LockTable& t : kLockTables) {
    int32_t count = 0;
    bool made = false;
    int rc = ensure_table(inst, t.name, t.create, st, &count, &made);
    if (rc != 0) return rc;
    if (made) continue;
    if (t.create == db_layer_locks_table_create) {
      if ((rc = widen_layer_lock_envelope(inst)) != 0) {
        dbms_error_lines(inst, 0);
        return rc;
      }
    }
    rc = db_probe_column(inst, u"lock_time", systab(inst, t.name));
    if (rc == QO_COLUMN_NOEXIST) rc = t.upgrade(inst);
    if (rc != 0) {
      MUB_print_vyrerr(log, 0, "ERROR in upgrading %U.\nError: %d\n", t.name, rc);
      dbms_error_lines(inst, 0);
      return rc;
    }
  }
  return 0;
}

}  // namespace

int db_process_information_table_check(DB_INSTANCE* inst, int32_t* mark) {
  *mark = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"select nodename from " + systab(inst, u"VYR_process_information"),
                          kCursorPrimary);
  if (rc == QO_COLUMN_NOEXIST) {
    *mark = 1;
    return QO_COLUMN_NOEXIST;
  }
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, &sizes, nullptr);
  if (rc == 0 && n > 0 && sizes[0] < kNodenameUnits) {
    *mark = 2;
    rc = QO_COLUMN_NOEXIST;
  }
  std::free(defs);
  std::free(sizes);
  return rc;
}

int db_process_information_table_upgrade(DB_INSTANCE* inst, int32_t mark) {
  const std::u16string table = systab(inst, u"VYR_process_information");
  if (mark == 1)
    return db_execute_immediate(inst,
                                u"ALTER TABLE " + table +
                                    u" ADD sysname NVARCHAR(32) NOT NULL DEFAULT N'UNKNOWN', nodename NVARCHAR(256) NOT "
                                    u"NULL DEFAULT N'UNKNOWN', xdr_needed VARCHAR(1) NOT NULL DEFAULT 'N', table_name "
                                    u"NVARCHAR(95) NOT NULL DEFAULT N'UNKNOWN'",
                                true, 1);
  if (mark != 2) return 0;
  int rc = db_execute_on(inst, inst->primary, u"SELECT table_name FROM " + table + u" WHERE 1 = 0", false);
  if (rc == QO_COLUMN_NOEXIST)
    rc = db_execute_immediate(inst, u"ALTER TABLE " + table + u" ADD table_name NVARCHAR(95) NOT NULL DEFAULT N'UNKNOWN'",
                              true, 1);
  if (rc != 0) return rc;
  return db_execute_immediate(inst, u"ALTER TABLE " + table + u" ALTER COLUMN nodename NVARCHAR(256) NOT NULL", true, 1);
}

int db_constraint_exists(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& schema,
                         const std::u16string& name, bool referential, bool* found) {
  *found = false;
  const std::u16string sql = u"SELECT COUNT(*) FROM " + database + u".INFORMATION_SCHEMA." +
                             (referential ? u"REFERENTIAL_CONSTRAINTS" : u"TABLE_CONSTRAINTS") +
                             u"        WHERE CONSTRAINT_CATALOG = ? AND CONSTRAINT_SCHEMA = ?        AND "
                             u"CONSTRAINT_NAME = ?";
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParams(inst, nullptr, sql, 3, pairs, true);
  if (rc == 0) rc = cursor.setWString(1, 0, database.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, schema.c_str());
  if (rc == 0) rc = cursor.setWString(3, 0, name.c_str());
  if (rc == 0) rc = cursor.executeQuery();
  int32_t count = 0;
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, &count);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "Error in checking referential integrity constraint. SQL: %U",
                     sql.c_str());
    return rc;
  }
  *found = count > 0;
  return 0;
}

// An older process table had a unique key over the server's process; rows of the same
// process must be allowed now.
int db_pinfo_drop_process_uk(DB_INSTANCE* inst) {
  const std::u16string database = vyr::core::wstr(inst->admin_database), owner = db_admin_owner(inst);
  bool found = false;
  if (db_constraint_exists(inst, database, owner, u"process_uk", false, &found) != 0 || !found) return 0;
  int rc = db_execute_immediate(inst,
                                u"ALTER TABLE " + systab(inst, u"VYR_process_information") +
                                    u" DROP CONSTRAINT process_uk",
                                true, 1);
  // Gone meanwhile: what was asked for holds.
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_shared_memory_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  VYR_ERRLOG* log = inst->common.log;
  const std::u16string procedure = systab(inst, u"VYR_get_primary_oid");
  for (const SystemGenerator& g : kGenerators) {
    if (db_generator_probe(inst, g.id_type, procedure)) continue;
    if (int rc = create_generator(inst, g)) {
      MUB_print_vyrerr(log, 0, "ERROR in creating %s.\nError: %d\n", g.create_name, rc);
      dbms_error_lines(inst, 0);
      return rc;
    }
  }
  if (int rc = lock_tables_create(inst, st)) return rc;

  struct Step {
    const char16_t* table;
    int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  };
  const Step steps[] = {{u"VYR_process_information", db_process_information_table_create},
                        {u"VYR_tables_modified", db_tables_modified_table_create},
                        {u"VYR_lineages_modified", db_lineages_modified_table_create}};
  for (const Step& s : steps) {
    int32_t count = 0;
    bool made = false;
    int rc = ensure_table(inst, s.table, s.create, st, &count, &made);
    if (rc != 0) return rc;
    if (made) continue;
    if (s.create == db_process_information_table_create) {
      int32_t mark = 0;
      if (db_process_information_table_check(inst, &mark) == QO_COLUMN_NOEXIST) {
        if (int up = db_process_information_table_upgrade(inst, mark))
          MUB_print_vyrerr(log, 0, "ERROR in altering %U.\nError: %d\n", s.table, up);
      }
      if ((rc = db_pinfo_drop_process_uk(inst)) != 0) {
        MUB_print_vyrerr(log, 0, "ERROR in disble constraint from %U.\nError: %d\n", s.table, rc);
        dbms_error_lines(inst, 0);
        return rc;
      }
    } else if (s.create == db_tables_modified_table_create) {
      int32_t xml = 0;
      if (count != kStandardStampRows || (rc = xml_stamp_rows(inst, &xml)) != 0 || xml != 1) {
        // Stamps of another layout are rebuilt: they only tell connections what moved.
        rc = db_execute_immediate(inst, u"DROP TABLE " + systab(inst, s.table), true, 1);
        if (rc == 0) rc = s.create(inst, st);
        if (rc != 0) {
          MUB_print_vyrerr(log, 0, "ERROR in creating %U.\nError: %d\n", s.table, rc);
          dbms_error_lines(inst, 0);
          return rc;
        }
      }
    }
  }
  return 0;
}

int DB_instance_shared_memory_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  VYR_ERRLOG* log = inst->common.log;
  const std::u16string procedure = systab(inst, u"VYR_get_primary_oid");
  for (const SystemGenerator& g : kGenerators)
    if (!db_generator_probe(inst, g.id_type, procedure)) {
      tell_operator(g.check_name);
      return QO_TABLE_NOEXIST;
    }
  // The object under test when a step fails, for the operator's message.
  std::u16string testing = u"VYR_process_information";
  int32_t mark = 0;
  int rc = db_process_information_table_check(inst, &mark);
  if (rc == QO_COLUMN_NOEXIST) {
    tell_operator("VYR_process_information");
    return QO_RELEASE_MISMATCH;
  }
  if (rc == 0) {
    testing = u"VYR_tables_modified";
    int32_t xml = 0;
    rc = xml_stamp_rows(inst, &xml);
    if (rc == 0 && xml != 1) {
      tell_operator(vyr::core::narrow(systab(inst, testing)));
      return QO_RELEASE_MISMATCH;
    }
  }
  for (size_t i = 0; rc == 0 && i < std::size(kLockTables); ++i) {
    testing = kLockTables[i].name;
    rc = db_probe_column(inst, u"lock_time", systab(inst, testing));
  }
  if (rc != 0) {
    if (rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST)
      tell_operator(vyr::core::narrow(testing));
    else
      MUB_print_vyrerr(log, 1, "ERROR in testing %U's existence.\nError: %d\n", testing.c_str(), rc);
    dbms_error_lines(inst, 1);
    return rc;
  }
  for (const char16_t* table : {u"VYR_tables_modified", u"VYR_lineages_modified"}) {
    vyr::odbc::CliCursor cursor;
    if ((rc = cursor.prepare(inst, nullptr, u"SELECT 1 FROM " + systab(inst, table), kCursorPrimary)) != 0) {
      MUB_print_vyrerr(log, 0, "DB_instance_shared_memory_exists parse error.\n");
      return rc;
    }
  }
  int32_t upgrade = 0;
  rc = db_generator_check_release(inst, true, &upgrade);
  if (rc != 0 || upgrade) {
    tell_operator("Object id generators");
    return rc != 0 ? rc : QO_RELEASE_MISMATCH;
  }
  return 0;
}

}  // extern "C"
