// The table catalogue and the table DDL of the SAP HANA build.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "connection/hn_instance.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/backend/tables.h"
#include "vyr/shape/coordref.h"

namespace vyr::hana {

// One short-lived statement on a CLI cursor: its values bound and its columns defined by
// the caller, prepared with their types at the first execution (or at check), closed on
// leaving. A failure of the DBMS puts its diagnostic into the instance's extended error.
class HnQuery {
 public:
  HnQuery(DB_INSTANCE* inst, const std::u16string& sql);
  HnQuery(const HnQuery&) = delete;
  HnQuery& operator=(const HnQuery&) = delete;

  // A wide text parameter of the given size in characters.
  HnQuery& bind(const VYRWCHAR* text, SQLULEN size);
  // A column into the caller's variable at each row: SQL_C_SLONG, SQL_C_SBIGINT,
  // SQL_C_DOUBLE, or SQL_C_WCHAR with `length` characters and the terminator.
  HnQuery& define(SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLLEN* indicator = nullptr);
  // The next column read whole with long_text.
  HnQuery& define_long_text();
  // Prepares now: a probe of the text.
  int check();
  int execute();
  // 0 for a row, -4 after the last; a failure is kept.
  int fetch();
  // A column of define_long_text on the current row, whole; *null for NULL.
  int long_text(int column, std::u16string* out, bool* null);
  // The first failure of the steps so far (0 when none).
  int rc() const { return rc_; }
  // The failure (its diagnostic is in the instance's extended error).
  int fail() { return rc_; }

 private:
  struct Define {
    SQLSMALLINT c_type;
    void* buffer;
    SQLLEN length;
    SQLLEN* indicator;
  };
  int copy_row();

  DB_INSTANCE* inst_;
  std::u16string sql_;
  std::vector<std::pair<const VYRWCHAR*, SQLULEN>> binds_;
  std::vector<Define> defines_;
  vyr::odbc::CliCursor cursor_;
  bool prepared_ = false;
  bool row_current_ = false;  // the execution made the first row current
  int rc_ = 0;
};

// Owner and table of a name, both checked for SQL and joined as "OWNER.TABLE".
int db_qualified_table(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* owner, VYRWCHAR* table,
                       std::u16string* qualified);

// The caller's rights on a table (2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE): all of them
// for the owner, else what the DBMS lists as granted to the user (the current user when
// null) on that table of that owner.
int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* mask);

// Shape type and SRID of a table's geometry column from one sampled value, else from the
// geometry-columns catalogue (no 3D probe: the dimension is 0); and the shape-type flags of
// the sampled value (0x4001f for a column without one).
int S_table_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* shape_type, int32_t* srid, int32_t* dimension);
int db_table_get_spatial_col_eflags(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* flags);

// HANA's type clause of a described column; `only_key` when the table's key is this
// column alone. A reference the catalogue holds gives the geometry column its SRID.
int S_make_dbms_column_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA& c, bool only_key, int32_t inline_max,
                            std::u16string* out, KxCoordRef* coordref);

}  // namespace vyr::hana
