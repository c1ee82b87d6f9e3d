// Informix's layer SELECT as the scripted driver answers it: its 44 columns and rows of
// <owner>.parcels.shape.
#pragma once

#include <string>
#include <vector>

#include "../ifx_scripted.h"

namespace ifxtest {

// The secondary reference is outer joined, so a layer without one still yields a row, with nulls
// in the sr2 columns. The uneven spacing after some commas is part of the text to be matched.
inline constexpr const char* kLayerById =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, layer_mask, "
    "database_name, table_name, owner, spatial_column, cdate, layer_config, optimal_array_size, stats_date, "
    "minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, "
    "sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, "
    "sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags FROM "
    "VYRSCRIPT:vyr.layers ly LEFT OUTER JOIN VYRSCRIPT:vyr.spatial_references sr2 ON ly.secondary_srid = sr2.srid, "
    "VYRSCRIPT:vyr.spatial_references sr WHERE ly.layer_id = ? AND ly.srid = sr.srid";

// The layer SELECT with another condition.
inline std::string layer_select(const char* where) {
  // Cuts before the only WHERE in the text, so the argument is given without that keyword. The
  // join ly.srid = sr.srid goes with the cut part, and a caller who needs it has to repeat it in
  // the condition.
  const std::string by_id(kLayerById);
  return by_id.substr(0, by_id.find("WHERE ")) + "WHERE " + where;
}

// The 44 columns of Informix's layer SELECT.
inline void declare_layer_columns(vyr::odbc::ScriptedOdbc& odbc_) {
    // Columns are declared in the order of the select list, where z and m alternate: minz, minm,
    // maxz, maxm. Sorting them by dimension would put values under the wrong names.
    const char* const doubles[] = {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"};
    odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    for (const char* c : doubles) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    for (const char* c : {"eflags", "layer_mask"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    for (const char* c : {"database_name", "table_name", "owner", "spatial_column"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
    odbc_.column("cdate", SQL_INTEGER, 10, 0, false);
    odbc_.column("layer_config", SQL_WVARCHAR, 32, 0, true);
    for (const char* c : {"optimal_array_size", "stats_date"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("minimum_id", SQL_BIGINT, 19, 0, true);
    odbc_.column("base_layer_id", SQL_INTEGER, 10, 0, true);
    // Seven columns share one name: the false origins and units from falsex to munits. Position
    // tells them apart.
    for (int i = 0; i < 7; ++i) odbc_.column("sr", SQL_DOUBLE, 15, 0, false);
    odbc_.column("srtext", SQL_VARCHAR, 1024, 0, false);
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, true);
    for (int i = 0; i < 3; ++i) odbc_.column("tol", SQL_DOUBLE, 15, 0, true);
    // The same seven values of the secondary reference, nullable here because the outer join may
    // find none.
    for (int i = 0; i < 7; ++i) odbc_.column("sr2", SQL_DOUBLE, 15, 0, true);
    odbc_.column("secondary_srid", SQL_INTEGER, 10, 0, true);
    odbc_.column("sr2_flags", SQL_INTEGER, 10, 0, true);
}

// A layer row of <owner>.parcels.shape up to its secondary reference's columns.
inline std::vector<const char*> layer_row(const char* id, const char* owner, const char* eflags, const char* mask) {
  // Gives 35 values, ending with the m cluster tolerance, in the order declare_layer_columns uses.
  // The vector holds the caller's pointers, not copies, so the arguments must outlive it. The
  // reference text carries trailing blanks, as a padded column would return it.
  return {id,         nullptr, "0",  "0",  "100", "50", nullptr, nullptr, nullptr, nullptr, eflags, mask,
          "vyrscript", "parcels", owner, "shape", "1700000000", nullptr, nullptr, nullptr, "0", "0", "-400", "-400",
          "1000000000", "0",  "1",  "0",  "1",   "UNKNOWN   ", "5", "0", nullptr, nullptr, "0.25"};
}

// The listing's row: no secondary reference.
inline std::vector<const char*> listed_row(const char* id, const char* owner, const char* eflags) {
  std::vector<const char*> row = layer_row(id, owner, eflags, "0");
  // Nine nulls complete the row: seven origins and units, the secondary srid and its flags, 35 + 9
  // = 44.
  for (int i = 0; i < 9; ++i) row.push_back(nullptr);
  return row;
}

}  // namespace ifxtest
