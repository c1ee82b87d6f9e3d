// Raster columns of every storage kind through the Oracle build's server: a block-table
// column (raster ids over the four side tables), a GeoRaster column (SDO_GEORASTER values
// over one raster data table) and an ST_Raster column (VYR.ST_RASTER values over an
// auxiliary and a blocks table) are each made, read by name and by id, listed, altered
// and dropped. Each kind makes only its own side tables and drops them with the column.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/client/catalog.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(RasterKindsRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RasterKindsRoad)() { need({"DB_rastercolumn_verify_table", "DB_rastercolumn_create_tables"}); }

  static QO_RASTERCOLUMN column_record(const std::u16string& table, int32_t kind) {
    QO_RASTERCOLUMN c{};
    std::memcpy(c.tag, "RaC", 4);
    const std::u16string n(u"img"), d(u"aerial photographs");
    table.copy(c.table_name, table.size());
    n.copy(c.column_name, n.size());
    d.copy(c.description, d.size());
    c.minimum_id = 1;
    c.rastercolumn_mask = kind << 16;
    return c;
  }
  static int32_t code_of(Client& c) {
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t column_request(Client& c, int32_t code, const QO_RASTERCOLUMN& column) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_rastercolumn(c.channel(), &column) != 0)
      return QO_NET_FAILURE;
    return code_of(c);
  }
};

TEST_F(VYR_ON_BED(RasterKindsRoad), ColumnsOfEachKindAreMadeReadListedAlteredAndDropped) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  struct Kind {
    const char* what;
    const char* table;
    int32_t kind;
    std::vector<std::string> made;     // the side tables the kind keeps
    std::vector<std::string> not_made; // those of the other kinds
  } kinds[] = {
      {"block tables", "sheets", 1, {"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}, {"vyr_rdt_"}},
      {"GeoRaster", "photos", 2, {"vyr_rdt_"}, {"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}},
      {"ST_Raster", "scans", 3, {"vyr_aux_", "vyr_blk_"}, {"vyr_ras_", "vyr_bnd_", "vyr_rdt_"}},
  };
  auto listed_of = [](const std::string& n, const std::vector<std::string>& stems) {
    int found = 0;
    for (const std::string& t : stems) found += tables_listed("editor1", {t + n}) == "1";
    return found;
  };
  std::vector<int32_t> ids;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::u16string table(k.table, k.table + std::strlen(k.table));
    EXPECT_EQ("", as_editor1("CREATE TABLE editor1." + std::string(k.table) +
                             " (objectid integer NOT NULL, name varchar(20))"));
    register_plain(c, table);
    ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(table, k.kind)));
    const int32_t id = std::atoi(
        q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = '" + std::string(k.table) + "'").c_str());
    ASSERT_GT(id, 0);
    ids.push_back(id);
    const std::string n = std::to_string(id);
    EXPECT_EQ(int(k.made.size()), listed_of(n, k.made));
    EXPECT_EQ(0, listed_of(n, k.not_made));

    // By name and by id: the kind the column was made with.
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_NAME));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), table.c_str()));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN by_name{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_name));
    CH_rastercolumn_free_coordref(&by_name);
    EXPECT_EQ(id, by_name.rastercolumn_id);
    EXPECT_EQ(k.kind, (by_name.rastercolumn_mask >> 16) & 3);
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_ID));
    ASSERT_EQ(0, CH_write_long(c.channel(), id));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN by_id{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_id));
    CH_rastercolumn_free_coordref(&by_id);
    EXPECT_EQ(std::u16string(u"aerial photographs"), std::u16string(by_id.description));
    EXPECT_EQ(k.kind, (by_id.rastercolumn_mask >> 16) & 3);
  }

  // The list holds every column.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_LIST));
  ASSERT_EQ(0, code_of(c));
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(3, count);
  std::vector<int32_t> listed;
  for (int32_t i = 0; i < count; ++i) {
    QO_RASTERCOLUMN l{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &l));
    CH_rastercolumn_free_coordref(&l);
    listed.push_back(l.rastercolumn_id);
    for (size_t k = 0; k < ids.size(); ++k)
      if (ids[k] == l.rastercolumn_id) EXPECT_EQ(kinds[k].kind, (l.rastercolumn_mask >> 16) & 3);
  }
  EXPECT_EQ(ids, listed);

  for (size_t i = 0; i < ids.size(); ++i) {
    const Kind& k = kinds[i];
    SCOPED_TRACE(k.what);
    const std::u16string table(k.table, k.table + std::strlen(k.table));
    // An alter gives the column a new description and minimum id; its kind stays.
    QO_RASTERCOLUMN changed = column_record(table, k.kind);
    const std::u16string d(u"scanned sheets");
    std::memset(changed.description, 0, sizeof changed.description);
    d.copy(changed.description, d.size());
    changed.minimum_id = 100;
    ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_ALTER, changed));
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_ID));
    ASSERT_EQ(0, CH_write_long(c.channel(), ids[i]));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN after{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &after));
    CH_rastercolumn_free_coordref(&after);
    EXPECT_EQ(d, std::u16string(after.description));
    EXPECT_EQ(100, after.minimum_id);
    EXPECT_EQ(k.kind, (after.rastercolumn_mask >> 16) & 3);

    // The drop takes the column's side tables and its catalogue row.
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_DELETE));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), table.c_str()));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
    ASSERT_EQ(0, CH_write_long(c.channel(), 1));
    ASSERT_EQ(0, code_of(c));
    EXPECT_EQ(0, listed_of(std::to_string(ids[i]), k.made));
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_raster_columns WHERE rastercolumn_id = " + std::to_string(ids[i])));
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
