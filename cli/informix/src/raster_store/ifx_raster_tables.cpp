// A raster column's own objects on Informix: its four tables in the business table's
// database and owner, each given the business table's grants, with DBTUNE's storage
// clauses (checked, so that no value read from DBTUNE adds a statement); and the SPL
// procedure with its three triggers that refuse raster ids the rasters table lacks and
// mark the rasters a row lets go. Every name pasted into DDL is a plain name.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_statement.h"
#include "raster_store/ifx_raster_columns.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Plain decimal digits, used as the suffix that ties a column's tables, triggers and procedure to
// its id.
Text raster_number(int32_t n) { return vyr::core::widen(std::to_string(n)); }

// The column's names, each a plain name: -66 for any other.
struct ColumnNames {
  Text database, owner, table, column;
};
// Fills in the four names and checks them before they reach any DDL, where identifiers cannot be
// bound as parameters. An empty database or owner falls back to the instance's current one; table
// and column have no fallback. The id must be positive because it becomes part of object names.
int column_names(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, ColumnNames* out) {
  out->database = c.database_name[0] ? vyr::core::wstr(c.database_name) : vyr::core::wstr(inst->current_database);
  out->owner = c.owner[0] ? vyr::core::wstr(c.owner) : vyr::core::wstr(inst->current_user);
  out->table = vyr::core::wstr(c.table_name);
  out->column = vyr::core::wstr(c.column_name);
  for (const Text* name : {&out->database, &out->owner, &out->table, &out->column})
    if (!db_plain_name(*name)) return QO_INVALID_PARAM_VALUE;
  return c.rastercolumn_id > 0 ? 0 : int(QO_INVALID_PARAM_VALUE);
}

// For example parks:gis.vyr_ras_12 for the bare name vyr_ras_12.
Text qualified(const ColumnNames& n, const Text& bare) { return n.database + u":" + n.owner + u"." + bare; }

// A keyword's parameter: its text (empty for none), refused when it is no storage clause.
int dbtune_text(DB_DBTUNE_KEYWORD* k, const char16_t* name, Text* out) {
  out->clear();
  DbtuneEntry* e = nullptr;
  // A parameter that is not set is no error: the text stays empty and the table is created without
  // that clause.
  if (vyr::common::db_dbtune_find_param(k, name, &e) != 0 || !e) return 0;
  *out = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, e->id));
  return db_storage_clause_ok(*out) ? 0 : int(QO_INVALID_PARAM_VALUE);
}

// Adds the separating blank only when there is a clause, so an empty one leaves the statement
// unchanged.
Text after_blank(const Text& clause) { return clause.empty() ? Text() : u" " + clause; }

// Runs one statement with kCommitAfter, so a later failure does not undo it; callers that want
// nothing left behind must drop it themselves. A result of kNoRowTouched counts as success, since
// DDL touches no rows.
int raster_ddl(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
  return rc == kNoRowTouched ? 0 : rc;
}

// Names, keyword and all five storage texts are read and checked before the first CREATE TABLE, so
// a bad setting fails with nothing created. After that come the four tables with their grants, and
// the blocks index last.
int create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  ColumnNames names;
  if (int rc = column_names(inst, c, &names)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  const Text keyword = vyr::core::wstr(c.config_keyword);
  // An empty keyword in the record is passed as null and not as an empty string.
  int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword.empty() ? nullptr : keyword.c_str(), &k);
  // A lookup that succeeds but yields no keyword is reported in the same way as one that finds no
  // rows.
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !k)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc) return rc;
  Text ras_storage, bnd_storage, aux_storage, blk_storage, blk_lob;
  // The chain stops at the first parameter that is refused, and rc then holds that parameter's
  // code.
  if ((rc = dbtune_text(k, u"RAS_STORAGE", &ras_storage)) || (rc = dbtune_text(k, u"BND_STORAGE", &bnd_storage)) ||
      (rc = dbtune_text(k, u"AUX_STORAGE", &aux_storage)) || (rc = dbtune_text(k, u"BLK_STORAGE", &blk_storage)) ||
      (rc = dbtune_text(k, u"BLK_LOB_STORAGE", &blk_lob)))
    return rc;
  const Text n = raster_number(c.rastercolumn_id);
  // Column 12 gets vyr_ras_12, vyr_bnd_12, vyr_aux_12 and vyr_blk_12. The code that drops and
  // reads these tables builds the names again from the id, so a stem changed here must change
  // there too.
  const Text ras = u"vyr_ras_" + n, bnd = u"vyr_bnd_" + n, aux = u"vyr_aux_" + n, blk = u"vyr_blk_" + n;
  const Text business = names.owner + u"." + names.table;
  // Three storage clauses follow the closing parenthesis as the blocks table's own does, but
  // BLK_LOB_STORAGE goes inside the column list, right after BYTE, because it places the
  // block_data column. The blocks table declares no unique constraint here; its index is made
  // after the loop.
  const struct {
    Text table, sql;
  } tables[] = {
      {qualified(names, ras),
       u"CREATE TABLE " + qualified(names, ras) +
           u" (raster_id INTEGER NOT NULL, raster_flags INTEGER, description VARCHAR(65), UNIQUE (raster_id) "
           u"CONSTRAINT " +
           ras + u"_uk)" + after_blank(ras_storage)},
      {qualified(names, bnd),
       u"CREATE TABLE " + qualified(names, bnd) +
           u" (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT NULL, name "
           u"VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT NULL, "
           u"band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, block_origin_x "
           u"DOUBLE PRECISION NOT NULL, block_origin_y DOUBLE PRECISION NOT NULL, eminx DOUBLE PRECISION NOT NULL, "
           u"eminy DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, emaxy DOUBLE PRECISION NOT NULL, cdate "
           u"INTEGER NOT NULL, mdate INTEGER NOT NULL, UNIQUE (rasterband_id) CONSTRAINT " +
           bnd + u"_uk1, UNIQUE (raster_id, sequence_nbr) CONSTRAINT " + bnd + u"_uk2)" + after_blank(bnd_storage)},
      {qualified(names, aux),
       u"CREATE TABLE " + qualified(names, aux) +
           u" (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BYTE NOT NULL, UNIQUE (rasterband_id, "
           u"type) CONSTRAINT " +
           aux + u"_uk)" + after_blank(aux_storage)},
      {qualified(names, blk),
       u"CREATE TABLE " + qualified(names, blk) +
           u" (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, col_nbr "
           u"INTEGER NOT NULL, block_data BYTE " +
           blk_lob + u" NOT NULL )" + after_blank(blk_storage)},
  };
  // Tables made stay when a later step fails: removing them is the caller's.
  for (const auto& t : tables) {
    if ((rc = raster_ddl(inst, t.sql))) return rc;
    // Grants are copied straight after each table is made, so a failure at a later table leaves
    // the earlier ones with their privileges in place.
    if ((rc = db_table_copy_privileges(inst, business, t.table, true))) return rc;
  }
  // One block per band, level, row and column. The tile query fixes the first two columns and
  // ranges over the others, which suits this column order. A block set aside under a negated band
  // id has a different key, so it can stand beside a new block at the same place.
  return raster_ddl(inst, u"CREATE UNIQUE INDEX " + db_make_raster_blocks_uk_name(c.rastercolumn_id) + u" ON " +
                       qualified(names, blk) + u" (rasterband_id, rrd_factor, row_nbr, col_nbr) ");
}

// For example RASTER_LAYER_ins_12 for the insert trigger of column 12.
Text trigger_name(const char16_t* what, int32_t n) { return u"RASTER_LAYER_" + Text(what) + u"_" + raster_number(n); }

// The procedure the triggers run: a new id must name a raster; an id let go marks its
// raster orphaned (its flags set to its id); one id changed into another is refused.
Text trigger_procedure(const ColumnNames& names, int32_t n) {
  // The rasters table is written into the procedure's text fully qualified, so its body does not
  // depend on the current database or owner to find it.
  const Text ras = qualified(names, u"vyr_ras_" + raster_number(n));
  // Inserting id 7 counts the rasters with id 7 and raises the exception at zero. Updating 7 to
  // null, or deleting the row, sets raster 7's raster_flags to 7. Updating 7 to 8 is refused,
  // while 7 to 7 passes through all branches without effect. An update from null to null also does
  // nothing, because a comparison with null is not true.
  return u"CREATE PROCEDURE " + trigger_name(u"sp", n) +
         u" (new_id INT, old_id INT, operation CHAR(10))\n"
         u"  DEFINE raster_count INT;\n"
         u"  IF new_id IS NOT NULL AND (operation = 'INSERT' OR (operation = 'UPDATE' AND old_id IS NULL)) THEN\n"
         u"    SELECT COUNT(*) INTO raster_count FROM " +
         ras +
         u" WHERE raster_id = new_id;\n"
         u"    IF raster_count = 0 THEN\n"
         u"      RAISE EXCEPTION -746, 0, 'Invalid raster ID';\n"
         u"    END IF;\n"
         u"  ELIF old_id IS NOT NULL AND (operation = 'DELETE' OR (operation = 'UPDATE' AND new_id IS NULL)) THEN\n"
         u"    UPDATE " +
         ras +
         u" SET raster_flags = raster_id WHERE raster_id = old_id;\n"
         u"  ELIF operation = 'UPDATE' AND new_id <> old_id THEN\n"
         u"    RAISE EXCEPTION -746, 0, 'Invalid raster ID';\n"
         u"  END IF;\n"
         u"END PROCEDURE";
}

// Every drop runs; a failing one (a trigger that is not there) is no failure.
void drop_user_triggers(DB_INSTANCE* inst, int32_t n) {
  // The drops may fail and overwrite the instance's error, so the one the caller had is saved here
  // and put back at the end.
  const DB_XERR kept = inst->common.xerr;
  // Triggers go before the procedure they execute.
  for (const char16_t* what : {u"ins", u"del", u"upd"}) (void)raster_ddl(inst, u"DROP TRIGGER " + trigger_name(what, n));
  (void)raster_ddl(inst, u"DROP PROCEDURE " + trigger_name(u"sp", n));
  inst->common.xerr = kept;
}

// Makes the procedure and its three triggers as separate statements; when one fails, those already
// made are dropped and the first error is the one reported.
int create_user_triggers(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  ColumnNames names;
  if (int rc = column_names(inst, c, &names)) return rc;
  const int32_t n = c.rastercolumn_id;
  // The tail shared by the three triggers ends at the open parenthesis, and each trigger adds its
  // own arguments after it.
  const Text business = qualified(names, names.table), col = names.column,
             run = u" FOR EACH ROW (EXECUTE PROCEDURE " + trigger_name(u"sp", n) + u"(";
  // The procedure comes first because the triggers refer to it. Each trigger passes new id, old id
  // and operation in that order, with NULL for the side that does not exist: an insert has no old
  // id, a delete no new one. UPDATE OF limits the update trigger to changes of the raster column,
  // so edits to other columns do not run it.
  const Text statements[] = {
      trigger_procedure(names, n),
      u"CREATE TRIGGER " + trigger_name(u"upd", n) + u" UPDATE OF " + col + u" ON " + business +
          u" REFERENCING OLD AS pre NEW AS post" + run + u"post." + col + u", pre." + col + u", 'UPDATE'))",
      u"CREATE TRIGGER " + trigger_name(u"ins", n) + u" INSERT ON " + business + u" REFERENCING NEW AS post" + run +
          u"post." + col + u", NULL, 'INSERT'))",
      u"CREATE TRIGGER " + trigger_name(u"del", n) + u" DELETE ON " + business + u" REFERENCING OLD AS pre" + run +
          u"NULL, pre." + col + u", 'DELETE'))",
  };
  for (const Text& sql : statements) {
    if (int rc = raster_ddl(inst, sql)) {
      // No column is left with part of its triggers.
      const DB_XERR failed = inst->common.xerr;
      // Names not reached yet are dropped as well; those drops fail and are ignored.
      drop_user_triggers(inst, n);
      inst->common.xerr = failed;
      return rc;
    }
  }
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

// The null check comes before the lambda, which dereferences column.
int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_create_tables error %d\n",
                                [&] { return vyr::informix::create_tables(inst, *column); });
}

int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_create_user_trigger error %d\n",
                                [&] { return vyr::informix::create_user_triggers(inst, *column); });
}

// The id is enough, since the trigger and procedure names are built from it alone; no column
// record is needed.
int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_drop_user_trigger error %d\n", [&] {
    vyr::informix::drop_user_triggers(inst, rastercolumn_id);
    // Zero even when nothing was there to drop, so the result does not tell whether triggers
    // existed.
    return 0;
  });
}

}  // extern "C"
