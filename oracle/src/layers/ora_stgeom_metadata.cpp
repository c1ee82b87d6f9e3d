// The ST_Geometry type's metadata schema, made unqualified in the admin schema (the
// master schema VYR) that the installation connects as. PUBLIC reads the metadata; the
// rows are written by the type's own packages and index methods, which run with their
// owner's rights, so PUBLIC gets no write right and no grant option.
#include "layers/ora_stgeom_metadata.h"

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_ddl_names.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// The configured text wins only when the configuration has been filled and its slot is not empty;
// a null configuration is allowed and gives the built-in clause.
std::u16string metadata_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, const char16_t* fixed) {
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[slot][0]) return st->text[slot];
  return fixed;
}

// Shared by the index table and the partition table. Both default their status to 'ENABLED', which
// has to stay in this list or an insert that leaves the status out would be refused.
constexpr const char16_t* kStatusCheck = u"CHECK (UPPER(status) IN ('ENABLED','DISABLED','LOADING'))";
// A run of column definitions shared by two tables, with no comma at either end: the text around
// it has to supply both.
constexpr const char16_t* kStatistics =
    u"uniqueness VARCHAR2(9) DEFAULT NULL, distinct_keys NUMBER DEFAULT NULL, blevel NUMBER DEFAULT NULL, "
    u"leaf_blocks NUMBER DEFAULT NULL, clustering_factor NUMBER DEFAULT NULL, density NUMBER DEFAULT NULL, num_rows "
    u"NUMBER DEFAULT NULL, num_nulls NUMBER DEFAULT NULL, sample_size NUMBER DEFAULT NULL, last_analyzed DATE DEFAULT "
    u"NULL, user_stats VARCHAR2(3) DEFAULT NULL";

// A resource file's text that names no owner.
std::u16string fixed(const char* name) {
  // A name without a resource gives an empty text rather than an error, so a misspelled name shows
  // up only when the statement is run.
  const std::string* text = db_sql_resource(name);
  return text ? vyr::core::widen(*text) : std::u16string();
}

// 1 when the probe finds its row, 0 when not, else the failure.
int32_t probe(DB_INSTANCE* inst, const char16_t* sql) {
  // The row's content does not matter, only whether execute delivers one. Callers test for a
  // negative value first and then for nonzero, so the three answers have to stay distinct.
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc != 0) return rc;
  rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 1 : QO_DB_IO_ERROR;
}

}  // namespace

// Only builds the texts; nothing is sent from here. db_stgeom_create_metadata_tables runs the list
// in order, while db_stgeom_repair_geom_id picks two trigger texts out of it by their opening
// words, so a change to how those triggers begin also affects the repair.
std::vector<std::u16string> db_stgeom_metadata_statements(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const std::u16string t = metadata_clause(st, DB_SYSTAB_B_STORAGE, u"PCTFREE 0 INITRANS 4");
  const std::u16string i = metadata_clause(st, DB_SYSTAB_B_INDEX_USER, u"PCTFREE 0 INITRANS 4 NOLOGGING");
  // One text serves the primary key of ST_GEOMETRY_COLUMNS and the foreign keys that point at it,
  // which keeps the columns in the same order on both sides, as Oracle needs to match them. Those
  // foreign keys cascade: deleting a column's row also removes its index and partition rows.
  const std::u16string gcols_key = u"(owner, table_name, column_name)";
  // The order follows the dependencies. Coordinate systems and spatial references come first,
  // since later foreign keys name the latter; SP_GRID_INFO and st_funcs_array precede the index
  // table that has columns of those types; views come before their synonyms, and grants after the
  // objects they open. Each public synonym is dropped right before it is created, because a plain
  // CREATE fails on a name that exists.
  return {
      u"CREATE TABLE ST_COORDINATE_SYSTEMS (name NVARCHAR2(128), type NVARCHAR2(128), definition VARCHAR2(2048), "
      u"organization NVARCHAR2(128), id INTEGER, description NVARCHAR2(256), CONSTRAINT st_crdsys_pk PRIMARY KEY (id) "
      u"USING INDEX " + i + u") " + t,
      fixed("TG_ST_CREF_SYS"),
      u"CREATE SEQUENCE ST_SPREF_SEQ INCREMENT BY 1 START WITH 300001 NOCACHE NOCYCLE",
      u"CREATE TABLE ST_SPATIAL_REFERENCES (sr_name NVARCHAR2(128) NOT NULL, srid INTEGER, x_offset FLOAT(126) NOT "
      u"NULL, y_offset FLOAT(126) NOT NULL, xyunits FLOAT(126) NOT NULL, z_offset FLOAT(126) NOT NULL, z_scale "
      u"FLOAT(126) NOT NULL, m_offset FLOAT(126) NOT NULL, m_scale FLOAT(126) NOT NULL, min_x FLOAT(126) NOT NULL, "
      u"max_x FLOAT(126) NOT NULL, min_y FLOAT(126) NOT NULL, max_y FLOAT(126) NOT NULL, min_z FLOAT(126), max_z "
      u"FLOAT(126), min_m FLOAT(126), max_m FLOAT(126), cs_id INTEGER, cs_name NVARCHAR2(128) NOT NULL, cs_type "
      u"NVARCHAR2(128) NOT NULL, organization NVARCHAR2(128), org_coordsys_id INTEGER, definition VARCHAR2(2048) NOT "
      u"NULL, description NVARCHAR2(256), CONSTRAINT st_sprefs_pk PRIMARY KEY (srid) USING INDEX " + i + u") " + t,
      // An update of the srid passes unchanged: that is how the fixed ids are written.
      fixed("TG_ST_SPATIAL_REF_SRID"),
      u"CREATE SEQUENCE ST_GEOM_ID_SEQ INCREMENT BY 1 START WITH 1 NOCACHE NOCYCLE",
      u"CREATE TABLE ST_GEOMETRY_COLUMNS (owner NVARCHAR2(32) DEFAULT USER, table_name NVARCHAR2(32), column_name "
      u"NVARCHAR2(32), geometry_type NVARCHAR2(32), properties INTEGER NULL, srid INTEGER, geom_id INTEGER NOT NULL, "
      u"CONSTRAINT geom_cols_pk PRIMARY KEY " + gcols_key + u" USING INDEX " + i +
          u", CONSTRAINT geom_srid_fk1 FOREIGN KEY (srid) REFERENCES ST_SPATIAL_REFERENCES (srid), CONSTRAINT "
          u"geom_id_uk UNIQUE (geom_id)) " + t,
      fixed("TG_GCOL_NAME"),
      fixed("USER_ST_GEOMETRY_COLUMNS_V"),
      fixed("ALL_ST_GEOMETRY_COLUMNS_V"),
      fixed("SP_GRID_INFO"),
      fixed("st_funcs_array"),
      u"CREATE TABLE ST_GEOMETRY_INDEX (owner NVARCHAR2(32) DEFAULT USER, table_name NVARCHAR2(32), column_name "
      u"NVARCHAR2(32), index_id INTEGER NOT NULL, grid SP_GRID_INFO, srid INTEGER NOT NULL, commit_int INTEGER DEFAULT "
      u"0, version INTEGER DEFAULT 920, status NVARCHAR2(10) DEFAULT 'ENABLED', index_name NVARCHAR2(30) DEFAULT NULL, " +
          std::u16string(kStatistics) +
          u", st_funcs st_funcs_array DEFAULT NULL, minx NUMBER, miny NUMBER, maxx NUMBER, maxy NUMBER, CONSTRAINT "
          u"st_geom_idx_uk UNIQUE (index_id) USING INDEX " + i +
          u", CONSTRAINT st_geom_idx_fk1 FOREIGN KEY " + gcols_key + u" REFERENCES ST_GEOMETRY_COLUMNS " + gcols_key +
          u" ON DELETE CASCADE, CONSTRAINT st_geom_idx_fk2 FOREIGN KEY (srid) REFERENCES ST_SPATIAL_REFERENCES (srid), "
          u"CONSTRAINT st_geom_idx_uk2 UNIQUE " + gcols_key + u", CONSTRAINT st_geom_idx_ck1 " + kStatusCheck + u") " + t,
      fixed("TG_ST_GEOMINDEX_NAME"),
      fixed("USER_ST_GEOM_INDEX_V"),
      u"CREATE TABLE ST_UNITS_OF_MEASURE (UNIT_NAME NVARCHAR2(128) NOT NULL, UNIT_TYPE NVARCHAR2(128) NOT NULL, "
      u"CONVERSION_FACTOR FLOAT(126) NOT NULL, DESCRIPTION NVARCHAR2(256)) " + t,
      u"CREATE TABLE ST_PARTITION_INDEX (owner NVARCHAR2(32) DEFAULT USER, table_name NVARCHAR2(32), column_name "
      u"NVARCHAR2(32), geom_id INTEGER, partition_name NVARCHAR2(32), grid SP_GRID_INFO, version INTEGER DEFAULT 101, "
      u"status NVARCHAR2(10) DEFAULT 'ENABLED', " + std::u16string(kStatistics) +
          u", minx NUMBER DEFAULT NULL, miny NUMBER DEFAULT NULL, maxx NUMBER DEFAULT NULL, maxy NUMBER DEFAULT NULL, "
          u"CONSTRAINT st_pi_fk1 FOREIGN KEY " + gcols_key + u" REFERENCES ST_GEOMETRY_COLUMNS " + gcols_key +
          u" ON DELETE CASCADE, CONSTRAINT st_pi_uk2 UNIQUE (owner, table_name, column_name, partition_name), "
          u"CONSTRAINT st_pi_idx_ck1 " + kStatusCheck + u") " + i,
      u"GRANT SELECT ON VYR.ST_COORDINATE_SYSTEMS TO PUBLIC",
      u"GRANT SELECT ON VYR.ST_SPATIAL_REFERENCES TO PUBLIC",
      u"GRANT SELECT ON VYR.ST_GEOMETRY_COLUMNS TO PUBLIC",
      u"DROP PUBLIC SYNONYM USER_ST_GEOMETRY_COLUMNS",
      u"CREATE PUBLIC SYNONYM USER_ST_GEOMETRY_COLUMNS FOR VYR.USER_ST_GEOMETRY_COLUMNS_V",
      u"GRANT SELECT ON USER_ST_GEOMETRY_COLUMNS TO PUBLIC",
      u"DROP PUBLIC SYNONYM ALL_ST_GEOMETRY_COLUMNS",
      u"CREATE PUBLIC SYNONYM ALL_ST_GEOMETRY_COLUMNS FOR VYR.ALL_ST_GEOMETRY_COLUMNS_V",
      u"GRANT SELECT ON ALL_ST_GEOMETRY_COLUMNS TO PUBLIC",
      u"GRANT EXECUTE ON VYR.SP_GRID_INFO TO PUBLIC",
      u"GRANT EXECUTE ON VYR.ST_FUNCS_ARRAY TO PUBLIC",
      u"GRANT SELECT ON VYR.ST_GEOMETRY_INDEX TO PUBLIC",
      u"DROP PUBLIC SYNONYM USER_ST_GEOM_INDEX",
      u"CREATE PUBLIC SYNONYM USER_ST_GEOM_INDEX FOR VYR.USER_ST_GEOM_INDEX_V",
      u"GRANT SELECT ON USER_ST_GEOM_INDEX TO PUBLIC",
      u"GRANT SELECT ON VYR.ST_PARTITION_INDEX TO PUBLIC",
  };
}

void db_stgeom_drop_metadata_tables(DB_INSTANCE* inst) {
  if (!inst) return;
  // This runs as clean-up after a failure, and the drops can overwrite the instance's error
  // record. It is saved here and put back at the end, so the caller still sees what went wrong
  // first.
  const DB_XERR kept = inst->common.xerr;
  // The results are ignored on purpose of the loop's use: after an installation that stopped
  // halfway some of these objects do not exist, and a failed drop must not keep the later ones
  // from being tried.
  for (const char16_t* sql :
       {u"DROP PUBLIC SYNONYM USER_ST_GEOM_INDEX", u"DROP VIEW USER_ST_GEOM_INDEX_V", u"DROP TRIGGER TG_ST_GEOMINDEX_NAME",
        u"DROP TABLE ST_GEOMETRY_INDEX", u"DROP TABLE ST_UNITS_OF_MEASURE", u"DROP TYPE SP_GRID_INFO",
        u"DROP PUBLIC SYNONYM USER_ST_GEOMETRY_COLUMNS", u"DROP PUBLIC SYNONYM ALL_ST_GEOMETRY_COLUMNS",
        u"DROP VIEW USER_ST_GEOMETRY_COLUMNS_V", u"DROP VIEW ALL_ST_GEOMETRY_COLUMNS_V", u"DROP SEQUENCE ST_GEOM_ID_SEQ",
        u"DROP TRIGGER TG_GCOL_NAME", u"DROP TABLE ST_GEOMETRY_COLUMNS", u"DROP SEQUENCE ST_SPREF_SEQ",
        u"DROP TRIGGER TG_ST_SPATIAL_REF_SRID", u"DROP TABLE ST_SPATIAL_REFERENCES", u"DROP TRIGGER TG_ST_CREF_SYS",
        u"DROP TABLE ST_COORDINATE_SYSTEMS"})
    db_execute_immediate(inst, sql, 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

int32_t db_stgeom_create_array_types(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // One type stands for all four: when it is there, nothing is made. The name is in capitals
  // because Oracle's dictionary stores unquoted names that way.
  const int32_t there = probe(inst, u"select 1 from user_types where type_name = 'FLT_ARRAY_TAB'");
  if (there < 0) return QO_DB_IO_ERROR;
  if (there) return 0;
  // Each word is used twice, as the name of the resource that holds the type's text and as the
  // type's name in the grant, so the two must stay the same. The results are not looked at: the 0
  // returned means that the statements were sent.
  for (const char* type : {"flt_array_tab", "int_array_tab", "bnd_rowid_tab", "blob_array_tab"}) {
    db_execute_immediate(inst, fixed(type).c_str(), 0, kExecEndsTransaction);
    db_execute_immediate(inst, (u"grant execute on " + vyr::core::widen(type) + u" to PUBLIC").c_str(), 0,
                         kExecEndsTransaction);
  }
  return 0;
}

namespace {

}  // namespace

// Makes just the rename trigger, the third of those that db_stgeom_create_event_triggers makes. It
// neither probes for an existing one nor looks at the DBMS release, and hands back the statement's
// result as it is.
int32_t db_stgeom_create_rename_trigger(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_execute_immediate(inst, db_sql_object_text(inst, "db_ev_rename_st_metadata").c_str(), 1,
                              kExecEndsTransaction);
}

// The strict flag decides what a failed trigger means: with it the first failure is returned,
// without it the remaining triggers are still tried and the answer is 0. A failed probe is an
// error either way.
int32_t db_stgeom_create_event_triggers(DB_INSTANCE* inst, bool strict) {
  if (!inst) return QO_INVALID_POINTER;
  // Releases 1 to 12 get no event triggers, and that counts as success. A release of 0 or less is
  // not taken as old and goes on to the probe.
  if (inst->dbms_release > 0 && inst->dbms_release < 13) return 0;
  // The drop trigger stands for the whole set: when it exists, the other two are not checked or
  // made.
  const int32_t there = probe(inst, u"SELECT 1 FROM user_triggers WHERE trigger_name = 'DB_EV_DROP_ST_METADATA'");
  if (there < 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_create_event_triggers Error (%d)\n",
                     inst->common.xerr.dbms_code);
    return QO_DB_IO_ERROR;
  }
  if (there) return 0;
  // A dropped table loses its rows; a dropped column loses its rows, a renamed column or
  // table (by RENAME or ALTER TABLE ... RENAME TO) gives them its new name.
  const std::u16string triggers[] = {db_sql_object_text(inst, "db_ev_drop_st_metadata"),
                                     db_sql_object_text(inst, "db_ev_alter_st_metadata"),
                                     db_sql_object_text(inst, "db_ev_rename_st_metadata")};
  for (const std::u16string& sql : triggers) {
    const int32_t rc = db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
    if (rc != 0 && strict) return rc;
  }
  return 0;
}

// Installs the schema in three stages: the statement list, the event triggers, the array types. A
// failure in any of them calls db_stgeom_drop_metadata_tables, and the code returned is that of
// the stage that failed, not of the clean-up.
int32_t db_stgeom_create_metadata_tables(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // The storage clauses are joined into the CREATE texts as they stand, so they are checked before
  // the first statement is built. A refusal here leaves nothing to undo.
  if (const int32_t rc = db_catalogue_clauses_check(st)) return rc;
  for (const std::u16string& sql : db_stgeom_metadata_statements(inst, st)) {
    // A synonym that is not there yet is no failure.
    const bool drop = sql.rfind(u"DROP PUBLIC SYNONYM ", 0) == 0;
    const int32_t rc = db_execute_immediate(inst, sql.c_str(), drop ? 0 : 1, kExecEndsTransaction);
    if (rc != 0 && !drop) {
      // Oracle commits around each DDL statement, so a rollback could not take back the objects
      // already made; they have to be dropped by name.
      db_stgeom_drop_metadata_tables(inst);
      return rc;
    }
  }
  inst->st_owner = inst->admin_schema;
  // Strict here: an installation whose triggers cannot be made is undone, because without them
  // renamed or dropped tables would leave stale metadata rows.
  int32_t rc = db_stgeom_create_event_triggers(inst, true);
  if (rc == 0) rc = db_stgeom_create_array_types(inst);
  if (rc != 0) db_stgeom_drop_metadata_tables(inst);
  return rc;
}

int32_t db_trigger_enable(DB_INSTANCE* inst, const std::u16string& trigger, bool enable) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t rc = db_execute_immediate(
      inst, (u"ALTER TRIGGER " + trigger + (enable ? u" ENABLE" : u" DISABLE")).c_str(), 0, kExecEndsTransaction);
  // 4080 is Oracle's "trigger does not exist". It is passed through so that a caller can tell a
  // missing trigger from a failed change; other failures become the general code.
  if (rc == 0 || rc == 4080) return rc;
  return QO_DB_IO_ERROR;
}

// Gives a geometry column table without geom_id that column. Indexed columns take over their
// index_id, the sequence is made to start above the highest of these, the two name triggers are
// made again, the rows left over are numbered from the sequence, and only then is the column made
// NOT NULL. The steps are DDL that commits as it goes, so a failure halfway leaves the earlier
// ones done.
int32_t db_stgeom_repair_geom_id(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  const std::u16string& a = inst->admin_schema;
  int64_t start = 1;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT max(index_id) FROM " + st + u".st_geometry_index");
    if (rc == 0) rc = c.execute();
    int64_t highest = 0;
    int ind = 0;
    if (rc == 0) rc = c.getInt64(1, &ind, &highest);
    // With a highest index_id of 41 the sequence starts at 42, so new ids cannot meet those copied
    // from the index table. On an empty table max() still returns one row, holding null, and the
    // start stays 1.
    if (rc == 0 && ind != vyr::common::kCursorNull && highest > 0) start = highest + 1;
    // An index table of a release without index ids starts the ids at 1.
    if (rc != 0 && rc != QO_NO_MORE_ROWS && inst->common.xerr.dbms_code != 904) return QO_DB_IO_ERROR;
  }
  // Built without a storage configuration because only the two trigger texts are taken from the
  // list, and they carry no storage clause.
  const std::vector<std::u16string> schema = db_stgeom_metadata_statements(inst, nullptr);
  std::u16string gcol_trigger, index_trigger;
  for (const std::u16string& sql : schema) {
    // rfind with position 0 tests only the start of the text. The blank that ends the pattern
    // keeps a trigger with a longer name from matching.
    if (sql.rfind(u"CREATE OR REPLACE TRIGGER TG_GCOL_NAME ", 0) == 0) gcol_trigger = sql;
    if (sql.rfind(u"CREATE OR REPLACE TRIGGER TG_ST_GEOMINDEX_NAME ", 0) == 0) index_trigger = sql;
  }
  const size_t qualified = index_trigger.find(u"FROM VYR.st_geometry_columns");
  // 28 is the length of the searched text "FROM VYR.st_geometry_columns", so exactly that is
  // replaced. Without a prefix the name resolves in the schema that owns the trigger. If either
  // text changes, this number has to follow.
  if (qualified != std::u16string::npos) index_trigger.replace(qualified, 28, u"FROM st_geometry_columns");
  const std::u16string cols = a + u".st_geometry_columns";
  // The column must exist before the update can fill it, and the update leaves null where no index
  // row matches. The old triggers go before the sequences change and return after the new sequence
  // exists. Positions count too: the loop knows the drop of the old sequence as steps[4], so a
  // step put in ahead of it would shift that exception to another statement.
  const std::u16string steps[] = {
      u"alter table " + cols + u" add geom_id integer",
      u"update " + cols + u" b set geom_id = (select a.index_id from " + a +
          u".st_geometry_index a where a.owner = b.owner and a.table_name = b.table_name and a.column_name = "
          u"b.column_name) where (b.owner,b.table_name,b.column_name) IN (select owner,table_name,column_name from " +
          cols + u")",
      u"drop trigger TG_ST_GEOMINDEX_NAME",
      u"drop trigger TG_GCOL_NAME",
      u"drop sequence ST_GEOM_INDEX_SEQ",
      u"create sequence ST_GEOM_ID_SEQ INCREMENT BY 1 START WITH " + vyr::core::widen(std::to_string(start).c_str()) +
          u" NOCACHE NOCYCLE",
      gcol_trigger,
      index_trigger,
  };
  for (const std::u16string& sql : steps) {
    const int32_t rc = db_execute_immediate(inst, sql.c_str(), 1, kExecDefault);
    // The older release's sequence may never have been made: the triggers dropped just
    // before must still be made again.
    if (rc != 0 && sql == steps[4] && inst->common.xerr.dbms_code == 2289) {
      // The tolerated failure is cleared so that a repair that succeeds does not leave an old
      // Oracle error on the instance.
      vyr_xerr_clear(&inst->common.xerr);
      continue;
    }
    if (rc != 0) return rc;
  }
  // The rows no index row numbered take the sequence's next ids.
  std::vector<std::u16string> rows;
  {
    // All rowids are collected and this cursor is closed before the first row is updated, so the
    // numbering does not work on the rows that the open query is selecting.
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT rowid FROM " + cols + u" where geom_id IS NULL");
    if (rc == 0) rc = c.setArraySize(100);
    // Execute already delivers the first row and fetch the later ones, so the body runs once for
    // each row. A failed prepare enters as the starting code and skips the body.
    for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
      VYRWCHAR rowid[39] = {};
      int ind = 0;
      if ((rc = c.getWString(1, &ind, rowid, 39)) != 0) break;
      rows.emplace_back(rowid);
    }
    // End-of-rows is the only good way out of the loop. It also covers a table with nothing left
    // to number, where execute reports it at once and the list stays empty.
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  for (const std::u16string& rowid : rows) {
    int64_t id = 0;
    {
      // A cursor of its own for each id, closed at the end of the block before the update is
      // prepared. An id drawn for an update that then fails is simply lost; gaps do no harm, since
      // the ids only have to be unique.
      OraCursor c;
      int rc = c.prepare(inst, nullptr, u"select " + a + u".ST_GEOM_ID_SEQ.nextval from dual");
      if (rc == 0) rc = c.execute();
      int ind = 0;
      if (rc == 0) rc = c.getInt64(1, &ind, &id);
      if (rc != 0) return QO_DB_IO_ERROR;
    }
    OraCursor u;
    int rc = u.prepare(inst, nullptr, u"update " + cols + u" set geom_id = :geom_id where rowid = :row_id");
    if (rc == 0) rc = u.setInt64(1, 0, id);
    if (rc == 0) rc = u.setWString(2, 0, rowid.c_str());
    if (rc == 0) rc = u.execute();
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  // This has to come last: Oracle refuses NOT NULL while any row still holds a null. Being DDL, it
  // also commits the id updates made just before it.
  return db_execute_immediate(inst, (u"alter table " + cols + u" modify geom_id not null").c_str(), 1, kExecCommit);
}

namespace {

// The type owner's st_geom_cols_util, called with the given binds; the owner goes into
// the block's text, so only a plain name does.
int32_t gcols_util_call(DB_INSTANCE* inst, const char16_t* call, std::span<const OraPackageBind> binds,
                        const char* proc, int32_t also_success) {
  const std::u16string st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  // A schema name inside a PL/SQL text cannot be bound, so it is checked instead. Quoted names are
  // refused as well, even where the general name check accepts them.
  if (st.empty() || db_ddl_name_check(st) != 0 || st.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  // The call text must end with its own semicolon, because the assignment follows it directly.
  // When the procedure returns normally :sql_code takes the type's success constant; an exception
  // is caught in the block and comes back as SQLCODE and SQLERRM. These two are not among the
  // binds that the callers here list, which hold just the procedure's arguments.
  const std::u16string block = u"BEGIN /* Wendal plsql */ " + st + u".st_geom_cols_util." + call + u" :sql_code := " +
                               st + u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                               u":error_string := SQLERRM; END;";
  const std::string message = std::string("Error executing stored procedure vyr.st_geom_cols_util.") + proc;
  // The extra code lets one procedure name an answer besides success that is no failure; callers
  // that have none pass 0.
  return db_package_run(inst, block, binds, message.c_str(), also_success);
}

OraPackageBind wide_bind(const char* name, std::u16string& text) {
  // The size is in bytes and includes the closing zero that SQLT_STR relies on: "ROADS" gives (5 +
  // 1) * 2 = 12. The bind points into the caller's string, which must stay alive and unchanged
  // until the call is over.
  return {name, text.data(), int32_t((text.size() + 1) * 2), SQLT_STR};
}

}  // namespace

int32_t db_stgeom_rename_gcol_table(DB_INSTANCE* inst, const QO_LAYER* layer, const std::u16string& new_table) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  // Local copies, because a bind needs a writable buffer and the layer and the new name are const.
  // They live until the call returns, as the binds require.
  std::u16string owner(layer->owner), old_table(layer->table_name), column(layer->spatial_column), renamed(new_table);
  const OraPackageBind binds[] = {wide_bind(":owner", owner), wide_bind(":old_table", old_table),
                                  wide_bind(":colname", column), wide_bind(":new_table", renamed)};
  // 100: the package found no row of that table to rename, which is no failure.
  return gcols_util_call(inst, u"update_gcol_table(:owner,:old_table, :colname, :new_table);", binds,
                         "update_gcol_table", 100);
}

int32_t db_stgeom_delete_column_metadata(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                         const std::u16string& column) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string bare = owner;
  // The owner travels as a bound value, not as an identifier, so quotes around it would count as
  // part of the name: "Gis" in quotes is sent as plain Gis. The size test keeps a single quote
  // mark from being taken for both ends.
  if (bare.size() >= 2 && bare.front() == u'"' && bare.back() == u'"') bare = bare.substr(1, bare.size() - 2);
  std::u16string t(table), c(column);
  const OraPackageBind binds[] = {wide_bind(":owner", bare), wide_bind(":table", t), wide_bind(":column", c)};
  return gcols_util_call(inst, u"delete_st_geom_metadata(:owner,:table, :column);", binds, "delete_st_geom_metadata",
                         0);
}

int32_t db_stgeom_update_column_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                     const std::u16string& column, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string o(owner), t(table), c(column);
  // Copied because the bind takes a writable address, which the parameter's own copy could give
  // but a shared or constant value could not; it is bound as a 4-byte integer next to the three
  // texts.
  int32_t value = srid;
  const OraPackageBind binds[] = {wide_bind(":owner", o), wide_bind(":table_name", t),
                                  wide_bind(":spatial_column", c), {":srid", &value, int32_t(sizeof value), SQLT_INT}};
  return gcols_util_call(inst, u"update_srid(:owner,:table_name, :spatial_column, :srid);", binds, "update_srid", 0);
}

}  // namespace vyr::ora
