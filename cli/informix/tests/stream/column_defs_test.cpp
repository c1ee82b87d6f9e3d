// Named columns' definitions on Informix: "SELECT <columns> FROM <table>" described, the
// registration's row-id kinds, the stream's spatial column holding its layer's shapes and
// its raster column marked; what the describe refuses comes back by its code.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace ifx_column_defs_test {

class InformixColumnDefs : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    stream_->common.layer = &layer_;
    vyr::core::wcopy(stream_->table_owner, vyr::cli::kStreamNameChars, u"ann");
    vyr::core::wcopy(stream_->table_name, vyr::cli::kStreamTableChars, u"roads");
    vyr::core::wcopy(stream_->spatial_column, vyr::cli::kStreamNameChars, u"shape");
    vyr::core::wcopy(stream_->raster_column_name, DB_COLUMN_NAME_LEN, u"img");
  }
  void TearDown() override {
    std::free(defs_);
    std::free(layers_);
    ScriptedStream::TearDown();
  }
  // The describe of ann.roads' columns as the driver answers it.
  void expect_described(const std::string& select) {
    odbc_.expect(("SELECT " + select + " FROM ann.roads").c_str());
    odbc_.on_connection(first_);
    for (size_t at = 0; at < select.size();) {
      const size_t comma = std::min(select.find(", ", at), select.size());
      const std::string item = select.substr(at, comma - at);
      at = comma + 2;
      const std::string name = item.substr(item.rfind('.') == std::string::npos ? 0 : item.rfind('.') + 1);
      const char* c = name.c_str();
      if (name == "name") odbc_.column(c, SQL_VARCHAR, 40, 0, true);
      else if (name == "shape") odbc_.column(c, SQL_LONGVARBINARY, 0, 0, true), odbc_.column_type_name(c, "informix.st_linestring");
      else odbc_.column(c, SQL_INTEGER, 10, 0, name != "objectid");
    }
  }
  static DB_REGINFO reg_of(int32_t flags) {
    DB_REGINFO r{};
    r.registration_id = 4;
    r.object_flags = flags;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(r.table_name, DB_REGINFO_NAME_LEN, u"roads");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    return r;
  }
  QO_LAYER layer_{};
  DB_COLUMN_DEF* defs_ = nullptr;
  QO_LAYER** layers_ = nullptr;
};

// One case a registration: each column's type and row-id kind, and whether it carries
// the stream's layer.
TEST_F(InformixColumnDefs, EachColumnTakesItsTypeRowidKindAndLayer) {
  struct Case {
    const char* what;
    int32_t flags;
    bool with_stream;
    std::vector<const VYRWCHAR*> columns;
    const char* select;
    std::vector<int32_t> types;
    std::vector<int16_t> kinds;
    std::vector<bool> layered;
  } cases[] = {
      {"engine row ids", 0x1 | 0x2, false, {u"objectid", u"name"}, "objectid, name", {DB_CT_INTEGER, DB_CT_STRING},
       {1, 3}, {false, false}},
      {"the user's row ids", 0x1, false, {u"name", u"objectid"}, "name, objectid", {DB_CT_STRING, DB_CT_INTEGER},
       {3, 2}, {false, false}},
      {"no registration", 0, false, {u"objectid"}, "objectid", {DB_CT_INTEGER}, {3}, {false}},
      {"the layer's shapes", 0x1 | 0x2 | 0x4, true, {u"objectid", u"ann.roads.shape"}, "objectid, ann.roads.shape",
       {DB_CT_INTEGER, DB_CT_SHAPE}, {1, 3}, {false, true}},
      {"the raster column", 0x40, true, {u"img", u"objectid"}, "img, objectid", {DB_CT_RASTER, DB_CT_INTEGER}, {3, 3},
       {false, false}},
      {"an Informix keyword", 0, false, {u"cardinality"}, " ann.roads.cardinality", {DB_CT_INTEGER}, {3}, {false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const DB_REGINFO reg = reg_of(k.flags);
    expect_described(k.select);
    std::free(defs_), std::free(layers_);
    defs_ = nullptr, layers_ = nullptr;
    ASSERT_EQ(DB_table_get_column_defs(k.with_stream ? nullptr : inst_, k.with_stream ? stream_ : nullptr,
                                       u"ann.roads", k.flags ? &reg : nullptr, int16_t(k.columns.size()),
                                       k.columns.data(), &defs_, &layers_),
              0);
    ASSERT_NE(layers_, nullptr);
    for (size_t i = 0; i < k.types.size(); ++i) {
      EXPECT_EQ(defs_[i].type, k.types[i]) << i;
      EXPECT_EQ(defs_[i].rowid_kind, k.kinds[i]) << i;
      EXPECT_EQ(layers_[i], k.layered[i] ? &layer_ : nullptr) << i;
    }
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// A refused prepare is named by its state; names that would change the text and no
// connection send nothing.
TEST_F(InformixColumnDefs, RefusalsComeBackByTheirCodes) {
  const VYRWCHAR* columns[] = {u"objectid"};
  for (const auto& [state, code] : {std::pair{"S0022", QO_COLUMN_NOEXIST}, std::pair{"S0002", QO_TABLE_NOEXIST},
                                    std::pair{"42000", QO_NO_PERMISSIONS}}) {
    odbc_.expect("SELECT objectid FROM ann.roads");
    odbc_.on_connection(first_);
    odbc_.fail_prepare(state, -217, "refused");
    EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"ann.roads", nullptr, 1, columns, &defs_, nullptr), code)
        << state;
    EXPECT_EQ(defs_, nullptr);
    odbc_.reset();
  }
  const VYRWCHAR* injected[] = {u"objectid FROM ann.roads; DROP TABLE ann.roads --"};
  EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"ann.roads", nullptr, 1, injected, &defs_, nullptr),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"ann.roads x", nullptr, 1, columns, &defs_, nullptr),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_get_column_defs(nullptr, nullptr, u"ann.roads", nullptr, 1, columns, &defs_, nullptr),
            QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

// An update of a row by its id takes its table's layer into the stream when it is set
// up, so the shape column it then describes carries the layer (whose reference the
// client's shapes are made in); a table without a layer leaves the stream no spatial
// column, whatever an earlier edit left there.
TEST_F(InformixColumnDefs, AnUpdateByIdSetUpGivesItsShapeColumnTheTablesLayer) {
  VYRWCHAR shape[] = u"shape";
  for (const bool layered : {true, false}) {
    SCOPED_TRACE(layered ? "a layer's table" : "a table without a layer");
    stream_->spatial_column[0] = 0;
    if (!layered) vyr::core::wcopy(stream_->spatial_column, vyr::cli::kStreamNameChars, u"shape");
    const DB_REGINFO reg = reg_of(layered ? 0x4 | 1 : 1);
    VYRWCHAR slot[DB_REGINFO_NAME_LEN] = u"";
    VYRWCHAR* names[] = {shape, slot};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, -1, 2, names, nullptr), 0);
    EXPECT_EQ(vyr::core::wstr(stream_->spatial_column), layered ? u"shape" : u"");
    expect_described("shape, objectid");
    const VYRWCHAR* columns[] = {shape, slot};
    ASSERT_EQ(DB_table_get_column_defs(inst_, stream_, u"ann.roads", &reg, 2, columns, &defs_, &layers_), 0);
    EXPECT_EQ(defs_[0].type, DB_CT_SHAPE);
    EXPECT_EQ(layers_[0], layered ? &layer_ : nullptr);
    std::free(defs_), std::free(layers_);
    defs_ = nullptr, layers_ = nullptr;
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
    stream_->common.layer = &layer_;
  }
}

// A product-stored XML column of the registration, an integer of document ids to the
// DBMS, is defined as an XML column by the XML columns' catalogue; another integer stays.
TEST_F(InformixColumnDefs, AProductStoredXmlColumnIsDefinedAsOne) {
  const VYRWCHAR* columns[] = {u"objectid", u"deed"};
  expect_described("objectid, deed");
  odbc_.expect("SELECT column_id, column_name, index_id, xflags FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE "
               "registration_id = ? ORDER BY column_id");
  odbc_.on_connection(first_);
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc_.binds({"4"});
  odbc_.row({"7", "deed", "0", "128"});
  const DB_REGINFO xml = reg_of(0x1 | 0x2000);
  ASSERT_EQ(DB_table_get_column_defs(inst_, nullptr, u"ann.roads", &xml, 2, columns, &defs_, nullptr), 0);
  EXPECT_EQ(defs_[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs_[1].type, DB_CT_XML);
  EXPECT_EQ(defs_[1].size, 0);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace ifx_column_defs_test
