// The XML columns' three tables with their id sequences, and the layer-statistics table:
// made or completed, each granted for reading.
#include <string>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_object_names.h"
#include "instance/ora_accessors.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

// PCTINCREASE 0 keeps every further extent at 40K instead of letting each one grow. The text holds
// only the STORAGE part, so t40 and i40 put their own block settings in front of it.
constexpr const char16_t* kStorage40 =
    u"STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";

// A slot counts only when the configuration exists, has reached the filled state and holds
// non-empty text. The tests run in that order, so a null st never reaches text.
bool configured(const DB_SYSTAB_STORAGE_CONFIG* st, int slot) {
  return st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[slot][0];
}

// Configured text replaces the whole fixed clause and is not merged with it. A slot holding only
// "TABLESPACE X" therefore also drops the default PCTFREE, INITRANS and STORAGE settings.
std::u16string clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, const std::u16string& fixed) {
  return configured(st, slot) ? std::u16string(st->text[slot]) : fixed;
}

std::u16string t40(const DB_SYSTAB_STORAGE_CONFIG* st) {
  return clause(st, DB_SYSTAB_B_STORAGE, std::u16string(u"PCTFREE 5 PCTUSED 90 INITRANS 1 ") + kStorage40);
}
// Unlike t40 this has no PCTUSED, which Oracle does not accept for an index.
std::u16string i40(const DB_SYSTAB_STORAGE_CONFIG* st) {
  return clause(st, DB_SYSTAB_B_INDEX_USER, std::u16string(u"PCTFREE 5 INITRANS 2 ") + kStorage40);
}

// Oracle's number for a failed DDL statement, 0 on success.
int32_t raw_ddl(DB_INSTANCE* inst, const std::u16string& sql) {
  // The result is compared with Oracle's own numbers, such as 955, whereas results of
  // db_catalogue_ddl are compared with QO_ codes. The two must not be mixed.
  return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
}

// A sequence that is already there counts as success and is left as it stands, so its numbering
// goes on from where it was.
int32_t sequence(DB_INSTANCE* inst, const char16_t* name) {
  const int32_t rc =
      db_shared_state_store().sequence_create(inst, inst->admin_schema + u"." + name, 1, 1, 4294967295LL, false, 1);
  return rc == QO_SEQUENCE_EXISTS ? 0 : rc;
}

// Oracle accepts a repeated grant, so this can run for tables that were found as well as for
// tables just made.
int32_t grant(DB_INSTANCE* inst, const std::u16string& table) {
  return db_catalogue_commit(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC");
}

// The Oracle number goes to the log only; the caller gets the general QO_DB_IO_ERROR whatever the
// cause.
int32_t creation_failed(DB_INSTANCE* inst, const std::u16string& table, int32_t ora) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_instance_xml_tables_create() \nCreating %U table, OCI execute Error(%d).\n", table.c_str(), ora);
  return QO_DB_IO_ERROR;
}

// The xflags column of an older columns table added; 0 when it is there.
int32_t xflags_present(DB_INSTANCE* inst, bool describe) {
  // Only a missing column leads to a change here. Success, a missing table or any other probe
  // result goes back to the caller untouched.
  const std::u16string columns = db_make_xmlcolumns_table_name(inst);
  const int32_t rc = describe ? db_table_describe_probe(inst, u"xflags", columns) : db_table_probe(inst, u"xflags", columns);
  if (rc != QO_COLUMN_NOEXIST) return rc;
  const int32_t added = db_instance_xml_xflags_add(inst);
  // A positive result is an Oracle number and becomes QO_DB_IO_ERROR; 0 and negative codes pass
  // through as they are.
  return added > 0 ? QO_DB_IO_ERROR : added;
}

// The name is a parameter because the migration needs the same layout under a temporary name. The
// foreign key refers to the indexes table, which must exist first, and deleting an index row there
// removes its tags too.
std::u16string tags_table_ddl(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const std::u16string& name) {
  return u"CREATE TABLE " + name +
         u" (index_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, tag_name NVARCHAR2(1024) NOT NULL, data_type INTEGER "
         u"NOT NULL, tag_alias INTEGER, description NVARCHAR2(64) NULL, is_excluded INTEGER NOT NULL, CONSTRAINT "
         u"xml_indextags_pk PRIMARY KEY (index_id,tag_id) USING INDEX " +
         clause(st, DB_SYSTAB_XML_INDEX_TAGS_INDEX,
                u"INITRANS 5 STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)") +
         u", CONSTRAINT xml_indextags_fk1 FOREIGN KEY (index_id) REFERENCES " + db_make_xml_indexes_table_name(inst) +
         u" (index_id) ON DELETE CASCADE) " +
         clause(st, DB_SYSTAB_XML_INDEX_TAGS_TABLE,
                u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 1M NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)");
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

// The order matters: tags refer to indexes, and columns refer to the registration table, which
// must exist beforehand. Oracle commits each DDL statement, so a failure midway leaves the earlier
// tables in place; a later call meets them as 955 and carries on.
int DB_instance_xml_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The configured clauses are pasted into the DDL as text, so the four slots used below are
  // checked before any statement runs.
  if (int32_t rc = db_catalogue_clauses_check(st, {DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER,
                                                   DB_SYSTAB_XML_INDEX_TAGS_TABLE, DB_SYSTAB_XML_INDEX_TAGS_INDEX}))
    return rc;
  const std::u16string indexes = db_make_xml_indexes_table_name(inst);
  int32_t ora = raw_ddl(inst, u"CREATE TABLE " + indexes +
                                  u" (index_id INTEGER NOT NULL, index_name NVARCHAR2(32) NOT NULL, owner "
                                  u"NVARCHAR2(32) NOT NULL, index_type INTEGER NOT NULL, description NVARCHAR2(64), "
                                  u"CONSTRAINT xml_indexes_pk PRIMARY KEY (index_id) USING INDEX " + i40(st) +
                                  u", CONSTRAINT xml_indexes_uk UNIQUE (owner,index_name) USING INDEX " + i40(st) +
                                  u") " + t40(st));
  // ORA-00955 means the name is already taken, which is read here as the table being there from
  // before.
  if (ora != 0 && ora != 955) return creation_failed(inst, indexes, ora);
  // The id sequence belongs to a newly made table; for one that was found this step is skipped.
  if (ora == 0)
    if (int32_t rc = sequence(inst, u"XML_INDEX_ID_GENERATOR")) return rc;
  if (int32_t rc = grant(inst, indexes)) return rc;

  const std::u16string tags = db_make_xml_index_tags_table_name(inst);
  ora = raw_ddl(inst, tags_table_ddl(inst, st, tags));
  if (ora == 955) {
    // The 955 says nothing about the layout, so the tag_name column is looked for to tell a
    // current table from an older one.
    const int32_t rc = db_table_describe_probe(inst, u"tag_name", tags);
    // An older tags layout is moved into a new table of the current one.
    if (rc == QO_COLUMN_NOEXIST) {
      // The migration receives the full CREATE statement for the tags name with "_temp" appended,
      // built with the same storage clauses as a fresh table.
      if (int32_t moved = db_migrate_xml_tags(inst, tags_table_ddl(inst, st, tags + u"_temp"))) return moved;
    } else if (rc != 0) {
      // Here the Oracle number comes from the probe, by way of the instance's error record,
      // because ora is still 955.
      return creation_failed(inst, tags, inst->common.xerr.dbms_code);
    }
  } else if (ora != 0) {
    return creation_failed(inst, tags, ora);
  } else if (int32_t rc = sequence(inst, u"XML_TAG_ID_GENERATOR")) {
    return rc;
  }
  // This is the same slot as the primary key's index, so configured text serves both. Only the
  // fallbacks differ: 2M at first here, 128K there.
  const std::u16string tag_index =
      clause(st, DB_SYSTAB_XML_INDEX_TAGS_INDEX,
             u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 2M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)");
  const struct {
    const char16_t* name;
    const char16_t* column;
  } tag_indexes[] = {{u"xml_indextags_ix1", u"tag_name"}, {u"xml_indextags_ix2", u"tag_alias"}};
  // The indexes are attempted for new, found and migrated tables alike, so a table lacking one of
  // them gains it.
  for (const auto& ix : tag_indexes) {
    const int32_t rc = db_catalogue_ddl(inst, std::u16string(u"CREATE INDEX ") + ix.name + u" ON " + tags + u" (" +
                                                  ix.column + u") " + tag_index);
    // -63: the column list is indexed already.
    if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
  }
  if (int32_t rc = grant(inst, tags)) return rc;

  const std::u16string columns = db_make_xmlcolumns_table_name(inst);
  // The unique key allows one row per column of a registered table. The key to the registration
  // table has no cascade, so a registration cannot be deleted while rows here still refer to it.
  ora = raw_ddl(inst, u"CREATE TABLE " + columns +
                          u" (column_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, column_name NVARCHAR2(32) "
                          u"NOT NULL, index_id INTEGER NULL, minimum_id INTEGER NULL, config_keyword NVARCHAR2(32) "
                          u"NULL, xflags INTEGER DEFAULT 0, CONSTRAINT xml_columns_pk PRIMARY KEY (column_id) USING "
                          u"INDEX " + i40(st) + u", CONSTRAINT xml_columns_fk1 FOREIGN KEY (registration_id) REFERENCES " +
                          db_make_registration_table_name(inst) +
                          u" (registration_id), CONSTRAINT xml_columns_uk UNIQUE (registration_id,column_name) USING "
                          u"INDEX " + i40(st) + u") " + t40(st));
  if (ora == 955) {
    // A table from before may lack xflags, which is added here; a new one has it from the CREATE
    // statement.
    if (int32_t rc = xflags_present(inst, true)) return rc;
  } else if (ora != 0) {
    return creation_failed(inst, columns, ora);
  } else if (int32_t rc = sequence(inst, u"XML_COLUMN_ID_GENERATOR")) {
    return rc;
  }
  return grant(inst, columns);
}

// Returns 0 only when the tags, indexes and columns tables all pass, stopping at the first that
// does not.
int DB_instance_xmltags_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t rc = db_table_probe(inst, u"tag_name", db_make_xml_index_tags_table_name(inst));
  // An older tags table: the creation migrates it.
  if (rc == QO_COLUMN_NOEXIST) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = db_table_probe(inst, u"index_id", db_make_xml_indexes_table_name(inst))) != 0) return rc;
  // This check can alter the database: a columns table without xflags gets the column added.
  return xflags_present(inst, false);
}

// The layers and versions tables must exist first, as both foreign keys refer to them. Deleting a
// layer or a version there removes its statistics rows.
int DB_instance_layer_stats_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st)) return rc;
  const std::u16string table = db_make_layer_stats_table_name(inst);
  // version_id may be null, so the key is UNIQUE and not PRIMARY. Oracle still compares the
  // non-null part: (7, NULL) can be stored once, beside (7, 3), but not twice.
  const int32_t rc = db_catalogue_ddl(
      inst, u"CREATE TABLE " + table +
                u" (layer_id INTEGER NOT NULL, version_id INTEGER, minx DOUBLE PRECISION NOT NULL, miny DOUBLE "
                u"PRECISION NOT NULL, maxx DOUBLE PRECISION NOT NULL, maxy DOUBLE PRECISION NOT NULL, minz DOUBLE "
                u"PRECISION, minm DOUBLE PRECISION, maxz DOUBLE PRECISION, maxm DOUBLE PRECISION, total_features "
                u"INTEGER NOT NULL, total_points INTEGER NOT NULL, last_analyzed TIMESTAMP NOT NULL, CONSTRAINT "
                u"layer_stats_uk UNIQUE (layer_id, version_id) USING INDEX " +
                clause(st, DB_SYSTAB_B_INDEX_USER, u"PCTFREE 0 INITRANS 4 NOLOGGING") +
                u", CONSTRAINT layer_stats_fk1 FOREIGN KEY (layer_id) REFERENCES " + db_make_layer_table_name(inst) +
                u" (layer_id) ON DELETE CASCADE, CONSTRAINT layer_stats_fk2 FOREIGN KEY (version_id) REFERENCES " +
                db_make_versions_table_name(inst) + u" (version_id) ON DELETE CASCADE) " +
                clause(st, DB_SYSTAB_B_STORAGE, u"PCTFREE 0 INITRANS 4"));
  // An existing table is accepted without a look at its columns, and the grant below is then
  // repeated.
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  return grant(inst, table);
}

// Looking for version_id tests the table and that column together; the probe's code is returned
// unchanged.
int DB_instance_layer_stats_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_describe_probe(inst, u"version_id", db_make_layer_stats_table_name(inst));
}

}  // extern "C"
