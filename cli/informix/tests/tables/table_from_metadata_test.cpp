// A table re-created from DBMS metadata: unmapped columns left out in order, defaults,
// the identity, the key with its name and the unique columns as their own statements,
// the spatial column registered with its dimension and a new spatial reference (the
// authority of "UNKNOWN", taken under the references' lock), and a later failure
// dropping the new table again.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "type_names.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

// The ten markers are bound in the order they stand: seven numbers, the text, then the authority's
// name and number. Each tolerance is relative to the stored value, so a stored xyunits of
// 1000000000 accepts a difference up to 0.000001, while a stored 0 accepts only 0. The last
// condition lets either the same text or the same authority pair match.
constexpr const char* kMatching =
    " SELECT srid  FROM VYRSCRIPT:vyr.spatial_references  WHERE ABS( falsex  - ? ) <= ABS( falsex  / POW(10.0,15) )  "
    "AND ABS( falsey  - ? ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits  - ? ) <= ABS( xyunits  / "
    "POW(10.0,15) )  AND ABS( falsez  - ? ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - ? ) <= ABS( zunits  "
    "/ POW(10.0,15) )  AND ABS( falsem  - ? ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - ? ) <= ABS( munits "
    " / POW(10.0,15) )  AND ( srtext = ?  OR ( auth_name = ?  AND auth_srid = ? ) ) ";
// blob_of_x is absent and the columns around it keep their order. The default, the identity, the
// key and the unique column are absent too, since each comes in its own ALTER TABLE.
constexpr const char* kCreate =
    "CREATE TABLE editor1.copy (id integer NOT NULL, name varchar(20), shape ST_Point, code integer) ";

// The braces zero the whole structure first, so a column carries no identity, default, unique mark
// or shape flags until a test sets them.
DB_COLUMN_METADATA column(const char16_t* name, int32_t type, int32_t size, int32_t nullable = 1) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type;
  c.size = size;
  c.nullable = nullable;
  return c;
}

class InformixTableFromMetadata : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    ifxtest::script_type_names_once(odbc_, inst_);
    odbc_.reset();
    // Type 99 is the one with no Informix counterpart here. It stands second so that leaving it
    // out would show if later columns were paired with the wrong metadata.
    columns_ = {column(u"id", DB_CT_INTEGER, 10, 0), column(u"blob_of_x", 99, 0), column(u"name", DB_CT_STRING, 20),
                column(u"shape", DB_CT_SHAPE, 0), column(u"code", DB_CT_INTEGER, 10)};
    // These indexes count the skipped column as well: 0 is id, 2 is name, 3 is shape and 4 is
    // code.
    columns_[0].serial = 1;
    // Only the pointer is stored, so the text lives in a member that outlasts the call. Its quotes
    // are part of the value and reach the statement as DEFAULT 'none'.
    columns_[2].default_text = default_.data();
    // With these flags the column is created as ST_Point and registered with geometry type 1 and
    // dimension 4.
    columns_[3].shape_flags = 0x2 | 0x10000 | 0x80000;
    columns_[4].unique = 1;
    vyr::core::wcopy(md_.table_name, DB_METADATA_TABLE_LEN, u"copy");
    md_.column_count = int32_t(columns_.size());
    // The pointer is taken once the vector is full. Adding a column afterwards could move its
    // storage and leave md_ pointing at freed memory, and column_count would be out of step.
    md_.columns = columns_.data();
    vyr::core::wcopy(key_[0], DB_METADATA_NAME_LEN, u"id");
    vyr::core::wcopy(md_.pk_constraint, DB_METADATA_TABLE_LEN, u"copy_pk");
    md_.pk_column_count = 1;
    md_.pk_columns = key_;
    // The values go in as false x, false y, xy units, then offset and units for z and for m, the
    // order in which the statements bind them. 1e9 is expected there as 1000000000, without an
    // exponent.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(cr_.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    std::strcpy(cr_.text, "UNKNOWN");
    layer_.coordref = cr_.ref;
  }
  // The binds, columns, rows or failure given after this call describe the statement just queued,
  // so they have to follow it directly.
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // Everything up to the geometry_columns rows.
  void expect_table() {
    expect(kCreate);
    expect("REVOKE ALL ON editor1.copy FROM PUBLIC");
    expect(" ALTER TABLE editor1.copy MODIFY ( name  varchar(20) DEFAULT 'none'  ) ");
    expect(" ALTER TABLE editor1.copy MODIFY ( id SERIAL(1) ) ");
    expect(" ALTER TABLE editor1.copy  ADD CONSTRAINT  PRIMARY KEY (  id ) CONSTRAINT copy_pk");
    expect(" ALTER TABLE editor1.copy ADD CONSTRAINT UNIQUE ( code ) ");
    // Rows already held under this owner and table name go before the new one is inserted, so a
    // leftover registration cannot stand beside it.
    expect(" DELETE FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND f_table_name = ? ");
    odbc_.binds({"editor1", "copy"});
  }
  void expect_no_match() {
    expect(kMatching);
    odbc_.binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "UNKNOWN", "TULO", "500000"});
    // The column is described but no row is given: this empty result is what sends the code on to
    // make a new reference.
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  }
  void expect_new_srid(const char* next) {
    // The lock has to come before the maximum is read. Otherwise two sessions could both read 11
    // as the highest number and both insert 12.
    expect("LOCK TABLE VYRSCRIPT:vyr.spatial_references IN EXCLUSIVE MODE");
    expect(" SELECT MAX(SRID) + 1 FROM VYRSCRIPT:vyr.spatial_references ");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    // The row answers MAX(SRID) + 1 itself, so "12" means the highest stored number is 11, and 12
    // is then bound as the new row's srid.
    odbc_.row({next});
    expect(
        " INSERT INTO VYRSCRIPT:vyr.spatial_references  (    srid,    description,    auth_name,    auth_srid,    "
        "falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  )  VALUES  (?, NULL, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ");
    // Eleven values fill twelve columns, because description is a literal NULL in the statement.
    odbc_.binds({next, "TULO", "500000", "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
                 "UNKNOWN"});
  }
  std::u16string default_ = u"'none'";
  std::vector<DB_COLUMN_METADATA> columns_;
  VYRWCHAR key_[1][DB_METADATA_NAME_LEN] = {};
  DB_TABLE_METADATA md_{};
  ifxtest::TextCoordRef cr_;
  QO_LAYER layer_{};
};

TEST_F(InformixTableFromMetadata, TheCopyGetsItsColumnsKeyAndRegisteredShapes) {
  expect_table();
  expect_no_match();
  expect_new_srid("12");
  expect(
      " INSERT INTO VYRSCRIPT:vyr.geometry_columns  (    f_table_catalog,    f_table_schema,    f_table_name,    "
      "f_geometry_column,    geometry_type,    coord_dimension,    srid  )  VALUES (DBINFO('dbname'), ?, ?, ?, ?, ?, ?) ");
  // The server fills the catalogue column through DBINFO, which leaves six values: owner, table,
  // column, geometry type 1, dimension 4 and the srid just made.
  odbc_.binds({"editor1", "copy", "shape", "1", "4", "12"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md_, &layer_), 0);
  // The new number is also written back into the caller's reference.
  EXPECT_EQ(cr_.ref->srid, 12);
  // Each DDL statement, the geometry_columns delete, the new reference (ending its lock)
  // and the registered row commit on their own; nothing rolls back.
  std::string commits;
  // The nine are six DDL statements from CREATE to UNIQUE, then the delete, the reference and the
  // registered row.
  for (int i = 0; i < 9; ++i) commits += "commit " + std::to_string(first_) + ";";
  EXPECT_EQ(odbc_.transactions(), commits);

  // A second copy finds the reference made for the first.
  expect_table();
  // The reference already carries srid 12 from the first copy, yet the match is still looked up.
  // Because it answers with a row, no lock, maximum or insert follows.
  expect(kMatching);
  odbc_.binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "UNKNOWN", "TULO", "500000"});
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"12"});
  expect(
      " INSERT INTO VYRSCRIPT:vyr.geometry_columns  (    f_table_catalog,    f_table_schema,    f_table_name,    "
      "f_geometry_column,    geometry_type,    coord_dimension,    srid  )  VALUES (DBINFO('dbname'), ?, ?, ?, ?, ?, ?) ");
  odbc_.binds({"editor1", "copy", "shape", "1", "4", "12"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md_, &layer_), 0);
}

TEST_F(InformixTableFromMetadata, ALaterFailureDropsTheNewTable) {
  expect(kCreate);
  expect("REVOKE ALL ON editor1.copy FROM PUBLIC");
  expect(" ALTER TABLE editor1.copy MODIFY ( name  varchar(20) DEFAULT 'none'  ) ");
  // After this failure the identity, the key and the unique column are still expected.
  odbc_.fail("HY000", -201, "A syntax error has occurred.");
  expect(" ALTER TABLE editor1.copy MODIFY ( id SERIAL(1) ) ");
  expect(" ALTER TABLE editor1.copy  ADD CONSTRAINT  PRIMARY KEY (  id ) CONSTRAINT copy_pk");
  expect(" ALTER TABLE editor1.copy ADD CONSTRAINT UNIQUE ( code ) ");
  odbc_.fail("23000", -371, "Cannot create unique index on column with duplicate data.");
  // The failure comes before anything touches geometry_columns, so dropping the table is the only
  // undoing expected.
  expect("DROP TABLE editor1.copy");
  // The result comes from the unique constraint's -371 and is not replaced by the outcome of the
  // DROP that follows it.
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md_, &layer_), QO_OBJECT_EXISTS);
  EXPECT_NE(log_text().find("WARNING: non-fatal error setting default value for table editor1.copy, column name."),
            std::string::npos)
      << "a default that fails is only a warning";

  // A text the projection library cannot read and that is not "UNKNOWN" makes no reference.
  std::strcpy(cr_.text, "no system at all");
  int32_t srid = 0;
  // No statement is scripted for this call, so the answer has to come from the text and not from a
  // lookup.
  EXPECT_EQ(vyr::informix::db_srid_create(inst_, cr_.ref, &srid), QO_COORDSYS_UNKNOWN);
}

}  // namespace
