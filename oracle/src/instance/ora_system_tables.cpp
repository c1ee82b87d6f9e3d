// The catalogue tables of the admin schema: each made by its DDL and granted for reading,
// each tested by a probe of the columns the current release needs.
#include <string>
#include <vector>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_release.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_block_outcome.h"
#include "registry/ora_registered_columns.h"
#include "statement/ora_cursor.h"
#include "vyr/common/cursor.h"
#include "registry/ora_registration_scan.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_error.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"



extern "C" {

using namespace vyr::ora;

// No coordinate-system table and no geometry-columns view on Oracle.
int DB_instance_csys_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  // The storage settings have no parameter name because nothing here reads them; the two stubs
  // after this one answer the same way, 0 for a real instance and an error for a null one.
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_instance_csys_table_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_geocol_view_create(DB_INSTANCE* inst, int) { return inst ? 0 : QO_INVALID_POINTER; }

// This and the next five functions only choose the catalogue table; db_catalogue_create does the
// work and its result is handed on unchanged. A table that needs a step of its own, such as an
// extra index, sequence or first row, has its steps written out further down instead.
int DB_instance_layers_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatLayers, st);
}
int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatSpatialRefs, st);
}
int DB_instance_geocol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatGeometryColumns, st);
}
int DB_instance_metadata_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatMetadata, st);
}
int DB_instance_rascol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatRasterColumns, st);
}
int DB_instance_vyrlocators_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return db_catalogue_create(inst, kCatLocators, st);
}

// The steps are spelled out here because an index goes between the table and its grant. Oracle
// commits each DDL statement as it runs, so a grant that fails leaves the table and its index in
// place.
int DB_instance_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The storage clauses are checked before the first DDL statement, so a refused clause leaves
  // nothing behind in the schema.
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  if (int32_t rc = db_catalogue_ddl(inst, db_catalogue_table_ddl(inst, kCatTableRegistry, st))) return rc;
  // The owner index only speeds up the view lookups: the table stands without it.
  db_execute_immediate(inst, u"CREATE INDEX OWNER_MVV_IX on table_registry(owner,imv_view_name)", 0,
                       kExecEndsTransaction);
  // The grant alone decides the answer from here on, since the result of the index statement is
  // not kept.
  return db_catalogue_grant(inst, kCatTableRegistry);
}

// Makes server_config, grants it to PUBLIC as its catalogue entry says, and then, for a schema
// other than VYR, gives the VYR user write access. Each of the first two steps logs its own error,
// so the log tells a missing table from a missing grant.
int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  if (int32_t rc = db_catalogue_ddl(inst, db_catalogue_table_ddl(inst, kCatServerConfig, st))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_svr_config_tables_create()::\n\t Error creating server_config table: %d\n", rc);
    return rc;
  }
  if (int32_t rc = db_catalogue_grant(inst, kCatServerConfig)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_svr_config_tables_create()::\n\t Error GRANT permission on server_config table to "
                     "PUBLIC: %d\n",
                     rc);
    return rc;
  }
  // The engine's own user maintains the settings of every schema's instance.
  if (inst->admin_schema == u"VYR") return 0;
  // Reached only when the admin schema is not VYR: there the table belongs to another user, and
  // VYR needs the four rights by name. In its own schema VYR owns the table and needs no grant.
  return db_catalogue_commit(inst, u"GRANT SELECT, UPDATE, INSERT, DELETE ON " + db_catalogue_admin_named(inst, u"server_config") + u" TO VYR");
}

// Order matters here: the table, then its id sequence, then the grants, with the routine made
// before EXECUTE on it is granted. The result of the table statement is dropped, so the sequence
// is the first step that can end the call.
int DB_instance_instances_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  // An existing table is no failure here: the sequence after it answers -901 then.
  db_execute_immediate(inst, db_catalogue_table_ddl(inst, kCatInstances, st).c_str(), 0, kExecEndsTransaction);
  // The largest number given to the sequence is 4294967295, that is 2^32 - 1, which a signed
  // 32-bit integer cannot hold. DB_sp_instances_def_insert therefore draws its id into an int64_t.
  const std::u16string sequence = inst->admin_schema + u".INSTANCE_ID_GENERATOR";
  // A failure here returns before any grant, so a second run over an existing sequence does not
  // repeat the grants or the routine below.
  if (int32_t rc = db_shared_state_store().sequence_create(inst, sequence, 1, 1, 4294967295LL, false, 1)) return rc;
  // Readers only: the rows are written through the definer-rights instances_util, so no
  // user can plant a schema name that administrators' DDL would later run on.
  if (int32_t rc = db_catalogue_grant(inst, kCatInstances)) return rc;
  // The stamps, which every registering user moves, through the owner's routine.
  if (int32_t rc = db_catalogue_ddl(inst, db_sql_object_text(inst, "set_instance_last_modified"))) return rc;
  return db_catalogue_commit(inst,
                             u"GRANT EXECUTE ON " + db_catalogue_admin_named(inst, u"set_instance_last_modified") +
                                 u" TO PUBLIC");
}

// Creates VERSION, writes its single row from the release record, opens it for reading and
// commits. It runs the DDL through a VYA of its own rather than db_catalogue_ddl, so that a name
// already taken can be answered apart from other failures.
int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* release,
                                     const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst || !release) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  const std::u16string table = db_catalogue_admin_named(inst, u"VERSION");
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, db_catalogue_table_ddl(inst, kCatRelease, st).c_str());
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_create_release_table() OCI Prepare Error(%d).\n",
                     rc);
    // Every way out after db_vya_init frees the VYA first; a new early return has to do the same.
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  rc = db_vya_execute_stmt(&vya, 1, kExecEndsTransaction);
  // The Oracle code is taken from the VYA, so it must be read before the free on the next line.
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  // ORA-955 means the name is already used by an object. It is answered without a log line and
  // before the insert, so the row of an existing table is left as it was.
  if (ora == 955) return QO_NAME_IN_USE;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_create_release_table() OCI execute Error(%d).\n",
                     ora);
    return QO_DB_IO_ERROR;
  }
  // The same variable serves the second statement, so it is initialised again after the free.
  db_vya_init(inst, &vya);
  // Six binds for the six placeholders of the INSERT below; a column added there needs this count,
  // the placeholder list and db_release_row_bind_execute changed together.
  vya.bind_count = 6;
  rc = db_vya_prepare_stmt(&vya, (u"INSERT INTO " + table +
                                  u" (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES (:major, "
                                  u":minor, :bugfix, :description, :release, :vyrsvr_rel_low)")
                                     .c_str());
  if (rc == 0) rc = db_release_row_bind_execute(&vya, release);
  db_vya_free(&vya);
  if (rc != 0) return QO_DB_IO_ERROR;
  // A GRANT is DDL, and Oracle commits the open transaction when it runs one, so the inserted row
  // is not left pending behind it.
  if ((rc = db_catalogue_commit(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC")) != 0) return rc;
  return db_commit(inst);
}

int DB_instance_release_table_drop(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_catalogue_ddl(inst, u"DROP TABLE " + db_catalogue_admin_named(inst, u"VERSION"));
}

// The probe names all six columns that the INSERT of the create function fills, so a VERSION table
// that lacks one of them does not pass for a current one.
int DB_instance_release_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string table = db_catalogue_admin_named(inst, u"VERSION");
  if (int32_t rc = db_table_describe_probe(inst, u"major,minor,bugfix,release,description,vyrsvr_rel_low", table))
    return rc;
  // A test that succeeds also writes: the read grant is given again, and a failure of that grant
  // becomes the answer even though the table is there.
  return db_catalogue_commit(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC");
}

int DB_instance_layers_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t rc = db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"layers"));
  // Only the missing table gets the layers table's own code; any other result, 0 included, passes
  // through as the probe gave it.
  return rc == QO_TABLE_NOEXIST ? QO_LAYERS_TABLE_MISSING : rc;
}

// Besides its answer this leaves a bit mask in inst->sref_upgrade_flags, which
// DB_instance_spatial_ref_table_upgrade reads to build its ALTER TABLE. The upgrade depends on
// this test having run first on the same instance.
int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Cleared first, so that bits from an earlier test of the same instance do not ask for columns
  // that are there by now.
  inst->sref_upgrade_flags = 0;
  const std::u16string table = db_catalogue_admin_named(inst, u"spatial_references");
  // The bits must agree with the ones the upgrade tests. A table that has description but neither
  // of the others gets 4 | 8 = 12, and the upgrade then adds object_flags and, for bit 8, the
  // three tolerance columns xycluster_tol, zcluster_tol and mcluster_tol.
  const struct {
    const char16_t* column;
    int32_t flag;
  } probes[] = {{u"description", 2}, {u"object_flags", 4}, {u"xycluster_tol", 8}};
  int32_t rc = 0;
  for (const auto& p : probes) {
    // A missing column only sets its bit and the loop goes on, so one pass finds all the gaps; any
    // other error ends the test at once.
    rc = db_table_probe(inst, p.column, table);
    if (rc == QO_COLUMN_NOEXIST)
      inst->sref_upgrade_flags |= p.flag;
    else if (rc != 0)
      return rc;
  }
  return rc;
}

int DB_instance_geocol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT * FROM " + db_catalogue_admin_named(inst, u"geometry_columns")).c_str());
  // Zero iterations with the describe mode ask the DBMS for the shape of the result without
  // fetching rows, so the cost does not grow with the table.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  DB_VYA_COLUMN column{};
  // Describing the first column as well shows that the select list can really be read, not just
  // that the statement was accepted.
  if (rc == 0) rc = db_vya_describe_column(&vya, &column, 1);
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  if (rc == 0) return 0;
  // ORA-942 is what Oracle answers both for a table that is not there and for one this user may
  // not see, so the two cases look alike to the caller.
  return ora == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

int DB_instance_metadata_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t rc = db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"metadata"));
  // When metadata is missing, db_catalogue_migrate is called with the name vyrmetadata and its
  // result becomes the answer. This test can therefore do more than read, and a caller should not
  // treat it as a plain query.
  return rc == QO_TABLE_NOEXIST ? db_catalogue_migrate(inst, kCatMetadata, u"vyrmetadata", u"value") : rc;
}

int DB_instance_rascol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Probes srid rather than any column, so a raster_columns table without it fails the test
  // although the table exists.
  return db_table_probe(inst, u"srid", db_catalogue_admin_named(inst, u"raster_columns"));
}

int DB_instance_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // imv_view_name is one of the two columns under the OWNER_MVV_IX index, so a registry that
  // passes this test has what that index needs.
  return db_table_probe(inst, u"imv_view_name", db_catalogue_admin_named(inst, u"table_registry"));
}

int DB_instance_column_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The star accepts any set of columns: only the presence of the table is tested here.
  return db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"column_registry"));
}

int DB_instance_vyrlocators_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t rc = db_table_probe(inst, u"type", db_catalogue_admin_named(inst, u"locators"));
  // Handled as for metadata, with vyrlocators as the other name; a locators table that is there
  // but has no type column is not migrated, its error is returned.
  return rc == QO_TABLE_NOEXIST ? db_catalogue_migrate(inst, kCatLocators, u"vyrlocators", u"*") : rc;
}

int DB_instance_svr_config_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_probe(inst, u"prop_name", db_catalogue_admin_named(inst, u"SERVER_CONFIG"));
}

int DB_instance_instances_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The name is fixed to the VYR schema, whatever the admin schema of this instance, just as
  // DB_sp_instances_def_insert writes its row through VYR's package.
  return db_table_probe(inst, u"time_last_modified", u"VYR.instances");
}

// The column registry, filled from every registered table as the DBMS describes it; a
// failed grant or filling drops the table again, keeping the failure's error.
int DB_instance_column_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  if (int32_t rc = db_catalogue_ddl(inst, db_catalogue_table_ddl(inst, kCatColumnRegistry, st))) return rc;
  const std::u16string table = db_catalogue_admin_named(inst, u"column_registry");
  // The grant's result feeds the loop condition: if it fails, the scan is never started and the
  // code falls through to the drop at the end.
  int32_t rc = db_catalogue_grant(inst, kCatColumnRegistry);
  DB_REGINFO reg{};
  std::vector<DB_COLUMN_REGINFO> rows;
  // The scan is opened with start 1 and continued with 0. With two registered tables the calls are
  // 1, 0, 0, and the third answers QO_NO_MORE_ROWS, which is turned into 0 because it is the
  // normal end.
  for (int32_t start = 1; rc == 0; start = 0) {
    rc = DB_registration_scan(inst, start, &reg);
    if (rc == QO_NO_MORE_ROWS) {
      rc = 0;
      break;
    }
    if (rc != 0) break;
    rc = db_registered_column_rows(inst, &reg, nullptr, 0, &rows);
    if (rc != 0) {
      // The table is named as owner.table in the message, since one table that cannot be read
      // stops the whole filling and the administrator has to find it.
      const std::u16string name = std::u16string(reg.owner) + u"." + reg.table_name;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Table %U either does not exist or cannot be accessed by the VYR user account.\nIf the table "
                       "exists, grant select privileges on the table to the VYR user.\nIf the table does not exist, "
                       "either recreate it or remove the references from %U.TABLE_REGISTRY using the vyrtable -o "
                       "delete administration tool.\nThe upgrade process can not continue until you have resolved "
                       "this problem.\n",
                       name.c_str(), inst->admin_schema.c_str());
      break;
    }
    // A table that yields no rows is passed over without ending the scan; a failed insert ends it
    // through the loop condition.
    if (!rows.empty()) rc = DB_column_registry_def_direct_insert(inst, rows.data(), int32_t(rows.size()));
  }
  // All ways out of the loop meet here, so the scan is released after success and failure alike,
  // and before the table is dropped.
  db_registration_scan_free(inst);
  if (rc != 0) db_catalogue_drop_made(inst, table);
  return rc;
}

// The instance's row, written through the definer-rights instances_util: PUBLIC may only
// read INSTANCES. A user-schema instance whose owner has registrations in another
// instance is refused (-561).

int DB_sp_instances_def_insert(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The VYR instance takes the fixed id 0 and skips both the ownership check and the sequence;
  // every other schema's instance goes through both.
  const bool master = inst->admin_schema == u"VYR";
  int64_t id = 0;
  if (!master) {
    int32_t others = 0;
    // Checked before the sequence is touched, so a refused instance uses up no id.
    if (int32_t rc = DB_instance_hasregdata_inother_instances(inst, &others)) return rc;
    if (others > 0) return QO_SCHEMA_REGISTERED_ELSEWHERE;
    if (db_shared_state_store().sequence_get_nextval(inst, u"VYR.INSTANCE_ID_GENERATOR", &id) != 0) return QO_FAILURE;
  }
  // One entry for each distinct placeholder, in the order of first appearance: id, name, status,
  // code, text. :sql_code and the others count once however often a PL/SQL block repeats them. The
  // type of the first entry must match the setter chosen below, INTEGER for VYR and INT64
  // otherwise.
  const vyr::common::CursorParam params[] = {{master ? DB_CT_INTEGER : DB_CT_INT64, 0},
                                             {DB_CT_NSTRING, 32},
                                             {DB_CT_INTEGER, 0},
                                             {DB_CT_INTEGER, 0, vyr::common::ParamDirection::kOutput},
                                             {DB_CT_NSTRING, 512, vyr::common::ParamDirection::kOutput}};
  OraCursor c;
  // The block catches every exception itself and returns it in :sql_code and :error_string. A
  // procedure that fails therefore still leaves execute() with 0, and only the output values tell.
  int32_t rc = c.prepareCall(inst, nullptr,
                             u"BEGIN /* Wendal plsql */ VYR.instances_util.insert_instances (:instance_id,"
                             u":instance_name,:status); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS "
                             u"THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;",
                             params, false);
  if (rc == 0) rc = master ? c.setInt(1, 0, 0) : c.setInt64(1, 0, id);
  if (rc == 0) rc = c.setWString(2, 0, inst->admin_schema.c_str());
  if (rc == 0) rc = c.setInt(3, 0, 1);
  if (rc == 0) rc = c.execute();
  // This covers failures of the call itself, such as a bind or a block that does not compile;
  // errors raised inside the procedure are dealt with below.
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t code = 0;
  // Room for the 512 characters declared for the output parameter and a closing null.
  VYRWCHAR text[513] = {};
  if (db_block_failed(c, 4, &code, text, 513)) {
    // The length is passed in bytes: the view ends at the first null and each character takes two,
    // so a text of 10 characters gives 20.
    return db_stored_procedure_result(inst, int32_t(code),
                                      "Error executing stored procedure VYR.instances_util.insert_instances", text,
                                      int32_t(std::u16string_view(text).size() * 2));
  }
  // Only a block that reported success is committed.
  return db_commit(inst);
}

// The archives table: one row per archiving registration and its history table.
int DB_instance_archives_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  // The texts are looked at only once the record's state says they were filled; a null record, an
  // unfilled one or an empty text each leads to the fixed clause.
  const bool read = st && st->state >= DB_SYSTAB_STORAGE_FILLED;
  const std::u16string table_clause =
      read && st->text[DB_SYSTAB_B_STORAGE][0] ? std::u16string(st->text[DB_SYSTAB_B_STORAGE]) : u"PCTFREE 0 INITRANS 4";
  // The one index clause is used twice below, for the primary key's index and for the unique
  // key's.
  const std::u16string index_clause = read && st->text[DB_SYSTAB_B_INDEX_USER][0]
                                          ? std::u16string(st->text[DB_SYSTAB_B_INDEX_USER])
                                          : u"PCTFREE 0 INITRANS 4 NOLOGGING";
  const std::u16string table = db_make_archives_table_name(inst), registry = db_make_registration_table_name(inst);
  // The keys carry the rules: a registration has at most one archive row, and a history table
  // belongs to only one archive. Both ids must exist in the registry, so that table has to be made
  // first, and without ON DELETE CASCADE a registration still named here cannot be deleted.
  const std::u16string sql =
      u"CREATE TABLE " + table +
      u"  (archiving_regid INTEGER NOT NULL, history_regid   INTEGER NOT NULL, from_date       NVARCHAR2(32) NOT "
      u"NULL, to_date         NVARCHAR2(32) NOT NULL, archive_date    INTEGER NOT NULL, archive_flags   INTEGER NOT "
      u"NULL, CONSTRAINT archives_pk  PRIMARY KEY (archiving_regid) USING INDEX " +
      index_clause + u", CONSTRAINT archives_uk  UNIQUE (history_regid) USING INDEX " + index_clause +
      u", CONSTRAINT archives_fk1 FOREIGN KEY (archiving_regid)   REFERENCES " + registry +
      u" (registration_id), CONSTRAINT archives_fk2 FOREIGN KEY (history_regid)   REFERENCES " + registry +
      u" (registration_id)) " + table_clause;
  const int32_t rc = db_catalogue_ddl(inst, sql);
  // A table that is already there counts as success, so the call can be repeated and still renews
  // the grant.
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  return db_catalogue_commit(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC");
}

int DB_instance_archives_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_describe_probe(inst, u"*", db_make_archives_table_name(inst));
}

// The number collection the engine binds id lists as.
int DB_instance_system_multiset_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t rc = db_execute_immediate(inst, db_sql_object_text(inst, "VYRNUMTAB").c_str(), 0, kExecEndsTransaction);
  if (rc == 0)
    rc = db_execute_immediate(inst, (u"grant execute on " + inst->admin_schema + u".VYRNUMTAB TO PUBLIC").c_str(), 0,
                              kExecEndsTransaction);
  // rc holds the code of whichever of the two statements failed, since the grant runs only after
  // the type was made. The caller gets that code itself, while the error record pairs it with
  // QO_DB_IO_ERROR.
  if (rc != 0) {
    inst->common.xerr.code = QO_DB_IO_ERROR;
    inst->common.xerr.dbms_code = rc;
  }
  return rc;
}

int DB_instance_system_multiset_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Looks for the type under the admin schema, the same owner that the grant in the create
  // function names.
  return db_type_exists(inst, (inst->admin_schema + u".VYRNUMTAB").c_str());
}

// The shared state lives in the DBMS when the process rows' table is there.
int DB_instance_has_dbs_tables(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // This one table stands for the whole set; no other table of the shared state is probed.
  return db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"process_information"));
}

}  // extern "C"
