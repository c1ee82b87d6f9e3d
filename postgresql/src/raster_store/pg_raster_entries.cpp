// The raster exports of the instance: each builds its raster object, calls one method and
// turns what the method throws into a code (db_raster_entry).
#include <cstdlib>
#include <cstring>

#include "connection/pg_text.h"
#include "raster_store/pg_raster_store.h"
#include "tables/pg_table_util.h"

using namespace vyr::pg;

namespace {

// A record the caller gave for reading: its coordinate reference stays the caller's.
QO_RASTERCOLUMN* writable(const QO_RASTERCOLUMN* column) { return const_cast<QO_RASTERCOLUMN*>(column); }

}  // namespace

int vyr::pg::db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                                 const VYRWCHAR* table) {
  // A null argument is answered before db_raster_entry runs, so it records no extended error on
  // the instance.
  if (!inst || !column) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "db_rastercolumn_create_user_trigger", [&] {
    dbRasterColumn c(inst, writable(column));
    // The kind is read from the caller's mask. For a kind other than 3 the delete trigger is made
    // and the table argument is ignored, even when one is given.
    if (db_raster_storage_kind(*column) != kRasterStorageStRaster) {
      c.createDeleteTrigger();
      return;
    }
    RasterText target;
    // A null or empty name leaves target empty, which createStRasterTriggers takes as the column's
    // own user table.
    if (table && *table) {
      PgTableRef t;
      // The bare code thrown here passes through db_raster_entry unchanged, and no trigger has
      // been touched yet.
      if (int rc = db_table_ref(inst, table, &t)) throw rc;
      // createStRasterTriggers expects a name that is already quoted, so the resolved reference is
      // handed over and not the caller's raw text.
      target = from_utf8(t.quoted());
    }
    c.createStRasterTriggers(target);
  });
}

int vyr::pg::db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // The class holds a pointer to a modifiable record. Working on a copy keeps the caller's const
  // struct unchanged, and the copy outlives the object because the lambda runs within this call.
  QO_RASTERCOLUMN copy = *column;
  // Runs renameDef, while the export DB_sp_rastercolumn_def_update, whose name differs just in the
  // case of its prefix, runs updateDef. The two are not interchangeable.
  return db_raster_entry(inst, nullptr, "db_sp_rastercolumn_def_update",
                         [&] { dbRasterColumn(inst, &copy).renameDef(); });
}

extern "C" {

VYR_EXPORT int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // Whatever insertDef writes into its record stays in this copy, so the caller gets nothing back
  // but the code.
  QO_RASTERCOLUMN copy = *column;
  return db_raster_entry(inst, nullptr, "DB_sp_rastercolumn_def_insert",
                         [&] { dbRasterColumn(inst, &copy).insertDef(); });
}

VYR_EXPORT int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  // The object is built without a record, so deleteDef and whatever it calls have just the id to
  // work from and must not read record_.
  return db_raster_entry(inst, nullptr, "DB_sp_rastercolumn_def_delete",
                         [&] { dbRasterColumn(inst, nullptr).deleteDef(rastercolumn_id); });
}

VYR_EXPORT int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN copy = *column;
  return db_raster_entry(inst, nullptr, "DB_sp_rastercolumn_def_update",
                         [&] { dbRasterColumn(inst, &copy).updateDef(); });
}

VYR_EXPORT int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  if (!inst || !new_name) return QO_INVALID_POINTER;
  // The new name is checked for null alone; an empty string still reaches renameTable. The object
  // has no record here either, so the column is known by its id.
  return db_raster_entry(inst, nullptr, "DB_sp_rastercolumn_def_rename",
                         [&] { dbRasterColumn(inst, nullptr).renameTable(rastercolumn_id, new_name); });
}

VYR_EXPORT int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id,
                                              QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // The stream does no reading: it is passed on so that a DBMS failure can be recorded there. The
  // object itself is given the instance alone.
  return db_raster_entry(inst, stream, "DB_rastercolumn_get_info_by_id",
                         [&] { dbRasterColumn(inst, nullptr).getInfoById(rastercolumn_id, column); });
}

VYR_EXPORT int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                                const VYRWCHAR* column, const VYRWCHAR* user,
                                                QO_RASTERCOLUMN* out) {
  // column and user are left out of this check on purpose of the signature's use: either may be
  // null when it reaches getInfoByName, so that method has to cope with it.
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  return db_raster_entry(inst, stream, "DB_rastercolumn_get_info_by_name",
                         [&] { dbRasterColumn(inst, nullptr).getInfoByName(table, column, user, out); });
}

VYR_EXPORT int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  // Neither output is cleared before the call, so list and count mean something to the caller only
  // when the answer is 0.
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_get_info_list",
                         [&] { dbRasterColumn(inst, nullptr).getInfoList(list, count); });
}

VYR_EXPORT int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count,
                                            int32_t** ids) {
  if (!inst || !count || !ids) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_view_rastercolumn_get_ids",
                         [&] { dbRasterColumn(inst, nullptr).getViewIds(base_rastercolumn_id, count, ids); });
}

VYR_EXPORT int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // The parameter is not const: verifyTable works on the caller's own record, and any field it
  // changes is seen by the caller afterwards.
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_verify_table",
                         [&] { dbRasterColumn(inst, column).verifyTable(); });
}

VYR_EXPORT int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // No copy is made here, unlike in the def_insert and def_update exports. What createTables
  // writes into its record lands in the caller's struct despite the const in the signature.
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_create_tables",
                         [&] { dbRasterColumn(inst, writable(column)).createTables(); });
}

VYR_EXPORT int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_drop_tables", [&] {
    dbRasterColumn c(inst, writable(column));
    // The tables go first. When dropTables throws, the trigger is not reached and its code is the
    // answer, so a caller that gets an error cannot assume that the trigger is gone.
    c.dropTables();
    c.dropDeleteTrigger(column->rastercolumn_id);
  });
}

VYR_EXPORT int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                               const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_truncate_tables", [&] {
    dbRasterColumn c(inst, writable(column));
    // Such a column has no side tables to empty. The export then answers 0 and leaves the user
    // table's values as they are, since setNullInTables is skipped too.
    if (c.keepsAllInValue()) return;
    c.truncateTables();
    // Reached only once the side tables are emptied; a throw from truncateTables leaves this step
    // undone.
    c.setNullInTables(*registration);
  });
}

VYR_EXPORT int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                                const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_alter_user_table",
                         [&] { dbRasterColumn(inst, writable(column)).alterUserTable(*registration); });
}

VYR_EXPORT int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // Makes the delete trigger whatever the storage kind. The choice by kind is made in
  // db_rastercolumn_create_user_trigger, which also takes a table name.
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_create_user_trigger",
                         [&] { dbRasterColumn(inst, writable(column)).createDeleteTrigger(); });
}

VYR_EXPORT int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  // The trigger is found from the id alone, so this works without the caller holding the column's
  // record.
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_drop_user_trigger",
                         [&] { dbRasterColumn(inst, nullptr).dropDeleteTrigger(rastercolumn_id); });
}

VYR_EXPORT int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                        const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  // This export has its own try block because two SQLSTATEs must be answered before
  // db_raster_entry_failed gets to record them as an extended error.
  try {
    dbRasterColumn(inst, writable(column)).dropColumn(*registration);
    return 0;
  } catch (const VyrPGError& e) {
    // A table or column that is gone already is a plain answer, not a failure to record.
    if (!std::strcmp(e.error.sqlstate, "42P01") || !std::strcmp(e.error.sqlstate, "42703")) return QO_TABLE_NOEXIST;
    // Reached for the other SQLSTATEs. For example, 42501 (insufficient privilege) is recorded on
    // the instance and answered with its code, while 42P01 (undefined table) or 42703 (undefined
    // column) has already returned QO_TABLE_NOEXIST.
    return db_raster_entry_failed(inst, nullptr, "DB_rastercolumn_set_null", e);
  } catch (int code) {
    // A bare product code carries no DBMS error, so it is answered without being recorded.
    return code;
  }
}

VYR_EXPORT int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_create_views",
                         [&] { dbRasterColumn(inst, writable(column)).createViews(); });
}

VYR_EXPORT int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_drop_views",
                         [&] { dbRasterColumn(inst, writable(column)).dropViews(); });
}

VYR_EXPORT int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                            int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_grant_access", [&] {
    QO_RASTERCOLUMN column{};
    // The caller gives an id, but grantAccess works from a record, so the row is read first. An
    // unknown id throws -226 here and no grant is tried.
    db_raster_column_by_id(inst, rastercolumn_id, &column);
    dbRasterColumn(inst, &column).grantAccess(privileges, with_grant_option, grantee);
  });
}

VYR_EXPORT int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                             const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rastercolumn_revoke_access", [&] {
    QO_RASTERCOLUMN column{};
    // Loads the record as the grant export does, so revoking on an unknown id also answers -226
    // before anything changes.
    db_raster_column_by_id(inst, rastercolumn_id, &column);
    dbRasterColumn(inst, &column).revokeAccess(privileges, grantee);
  });
}

VYR_EXPORT int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // The function's own code is the answer; this export adds the null checks and does not go
  // through db_raster_entry.
  return db_rastercolumn_delete_orphans(inst, column);
}

VYR_EXPORT int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  if (!inst || !raster) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_raster_def_insert", [&] { dbRaster(inst, raster).insertDef(); });
}

VYR_EXPORT int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  // The temporary dbRaster lives until the end of this statement. Its destructor frees the bands
  // deleteDef read, also when deleteDef throws, because unwinding ends before db_raster_entry
  // returns the code.
  return db_raster_entry(inst, nullptr, "DB_raster_def_delete",
                         [&] { dbRaster(inst, nullptr).deleteDef(rastercolumn_id, raster_id, commit); });
}

// The unnamed second argument is ignored, so a failure is recorded on the instance, whatever the
// caller passes there.
VYR_EXPORT int DB_raster_get_info_by_id(DB_INSTANCE* inst, void*, int32_t rastercolumn_id, int32_t raster_id,
                                        QO_RASTER* raster) {
  if (!inst || !raster) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_raster_get_info_by_id",
                         [&] { dbRaster(inst, nullptr).getInfo(rastercolumn_id, raster_id, raster); });
}

VYR_EXPORT int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst || !max_id) return QO_INVALID_POINTER;
  // The assignment happens after the helper returns. When it throws, *max_id keeps the value the
  // caller had in it, so the code must be checked first.
  return db_raster_entry(inst, nullptr, "DB_raster_get_max_id",
                         [&] { *max_id = db_raster_get_max_id(inst, rastercolumn_id); });
}

VYR_EXPORT int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_def_insert", [&] { dbRasterBand(inst, band).insertDef(); });
}

VYR_EXPORT int DB_rasterband_def_update(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_def_update", [&] { dbRasterBand(inst, band).updateDef(); });
}

VYR_EXPORT int DB_rasterband_def_delete(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  // The same band serves as the object's record and as the argument of deleteDef, which takes its
  // record explicitly.
  return db_raster_entry(inst, nullptr, "DB_rasterband_def_delete",
                         [&] { dbRasterBand(inst, band).deleteDef(band); });
}

VYR_EXPORT int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst || !max_id) return QO_INVALID_POINTER;
  // As with DB_raster_get_max_id, *max_id is written on success alone. The id asked for is that of
  // the raster column, not of a single raster.
  return db_raster_entry(inst, nullptr, "DB_rasterband_get_max_id",
                         [&] { *max_id = db_rasterband_get_max_id(inst, rastercolumn_id); });
}

VYR_EXPORT int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                            QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_get_info_by_id",
                         [&] { dbRasterBand(inst, nullptr).getInfo(rastercolumn_id, rasterband_id, band); });
}

VYR_EXPORT int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id,
                                           QO_RASTERBAND** bands, int32_t* count) {
  if (!inst || !bands || !count) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_get_info_list",
                         [&] { dbRasterBand(inst, nullptr).getInfoList(rastercolumn_id, raster_id, bands, count); });
}

VYR_EXPORT int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                          int32_t first_level, int32_t last_level) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  // Saving and restoring a pyramid are one method, negateTiles, told apart by its last argument:
  // true here, false in DB_rasterband_restore_pyramid.
  return db_raster_entry(inst, nullptr, "DB_rasterband_save_pyramid",
                         [&] { dbRasterBand(inst, band).negateTiles(first_level, last_level, *window, true); });
}

VYR_EXPORT int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                             const QO_TILE_WINDOW* window, int32_t first_level,
                                             int32_t last_level) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  // Levels and window go through in the same order as when saving, so a change to the arguments of
  // negateTiles must be made in both exports.
  return db_raster_entry(inst, nullptr, "DB_rasterband_restore_pyramid",
                         [&] { dbRasterBand(inst, band).negateTiles(first_level, last_level, *window, false); });
}

VYR_EXPORT int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                            const QO_TILE_WINDOW* window, int32_t first_level, int32_t last_level,
                                            int32_t current) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_delete_pyramid", [&] {
    // The C interface passes the flag as an integer. Zero becomes false and any other value, such
    // as 1 or -1, becomes true.
    dbRasterBand(inst, band).deleteTiles(first_level, last_level, *window, current != 0);
  });
}

VYR_EXPORT int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                           const QO_TILE_WINDOW* window) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  // restoreTiles takes a window and no levels, unlike the pyramid exports.
  return db_raster_entry(inst, nullptr, "DB_rasterband_restore_tiles",
                         [&] { dbRasterBand(inst, band).restoreTiles(*window); });
}

VYR_EXPORT int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                          const QO_TILE_WINDOW* window) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  // Equals DB_rasterband_delete_pyramid with first_level 0, last_level 0 and current 1: the range
  // covers level 0 alone, so tiles of higher levels need the pyramid export.
  return db_raster_entry(inst, nullptr, "DB_rasterband_delete_tiles",
                         [&] { dbRasterBand(inst, band).deleteTiles(0, 0, *window, true); });
}

// The unnamed argument between the two ids is ignored: the object is found by raster column, band
// and type.
VYR_EXPORT int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t,
                                                   int32_t rasterband_id, int32_t type, unsigned char** data,
                                                   int32_t* length) {
  // Once the pointers are known to be valid, both outputs are cleared, so that a caller does not
  // take leftovers from an earlier call for a result.
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  // The helper hands back the bytes through data and their count as its return value. If it
  // throws, the assignment is skipped and *length stays 0.
  return db_raster_entry(inst, nullptr, "DB_rasterband_get_serialized_object", [&] {
    *length = db_rasterband_get_serialized_object(inst, rastercolumn_id, rasterband_id, type, data);
  });
}

VYR_EXPORT int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t,
                                                   int32_t rasterband_id, int32_t type, const unsigned char* data,
                                                   int32_t length, int32_t commit) {
  // data is not checked here, so a null pointer goes on to the helper together with the length as
  // given.
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_entry(inst, nullptr, "DB_rasterband_set_serialized_object", [&] {
    // The unnamed argument plays no part here either. commit is passed on as the integer it came
    // as, and the helper reports failure by throwing, since it returns nothing.
    db_rasterband_set_serialized_object(inst, rastercolumn_id, rasterband_id, type, data, length, commit);
  });
}

}  // extern "C"
