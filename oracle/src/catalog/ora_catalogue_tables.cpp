// The catalogue tables of the admin schema: their DDL by the storage rule, the probes
// their exists tests share, and the DBTUNE table's own creation and test.
#include "catalog/ora_catalogue_tables.h"

#include <string>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {


constexpr const char16_t* kStorage40 =
    u"STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";

std::u16string table_clause_fixed() { return std::u16string(u"PCTFREE 5 PCTUSED 90 INITRANS 1 ") + kStorage40; }
std::u16string index_clause_fixed() { return std::u16string(u"PCTFREE 5 INITRANS 2 ") + kStorage40; }

bool configured(const DB_SYSTAB_STORAGE_CONFIG* st) { return st && st->state >= DB_SYSTAB_STORAGE_FILLED; }

std::u16string slot_text(const DB_SYSTAB_STORAGE_CONFIG* st, int slot) {
  return configured(st) ? std::u16string(st->text[slot]) : std::u16string();
}

struct TableDef {
  const char16_t* name;     // as the CREATE writes it; '.' first means qualified by the admin schema
  const char16_t* columns;  // columns and constraints; every "USING INDEX" takes the index clause
  const char16_t* grant;    // the object named in the grant, as name
  bool index_clause;
};

// The metadata's object_name is 160 wide with DBTUNE's clauses, 32 with the built-in.
constexpr const char16_t* kMetadataWidthMark = u"@W";

const TableDef& def(OraCatalogueTable t) {
  static const TableDef defs[kCatalogueTableCount] = {
      {u"layers",
       u"layer_id INTEGER NOT NULL, description NVARCHAR2(65) NULL, database_name NVARCHAR2(32) NULL, owner "
       u"NVARCHAR2(32) NOT NULL, table_name NVARCHAR2(160) NOT NULL, spatial_column NVARCHAR2(32) NOT NULL, eflags "
       u"INTEGER NOT NULL, layer_mask INTEGER NOT NULL, gsize1 FLOAT(64) NOT NULL, gsize2 FLOAT(64) NOT NULL, "
       u"gsize3 FLOAT(64) NOT NULL, minx FLOAT(64) NOT NULL, miny FLOAT(64) NOT NULL, maxx FLOAT(64) NOT NULL, maxy "
       u"FLOAT(64) NOT NULL, cdate INTEGER NOT NULL, layer_config NVARCHAR2(32) NULL, optimal_array_size INTEGER "
       u"NULL, stats_date INTEGER NULL, minimum_id INTEGER NULL, srid INTEGER NOT NULL, base_layer_id INTEGER NOT "
       u"NULL, minz FLOAT(64) DEFAULT NULL, minm FLOAT(64) DEFAULT NULL, maxz FLOAT(64) DEFAULT NULL, maxm "
       u"FLOAT(64) DEFAULT NULL, secondary_srid INTEGER NULL, CONSTRAINT layers_uk UNIQUE (layer_id) USING INDEX, "
       u"CONSTRAINT layers_pk PRIMARY KEY (owner, table_name, spatial_column) USING INDEX, CONSTRAINT layers_fk "
       u"FOREIGN KEY (srid) REFERENCES spatial_references (srid), CONSTRAINT layers_sfk FOREIGN KEY "
       u"(secondary_srid) REFERENCES spatial_references (srid)",
       u"layers", true},
      {u"spatial_references",
       u"srid INTEGER NOT NULL, description NVARCHAR2(64) NULL, auth_name NVARCHAR2(256) NULL, auth_srid INTEGER "
       u"NULL, falsex FLOAT(64) NOT NULL, falsey FLOAT(64) NOT NULL, xyunits FLOAT(64) NOT NULL, falsez FLOAT(64) "
       u"NOT NULL, zunits FLOAT(64) NOT NULL, falsem FLOAT(64) NOT NULL, munits FLOAT(64) NOT NULL, xycluster_tol "
       u"FLOAT(64) NULL, zcluster_tol FLOAT(64) NULL, mcluster_tol FLOAT(64) NULL, object_flags INTEGER NOT NULL, "
       u"srtext VARCHAR2(1024) NOT NULL, CONSTRAINT spatial_ref_ck1 CHECK (xyunits >= 1), CONSTRAINT "
       u"spatial_ref_ck2 CHECK (zunits >= 1), CONSTRAINT spatial_ref_ck3 CHECK (munits >= 1), CONSTRAINT "
       u"spatial_ref_pk PRIMARY KEY (srid) USING INDEX",
       u"spatial_references", true},
      {u"geometry_columns",
       u"f_table_catalog NVARCHAR2(32) NULL, f_table_schema NVARCHAR2(32) NOT NULL, f_table_name NVARCHAR2(160) NOT "
       u"NULL, f_geometry_column NVARCHAR2(32) NOT NULL, g_table_catalog NVARCHAR2(32) NULL, g_table_schema "
       u"NVARCHAR2(32) NOT NULL, g_table_name NVARCHAR2(160) NOT NULL, storage_type INTEGER NULL, geometry_type "
       u"INTEGER NULL, coord_dimension INTEGER NULL, max_ppr INTEGER NULL, srid INTEGER NOT NULL, CONSTRAINT "
       u"geocol_pk PRIMARY KEY (f_table_schema, f_table_name, f_geometry_column) USING INDEX, CONSTRAINT geocol_fk "
       u"FOREIGN KEY (srid) REFERENCES spatial_references (srid)",
       u"geometry_columns", true},
      {u"metadata",
       u"record_id INTEGER NOT NULL, object_name NVARCHAR2(@W) NOT NULL, object_owner NVARCHAR2(32) NOT NULL, "
       u"object_type INTEGER NOT NULL, class_name NVARCHAR2(32) NULL, property NVARCHAR2(32) NULL, prop_value "
       u"NVARCHAR2(255) NULL, description NVARCHAR2(65) NULL, creation_date DATE NOT NULL, CONSTRAINT metadata_pk "
       u"PRIMARY KEY (record_id) USING INDEX",
       u"metadata", true},
      {u"raster_columns",
       u"rastercolumn_id INTEGER NOT NULL, description NVARCHAR2(65) NULL, database_name NVARCHAR2(32) NULL, owner "
       u"NVARCHAR2(32) NOT NULL, table_name NVARCHAR2(160) NOT NULL, raster_column NVARCHAR2(32) NOT NULL, cdate "
       u"INTEGER NOT NULL, config_keyword NVARCHAR2(32) NULL, minimum_id INTEGER NULL, base_rastercolumn_id INTEGER "
       u"NOT NULL, rastercolumn_mask INTEGER NOT NULL, srid INTEGER NULL, CONSTRAINT rascol_uk UNIQUE "
       u"(rastercolumn_id) USING INDEX, CONSTRAINT rascol_pk PRIMARY KEY (owner, table_name, raster_column) USING "
       u"INDEX, CONSTRAINT rascol_fk FOREIGN KEY (srid) REFERENCES spatial_references (srid)",
       u"raster_columns", true},
      {u"table_registry",
       u"registration_id INTEGER NOT NULL, table_name NVARCHAR2(160) NOT NULL, owner NVARCHAR2(32) NOT NULL, "
       u"rowid_column NVARCHAR2(32) NULL, description NVARCHAR2(65) NULL, object_flags INTEGER NOT NULL, "
       u"registration_date INTEGER NOT NULL, config_keyword NVARCHAR2(32) NULL, minimum_id INTEGER NULL, "
       u"imv_view_name NVARCHAR2(32) NULL, CONSTRAINT registry_pk PRIMARY KEY (registration_id) USING INDEX, "
       u"CONSTRAINT registry_uk2 UNIQUE (table_name, owner) USING INDEX",
       u"table_registry", true},
      {u"column_registry",
       u"table_name NVARCHAR2(160) NOT NULL, owner NVARCHAR2(32) NOT NULL, column_name NVARCHAR2(32) NOT NULL, "
       u"vyr_type INTEGER NOT NULL, column_size INTEGER NULL, decimal_digits INTEGER NULL, description "
       u"NVARCHAR2(65) NULL, object_flags INTEGER NOT NULL, object_id INTEGER NULL, CONSTRAINT colregistry_pk "
       u"PRIMARY KEY (table_name, owner, column_name) USING INDEX",
       u"column_registry", true},
      {u"locators",
       u"locator_id INTEGER NOT NULL, name NVARCHAR2(32) NOT NULL, owner NVARCHAR2(32) NOT NULL, category "
       u"NVARCHAR2(32) NOT NULL, type INTEGER NOT NULL, description NVARCHAR2(64) NULL, CONSTRAINT locators_pk "
       u"PRIMARY KEY (locator_id) USING INDEX, CONSTRAINT locators_uk UNIQUE (name, owner) USING INDEX",
       u"locators", true},
      {u".dbtune",
       u"keyword NVARCHAR2(32) NOT NULL, parameter_name NVARCHAR2(32) NOT NULL, config_string NCLOB NULL, "
       u"CONSTRAINT dbtune_uk UNIQUE (keyword, parameter_name) USING INDEX",
       u".dbtune", true},
      {u".server_config",
       u"prop_name NVARCHAR2(32) NOT NULL, char_prop_value NVARCHAR2(512) NULL, num_prop_value INTEGER NULL, "
       u"CONSTRAINT server_config_uk UNIQUE (prop_name) USING INDEX",
       u".server_config", true},
      {u"instances",
       u"instance_id INTEGER NOT NULL UNIQUE, instance_name NVARCHAR2(32) NOT NULL, creation_date DATE NOT NULL, "
       u"status INTEGER, time_last_modified DATE DEFAULT SYSDATE, CONSTRAINT instances_pk PRIMARY KEY "
       u"(instance_name)",
       u"instances", false},
      {u".VERSION",
       u"MAJOR INTEGER NOT NULL, MINOR INTEGER NOT NULL, BUGFIX INTEGER NOT NULL, DESCRIPTION NVARCHAR2(96) NOT "
       u"NULL, RELEASE INTEGER NOT NULL, VYRSVR_REL_LOW INTEGER NOT NULL",
       u".VERSION", false},
  };
  return defs[t];
}

std::u16string named(DB_INSTANCE* inst, const char16_t* name) {
  return name[0] == u'.' ? inst->admin_schema + name : std::u16string(name);
}


void replace_all(std::u16string* s, std::u16string_view from, std::u16string_view to) {
  for (size_t at = s->find(from); at != std::u16string::npos; at = s->find(from, at + to.size()))
    s->replace(at, from.size(), to);
}


}  // namespace

int32_t db_catalogue_error_code(DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  return e.code;
}

std::u16string db_catalogue_admin_named(DB_INSTANCE* inst, const char16_t* name) {
  return inst->admin_schema + u"." + (name[0] == u'.' ? name + 1 : name);
}


// A DDL statement: ORA-955 is -62, a failure's text goes to the log.
int32_t db_catalogue_ddl(DB_INSTANCE* inst, const std::u16string& sql) {
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
  if (rc > 0) return rc == 955 ? QO_OBJECT_EXISTS : QO_DB_IO_ERROR;
  return rc;
}

int32_t db_catalogue_commit(DB_INSTANCE* inst, const std::u16string& sql) {
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 1, kExecCommit);
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

int32_t db_catalogue_grant(DB_INSTANCE* inst, OraCatalogueTable t) {
  return db_catalogue_commit(inst, u"GRANT SELECT ON " + named(inst, def(t).grant) + u" TO PUBLIC");
}

// DBTUNE's texts go into the DDL as they stand: one piece of SQL, never a second
// statement, since they may come from an imported file.
int32_t db_catalogue_clauses_check(const DB_SYSTAB_STORAGE_CONFIG* st, std::initializer_list<int> slots) {
  for (int slot : slots)
    if (vyr::common::db_sql_fragment_check(slot_text(st, slot)) != 0) return QO_INVALID_PARAM_VALUE;
  return 0;
}

int32_t db_catalogue_create(DB_INSTANCE* inst, OraCatalogueTable t, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  if (int32_t rc = db_catalogue_ddl(inst, db_catalogue_table_ddl(inst, t, st))) return rc;
  return db_catalogue_grant(inst, t);
}

// Drops a table this call made, keeping the error of the step that failed.
void db_catalogue_drop_made(DB_INSTANCE* inst, const std::u16string& table) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"DROP TABLE " + table).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

// An older table of another name moved into the current one: made, filled, dropped.
int32_t db_catalogue_migrate(DB_INSTANCE* inst, OraCatalogueTable t, const char16_t* old, const char16_t* old_column) {
  const std::u16string from = db_catalogue_admin_named(inst, old);
  if (int32_t rc = db_table_probe(inst, old_column, from)) return rc;
  if (int32_t rc = db_catalogue_create(inst, t, nullptr)) return rc;
  const std::u16string to = db_catalogue_admin_named(inst, def(t).name);
  if (int32_t rc = db_catalogue_commit(inst, u"insert into " + to + u" select * from " + from)) return rc;
  return db_catalogue_ddl(inst, u"drop table " + from);
}


std::u16string db_catalogue_table_ddl(DB_INSTANCE* inst, OraCatalogueTable t, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst || t < 0 || t >= kCatalogueTableCount) return {};
  const TableDef& d = def(t);
  const std::u16string table = slot_text(st, DB_SYSTAB_B_STORAGE);
  const std::u16string index = slot_text(st, DB_SYSTAB_B_INDEX_USER);
  std::u16string columns = d.columns;
  replace_all(&columns, kMetadataWidthMark, configured(st) ? u"160" : u"32");
  if (d.index_clause) replace_all(&columns, u"USING INDEX", u"USING INDEX " + (index.empty() ? index_clause_fixed() : index));
  return u"CREATE TABLE " + named(inst, d.name) + u" (" + columns + u") " + (table.empty() ? table_clause_fixed() : table);
}

int32_t db_table_probe(DB_INSTANCE* inst, const std::u16string& columns, const std::u16string& table) {
  if (!inst) return QO_INVALID_POINTER;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT " + columns + u" FROM " + table).c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  if (rc == 0) return 0;
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 904) return QO_COLUMN_NOEXIST;
  return rc < 0 ? rc : QO_DB_IO_ERROR;
}

int32_t db_table_describe_probe(DB_INSTANCE* inst, const std::u16string& columns, const std::u16string& table) {
  if (!inst) return QO_INVALID_POINTER;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT " + columns + u" FROM " + table).c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  if (rc == 0 || ora == 8002) return 0;
  if (ora == 942 || rc == QO_TABLE_NOEXIST) return QO_TABLE_NOEXIST;
  if (ora == 904) return QO_COLUMN_NOEXIST;
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  if (int32_t rc = db_catalogue_ddl(inst, db_catalogue_table_ddl(inst, kCatDbtune, st))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_dbtune_table_create()::\n\t Error creating dbtune table: %d\n", rc);
    return rc;
  }
  if (int32_t rc = db_catalogue_grant(inst, kCatDbtune)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_dbtune_table_create()::\n\t Error GRANT permission on dbtune table to PUBLIC: %d\n",
                     rc);
    db_catalogue_drop_made(inst, db_catalogue_admin_named(inst, u"dbtune"));
    return rc;
  }
  return 0;
}

int DB_instance_dbtune_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_describe_probe(inst, u"config_string", db_catalogue_admin_named(inst, u"dbtune"));
}

// The table's grant is part of its creation.
int DB_instance_modified_table_grant(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
