// A raster column's objects on DB2: its four tables (or four views over a base column's
// tables), the integer column with its index on the business table and its adds table,
// the triggers that refuse raster ids the raster table lacks and mark the rasters a row
// lets go, their removal and emptying, and privileges granted and revoked on all of them
// together. DDL runs on the primary connection, committed statement by statement; a
// later step's failure leaves what earlier steps made.
#include <cstdint>
#include <new>
#include <string>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_row_organisation.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_column_removal.h"
#include "raster_store/db2_raster_columns.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_maintenance.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_alter.h"
#include "vyr/cli/raster_store/raster_column_drop.h"
#include "vyr/cli/raster_store/raster_column_objects.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Passed with each statement that ddl runs, so the statement is committed at once and a later
// failure cannot undo it.
constexpr int kCommitEach = 1;
// A bit of the flags given to keyword_of; when it is set, the _ARCHIVE form of the configuration
// keyword is looked up.
constexpr int64_t kArchiving = 0x100000;

using Side = vyr::cli::RasterSideTable;

Text num(int64_t v) { return vyr::core::widen(std::to_string(v)); }
// Needs just the column's number, and serves as the stem for constraint and index names, while
// `side` gives the name used to address the table itself.
Text bare_side(int32_t n, Side s) { return db_raster_side_table_bare(n, s); }
Text side(const QO_RASTERCOLUMN& c, Side s) { return db_raster_side_table(c, s); }
Text business(const QO_RASTERCOLUMN& c) { return vyr::core::wstr(c.owner) + u"." + vyr::core::wstr(c.table_name); }

// One statement, committed; a failure whose SQLSTATE is `tolerated` is none.
int ddl(DB_INSTANCE* inst, const Text& sql, const char16_t* tolerated = nullptr) {
  // The ordinary way to run DDL here. Any code other than success and "no row" counts as a
  // failure, unless its SQLSTATE is the one the caller tolerates.
  const int rc = db_execute_ddlsql(inst, sql, true, kCommitEach);
  if (rc == 0 || rc == kDb2NoRow) return 0;
  // The instance's error text is compared as a SQLSTATE. Dropping a trigger that does not exist
  // gives 42704, for example, and with that value tolerated the drop counts as done.
  if (tolerated && vyr::core::wstr(inst->common.xerr.text) == tolerated) {
    // Without this the forgiven error would stay on the instance and could be taken for the cause
    // of a later failure.
    db_instance_xerr_clear(inst);
    return 0;
  }
  return rc;
}

// A keyword's value appended with its leading blank, nothing without one; a value that
// could end the statement is refused.
int dbtune_clause(const DB_DBTUNE_KEYWORD* k, const char* name, bool blank, Text* out) {
  // `out` is changed only when a usable value is found, so a caller can chain several clauses onto
  // one statement. With `blank` set, the value IN TS1 is added as a blank followed by IN TS1, and
  // so cannot run into the text before it.
  DbtuneEntry* e = nullptr;
  // A parameter the keyword does not have is normal and adds nothing. The cast is there because
  // the lookup takes a non-const pointer.
  if (vyr::common::db_dbtune_find_param(const_cast<DB_DBTUNE_KEYWORD*>(k), vyr::core::widen(name).c_str(), &e) != 0)
    return 0;
  const Text v = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, e->id));
  if (v.empty()) return 0;
  // Checked before appending, because the value becomes part of the statement's text and cannot be
  // bound as a parameter.
  if (vyr::common::db_dbtune_clause_ends_ddl(v)) return QO_INVALID_PARAM_VALUE;
  *out += (blank ? u" " : u"") + v;
  return 0;
}

// Finds the configuration keyword for a column. An empty config_keyword with the archiving bit set
// leads to DEFAULTS_ARCHIVE; a column with keyword RASTERS and no such bit leads to RASTERS.
int keyword_of(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, int64_t flags, DB_DBTUNE_KEYWORD** k) {
  Text keyword = vyr::core::wstr(c.config_keyword);
  if (keyword.empty()) keyword = u"DEFAULTS";
  if (flags & kArchiving) keyword += u"_ARCHIVE";
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, flags, keyword.c_str(), k)) return rc;
  // The lookup may return success and still leave no keyword, so the pointer is tested as well and
  // callers can rely on it when the result is 0.
  return *k ? 0 : int(QO_DBTUNE_KEYWORD_NOTFOUND);
}

// Blanks on both sides let the clause stand between the closing parenthesis of the columns and
// whatever storage text follows.
Text organize(const DB_INSTANCE* inst) {
  return db_tables_organised_by_row(inst) ? u" ORGANIZE BY ROW " : u"";
}

// Creates the raster, band, auxiliary and block tables from one list, then the block table's
// index. Flags are passed as 0, so the plain keyword is used here even for a registration that
// archives.
int create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = keyword_of(inst, c, 0, &k)) return rc;
  const Text org = organize(inst), t = business(c);
  // One entry per table. `index` and `storage` are the names of configuration parameters, not SQL;
  // their values are looked up when the statement is put together.
  struct Table {
    Side side;
    Text columns;  // up to the constraints' end
    const char* index;
    const char* storage;
  };
  Text blob_option;
  // Read ahead of the others because its value belongs inside the block_data column's definition,
  // not at the end of the statement. No leading blank is asked for, since the text before it
  // already ends with one.
  if (int rc = dbtune_clause(k, "BLK_BLOB_OPTION", false, &blob_option)) return rc;
  const Text ras = bare_side(c.rastercolumn_id, Side::raster), bnd = bare_side(c.rastercolumn_id, Side::band),
             aux = bare_side(c.rastercolumn_id, Side::aux);
  // The constraints carry rules the row code relies on: a raster id occurs once, a band id occurs
  // once, a sequence number occurs once per raster, and a band has at most one auxiliary object of
  // a type. The block table gets its rule from the index created at the end.
  const Table tables[] = {
      {Side::raster,
       u" (raster_id INTEGER NOT NULL, raster_flags INTEGER, description VARCHAR(65), CONSTRAINT " + ras +
           u"_uk UNIQUE (raster_id))",
       "RAS_INDEX_ID", "RAS_STORAGE"},
      {Side::band,
       u" (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT NULL, name "
       u"VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT NULL, "
       u"band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, block_origin_x "
       u"DOUBLE PRECISION NOT NULL, block_origin_y DOUBLE PRECISION NOT NULL, eminx DOUBLE PRECISION NOT NULL, eminy "
       u"DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, emaxy DOUBLE PRECISION NOT NULL, cdate INTEGER "
       u"NOT NULL, mdate INTEGER NOT NULL, CONSTRAINT " +
           bnd + u"_uk1 UNIQUE (rasterband_id), CONSTRAINT " + bnd + u"_uk2 UNIQUE (raster_id, sequence_nbr))",
       "BND_INDEX_COMPOSITE", "BND_STORAGE"},
      {Side::aux,
       u" (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BLOB(1M) NOT NULL, CONSTRAINT " + aux +
           u"_uk UNIQUE (rasterband_id, type))",
       "AUX_INDEX_COMPOSITE", "AUX_STORAGE"},
      {Side::block,
       u" (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, col_nbr INTEGER "
       u"NOT NULL, block_data BLOB(1M) NOT NULL " +
           blob_option + u") ",
       "BLK_INDEX_COMPOSITE", "BLK_STORAGE"},
  };
  for (const Table& table : tables) {
    const Text name = side(c, table.side);
    Text sql = u"CREATE TABLE " + name + table.columns + org;
    // Both configured clauses are added before the statement runs, so a refused value stops the
    // work with this table not yet created. Tables from earlier rounds remain.
    if (int rc = dbtune_clause(k, table.index, true, &sql)) return rc;
    if (int rc = dbtune_clause(k, table.storage, true, &sql)) return rc;
    if (int rc = ddl(inst, sql)) return rc;
    // Gives the new table the business table's privileges. It must follow the CREATE, since
    // privileges can be granted only on a table that exists.
    if (int rc = db_table_copy_privileges(inst, t.c_str(), name.c_str(), false)) return rc;
  }
  // Allows one tile per band, level, row and column. Because the band id is part of the key, tiles
  // set aside under a negated id can stand beside the current ones. The column order also suits
  // the tile statements, which fix the band and level and then give ranges.
  return ddl(inst, u"CREATE UNIQUE INDEX " + bare_side(c.rastercolumn_id, Side::block) + u"_UK ON " +
                       side(c, Side::block) + u" (rasterband_id, rrd_factor, row_nbr, col_nbr) ");
}

// The raster, band, block and auxiliary objects dropped; one that is not there is gone.
const vyr::cli::RasterSidePolicy kRasterSidePolicy{
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c, Side s) { return side(c, s); },
    [](DB_INSTANCE* inst, const Text& sql) { return ddl(inst, sql); },
    db_instance_xerr_clear,
};

// Expects the integer column on the business table and the raster table to exist already, because
// the trigger texts refer to both. The column's number makes the names distinct: column 7 gets
// RL_upd_7a, RL_upd_7b, RL_ins_7 and RL_del_7. The business table is named without its owner, so
// DB2 looks for it in the current schema.
int create_triggers(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  const Text s = u"_" + num(c.rastercolumn_id), r = side(c, Side::raster), col = vyr::core::wstr(c.column_name),
             t = vyr::core::wstr(c.table_name);
  // The first trigger refuses two changes: from null to an id the raster table lacks, and from one
  // id to a different one. So null to 5 passes if raster 5 exists, 5 to 6 is refused even if 6
  // exists, and 5 to null passes. A row changes its raster by going through null. On 5 to null, or
  // when the row is deleted, another trigger sets raster 5's RASTER_FLAGS to 5. That is only a
  // mark: the raster stays, and other rows may still hold it.
  const Text triggers[] = {
      u"CREATE TRIGGER RL_upd" + s + u"a AFTER UPDATE OF " + col + u" ON " + t +
          u" REFERENCING OLD AS pre NEW AS post FOR EACH ROW MODE DB2SQL WHEN ( post." + col +
          u" IS NOT NULL AND pre." + col + u" is NULL AND (SELECT RASTER_ID FROM " + r + u" WHERE RASTER_ID = post." +
          col + u") IS NULL OR post." + col + u" IS NOT NULL AND pre." + col + u" IS NOT NULL AND post." + col +
          u" != pre." + col + u")   SIGNAL SQLSTATE 'QO746' ('Invalid raster ID')",
      u"CREATE TRIGGER RL_upd" + s + u"b AFTER UPDATE OF " + col + u" ON " + t +
          u" REFERENCING OLD AS pre NEW AS post FOR EACH ROW MODE DB2SQL WHEN ( post." + col + u" IS NULL AND pre." +
          col + u" IS NOT NULL )  UPDATE " + r + u" SET RASTER_FLAGS = RASTER_ID  WHERE RASTER_ID = pre." + col,
      u"CREATE TRIGGER RL_ins" + s + u" AFTER INSERT ON " + t +
          u" REFERENCING NEW AS post FOR EACH ROW MODE DB2SQL WHEN ( post." + col +
          u" IS NOT NULL AND (SELECT RASTER_ID FROM " + r + u" WHERE RASTER_ID = post." + col +
          u") IS NULL )  SIGNAL SQLSTATE 'QO746' ('Invalid raster ID')",
      u"CREATE TRIGGER RL_del" + s + u" AFTER DELETE ON " + t +
          u" REFERENCING OLD AS pre FOR EACH ROW MODE DB2SQL UPDATE " + r +
          u" SET RASTER_FLAGS = RASTER_ID WHERE RASTER_ID = pre." + col,
  };
  for (const Text& sql : triggers)
    if (int rc = ddl(inst, sql)) return rc;
  return 0;
}

// Needs just the number, because the names are rebuilt exactly as create_triggers forms them; a
// change to the naming must be made in both places.
int drop_triggers(DB_INSTANCE* inst, int32_t n) {
  const Text s = u"_" + num(n);
  // SQLSTATE 42704 means the object does not exist. Tolerating it lets a removal that stopped
  // halfway be run again, and copes with a column whose triggers were only partly created.
  for (const Text& name : {u"RL_ins" + s, u"RL_del" + s, u"RL_upd" + s + u"a", u"RL_upd" + s + u"b"})
    if (int rc = ddl(inst, u"DROP TRIGGER " + name, u"42704")) return rc;
  return 0;
}

// The owner comes from the column record and the number from the registration, so both must
// describe the same table.
Text adds_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO& g) {
  return db_make_adds_table_name(inst, g.registration_id, u"", vyr::core::wstr(c.owner));
}

// The entries are matched to the policy's fields by position. The one that runs statements
// tolerates 42S21, column already exists, when asked to, so adding the column again is no failure.
const vyr::cli::RasterAlterPolicy kRasterAlterPolicy{
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO& g) {
      DB_DBTUNE_KEYWORD* k = nullptr;
      // The keyword found is thrown away: this step only makes sure it exists. The registration's
      // own flags are used, so a table that archives needs the _ARCHIVE keyword as well.
      return keyword_of(inst, c, g.object_flags, &k);
    },
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c) { return business(c); },
    adds_table,
    [](DB_INSTANCE* inst, const Text& sql, int32_t* held) {
      // Asks about a column that may not exist. SQLSTATE 42S22, column not found, is therefore an
      // answer and not a failure: the result is 0 with *held set to 0. Other errors are passed on.
      int rc = db2_primary_calls().fetch_int(inst, sql, held);
      if (rc != 0 && vyr::core::wstr(inst->common.xerr.text) == u"42S22") {
        db_instance_xerr_clear(inst);  // the column is not there yet
        *held = 0;
        return 0;
      }
      // A query that finds no row is also a success, and *held keeps whatever the fetch left in
      // it.
      return rc == QO_NO_MORE_ROWS ? 0 : rc;
    },
    [](DB_INSTANCE* inst, const Text& sql, bool exists_ok) { return ddl(inst, sql, exists_ok ? u"42S21" : nullptr); },
    // The Spatial Extender's registration is a record beside the column.
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
      // The registration's result is ignored, and the saved error is put back so that a failure
      // there does not show up as the outcome of the alter. A column without a coordinate
      // reference is registered with srid 0.
      const DB_XERR kept = inst->common.xerr;
      (void)db_sp_gselayers_def_raster_insert(inst, &c, c.coordref ? c.coordref->srid : 0);
      inst->common.xerr = kept;
    },
    create_triggers,
};

const vyr::cli::RasterColumnRemovalPolicy kRemovalPolicy{
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c) { return business(c); }, adds_table, db_rastercolumn_remove_column};

// `g` is handed on as a pointer and may be null, unlike in the alter, where the registration is
// required.
int set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO* g) {
  return vyr::cli::db_rastercolumn_set_null(kRemovalPolicy, inst, c, g);
}

// A view column's side views, the tables' emptying and the column's privileges: the
// CLI family's bodies with DB2's names and statements.
const vyr::cli::RasterObjectsPolicy kRasterObjectsPolicy{
    &kRasterSidePolicy,
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c) { return business(c); },
    adds_table,
    [](DB_INSTANCE* inst, const Text& business, const Text& object) {
      return db_table_copy_privileges(inst, business.c_str(), object.c_str(), false);
    },
    [](DB_INSTANCE* inst, const Text& sql) {
      // Uses kDb2KeepOpen where ddl uses kCommitEach, so these statements stay in an open
      // transaction until the commit entry below is called. Having no row to act on, as with an
      // empty table, is a success.
      const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
      return rc == kDb2NoRow ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { return db2_primary_calls().commit(inst); },
    db_table_grant_access,
    db_table_revoke,
};

// The common frame of the entry points below. The body runs before this returns, so lambdas may
// capture their arguments by reference. `message` needs one %d for the code.
template <class Body>
int run(DB_INSTANCE* inst, const char* message, Body&& body) {
  // No instance means nowhere to record an error, so this code is returned without the export
  // step.
  if (!inst) return QO_INVALID_POINTER;
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  // Codes from the body and from a failed allocation both pass through here, so callers find
  // failures reported in one way.
  return db_raster_export_failure(inst, message, rc);
}

}  // namespace

}  // namespace vyr::db2

using vyr::db2::run;

extern "C" {

int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return run(inst, "DB_rastercolumn_create_tables error %d\n", [&] {
    // The null test sits inside the lambda so that a missing column is reported on the instance
    // like other failures.
    return column ? vyr::db2::create_tables(inst, *column) : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return run(inst, "DB_rastercolumn_drop_tables error %d\n", [&] {
    // Views and tables are dropped by the same shared body; the statement's opening words are the
    // only difference. They must end with a blank, because the object's name follows directly.
    return column ? vyr::cli::db_rastercolumn_drop_objects(vyr::db2::kRasterSidePolicy, inst, *column, u"DROP TABLE ") : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return run(inst, "DB_rastercolumn_create_views error %d\n", [&] {
    return column ? vyr::cli::db_rastercolumn_create_views(vyr::db2::kRasterObjectsPolicy, inst, *column)
                  : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return run(inst, "DB_rastercolumn_drop_views error %d\n", [&] {
    return column ? vyr::cli::db_rastercolumn_drop_objects(vyr::db2::kRasterSidePolicy, inst, *column, u"DROP VIEW ") : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  return run(inst, "DB_rastercolumn_alter_user_table error %d\n", [&] {
    // The registration is dereferenced for the adds table's name and for its flags, so it is
    // checked together with the column.
    return column && registration ? vyr::cli::db_rastercolumn_alter_user_table(vyr::db2::kRasterAlterPolicy, inst, *column, *registration) : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return run(inst, "DB_rastercolumn_create_user_trigger error %d\n", [&] {
    // To be called after the tables have been created and the business table altered, since the
    // triggers name the raster table and the new column.
    return column ? vyr::db2::create_triggers(inst, *column) : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  return run(inst, "DB_rastercolumn_drop_user_trigger error %d\n",
             [&] { return vyr::db2::drop_triggers(inst, rastercolumn_id); });
}

int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  return run(inst, "DB_rastercolumn_set_null error %d\n", [&] {
    // Only the column is checked here; a null registration goes through to the shared body.
    return column ? vyr::db2::set_null(inst, *column, registration) : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  return run(inst, "DB_rastercolumn_truncate_tables error %d\n", [&] {
    return column ? vyr::cli::db_rastercolumn_truncate_tables(vyr::db2::kRasterObjectsPolicy, inst, *column,
                                                              registration)
                  : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                 int32_t with_grant_option, const VYRWCHAR* grantee) {
  return run(inst, "DB_rastercolumn_grant_access error %d\n", [&] {
    // The caller gives a column number, not a record, so finding the column is left to the shared
    // body. The integer option becomes a bool, any nonzero value meaning that the grantee may pass
    // the privileges on.
    return grantee ? vyr::cli::db_rastercolumn_grant_access(vyr::db2::kRasterObjectsPolicy, inst, rastercolumn_id,
                                                            privileges, with_grant_option != 0, grantee)
                   : QO_INVALID_POINTER;
  });
}

int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                  const VYRWCHAR* grantee) {
  return run(inst, "DB_rastercolumn_revoke_access error %d\n", [&] {
    return grantee ? vyr::cli::db_rastercolumn_revoke_access(vyr::db2::kRasterObjectsPolicy, inst, rastercolumn_id,
                                                             privileges, grantee)
                   : QO_INVALID_POINTER;
  });
}

}  // extern "C"
