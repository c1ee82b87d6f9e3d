// Raster columns on Oracle: the catalogue row's record (RASTER_COLUMNS, written through
// rastercolumns_util), the storage kind of its mask, the names of a column's tables and
// the working object behind the raster-column exports.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "stream/ora_geor_values.h"
#include "stream/ora_raster_kind.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// GeoRaster's cell depth names and the pixel types (bits 16-31 of the band types) they
// stand for: the metadata writer names a band's pixels by it, the band query reads it back.
struct OraGeorCellDepth {
  const char* name;
  int32_t pixel_type;
};
inline constexpr OraGeorCellDepth kOraGeorCellDepths[] = {
    {"1BIT", 8},      {"4BIT", 32},      {"8BIT_U", 64},      {"8BIT_S", 65},       {"16BIT_U", 128},
    {"16BIT_S", 129}, {"32BIT_U", 256},  {"32BIT_S", 257},    {"32BIT_REAL", 258},  {"64BIT_REAL", 512}};

inline void db_raster_set_kind(QO_RASTERCOLUMN* c, int32_t kind) {
  c->rastercolumn_mask = (c->rastercolumn_mask & ~QO_RASTERCOLUMN_STORAGE_MASK) | ((kind & 3) << 16);
}
// An existing GeoRaster column taken over: its DBMS objects are left alone.
inline bool db_raster_taken_over(const QO_RASTERCOLUMN& c) {
  return (c.rastercolumn_mask & QO_RASTERCOLUMN_TAKEN_OVER) != 0;
}
// Whether an ST_Raster column keeps its raster wholly in its value (the client library's
// data-model types 3 and 4): such a column has no side tables and no trigger. The record
// carries no data-model type, so every column here has its tables (as on PostgreSQL).
inline bool db_raster_value_only(const QO_RASTERCOLUMN&) { return false; }

// A number as statement text.
inline std::u16string db_raster_number(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Catalogue dates: 32-bit seconds since 1970.
inline int32_t db_raster_now() { return int32_t(int64_t(std::time(nullptr)) & 0xffffffff); }

// The side tables of a column by id: qualified by the column's owner when the column's
// record reads, bare otherwise (the read's error is not passed on).
std::u16string db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
std::u16string db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
std::u16string db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
std::u16string db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
std::u16string db_make_raster_rdt_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
// "VYR_BLK_<n>_UK": the blocks table's key, unqualified.
std::u16string db_make_raster_blocks_uk_name(int32_t rastercolumn_id);

// The catalogue select list (23 columns) joined with the spatial references.
std::u16string db_raster_catalogue_select(const DB_INSTANCE* inst);

// Whether the column's storage kind is GeoRaster: 0 with *yes, or the read's code.
int db_rastercolumn_is_georaster(DB_INSTANCE* inst, int32_t rastercolumn_id, bool* yes);
// The storage move's update of a row: description, column name, mask.
int db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
// The trigger of a column on the named table (ST_Raster storage's adds table) or the
// business table.
int db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table);

class OraCursor;
struct DB_VYA;

// Rasters no row names any more (binary kinds only; each deleted with its bands and,
// with `commit`, committed): those the trigger marked, and those the log lists that
// neither the business table nor its adds table still name.
int db_rastercolumn_delete_orphan_rasters(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t commit = 1);
// Those a stream's delete of rows left, in the caller's transaction (the instance's
// raster_delete_orphans).
int32_t db_rastercolumn_delete_deleted_rows_rasters(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const QO_RASTERCOLUMN* column, const DB_LOGFILE_INFO* log,
                                                 int32_t commit);
// The same for the raster column of the registration's table (the instance's
// raster_delete_logged).
int32_t db_rastercolumn_delete_logged_orphans(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                              const DB_LOGFILE_INFO* log, int32_t commit);
// Whether a base row and an adds-table row (or two rows) name the raster: the statement
// is prepared in the caller's cursor when asked, and reused otherwise.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const VYRWCHAR* base_table, const VYRWCHAR* adds_table,
                               const VYRWCHAR* selected_column, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, OraCursor* statement, bool* used);
// The same on a statement of its own, as the instance's hook.
int32_t db_raster_multiply_used_hook(DB_INSTANCE* inst, const VYRWCHAR* base_table, const VYRWCHAR* adds_table,
                                     const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                                     bool* used);

// Raster-id logs (a row's raster id: db_raster_id_expression, stream/ora_raster_kind.h).
// A new temporary log file (row ids, deleted by data id) for the raster column of the
// registration's table, recording the table its fill steps read (the registration's
// own when none is given); open for writing in *fd.
int db_raster_log_open(DB_INSTANCE* inst, const DB_REGINFO& registration, const VYRWCHAR* read_table,
                       QO_RASTERCOLUMN* column, DB_LOGFILE_INFO* log, int32_t* fd);
// The raster ids of one state's rows that the user log file lists.
int db_raster_log_ids_of_state(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column, int64_t state_id,
                               const DB_REGINFO& registration, const DB_LOGFILE_INFO& user_log);
// The SELECT of a lineage's raster ids: business rows deleted at one of the deleted-at
// states, with the adds-table rows of the listed states.
std::u16string db_raster_lineage_select(const QO_RASTERCOLUMN& column, const DB_REGINFO& registration,
                                        const std::u16string& adds, const std::u16string& deletes,
                                        const VYRWCHAR* deleted_at, const VYRWCHAR* states, const DB_LOGFILE_INFO& log);
int db_raster_log_ids_of_lineage(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column,
                                 const DB_REGINFO& registration, const VYRWCHAR* adds, const VYRWCHAR* deletes,
                                 const VYRWCHAR* deleted_at, const VYRWCHAR* states, const DB_LOGFILE_INFO& log);
// The raster ids of the recorded table's rows in the listed states.
int db_raster_log_ids_of_states(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column, const VYRWCHAR* states);
// Each opens a new log (the record is the caller's), fills it and closes its descriptor.
int db_rastercolumn_log_raster_ids_of_state(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                            const DB_LOGFILE_INFO* source, int64_t state_id, DB_LOGFILE_INFO* out);
int db_rastercolumn_log_raster_ids_of_lineage(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                                              const VYRWCHAR* deletes, const VYRWCHAR* deleted_at,
                                              const VYRWCHAR* states, DB_LOGFILE_INFO* out);
int db_rastercolumn_log_raster_ids(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                                   const VYRWCHAR* states, DB_LOGFILE_INFO* out);
// The raster ids of the adds-table rows a condition of the engine's own picks.
int32_t db_rastercolumn_log_raster_ids_where(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                                             const VYRWCHAR* condition, DB_LOGFILE_INFO* out);

// The GeoRaster namespace of the metadata documents.
inline constexpr const char* kGeoRasterNamespace = "http://xmlns.oracle.com/spatial/georaster";
// The namespace argument of EXTRACT and EXTRACTVALUE over a metadata document.
inline std::u16string db_geor_namespace_argument() {
  const std::string_view ns(kGeoRasterNamespace);
  return u"'xmlns=\"" + std::u16string(ns.begin(), ns.end()) + u"\"'";
}
// The colour map inside the metadata document of the GeoRaster value of raster
// `raster_id`, as a new malloc'ed buffer of its stored form (RasterColormap): -312 for
// more than 512 entries, -12; no buffer and length 0 when the document has no cell.
int db_geor_get_serialized_colormap(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                                    unsigned char** data, int32_t* length);
// The statistics of band `band` (its layerNumber) a GeoRaster value's metadata document
// holds, as a new malloc'ed buffer of their stored form (QoStatistics): -235 when no row
// or a NULL value has raster `raster_id`, -1 when the document does not parse, -12; no
// buffer and length 0 when the band has no statistics there.
int db_geor_get_serialized_stats(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, int32_t band,
                                 unsigned char** data, int32_t* length);
// A band object's stored form handed to the caller as a new malloc'ed buffer: -12 when
// memory runs out.
int db_band_object_hand_out(const std::vector<unsigned char>& bytes, unsigned char** data, int32_t* length);
// The same read from the document's text.
int db_geor_stats_read_back(DB_INSTANCE* inst, const std::string& metadata, int32_t band, unsigned char** data,
                            int32_t* length);
// The georasterMetadata document (no XML declaration) of a new GeoRaster value of
// `count` bands; compression: kind in the low 16 bits, quality in the high 16; the
// value's colour map, if any, and the bands' statistics when the first band has them.
// -1 when the XML library fails.
int db_geor_metadata_text(const QO_RASTERBAND* bands, int32_t count, int32_t compression, std::string* out,
                          const RasterColormap* colormap = nullptr);

// db_bind_geor_column and db_geor_prepare_metadata: stream/ora_geor_values.h, where the
// stream's inserts and updates reach them.

// The export's end: a DBMS failure (-51) printed under the export's name with what the
// DBMS said; every code returned as it is.
int db_raster_export_result(DB_INSTANCE* inst, const char* export_name, int rc);

// The work of the raster-column exports on one column record.
class dbRasterColumn {
 public:
  dbRasterColumn(DB_INSTANCE* inst, const QO_RASTERCOLUMN* record) : inst_(inst), record_(record) {}
  virtual ~dbRasterColumn() = default;
  dbRasterColumn(const dbRasterColumn&) = delete;
  dbRasterColumn& operator=(const dbRasterColumn&) = delete;

  // The business table's objects and the side tables.
  int verifyTable(QO_RASTERCOLUMN* record);
  int createTables();
  int dropTables();
  int truncateTables(const DB_REGINFO* registration);
  int alterUserTable(const DB_REGINFO* registration);
  int createUserTrigger(const VYRWCHAR* table);
  int dropUserTrigger(int32_t rastercolumn_id);
  int dropColumn(const DB_REGINFO* registration);
  int createViews();
  int dropViews();
  int grantAccess(int32_t privileges, int32_t grant_option, const VYRWCHAR* grantee);
  int revokeAccess(int32_t privileges, const VYRWCHAR* grantee);

  // History copies of the raster data the archived rows name, made without a record:
  // the first copy's source text binds :source_state_id and :source_lineage_name, a
  // later copy's query text the values of its two lineages by their names (":start_id1",
  // ...; rasters the history has already are left out). Only the block-table kinds have
  // raster rows to copy.
  int createHistory(const DB_REGINFO& business, const DB_REGINFO& history, const std::u16string& source,
                    int64_t source_state_id, int64_t source_lineage);
  int updateHistory(const DB_REGINFO& business, const DB_REGINFO& history, const std::u16string& query,
                    const std::vector<std::pair<std::string, int64_t>>& values);

  std::u16string tableName(RasterTable table) const;
  // owner.table of the business table.
  std::u16string businessTable() const;

 private:
  int keyword();
  const VYRWCHAR* param(int32_t id) const;
  std::u16string clause(const char16_t* prefix, int32_t id) const;
  int checkNames() const;
  int createTable(const std::u16string& sql, RasterTable table, bool* made);
  int setColumnNull(const DB_REGINFO* registration);
  int lockTables(std::initializer_list<RasterTable> tables);
  int rasterIdTrigger();
  int stRasterTrigger(const VYRWCHAR* table);
  int geoRasterTrigger();

  DB_INSTANCE* inst_;
  const QO_RASTERCOLUMN* record_;
  DB_DBTUNE_KEYWORD* dbtune_ = nullptr;  // the connection's cache owns it
};

}  // namespace vyr::ora
