// A layer query that reads an archiving table's current rows: the statement compares the
// archive's to-date with a marker, which the execution binds to the open end after the
// caller's values, in text order.
#include <cstdlib>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "stream/mss_layer_query.h"
#include "stream_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

using U = std::u16string;

// The server's column records of the archiving table HISTROADS: row id, name, shape.
int32_t histroads_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  // The records are static because the caller gets a bare pointer to them through out and reads
  // them after this function has returned. Each call blanks and refills the same three entries, so
  // a later lookup overwrites what an earlier one handed out.
  static DB_COLUMN_REGINFO records[3];
  struct Column {
    const char16_t* name;
    int32_t type, size, flags;
  };
  const Column columns[] = {{u"OBJECTID", DB_CT_INTEGER, 10, DB_COLREG_ROWID},
                            {u"NAME", DB_CT_NSTRING, 40, DB_COLREG_NULLABLE},
                            {u"SHAPE", DB_CT_SHAPE, 0, 0x10000 | 0x20000 | DB_COLREG_NULLABLE}};
  for (int i = 0; i < 3; ++i) {
    records[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(records[i].database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(records[i].owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(records[i].table_name, DB_REGINFO_TABLE_LEN, u"HISTROADS");
    vyr::core::wcopy(records[i].column_name, DB_COLREG_COLUMN_LEN, columns[i].name);
    records[i].vyr_type = columns[i].type;
    records[i].column_size = columns[i].size;
    records[i].object_flags = columns[i].flags;
  }
  *out = records;
  *count = 3;
  return 0;
}

// HISTROADS: a geometry layer (21) on a table registered with archiving in place.
class MssArchiveCurrentQuery : public msstest::Scripted {
 protected:
  DB_SERVER_CONFIG config_{};
  void cache_layer() {
    config_.layer_cache_size = 10;
    // An ASSERT in a helper only leaves the helper. If the instance fails to start, cache_layer()
    // returns early with a failure recorded, while the test body that called it still goes on.
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER l{};
    db_coordref_create_with_text(&l.coordref, 1024);
    KxCoordRefSetOriginsUnits(l.coordref, -400, -400, 1000, 0, 1, 0, 1);
    l.layer_id = 21;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"HISTROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = 0x8000000 | 0x4;
    l.gsize1 = 100;
    l.privileges = QO_PRIV_SELECT;
    QO_LAYER* cached = nullptr;
    EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    // The coordref belongs to this function, so it is freed once the store has returned. The test
    // body later reaches the layer through the stream, not through l.
    db_coordref_free_with_text(l.coordref);
    inst_->common.hooks.column_defs_hook = &histroads_columns;
    // The column records have static storage, so there must be no release hook here: one that
    // frees its argument would be handed memory that never came from the heap.
    inst_->common.hooks.column_defs_release = nullptr;
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      *out = DB_REGINFO{};
      out->registration_id = 21;
      out->object_flags = 4 | 0x40000;  // a layer, archived in place
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
  }
};

// Cuts each 16-bit unit down to one char, which gives the right text only for ASCII such as "Main
// St". A null pointer gives an empty string.
std::string utf8(const VYRWCHAR* t) {
  std::string out;
  for (; t && *t; ++t) out += char(*t);
  return out;
}

// The current rows of the archive: the caller's value, then the open end; the second
// execution of the prepared statement binds both again.
TEST_F(MssArchiveCurrentQuery, OpenEndBoundAfterTheCallersValues) {
  open_ready();
  cache_layer();
  odbc_.expect(msstest::kLayerByTableSql.c_str());
  msstest::describe_layer_columns(odbc_);
  odbc_.row(msstest::layer_row("21", "HISTROADS", "SHAPE", "editor1", false, "134217732"));
  odbc_.binds({"gisdb", "HISTROADS", "editor1"});
  // The caller's condition stands in parentheses, so an OR inside it could not escape the to-date
  // test joined by AND. The added marker comes second in the text, which is why its value is bound
  // second.
  const char* sql = "select  name,  SHAPE  from  HISTROADS   where (name > ?) AND  HISTROADS.KWX_TO_DATE = ? ";
  odbc_.expect(sql);
  odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_VARBINARY, 0, 0, true);
  odbc_.row({"Main St", nullptr});
  // One list of expected values for each of the two executions below: first the caller's "M", then
  // the open end, which the caller does not supply.
  odbc_.binds({"M", "9999-12-31 23:59:59.0"});
  odbc_.binds({"M", "9999-12-31 23:59:59.0"});
  DB_STREAM* s = msstest::make_stream(inst_, 10);
  // Only the caller's own marker is declared, although the statement sent has two. The values
  // array points at low, so that buffer has to stay alive through both executions.
  DB_INPUT_DESC params[] = {{DB_CT_STRING, 20}};
  VYRWCHAR low[] = u"M";
  DB_PARAM_VALUE values[] = {{low, DB_IND_VALUE}};
  DB_stream_set_parameter_info(s, 1, params, values);
  std::vector<const VYRWCHAR*> tables = {u"HISTROADS"}, columns = {u"name", u"SHAPE"};
  DB_QUERYINFO info{};
  info.table_count = 1;
  info.tables = tables.data();
  info.column_count = 2;
  info.columns = columns.data();
  info.where = u"name > ?";
  // This kind is what adds the to-date condition, since info.where holds only "name > ?".
  info.query_kind = DB_QUERY_KIND_ARCHIVE_CURRENT;
  ASSERT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  ASSERT_NE(s->common.layer, nullptr);
  EXPECT_EQ(s->common.layer->layer_id, 21);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0) << odbc_.faults();
  ASSERT_EQ(n, 2);
  VYRWCHAR fetched[32] = {};
  COMPRESSED_FEATURE feature{};
  // One target for each selected column, in column order: the text buffer for name and the feature
  // for SHAPE. The scripted row has a null shape, so its indicator is the value to check, not the
  // feature.
  void* row[] = {fetched, &feature};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(fetched), "Main St");
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  // Runs the prepared statement again without another init or describe. The fetch before it had
  // reached the end of the rows, and the single scripted row must come back from the start.
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, row), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(utf8(fetched), "Main St");
  EXPECT_EQ(DB_stream_fetch_row(s, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  MUB_comp_feature_free(&feature);
  // The definitions handed out by the describe belong to the caller and are freed on their own,
  // apart from the stream.
  std::free(defs);
  msstest::free_stream(s);
}

}  // namespace
