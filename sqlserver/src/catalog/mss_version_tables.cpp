// The versioning and XML tables of the catalogue that need more than the common storage
// rule: MVTABLES_MODIFIED with its two foreign keys added after the table, and the three
// XML tables with their indexes and the xflags column older layouts lack.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// SQL Server's answer when a foreign key names a key the other table has under another
// form; the constraint is then left as it is.
constexpr int32_t kForeignKeyIgnoredNative = 3378;
// The lowest server level at which the XML tables are created; below it their create and check
// functions return 0 and touch nothing.
constexpr int32_t kXmlTablesLevel = 2;  // SQL Server 2000

std::u16string table(const DB_INSTANCE* inst, std::u16string_view name) { return db_make_systab_name(inst, name); }

// The column has the same name in both tables, so one argument serves for both sides of the
// reference. The log form is passed in because each caller has its own message with one %d for the
// code.
int add_foreign_key(DB_INSTANCE* inst, const char* log_form, std::u16string_view constraint,
                    std::u16string_view column, std::u16string_view parent) {
  const std::u16string sql = u"ALTER TABLE " + table(inst, u"VYR_mvtables_modified") + u" ADD CONSTRAINT " +
                             std::u16string(constraint) + u" FOREIGN KEY (" + std::u16string(column) +
                             u") REFERENCES " + table(inst, parent) + u" (" + std::u16string(column) + u")";
  int rc = db_execute_immediate(inst, sql, true, 1);
  // The native code is only consulted after a failure, so a value left by an earlier statement
  // cannot turn up here as an answer.
  if (rc == 0 || inst->common.xerr.dbms_code == kForeignKeyIgnoredNative) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, log_form, rc);
  // The constraint's name is put into the error message, as in "...(mvtables_modified_fk1)", so
  // the caller can tell which of the two keys failed.
  db_instance_append_error_detail(inst, constraint);
  db_trans_rollback(inst);
  return rc;
}

int grant(DB_INSTANCE* inst, std::u16string_view name) { return db_grant_select_to_public(inst, name); }

// An index that exists already counts as made, which lets the create functions be repeated over a
// half-finished catalogue. Only the name is compared by the server: an index of that name with
// other columns stays as it is.
int create_index(DB_INSTANCE* inst, std::u16string_view head, std::u16string_view tail) {
  std::u16string sql(head);
  if (!tail.empty()) sql += u" " + std::u16string(tail);
  int rc = db_execute_immediate(inst, sql, true, 1);
  return rc == QO_INDEX_EXISTS ? 0 : rc;
}

// The marker's texts of the tag table's indexes, or none.
std::u16string tags_index_text(const DB_SYSTAB_STORAGE_CONFIG* st) {
  return st && st->state >= DB_SYSTAB_STORAGE_FILLED ? vyr::core::wstr(st->text[DB_SYSTAB_XML_INDEX_TAGS_INDEX])
                                                     : u"";
}

int create_xml_indexes(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const std::u16string index_text = db_systab_index_text(st, DB_SYSTAB_B_INDEX_USER, u"");
  int rc = db_execute_immediate(inst,
                                db_sql_object_text(inst, "VYR_xml_indexes",
                                                   {{"index_text", index_text},
                                                    {"table_text", db_systab_table_text(st, DB_SYSTAB_B_STORAGE)}}),
                                true, 1);
  // The unique index is added only to a table made just now; a table that was there keeps its
  // indexes. The grant below is given in both cases.
  if (rc == 0) {
    rc = create_index(inst, u"CREATE UNIQUE INDEX xml_indexes_uk ON " + table(inst, u"VYR_xml_indexes") +
                                u" (owner, index_name)",
                      index_text);
  } else if (rc == QO_OBJECT_EXISTS) {
    rc = 0;
  }
  return rc != 0 ? rc : grant(inst, u"VYR_xml_indexes");
}

// The same template serves the final table and the migration's "_temp" table; the suffix and the
// first identity value are what tell the two apart.
std::u16string xml_index_tags_text(DB_INSTANCE* inst, std::u16string_view name_suffix, int64_t identity_start,
                                   const std::u16string& index_text, const std::u16string& table_text) {
  return db_sql_object_text(inst, "VYR_xml_index_tags",
                            {{"name_suffix", std::u16string(name_suffix)},
                             {"identity_start", vyr::core::widen(std::to_string(identity_start))},
                             {"index_text", index_text},
                             {"table_text", table_text}});
}

void log_line(DB_INSTANCE* inst, const char* form, const std::u16string& name) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, form, name.c_str());
}

// The XML columns whose index values the migration renumbers.
struct IndexedXmlColumn {
  // The column id names the table of index values, vyr_xml_idx<column_id>, and database and owner
  // qualify it. The index id picks the new tags that belong to it.
  int32_t column_id = 0, index_id = 0;
  std::u16string database, owner;
};

int indexed_xml_columns(DB_INSTANCE* inst, std::vector<IndexedXmlColumn>* out) {
  vyr::odbc::CliCursor cursor;
  // Columns without an XML index have no tag ids to renumber, hence the IS NOT NULL. The join to
  // the table registry supplies the database and owner.
  int rc = cursor.prepareAndExecute(inst, nullptr,
                                    u"SELECT x.column_id, x.index_id, r.database_name, r.owner     FROM " +
                                        table(inst, u"VYR_xml_columns") + u" x INNER JOIN " +
                                        table(inst, u"VYR_table_registry") +
                                        u" r ON x.registration_id = r.registration_id     WHERE index_id IS NOT NULL",
                                    kCursorOwnTrans);
  // The execute has delivered the first row, so each round reads before it fetches. A failing read
  // ends the loop with its code, which the return below passes on.
  while (rc == 0) {
    IndexedXmlColumn c;
    VYRWCHAR database[MSS_NAME_LEN] = {}, owner[MSS_NAME_LEN] = {};
    int null = 0;
    if ((rc = cursor.getInt(1, &null, &c.column_id)) == 0 && (rc = cursor.getInt(2, &null, &c.index_id)) == 0 &&
        (rc = cursor.getWString(3, &null, database, MSS_NAME_LEN)) == 0 &&
        (rc = cursor.getWString(4, &null, owner, MSS_NAME_LEN)) == 0) {
      c.database = database;
      c.owner = owner;
      out->push_back(c);
      rc = cursor.fetch();
    }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

// The order keeps the old layout intact for as long as possible: a "_temp" table is created and
// filled, the values are pointed at its tags, and only then are the old tables dropped and the new
// one renamed. A failure up to the renumbering returns with both old tables in place, though some
// value tables may already be updated.
int db_migrate_xml_tags(DB_INSTANCE* inst, const std::u16string& index_text, const std::u16string& table_text) {
  const std::u16string index_tags = table(inst, u"VYR_xml_index_tags"), old_tags = table(inst, u"VYR_xml_tags");
  const std::u16string new_tags = index_tags + u"_temp";
  // The old keys would clash with the new table's: they go first, best effort.
  if (db_execute_immediate(inst, u"exec sp_rename N'" + index_tags + u".xml_indextags_pk' , 'xml_indextags_pk2' ,'index'",
                           false, 1) != 0)
    log_line(inst, "db_migrate_xml_tags: warning, failed to rename pk on %U.\n", index_tags);
  if (db_execute_immediate(inst, u"ALTER TABLE " + index_tags + u" DROP CONSTRAINT xml_indextags_fk1", false, 1) != 0)
    log_line(inst, "db_migrate_xml_tags: warning, failed to drop fk on %U.\n", index_tags);
  int32_t highest = 0;
  int rc = db_fetch_int(inst, u"SELECT MAX(tag_id) FROM " + old_tags, &highest);
  if (rc != 0) return rc;
  // New ids begin above every old one: with 57 as the highest old tag the first new one is 58. The
  // ranges must not overlap, because the renumbering below finds values by their old id and would
  // otherwise match a value that already has its new one.
  const std::u16string create = xml_index_tags_text(inst, u"_temp", int64_t(highest) + 1, index_text, table_text);
  rc = db_execute_immediate(inst, create, false, 1);
  if (rc == QO_OBJECT_EXISTS) {
    // A migration that stopped before left its table: it is filled again.
    if ((rc = db_execute_immediate(inst, u"TRUNCATE TABLE " + new_tags, false, 1)) != 0) {
      log_line(inst, "db_migrate_xml_tags: failed to truncate %U.\n", new_tags);
      return rc;
    }
  } else if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_migrate_xml_tags: failed to create %U with SQL '%U'.\n",
                     new_tags.c_str(), create.c_str());
    return rc;
  }
  // Old tags could be shared between indexes, new ones belong to one index. If indexes 3 and 5
  // both use old tag 7, the join yields two rows, which get ids of their own such as 58 and 59.
  // tag_id is not in the column list, since the table's identity supplies it.
  rc = db_execute_immediate(inst,
                            u"INSERT INTO " + new_tags +
                                u" (index_id, tag_name, data_type, tag_alias, description,    is_excluded) SELECT "
                                u"I.index_id, T.tag_name, T.data_type, T.tag_alias,    T.description, I.is_excluded "
                                u"FROM " +
                                index_tags + u" I INNER JOIN " + old_tags + u" T    ON I.tag_id = T.tag_id",
                            true, 1);
  if (rc != 0) return rc;
  std::vector<IndexedXmlColumn> columns;
  if ((rc = indexed_xml_columns(inst, &columns)) != 0) return rc;
  for (const IndexedXmlColumn& c : columns) {
    // For column_id 12 of owner gis in database city this is city.gis.vyr_xml_idx12; the name is
    // fully qualified because the values live beside the user's table, not in the catalogue.
    const std::u16string values =
        c.database + u"." + c.owner + u".vyr_xml_idx" + vyr::core::widen(std::to_string(c.column_id));
    // The value's old tag leads to its name, and the name to the new tag. Names repeat across
    // indexes, so the index_id condition is what picks the right one: in the example above, values
    // of index 5 get 59 and not 58.
    rc = db_execute_immediate(inst,
                              u"UPDATE " + values + u" SET tag_id = xt.tag_id FROM " + values + u" idx INNER JOIN " +
                                  old_tags + u" t     INNER JOIN  " + new_tags +
                                  u" xt ON t.tag_name = xt.tag_name ON idx.tag_id =  t.tag_id    WHERE xt.index_id = " +
                                  vyr::core::widen(std::to_string(c.index_id)),
                              true, 1);
    if (rc != 0) {
      // The old tables stay: the values still name their tags.
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "db_migrate_xml_tags: Failed to to update tag ids on %U.\nVYR error:%ld, dbms error:%ld, "
                       "%U.\nUpgrade not complete.",
                       values.c_str(), long(rc), long(x.dbms_code), x.message);
      return rc;
    }
  }
  // This table must go before the rename, which needs its name. A failure here is returned, while
  // the old tag table below is no longer referred to and its failed drop is only logged.
  if ((rc = db_execute_immediate(inst, u"DROP TABLE " + index_tags, false, 1)) != 0) {
    log_line(inst, "db_migrate_xml_tags: Failed to drop table %U.\n", index_tags);
    return rc;
  }
  if (db_execute_immediate(inst, u"DROP TABLE " + old_tags, false, 1) != 0)
    log_line(inst, "db_migrate_xml_tags: Failed to drop table %U.\n", old_tags);
  // sp_rename takes the new name as a bare name. A qualified one would become, dots included, part
  // of the table's name.
  rc = db_execute_immediate(inst, u"exec sp_rename N'" + new_tags + u"' , N'VYR_xml_index_tags'", false, 1);
  if (rc != 0) log_line(inst, "db_migrate_xml_tags: Failed to rename table %U.\n", new_tags);
  return rc;
}

namespace {

int create_xml_index_tags(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const std::u16string index_text = tags_index_text(st);
  const std::u16string table_text = db_systab_table_text(st, DB_SYSTAB_XML_INDEX_TAGS_TABLE);
  // A new table numbers its tags from 1; only the migration starts higher.
  int rc = db_execute_immediate(inst, xml_index_tags_text(inst, u"", 1, index_text, table_text), true, 1);
  if (rc == QO_OBJECT_EXISTS) {
    // A tag table of the older layout lacks tag_name: it is rebuilt in this layout.
    rc = db_probe_column(inst, u"tag_name", table(inst, u"VYR_xml_index_tags"));
    // A probe result of 0 means the current layout and nothing to rebuild. Any code other than the
    // missing column is a real failure and leaves the function below.
    if (rc == QO_COLUMN_NOEXIST) rc = db_migrate_xml_tags(inst, index_text, table_text);
  }
  if (rc != 0) return rc;
  const std::u16string tags = table(inst, u"VYR_xml_index_tags");
  // Reached by a new, an existing and a migrated table alike, so an index that an interrupted run
  // did not make is added by the next one.
  if ((rc = create_index(inst, u"CREATE INDEX xml_indextags_ix1 ON " + tags + u" (tag_name)", index_text)) != 0)
    return rc;
  if ((rc = create_index(inst, u"CREATE INDEX xml_indextags_ix2 ON " + tags + u" (tag_alias)", index_text)) != 0)
    return rc;
  return grant(inst, u"VYR_xml_index_tags");
}

int create_xml_columns(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const std::u16string index_text = db_systab_index_text(st, DB_SYSTAB_B_INDEX_USER, u"");
  const std::u16string columns = table(inst, u"VYR_xml_columns");
  int rc = db_execute_immediate(inst,
                                db_sql_object_text(inst, "VYR_xml_columns",
                                                   {{"index_text", index_text},
                                                    {"table_text", db_systab_table_text(st, DB_SYSTAB_B_STORAGE)}}),
                                true, 1);
  // An existing table is only brought up to date with the xflags column; the clustered unique
  // index, one row for a column name within a registered table, goes on a new table alone.
  if (rc == QO_OBJECT_EXISTS) {
    rc = db_probe_column(inst, u"xflags", columns);
    if (rc == QO_COLUMN_NOEXIST) rc = db_xml_columns_add_xflags(inst);
  } else if (rc == 0) {
    rc = create_index(inst, u"CREATE UNIQUE CLUSTERED INDEX xml_columns_uk ON " + columns +
                                u" (registration_id, column_name)",
                      index_text);
  }
  return rc != 0 ? rc : grant(inst, u"VYR_xml_columns");
}

// SQL Server's answer when a key cannot be made over duplicate rows.
constexpr int32_t kDuplicateKeyNative = 1505;

// The key of MVTABLES_MODIFIED; duplicate pairs are thinned to one row each first.
int create_modified_key(DB_INSTANCE* inst) {
  // The plain ALTER is tried first, and duplicates are dealt with only after the server has
  // refused the key because of them. Other failures go straight to the log and the caller.
  const std::u16string modified = table(inst, u"VYR_mvtables_modified");
  const std::u16string add_key =
      u"ALTER TABLE " + modified + u" ADD CONSTRAINT mvtables_modified_pk PRIMARY KEY (state_id, registration_id)";
  int rc = db_execute_immediate(inst, add_key, true, 1);
  if (rc == 0 || rc == QO_INDEX_EXISTS) return 0;
  if (inst->common.xerr.dbms_code == kDuplicateKeyNative) {
    // The temporary index covers the same pair as the key and is dropped again after the thinning.
    // One left behind by an interrupted run is accepted, since create_index treats an existing
    // index as made.
    rc = create_index(inst, u"CREATE INDEX vyr_temp_mv_ix ON " + modified + u" (registration_id, state_id)", u"");
    if (rc == 0) rc = db_execute_immediate(inst, db_sql_object_text(inst, "VYR_mvtables_modified_dedupe"), true, 1);
    if (rc == 0) rc = db_execute_immediate(inst, u"DROP INDEX vyr_temp_mv_ix ON " + modified, true, 1);
    // The same statement as before, now over distinct pairs. QO_INDEX_EXISTS is taken as success
    // again, as on the first try.
    if (rc == 0) rc = db_execute_immediate(inst, add_key, true, 1);
    if (rc == QO_INDEX_EXISTS) rc = 0;
  }
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_mv_modified_pk Error(%d).\n",
                     inst->common.xerr.dbms_code);
  return rc;
}

// Whether the server keeps XML tables at all; a failure to read the level is returned.
int xml_tables_offered(DB_INSTANCE* inst, bool* offered) {
  int32_t level = 0;
  int rc = db_get_server_version_level(inst, &level);
  *offered = rc == 0 && level >= kXmlTablesLevel;
  return rc;
}

}  // namespace

std::u16string db_versioning_index_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot) {
  // An empty text is returned as it is once the keyword was read; the fill factor is a default for
  // a missing configuration, not for an empty setting.
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED) return vyr::core::wstr(st->text[slot]);
  return u"WITH FILLFACTOR = 75";
}

std::u16string db_versioning_table_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot) {
  // The table text carries its own leading space, so "ON [PRIMARY]" becomes " ON [PRIMARY]" and an
  // empty text adds nothing at all. The index text above comes without one.
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[slot][0]) return u" " + vyr::core::wstr(st->text[slot]);
  return u"";
}

// Only the message changes; the codes of the extended error stay. The copy is given the field's
// length, DB_XERR_MSG_LEN, as its bound.
int db_instance_append_error_detail(DB_INSTANCE* inst, std::u16string_view detail) {
  std::u16string message = vyr::core::wstr(inst->common.xerr.message);
  message += u"(" + std::u16string(detail) + u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
  return 0;
}

int db_systab_has_index(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view index, int32_t* has) {
  *has = 0;
  int32_t count = 0;
  // sys.indexes belongs to a single database, so it is read with the administration database's
  // name in front and does not depend on which database is current.
  int rc = db_fetch_int(inst,
                        u"SELECT count(*) FROM " + vyr::core::wstr(inst->admin_database) +
                            u".sys.indexes WHERE object_id = OBJECT_ID('" + table(inst, name) + u"') AND name = '" +
                            std::u16string(index) + u"'",
                        &count);
  // After a failed query *has stays 0, the same as for a missing index, so callers must look at
  // the return code first.
  if (rc == 0) *has = count > 0 ? 1 : 0;
  return rc;
}

// A failed lookup leaves *lacks at 0: nothing is created on the strength of an answer that was not
// received.
int db_versions_lacks_state_index(DB_INSTANCE* inst, int32_t* lacks) {
  int32_t has = 0;
  int rc = db_systab_has_index(inst, u"VYR_versions", u"ver_state_ix", &has);
  *lacks = rc == 0 && !has ? 1 : 0;
  return rc;
}

int db_upgrade_version_state_index(DB_INSTANCE* inst) {
  int32_t lacks = 0;
  // Returns here with the lookup's code when it failed, or with 0 when the index is present, so
  // the upgrade can be repeated.
  if (int rc = db_versions_lacks_state_index(inst, &lacks); rc != 0 || !lacks) return rc;
  return create_index(inst, u"CREATE index ver_state_ix on " + table(inst, u"VYR_versions") + u" (state_id)", u"");
}

// The column is NOT NULL, so the default is needed for the rows already there: they get 0.
int db_xml_columns_add_xflags(DB_INSTANCE* inst) {
  return db_execute_immediate(inst, u"ALTER TABLE " + table(inst, u"VYR_xml_columns") +
                                        u" ADD xflags INTEGER NOT NULL DEFAULT 0",
                              true, 0);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// A failed CREATE is not returned by itself. If the table is there the keys are still added; if it
// is missing, the first ALTER fails and its code is what the caller sees. The grant is given only
// after a create that succeeded.
int DB_instance_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = db_sql_object_text(
      inst, "VYR_mvtables_modified",
      {{"index_text", db_versioning_index_text(st, DB_SYSTAB_MVTABLES_MODIFIED_INDEX)},
       {"table_text", db_versioning_table_text(st, DB_SYSTAB_MVTABLES_MODIFIED_TABLE)}});
  // An existing table still gets its foreign keys.
  if (db_execute_immediate(inst, sql, false, 1) == 0) grant(inst, u"VYR_mvtables_modified");
  int rc = add_foreign_key(inst, "db_add_foreign_constraint() Error (%d)\n", u"mvtables_modified_fk1", u"state_id",
                           u"VYR_states");
  if (rc != 0) return rc;
  return add_foreign_key(inst, "S_add_foreign_constraint() Error (%d)\n", u"mvtables_modified_fk2",
                         u"registration_id", u"VYR_table_registry");
}

// More than a check: a table that is present is also brought to the current index layout, so the
// call can change the schema and can fail with a code from those changes.
int DB_instance_modified_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string modified = table(inst, u"VYR_mvtables_modified");
  // Probing the constant 1 instead of a column asks for the table alone, whatever its layout.
  if (int rc = db_probe_column(inst, u"1", modified)) return rc;
  // An index of the older layout goes; the key is made where it is missing.
  int32_t has = 0;
  if (int rc = db_systab_has_index(inst, u"VYR_mvtables_modified", u"mvtables_modified_ix", &has)) return rc;
  if (has) {
    if (int rc = db_execute_immediate(inst, u"DROP INDEX mvtables_modified_ix ON " + modified, true, 1)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_instance_modified_table_exists Error(%d) dropping index.\n", inst->common.xerr.dbms_code);
      return rc;
    }
  }
  // SQL Server backs a primary key with an index of the constraint's name, so the index lookup
  // finds the key as well.
  if (int rc = db_systab_has_index(inst, u"VYR_mvtables_modified", u"mvtables_modified_pk", &has)) return rc;
  return has ? 0 : create_modified_key(inst);
}

// Also a repair: a missing row for state 0 is inserted before the index is looked at.
int DB_instance_lineages_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string lineages = table(inst, u"VYR_state_lineages");
  int32_t count = 0;
  int rc = db_fetch_int(inst, u"SELECT count(*),max(lineage_name) FROM " + lineages +
                                  u" WHERE  lineage_name = 0 AND lineage_id = 0",
                        &count);
  if (rc != 0) return rc;
  if (count == 0) {
    // The base state on its own lineage.
    rc = db_execute_immediate(inst, u"INSERT INTO " + lineages + u" SELECT state_id,state_id FROM " +
                                        table(inst, u"VYR_states") + u" WHERE  state_id = 0",
                              true, 1);
    if (rc != 0) return rc;
  }
  // On Azure the check ends here, so a missing lineage_id_idx2 is not reported there.
  if (inst->azure) return 0;
  int32_t has = 0;
  if ((rc = db_systab_has_index(inst, u"VYR_state_lineages", u"lineage_id_idx2", &has)) != 0) return rc;
  // The missing index is reported as QO_COLUMN_NOEXIST, which callers can tell from 0 and from the
  // code of a failed query.
  return has ? 0 : QO_COLUMN_NOEXIST;
}

// The three steps run in a fixed order and stop at the first failure. Each accepts what already
// exists, so a later call resumes where this one stopped.
int DB_instance_xml_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  bool offered = false;
  if (int rc = xml_tables_offered(inst, &offered); rc != 0 || !offered) return rc;
  int rc = create_xml_indexes(inst, st);
  if (rc == 0) rc = create_xml_index_tags(inst, st);
  if (rc == 0) rc = create_xml_columns(inst, st);
  return rc;
}

// On a server below the XML level the answer is 0, the same as for tables that are present, so the
// caller has no reason to create them.
int DB_instance_xmltags_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  bool offered = false;
  if (int rc = xml_tables_offered(inst, &offered); rc != 0 || !offered) return rc;
  // A tag table without tag_name counts as missing, so that the create migrates it.
  int rc = db_probe_column(inst, u"tag_name", table(inst, u"VYR_xml_index_tags"));
  if (rc == QO_COLUMN_NOEXIST) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = db_probe_column(inst, u"index_id", table(inst, u"VYR_xml_indexes"))) != 0) return rc;
  // A missing xflags column is added on the spot and does not count as a missing table; any other
  // probe failure is returned unchanged.
  rc = db_probe_column(inst, u"xflags", table(inst, u"VYR_xml_columns"));
  return rc == QO_COLUMN_NOEXIST ? db_xml_columns_add_xflags(inst) : rc;
}

}  // extern "C"
