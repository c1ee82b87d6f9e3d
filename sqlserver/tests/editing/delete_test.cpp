// Deletes through the scripted driver: the statement of each kind of table and WHERE
// text (always one parenthesised condition, a hostile text refused before any statement),
// one row by id, ids in batches of 150, the archive close with its duplicate-key
// fallback, the schema-edit delete of a versioned table and the prepared delete.
#include <string>
#include <vector>

#include "../raster/raster_script.h"
#include "catalog/mss_layer_flags.h"
#include "edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"

namespace {

using msstest::EditTest;
using msstest::hooked_registration;
using msstest::registration;

using MssDelete = EditTest;

constexpr const char* kOpenDate = "9999-12-31 23:59:59.0";

// What a statement on an archiving table binds: the stream's archive moment for the close
// it sets, the open date for each test of a current row; nothing without them.
std::vector<std::string> archive_moments(const std::string& sql) {
  std::vector<std::string> out;
  if (sql.find("SET KWX_TO_DATE = ?") != std::string::npos) out.push_back("2026-03-01 10:20:30.0");
  for (size_t at = sql.find("AND KWX_TO_DATE = ?"); at != std::string::npos; at = sql.find("AND KWX_TO_DATE = ?", at + 1))
    out.push_back(kOpenDate);
  return out;
}

TEST_F(MssDelete, WhereTextsBecomeOneCondition) {
  struct Case {
    const char* why;
    const char16_t* where;
    int32_t flags;  // of the registration, -1 none
    const char* sql;
    const char* params;
    int rc;
  } cases[] = {
      {"leading where", u"where  x = 1", -1, "DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE ( x = 1)", "\n", 0},
      {"empty", u"", -1, "DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE 1 = 1", "\n", 0},
      {"literal kept as written", u"name = 'Main St'", -1,
       "DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (name = 'Main St')", "\n", 0},
      {"archiving closes current rows only", u"a = 1 OR b = 2", DB_REG_ARCHIVING,
       "UPDATE [GISDB].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE (a = 1 OR b = 2) AND KWX_TO_DATE = ?",
       "1=2026-03-01 10:20:30.0;2=9999-12-31 23:59:59.0;\n", 0},
      {"versioned deletes from the table", u"x = 2", DB_REG_MULTIVERSION,
       "DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (x = 2)", "\n", QO_NO_ROWS_DELETED},
  };
  open_stream();
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    hooked_registration() = c.flags < 0 ? DB_REGINFO{} : registration(12, c.flags);
    odbc_.expect(c.sql);
    if (std::string(c.params) != "\n") msstest::binds_log(odbc_, c.params);
    odbc_.row_count(c.rc == 0 ? 3 : 0);
    const size_t m = mark();
    EXPECT_EQ(DB_stream_delete_where(stream_, u"parcels", c.where), c.rc);
    EXPECT_EQ(params_since(m), c.params);
  }
}

// A second statement, a comment or an unbalanced text never reaches the DBMS; neither
// does a table name that is no identifier.
TEST_F(MssDelete, HostileTextsAreRefused) {
  open_stream();
  const size_t sent = odbc_.statements().size();
  for (const char16_t* where : {u"1 = 1; DROP TABLE vyr.VYR_layers", u"x = 1) OR (1 = 1", u"x = 'a", u"x = 1 --"})
    EXPECT_EQ(DB_stream_delete_where(stream_, u"parcels", where), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_init_delete_table(stream_, u"parcels", u"x = 1; DELETE FROM t"), QO_SQL_SYNTAX_ERROR);
  EXPECT_NE(DB_stream_delete_where(stream_, u"a.b.c.d", u"x = 1"), 0);
  EXPECT_EQ(odbc_.statements().substr(sent), "") << "nothing was sent";
}

TEST_F(MssDelete, OneRowById) {
  struct Case {
    const char* why;
    int32_t flags;
    std::vector<const char*> sql;
    long rows;
    bool duplicate;
    int rc;
  } cases[] = {
      {"plain", 0, {"DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42"}, 1, false, 0},
      {"no such row", 0, {"DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42"}, 0, false, QO_ROW_NOEXIST},
      {"archive close",
       DB_REG_ARCHIVING,
       {"UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] = 42 AND KWX_TO_DATE = ?"},
       1,
       false,
       0},
      {"history key taken: the open row goes",
       DB_REG_ARCHIVING,
       {"UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] = 42 AND KWX_TO_DATE = ?",
        "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42 AND KWX_TO_DATE = ?"},
       1,
       true,
       0},
  };
  open_stream();
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    odbc_.expect(c.sql[0]);
    if (!archive_moments(c.sql[0]).empty()) odbc_.binds(archive_moments(c.sql[0]));
    if (c.duplicate)
      odbc_.fail("23000", 2601, "Cannot insert duplicate key row in object 'EDITOR1.PARCELS' with unique index "
                                "'kwx_ct2_12'.");
    else
      odbc_.row_count(c.rows);
    if (c.sql.size() > 1) {
      odbc_.expect(c.sql[1]);
      odbc_.binds({"9999-12-31 23:59:59.0"});
      odbc_.row_count(c.rows);
    }
    const size_t m = mark();
    EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 42), c.rc);
    if (c.duplicate) EXPECT_NE(params_since(m).find(std::string("1=") + kOpenDate + ";\n"), std::string::npos);
  }
  DB_REGINFO none = registration(12, 0);
  none.rowid_column[0] = 0;
  EXPECT_EQ(DB_stream_delete_row(stream_, &none, 42), QO_NO_VYR_ROWID_COLUMN);
}

// Closing the current rows of a condition clashes with versions closed at the same
// moment (the history key, or a row's UUID index): those current rows go instead, the
// client's condition kept in its parentheses so that an OR in it cannot reach other rows.
TEST_F(MssDelete, ConditionWhoseClosedVersionsExistRemovesTheCurrentOnes) {
  open_stream();
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  hooked_registration() = registration(12, DB_REG_ARCHIVING);
  for (const char* index : {"kwx_ct2_12", "UUID_12"}) {
    SCOPED_TRACE(index);
    odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE (a = 1 OR b = 2) AND KWX_TO_DATE = ?");
    odbc_.binds({"2026-03-01 10:20:30.0", "9999-12-31 23:59:59.0"});
    odbc_.fail("23000", 2601,
               (std::string("Cannot insert duplicate key row in object 'EDITOR1.PARCELS' with unique index '") + index +
                "'.")
                   .c_str());
    odbc_.expect("DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (a = 1 OR b = 2) AND KWX_TO_DATE = ?");
    odbc_.binds({"9999-12-31 23:59:59.0"});
    odbc_.row_count(2);
    const size_t m = mark();
    EXPECT_EQ(DB_stream_delete_where(stream_, u"parcels", u"a = 1 OR b = 2"), 0);
    EXPECT_NE(params_since(m).find(std::string("\n1=") + kOpenDate + ";\n"), std::string::npos) << params_since(m);
  }
  // Another unique index is a failure of its own.
  odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE (a = 1) AND KWX_TO_DATE = ?");
  odbc_.binds({"2026-03-01 10:20:30.0", "9999-12-31 23:59:59.0"});
  odbc_.fail("23000", 2601, "Cannot insert duplicate key row in object 'EDITOR1.PARCELS' with unique index 'pk_12'.");
  EXPECT_EQ(DB_stream_delete_where(stream_, u"parcels", u"a = 1"), QO_DB_IO_ERROR);
}

// 301 ids: batches of 150, 150 and 1; only the second deletes rows, and that is success.
TEST_F(MssDelete, IdsInBatchesOf150) {
  open_stream();
  std::vector<int64_t> ids(301);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i + 1);
  auto batch = [&](size_t first, size_t n) {
    std::string sql = "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] IN (";
    for (size_t i = first; i < first + n; ++i) sql += (i > first ? "," : "") + std::to_string(ids[i]);
    return sql + ")";
  };
  const std::string b1 = batch(0, 150), b2 = batch(150, 150), b3 = batch(300, 1);
  for (const std::string* b : {&b1, &b2, &b3}) {
    odbc_.expect(b->c_str());
    odbc_.row_count(b == &b2 ? 150 : 0);
  }
  const DB_REGINFO reg = registration(12, 0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data(), 301), 0);
  odbc_.expect(b3.c_str());
  odbc_.row_count(0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data() + 300, 1), QO_NO_ROWS_DELETED);
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data(), 0), 0) << "no ids, nothing to do";
}

// Schema-edit mode on a versioned table: the deletes-table rows of the table's and the
// adds table's matching rows, then the adds table, then the table itself.
TEST_F(MssDelete, SchemaEditDeleteCleansEveryState) {
  open_stream();
  stream_->schema_edit_mode = 1;
  hooked_registration() = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_DELETES_ROW_ID IN ( SELECT [OBJECTID] FROM "
               "[GISDB].[EDITOR1].[PARCELS] WHERE (x = 1) UNION SELECT [OBJECTID] FROM [gisdb].[EDITOR1].[a12] WHERE "
               "(x = 1))");
  odbc_.row_count(2);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE (x = 1)");
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (x = 1)");
  odbc_.row_count(0);
  EXPECT_EQ(DB_stream_delete_where(stream_, u"parcels", u"x = 1"), 0) << "the other states lost rows";
}

// Prepared once, run with each call's parameter values.
TEST_F(MssDelete, PreparedDeleteRunsWithTheStreamParameters) {
  open_stream();
  DB_INPUT_DESC types[1]{};
  types[0].type = DB_CT_INTEGER;
  int32_t value = 7;
  DB_PARAM_VALUE values[1] = {{&value, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, types, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"editor1.parcels", u"where zone = ?"), 0);
  odbc_.expect("DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = ?)");
  odbc_.binds({"7"});
  odbc_.binds({"8"});
  odbc_.row_count(4);
  const size_t m = mark();
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  value = 8;
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  EXPECT_EQ(params_since(m), "1=7;\n1=8;\n");
  EXPECT_EQ(odbc_.counts().executes >= 2, true);
}

}  // namespace

namespace {

// A native layer whose CAD data sits in its side table loses the side-table rows that no
// row refers to any more after each kind of delete (a versioned table's adds rows keep
// theirs); an archiving table keeps them with its history; a layer that keeps geometry
// attributes in the row never touches the side table.
TEST_F(MssDelete, OrphanCadRowsFollowTheRows) {
  const char* orphans =
      "DELETE FROM [gisdb].[EDITOR1].[VYR_GEOMETRY5] WHERE NOT EXISTS (SELECT [OBJECTID] FROM "
      "[gisdb].[EDITOR1].[PARCELS] WHERE [gisdb].[EDITOR1].[PARCELS].[OBJECTID] = "
      "[gisdb].[EDITOR1].[VYR_GEOMETRY5].GEOMETRY_ID)";
  const std::string versioned_orphans =
      std::string(orphans) +
      " AND NOT EXISTS (SELECT [OBJECTID] FROM [gisdb].[EDITOR1].[a12] WHERE [gisdb].[EDITOR1].[a12].[OBJECTID] = "
      "[gisdb].[EDITOR1].[VYR_GEOMETRY5].GEOMETRY_ID)";
  struct Case {
    const char* why;
    int32_t flags, mask;
    const char* cleanup;  // null: none
  } cases[] = {
      {"plain layer", DB_REG_LAYER, 0x800000, orphans},
      {"versioned layer", DB_REG_LAYER | DB_REG_MULTIVERSION, 0x800000, versioned_orphans.c_str()},
      {"geometry attributes in the row", DB_REG_LAYER, 0x800000 | 0x2000000, nullptr},
      {"no CAD side table", DB_REG_LAYER, 0, nullptr},
      {"archiving keeps its history's", DB_REG_LAYER | DB_REG_ARCHIVING, 0x800000, nullptr},
  };
  open_stream();
  QO_LAYER layer{};
  layer.layer_id = 5;
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE;
  std::memcpy(layer.owner, u"EDITOR1", 16);
  std::memcpy(layer.table_name, u"PARCELS", 16);
  stream_->common.layer = &layer;
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    layer.layer_mask = c.mask;
    const DB_REGINFO reg = registration(12, c.flags);
    const bool archive = (c.flags & DB_REG_ARCHIVING) != 0;
    odbc_.expect(archive ? "UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] = 7 AND "
                           "KWX_TO_DATE = ?"
                         : "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 7");
    if (archive) odbc_.binds({"2026-03-01 10:20:30.0", kOpenDate});
    odbc_.row_count(1);
    if (c.cleanup) odbc_.expect(c.cleanup);
    EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 7), 0);
    EXPECT_EQ(odbc_.faults(), "");
  }

  // The prepared delete prepares the clean-up with it and runs it after every execution
  // that deleted rows.
  layer.layer_mask = vyr::sqlserver::kLayerMaskCadData;
  const DB_REGINFO reg = registration(12, DB_REG_LAYER);
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"gisdb.editor1.parcels", u"x = 1"), 0);
  odbc_.expect("DELETE FROM [GISDB].[EDITOR1].[PARCELS] WHERE (x = 1)");
  odbc_.row_count(2);
  odbc_.expect(orphans);
  const int before = odbc_.counts().executes;
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, &reg), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, &reg), 0);
  EXPECT_EQ(odbc_.counts().executes - before, 4) << "the delete and its clean-up, twice";
  stream_->common.layer = nullptr;
}

// The rasters of deleted rows go after them: those the business table's delete trigger
// marked, read from the table's raster column. ST_Raster values go with their rows, and
// rows of a table archiving in place are only closed, keeping their rasters.
TEST_F(MssDelete, RastersOfDeletedRowsGo) {
  struct Case {
    const char* why;
    int32_t flags;
    const char* mask;  // the raster column's, null: not read
    const char* sql;
    bool orphans_read;
  } cases[] = {
      {"raster rows", DB_REG_RASTER, "65536", "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42", true},
      {"ST_Raster values", DB_REG_RASTER, "196608", "DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42",
       false},
      {"archive close", DB_REG_RASTER | DB_REG_ARCHIVING, nullptr,
       "UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] = 42 AND KWX_TO_DATE = ?", false},
  };
  open_stream();
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    odbc_.expect(c.sql);
    if (!archive_moments(c.sql).empty()) odbc_.binds(archive_moments(c.sql));
    odbc_.row_count(1);
    if (c.mask) {
      rastertest::expect_rastercolumn_rows(
          odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
          {rastertest::rastercolumn_row("7", "EDITOR1", false, c.mask)});
      odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
    }
    if (c.orphans_read) {
      odbc_.expect("SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_flags is NOT NULL");
      odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
    }
    EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 42), 0);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// The documents of deleted rows go after them: a single row's by the ids read before it
// went, the rows of ids or of a condition leave every document no row refers to (nor an
// adds row of a versioned table). Rows of a table archiving in place keep theirs.
TEST_F(MssDelete, DocumentsOfDeletedRowsGo) {
  open_stream();
  auto xml_columns = [&] {
    odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"3", "DEED"});
  };
  const std::string orphans =
      "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3]  WHERE NOT EXISTS (SELECT [DEED] FROM [gisdb].[EDITOR1].[PARCELS] "
      "WHERE [gisdb].[EDITOR1].[PARCELS].[DEED] = [gisdb].[EDITOR1].[vyr_xml_doc3].vyr_xml_id)";
  // One row: its document by id.
  DB_REGINFO reg = registration(12, DB_REG_XML);
  xml_columns();
  odbc_.expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns WHERE "
      "registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "DEED"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3", "DEED", nullptr, "1000", nullptr, "128"});
  odbc_.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  odbc_.binds({"42"});
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  odbc_.row({"501"});
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = 42");
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = 501");
  EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 42), 0);
  EXPECT_EQ(odbc_.faults(), "");
  // Rows by their ids: what no row refers to any more.
  odbc_.reset();
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] IN (42,43)");
  odbc_.row_count(2);
  xml_columns();
  odbc_.expect(orphans.c_str());
  const int64_t ids[] = {42, 43};
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids, 2), 0);
  EXPECT_EQ(odbc_.faults(), "");
  // A versioned table's adds rows keep theirs.
  odbc_.reset();
  reg = registration(12, DB_REG_XML | DB_REG_MULTIVERSION);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] IN (42)");
  odbc_.row_count(1);
  xml_columns();
  odbc_.expect((orphans + " AND  NOT EXISTS (SELECT [DEED] FROM [gisdb].[EDITOR1].[a12] WHERE "
                          "[gisdb].[EDITOR1].[a12].[DEED] = [gisdb].[EDITOR1].[vyr_xml_doc3].vyr_xml_id)")
                   .c_str());
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids, 1), 0);
  EXPECT_EQ(odbc_.faults(), "");
  // Closed rows keep their documents.
  odbc_.reset();
  reg = registration(12, DB_REG_XML | DB_REG_ARCHIVING);
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] IN (42) AND KWX_TO_DATE = ?");
  odbc_.binds({"2026-03-01 10:20:30.0", "9999-12-31 23:59:59.0"});
  odbc_.row_count(1);
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids, 1), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
