// Raster columns stored in PostgreSQL: the raster-column rows and their side tables
// (vyr_ras_n, vyr_bnd_n, vyr_aux_n, vyr_blk_n in the owner's schema), rasters, bands,
// auxiliary objects, tiles and pyramid levels. The classes throw VyrPGError for a failed
// statement and a bare product code for their own failures; the exports catch both.
#pragma once

#include <cstdint>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "catalog/pg_dbtune.h"
#include "connection/pg_instance.h"
#include "statement/pg_throwing_statement.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_storage_kind.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

namespace vyr::pg {

using RasterText = std::u16string;

// Type OID of bytea, the tiles' and auxiliary objects' parameters.
constexpr uint32_t kRasterByteaOid = 17;
// Dates of raster-column and band rows: the server process's time, 32-bit seconds.
inline int32_t db_raster_now() { return int32_t(std::time(nullptr)); }

// Storage kind of a raster column (mask bits 16-17): 3 ST_Raster, else block tables.
constexpr int32_t kRasterStorageStRaster = 3;
using vyr::common::db_raster_storage_kind;

// Side tables of a raster column, owner-qualified and quoted: "owner"."vyr_ras_n".
enum class RasterSideTable { raster, band, aux, block };
RasterText db_raster_side_table(const QO_RASTERCOLUMN& column, RasterSideTable kind);
// The user table of a raster column, owner-qualified and quoted; its column quoted.
RasterText db_raster_user_table(const QO_RASTERCOLUMN& column);
RasterText db_raster_user_column(const QO_RASTERCOLUMN& column);
// A name checked by the identifier rule and quoted; throws -322 when it breaks the rule.
RasterText db_raster_quoted(const VYRWCHAR* name);

// Runs a raster method under the form every raster export shares: a DBMS failure is
// recorded as the instance's (or stream's) extended error, printed under "<name>()" and
// answered with its code; a bare code is answered as it is.
template <class Body>
int db_raster_entry(DB_INSTANCE* inst, DB_STREAM* stream, const char* name, Body&& body);
int db_raster_entry_failed(DB_INSTANCE* inst, DB_STREAM* stream, const char* name, const VyrPGError& e);

class dbRasterColumn {
 public:
  dbRasterColumn(DB_INSTANCE* inst, QO_RASTERCOLUMN* record) : instance_(inst), record_(record) {}
  virtual ~dbRasterColumn();
  dbRasterColumn(const dbRasterColumn&) = delete;
  dbRasterColumn& operator=(const dbRasterColumn&) = delete;

  void insertDef();
  void deleteDef(int32_t rastercolumn_id);
  void updateDef();
  void renameDef();
  void renameTable(int32_t rastercolumn_id, const VYRWCHAR* new_table);
  bool sridIsShared();

  void getInfoById(int32_t rastercolumn_id, QO_RASTERCOLUMN* out);
  void getInfoByName(const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* user, QO_RASTERCOLUMN* out);
  void getInfoList(QO_RASTERCOLUMN** list, int32_t* count);
  void getViewIds(int32_t base_id, int32_t* count, int32_t** ids);

  void verifyTable();
  void createTables();
  void dropTables();
  void truncateTables();
  void setNullInTables(const DB_REGINFO& registration);
  void alterUserTable(const DB_REGINFO& registration);
  void createDeleteTrigger();
  // The ST_Raster library's insert, update and delete triggers on a table (quoted; the
  // user table when empty; named with "_a" for another table), made again.
  void createStRasterTriggers(const RasterText& table);
  void dropDeleteTrigger(int32_t rastercolumn_id);
  void dropColumn(const DB_REGINFO& registration);
  void createViews();
  // The " AS ..." text of a view column's side view over the base column's table.
  static RasterText sideViewQuery(const QO_RASTERCOLUMN& base, RasterSideTable kind);
  void dropViews();
  void grantAccess(int32_t privileges, int32_t with_grant_option, const VYRWCHAR* grantee);
  void revokeAccess(int32_t privileges, const VYRWCHAR* grantee);

  // The columns of a data-model type kept wholly in the ST_Raster value have no side tables.
  bool keepsAllInValue() const;

 private:
  RasterText selectText(const char16_t* condition) const;
  void readRow(PgThrowingStatement& cur, QO_RASTERCOLUMN* out);
  // readRow, then the record into the cache whole: with its coordinate reference also
  // when the caller reads none.
  void readRowCached(PgThrowingStatement& cur, QO_RASTERCOLUMN* out, int64_t stamp);
  int32_t permissionsOf(const QO_RASTERCOLUMN& rec);
  void runFunction(const char* function, int count, PgThrowingStatement& cur);
  void runIgnoring(const RasterText& sql, const char* sqlstate, bool immediate);
  void copyGrants(const RasterText& target);
  RasterText storageClause(int32_t param) const;

  DB_INSTANCE* instance_;
  QO_RASTERCOLUMN* record_;
  DB_DBTUNE_KEYWORD* keyword_ = nullptr;  // the connection's cache owns it
};

class dbRasterBand;

class dbRaster {
 public:
  dbRaster(DB_INSTANCE* inst, const QO_RASTER* record) : instance_(inst), record_(record) {}
  virtual ~dbRaster();
  dbRaster(const dbRaster&) = delete;
  dbRaster& operator=(const dbRaster&) = delete;

  void insertDef();
  void getInfo(int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* out);
  void deleteDef(int32_t rastercolumn_id, int32_t raster_id, int32_t commit);

 private:
  DB_INSTANCE* instance_;
  const QO_RASTER* record_;
  QO_RASTERBAND* bands_ = nullptr;  // read by deleteDef, freed here
};

class dbRasterBand {
 public:
  dbRasterBand(DB_INSTANCE* inst, const QO_RASTERBAND* record) : instance_(inst), record_(record) {}
  virtual ~dbRasterBand() = default;

  void insertDef();
  void updateDef();
  void getInfo(int32_t rastercolumn_id, int32_t rasterband_id, QO_RASTERBAND* out);
  void getInfoList(int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** list, int32_t* count);
  void deleteDef(const QO_RASTERBAND* record);
  void deletePyramid();
  void deleteTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool current);
  void negateTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool saving);
  void restoreTiles(const QO_TILE_WINDOW& window);

  static void readBandRow(const PgThrowingStatement& cur, QO_RASTERBAND* out);
  static const char16_t* bandColumns();

 private:
  const QO_RASTERCOLUMN& column(int32_t rastercolumn_id);
  void moveTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool positive_id,
                 const RasterText& statement);

  DB_INSTANCE* instance_;
  const QO_RASTERBAND* record_;
  QO_RASTERCOLUMN column_{};  // reloaded when the band's raster column differs
};

int32_t db_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id);
int32_t db_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id);
int32_t db_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                            int32_t type, unsigned char** data);
void db_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                         int32_t type, const unsigned char* data, int32_t length, int32_t commit);
// The column's triggers on a table: the ST_Raster library's for ST_Raster storage, on the
// named table (the adds table; the user table when none), else the delete trigger on the
// user table.
int db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table);
// Writes a raster column's name, description and mask (the row's fields a storage
// conversion changes).
int db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
// Deletes each raster the delete trigger marked; the first failure ends it.
int db_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
// An upgrade's pass over a column an older release made: its side tables get the row
// policies they lack, a view column's side views (over `base`'s tables) become read-only.
// The tables the caller may not alter are named in *left (owner-qualified) and stay as
// they are; *changed counts the tables and views changed. The records need the id,
// owner, mask and base id only.
int db_rastercolumn_secure_side_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const QO_RASTERCOLUMN* base,
                                       std::vector<std::string>* left, int32_t* changed);

// The next id of the column's raster (band 0) or band (1) sequence; the owner makes a
// missing one from start(user, column). -1 for another user's column without one.
int db_raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void*, const QO_RASTERCOLUMN*), void* user, int64_t* id);
// Drops the sequence when the current user owns the column, else changes nothing.
int db_raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band);

// Reads a raster column by id or throws its code (-226 when there is none).
void db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out);

template <class Body>
int db_raster_entry(DB_INSTANCE* inst, DB_STREAM* stream, const char* name, Body&& body) {
  try {
    body();
    return 0;
  } catch (const VyrPGError& e) {
    return db_raster_entry_failed(inst, stream, name, e);
  } catch (int code) {
    return code;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg
