// The scripted reads of a versioned table's raster column (column "raster", id 7) and XML
// column ("plan", id 3) of editor1.parcels, registration 12, as the clean-up of the rows
// a state operation lets go makes them on the primary connection `on`.
#pragma once

#include <sql.h>

#include <string>

#include "../raster_store/raster_column_script.h"
#include "vyr/odbc/scripted.h"

namespace ifxtest {

inline void expect_parcels_raster_column(vyr::odbc::ScriptedOdbc& odbc, int on) {
  odbc.expect((std::string(kRasterColumnSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ?").c_str());
  odbc.on_connection(on);
  odbc.binds({"VYRSCRIPT", "editor1", "parcels"});
  raster_column_columns(odbc);
  odbc.row({"7", nullptr, "VYRSCRIPT", "editor1", "parcels", "raster", "1700000000", nullptr, "40", "0", "65536",
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr});
}

// What a describe of one of the table's tables reads beyond its columns: the raster
// column and the XML columns it marks.
inline void expect_parcels_marks(vyr::odbc::ScriptedOdbc& odbc, int on) {
  expect_parcels_raster_column(odbc, on);
  odbc.expect(
      "SELECT column_id, column_name, index_id, xflags FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? "
      "ORDER BY column_id");
  odbc.on_connection(on);
  odbc.binds({"12"});
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc.row({"3", "plan", nullptr, "0"});
}

// The XML columns whose documents are logged.
inline void expect_parcels_xml_columns(vyr::odbc::ScriptedOdbc& odbc, int on) {
  odbc.expect(
      "SELECT column_id, column_name FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = 12 ORDER BY column_id");
  odbc.on_connection(on);
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.row({"3", "plan"});
}

// A describe of the adds table (the logged XML column must hold integers).
inline void expect_parcels_adds_described(vyr::odbc::ScriptedOdbc& odbc, int on) {
  odbc.expect("SELECT * FROM VYRSCRIPT:'editor1'.a12");
  odbc.on_connection(on);
  for (const char* c : {"objectid", "raster", "plan", "vyr_state_id"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  expect_parcels_marks(odbc, on);
}

}  // namespace ifxtest
