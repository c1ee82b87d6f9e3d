// The layers of a query's tables read into the connection's layer cache for its stream:
// only a registered layer table's layers are read, and the stream takes the layer a select
// item names (Informix's names compared without case).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "layer_rows_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

// editor1.parcels is a registered layer table, editor1.roads a registered plain table.
int32_t registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t = table;
  const bool roads = t.find(u"roads") != std::u16string::npos;
  if (!roads && t.find(u"parcels") == std::u16string::npos) return QO_TABLE_NOREGISTERED;
  *out = {};
  out->registration_id = roads ? 13 : 12;
  out->object_flags = DB_REG_ROWID_COLUMN | (roads ? 0 : DB_REG_LAYER);
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, roads ? u"roads" : u"parcels");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

class InformixLayersOfAQuery : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->common.hooks.registration_by_name_hook = registered;
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    const DB_STREAM_CALLER caller{u"editor1", "1_1"};
    DB_STREAM_OPTIONS options{};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    ScriptedEngine::TearDown();
  }
  DB_STREAM* stream_ = nullptr;
};

TEST_F(InformixLayersOfAQuery, AQueryOfARegisteredLayerTableTakesTheLayerItsSelectListNames) {
  // The layer cache's load text, one condition block for the one layer table.
  const std::string by_id = ifxtest::kLayerById;
  const std::string kLoad = by_id.substr(0, by_id.find("VYRSCRIPT:vyr.spatial_references sr WHERE")) +
                            " VYRSCRIPT:vyr.spatial_references sr WHERE ly.srid = sr.srid AND ( database_name = ? AND "
                            "table_name = ? AND owner = ?)";
  const struct {
    const char* what;
    const char16_t* table;
    std::vector<const VYRWCHAR*> columns;
    bool read;      // the layers of the table are read
    int32_t layer;  // the stream's layer afterwards (0: none)
  } cases[] = {
      {"the spatial column named", u"parcels", {u"descr", u"shape"}, true, 3},
      {"the spatial column named in another case, qualified", u"parcels", {u"EDITOR1.Parcels.SHAPE"}, true, 3},
      {"every column", u"parcels", {u"*"}, true, 3},
      {"no spatial column named", u"parcels", {u"descr"}, true, 0},
      {"a registered table that is no layer", u"roads", {u"descr", u"shape"}, false, 0},
      {"a table without a registration", u"rivers", {u"shape"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db_layer_cache_clear(inst_);
    db_stream_set_layer(stream_, nullptr);
    if (c.read) {
      expect(kLoad.c_str());
      odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
      ifxtest::declare_layer_columns(odbc_);
      odbc_.row(ifxtest::listed_row("3", "editor1", "134479888"));
      if (c.layer) {
        expect(ifxtest::kTableGrants);
        odbc_.binds({"editor1", "parcels", "editor1", "editor1", "editor1", "editor1"});
        odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
        odbc_.row({"su-idxar"});
      }
    }
    const VYRWCHAR* tables[] = {c.table};
    EXPECT_EQ(db_layer_cache_load_tables(inst_, stream_, int32_t(c.columns.size()), c.columns.data(), 1, tables), 0);
    const QO_LAYER* layer = db_stream_get_layer(stream_);
    EXPECT_EQ(layer ? layer->layer_id : 0, c.layer);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

}  // namespace
