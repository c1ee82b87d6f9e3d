// The scripted read of a table's raster column: its select, bound by database, owner and
// table (and the column when one is asked for), and the row DB2 answers.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/odbc/scripted.h"

namespace db2test {

// The transaction ends of one connection in a script's "commit <n>;rollback <n>;" log.
inline std::string connection_ends(const std::string& all, int connection) {
  const std::string mine = " " + std::to_string(connection) + ";";
  std::string kept;
  for (size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1) {
    const std::string entry = all.substr(at, end + 1 - at);
    if (entry.size() >= mine.size() && entry.compare(entry.size() - mine.size(), mine.size(), mine) == 0) kept += entry;
  }
  return kept;
}

// The instance's log written to a file of the case's own while it runs, read back as it
// goes; the instance gets its own log again at the end.
class LogCapture {
 public:
  void start(DB_INSTANCE* inst, const std::string& name) {
    inst_ = inst;
    path_ = "/tmp/" + name + "_" + std::to_string(::getpid()) + ".log";
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "w", &log_), 0);
    kept_ = inst_->common.log;
    inst_->common.log = log_;
  }
  void stop() {
    if (!inst_) return;
    inst_->common.log = kept_;
    MUB_errlog_close(log_);
    std::remove(path_.c_str());
    inst_ = nullptr;
  }
  // The log so far (closed to be read, and opened again to go on).
  std::string text() {
    inst_->common.log = kept_;
    MUB_errlog_close(log_);
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(MUB_errlog_open_path(path_.c_str(), "a", &log_), 0);
    inst_->common.log = log_;
    return all.str();
  }

 private:
  DB_INSTANCE* inst_ = nullptr;
  VYR_ERRLOG* log_ = nullptr;
  VYR_ERRLOG* kept_ = nullptr;
  std::string path_;
};

// The connected user belongs to no group.
inline int no_raster_groups(const std::string&, std::vector<std::string>* groups) {
  groups->clear();
  return 0;
}

constexpr const char* kRasterColumnSelect =
    "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
    "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM GISDB.VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
    "(SELECT sr.srs_id srid, x_offset falsex, y_offset falsey, x_scale xyunits,  z_offset falsez, z_scale zunits, "
    "m_offset falsem,  m_scale munits, definition srtext,  sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol "
    "FROM   GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN GISDB.VYR.SPATIAL_REFERENCE_AUX sra ON "
    "sr.srs_id = sra.srs_id ) b ON a.srid = b.srid WHERE database_name = ? AND owner = ? AND table_name = ?";

// The select on the primary connection with the columns DB2 describes for it.
// The 23 columns DB2 describes for the catalogue's select, whatever its condition.
inline void raster_column_columns(vyr::odbc::ScriptedOdbc& o) {
  o.column("RASTERCOLUMN_ID", SQL_INTEGER, 10, 0, false);
  o.column("DESCRIPTION", SQL_VARCHAR, 65, 0, true);
  o.column("DATABASE_NAME", SQL_VARCHAR, 32, 0, false);
  o.column("OWNER", SQL_VARCHAR, 32, 0, false);
  o.column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  o.column("RASTER_COLUMN", SQL_VARCHAR, 32, 0, false);
  o.column("CDATE", SQL_INTEGER, 10, 0, false);
  o.column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
  o.column("MINIMUM_ID", SQL_INTEGER, 10, 0, true);
  o.column("BASE_RASTERCOLUMN_ID", SQL_INTEGER, 10, 0, false);
  o.column("RASTERCOLUMN_MASK", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS"})
    o.column(c, SQL_DOUBLE, 15, 0, true);
  o.column("SRTEXT", SQL_VARCHAR, 2048, 0, true);
  o.column("SRID", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"}) o.column(c, SQL_DOUBLE, 15, 0, true);
}

inline void expect_raster_column_select(vyr::odbc::ScriptedOdbc& o, int connection,
                                        const std::vector<std::string>& binds, bool with_column = false) {
  o.expect((std::string(kRasterColumnSelect) + (with_column ? " AND raster_column = ?" : "")).c_str());
  o.on_connection(connection);
  o.binds(binds);
  raster_column_columns(o);
}

// A row of the select: with an SRID the reference's values, else NULLs where it has none.
inline void raster_column_row(vyr::odbc::ScriptedOdbc& o, const char* id, const char* owner, const char* table,
                              const char* column, const char* srid) {
  if (srid)
    o.row({id, nullptr, "GISDB", owner, table, column, "1700000000", "DEFAULTS", nullptr, "0", "0", "-400", "-400",
           "1000000", "-100000", "10000", "-100000", "10000", "GEOGCS[\"GCS_WGS_1984\"]", srid, nullptr, nullptr,
           nullptr});
  else
    o.row({id, "images", "GISDB", owner, table, column, "1700000000", nullptr, "40", "0", "65536", nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
}

// The 18 columns DB2 describes for a read of band rows.
inline void band_columns(vyr::odbc::ScriptedOdbc& o) {
  for (const char* c : {"RASTERBAND_ID", "SEQUENCE_NBR", "RASTER_ID", "BAND_FLAGS"})
    o.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"EMINX", "EMINY", "EMAXX", "EMAXY"}) o.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"CDATE", "MDATE", "BAND_WIDTH", "BAND_HEIGHT", "BLOCK_WIDTH", "BLOCK_HEIGHT"})
    o.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"BLOCK_ORIGIN_X", "BLOCK_ORIGIN_Y"}) o.column(c, SQL_DOUBLE, 15, 0, false);
  o.column("BAND_TYPES", SQL_INTEGER, 10, 0, false);
  o.column("NAME", SQL_VARCHAR, 65, 0, true);
}

// The deletion of raster `id` of column 4 of `owner` that has no bands: its band rows
// read (none), its row deleted on `connection`.
inline void expect_bandless_raster_deleted(vyr::odbc::ScriptedOdbc& o, int connection, const std::string& owner,
                                           const char* id) {
  o.expect(("SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
            "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name "
            "FROM " + owner + ".VYR_BND_4 WHERE raster_id = ? ORDER BY rasterband_id")
               .c_str());
  o.binds({id});
  o.column("RASTERBAND_ID", SQL_INTEGER, 10, 0, false);
  o.expect(("DELETE FROM " + owner + ".VYR_RAS_4 WHERE raster_id = ?").c_str());
  o.on_connection(connection);
  o.binds({id});
}

}  // namespace db2test
