// Raster columns, rasters and bands through the server on PostgreSQL: a column made,
// listed, read and dropped; rasters and bands with ids from their generators, attached
// and detached; stored band objects sent without their length prefix; band statistics
// computed by the server's workers from stored tiles of every compression kind, checked
// against statistics computed here from the pixels; and rows inserted with a raster of
// several bands whose tiles travel in buffers and whose pyramid the server builds.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <map>
#include <tuple>

#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/table.h>
#include <vyr/core/raster.h>
#include <vyr/core/raster_pyramid.h>
#include <vyr/core/raster_tile.h>
#include <vyr/shape/coordref.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(Rasters) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Rasters)() {
    need({"DB_rastercolumn_verify_table", "DB_raster_def_insert", "DB_rasterband_def_insert",
          "DB_stream_query_pixel_data", "DB_stream_set_rastercolumn_id"});
  }

  static QO_RASTERCOLUMN column_record(const char16_t* table, const char16_t* column) {
    QO_RASTERCOLUMN c{};
    std::memcpy(c.tag, "RaC", 4);
    std::u16string t(table), n(column), d(u"aerial photographs");
    t.copy(c.table_name, t.size());
    n.copy(c.column_name, n.size());
    d.copy(c.description, d.size());
    c.minimum_id = 1;
    return c;
  }
  // Request with a raster column record; the code the entry sends.
  static int32_t column_request(Client& c, int32_t code, const QO_RASTERCOLUMN& column) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_rastercolumn(c.channel(), &column) != 0)
      return QO_NET_FAILURE;
    return code_of(c);
  }
  static int32_t code_of(Client& c) {
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t longs_request(Client& c, int32_t code, std::initializer_list<int32_t> args) {
    if (CH_write_command(c.channel(), code) != 0) return QO_NET_FAILURE;
    for (int32_t a : args)
      if (CH_write_long(c.channel(), a) != 0) return QO_NET_FAILURE;
    return code_of(c);
  }
  // 142: a new raster of the column; its id, or the code when below 0.
  static int32_t raster_create(Client& c, int32_t column_id) {
    QO_RASTER r{};
    std::memcpy(r.tag, "RaS", 4);
    r.rastercolumn_id = column_id;
    std::u16string d(u"north sheet");
    d.copy(r.description, d.size());
    if (CH_write_command(c.channel(), SVR_REQ_RASTER_CREATE) != 0 || CH_write_raster(c.channel(), &r) != 0)
      return QO_NET_FAILURE;
    int32_t rc = code_of(c), id = 0;
    if (rc != 0) return rc;
    return CH_read_long(c.channel(), &id) == 0 ? id : QO_NET_FAILURE;
  }
  static QO_RASTERBAND band_record(int32_t column_id, int32_t sequence, int32_t types, int32_t size = 32,
                                   int32_t block = 16) {
    QO_RASTERBAND b{};
    std::memcpy(b.tag, "RbD", 4);
    b.rastercolumn_id = column_id;
    b.sequence_nbr = sequence;
    b.band_width = b.band_height = size;
    b.block_width = b.block_height = block;
    b.band_types = types;
    b.emaxx = b.emaxy = size;
    return b;
  }
  // 138: a new band; its id, or the code when below 0.
  static int32_t band_create(Client& c, const QO_RASTERBAND& band) {
    if (CH_write_command(c.channel(), SVR_REQ_RASTERBAND_CREATE) != 0 || CH_write_raster_band(c.channel(), &band) != 0)
      return QO_NET_FAILURE;
    int32_t rc = code_of(c), id = 0;
    if (rc != 0) return rc;
    return CH_read_long(c.channel(), &id) == 0 ? id : QO_NET_FAILURE;
  }
  // 249: "code" on failure, else the bytes sent.
  static std::string band_object(Client& c, int32_t column_id, int32_t band_id, int32_t kind) {
    int32_t rc = longs_request(c, SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, {column_id, band_id, kind, 0});
    if (rc != 0) return "code " + std::to_string(rc);
    int32_t length = -1;  // the block's length, then its bytes
    if (CH_read_long(c.channel(), &length) != 0 || length < 0) return "bad length";
    std::string bytes(size_t(length), '\0');
    DB_BLOB_VALUE v{};
    v.data = reinterpret_cast<unsigned char*>(bytes.data());
    v.capacity = length;
    if (length > 0 && MUB_read_direct_blob(c.channel(), length, 0, nullptr, &v) != 0) return "bad bytes";
    return bytes;
  }
  // Makes editor1.images registered with the raster column img; its id.
  // with_reference: the column has a coordinate reference (a mosaic needs one).
  int32_t make_column(Client& c, bool with_reference = false) {
    EXPECT_EQ("", as_editor1("CREATE TABLE editor1.images (objectid integer NOT NULL, name varchar(20))"));
    register_plain(c, u"images");
    QO_RASTERCOLUMN record = column_record(u"images", u"img");
    KxCoordRef* ref = nullptr;
    std::vector<char> text;
    if (with_reference) {
      EXPECT_EQ(0, KxCoordRefCreate(&ref));
      EXPECT_EQ(0, geographic_coordref(ref, &text));
      record.coordref = ref;
    }
    EXPECT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, record));
    if (ref) {
      ref->description = nullptr;
      KxCoordRefFree(ref);
    }
    return std::atoi(q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = 'images'").c_str());
  }
  // Every row of raster column `n`'s side tables, listed alike on every bed: what a
  // refused write must leave as it was.
  static std::string side_rows(const std::string& n) {
    struct Side {
      const char* table;
      std::vector<std::string> columns;
      const char* order;
    };
    static const Side sides[] = {
        {"vyr_ras_", {"raster_id", "raster_flags", "description"}, "raster_id"},
        {"vyr_bnd_",
         {"rasterband_id", "sequence_nbr", "raster_id", "name", "band_flags", "band_width", "band_height", "band_types",
          "block_width", "block_height", "block_origin_x", "block_origin_y", "eminx", "eminy", "emaxx", "emaxy",
          "cdate", "mdate"},
         "rasterband_id"},
        {"vyr_blk_", {"rasterband_id", "rrd_factor", "row_nbr", "col_nbr", "hex(block_data)"},
         "rasterband_id, rrd_factor, row_nbr, col_nbr"},
        {"vyr_aux_", {"rasterband_id", "type", "hex(object)"}, "rasterband_id, type"},
    };
    std::string out;
    for (const Side& t : sides)
      out += "|" + listed({.table = "editor1." + std::string(t.table) + n, .columns = t.columns, .order = t.order,
                           .user = "editor1"});
    return out;
  }
  // Level-0 tiles of a band written as the store keeps them: a 4-byte little-endian
  // length, then the encoded tile.
  void store_tile(int32_t column_id, int32_t band_id, int32_t row, int32_t col, const std::vector<unsigned char>& coded) {
    std::string hex;
    char b[3];
    const uint32_t n = uint32_t(coded.size());
    for (int i = 0; i < 4; ++i) {
      std::snprintf(b, sizeof b, "%02x", (n >> (8 * i)) & 0xff);
      hex += b;
    }
    for (unsigned char v : coded) {
      std::snprintf(b, sizeof b, "%02x", v);
      hex += b;
    }
    EXPECT_EQ("", as_editor1("INSERT INTO editor1.vyr_blk_" + std::to_string(column_id) +
                             " (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (" +
                             std::to_string(band_id) + ", 0, " + std::to_string(row) + ", " + std::to_string(col) +
                             ", " + bytes_sql(hex) + ")"));
  }
};

TEST_F(VYR_ON_BED(Rasters), ColumnRasterAndBandsAreMadeListedAttachedAndDropped) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  ASSERT_GT(column_id, 0);
  // Empty keyword, database and owner: DEFAULTS, the current database, the connection's user.
  EXPECT_EQ("DEFAULTS," + named("editor1"), q("SELECT config_keyword || ',' || owner FROM vyr.vyr_raster_columns"));
  EXPECT_EQ("64", q("SELECT object_flags & 64 FROM vyr.vyr_table_registry WHERE table_name = 'images'"));
  const std::string n = std::to_string(column_id);
  EXPECT_EQ("4", tables_listed("editor1", {"vyr_ras_" + n, "vyr_bnd_" + n, "vyr_aux_" + n, "vyr_blk_" + n}));

  struct Refusal {
    const char* what;
    const char16_t* table;
    const char16_t* column;
    int32_t code;
  } refusals[] = {
      {"a second raster column", u"images", u"img2", QO_RASTER_COLUMN_REGISTERED},
      {"a column name that is no identifier", u"images", u"img; drop", QO_INVALID_NAME},
      {"a table name that is no identifier", u"images x", u"img", QO_INVALID_NAME},
      {"another user's table", u"editor2.images", u"img", QO_NOT_OWNER},
  };
  for (const Refusal& r : refusals)
    EXPECT_EQ(r.code, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(r.table, r.column))) << r.what;
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_raster_columns"));

  // The list, by name and by id: the same column.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_LIST));
  ASSERT_EQ(0, code_of(c));
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(1, count);
  QO_RASTERCOLUMN listed{};
  ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &listed));
  CH_rastercolumn_free_coordref(&listed);
  EXPECT_EQ(column_id, listed.rastercolumn_id);
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_NAME));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"images"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
  ASSERT_EQ(0, code_of(c));
  QO_RASTERCOLUMN by_name{};
  ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_name));
  CH_rastercolumn_free_coordref(&by_name);
  EXPECT_EQ(column_id, by_name.rastercolumn_id);
  ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTERCOLUMN_GET_BY_ID, {column_id}));
  QO_RASTERCOLUMN by_id{};
  ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_id));
  CH_rastercolumn_free_coordref(&by_id);
  EXPECT_EQ(named(u"img"), std::u16string(by_id.column_name));
  // A failed read sends the code alone: the next request is read in step.
  EXPECT_EQ(QO_NO_RASTER_COLUMN, longs_request(c, SVR_REQ_RASTERCOLUMN_GET_BY_ID, {column_id + 100}));

  // Raster ids come one after another from the column's generator.
  const int32_t raster = raster_create(c, column_id);
  ASSERT_GT(raster, 0);
  EXPECT_EQ(raster + 1, raster_create(c, column_id));
  EXPECT_EQ("north sheet", as_editor1("SELECT description FROM editor1.vyr_ras_" + std::to_string(column_id) +
                             " WHERE raster_id = " + std::to_string(raster)));
  ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTER_GET_INFO, {column_id, raster}));
  QO_RASTER got{};
  ASSERT_EQ(0, CH_read_raster(c.channel(), &got));
  EXPECT_EQ(raster, got.raster_id);
  EXPECT_EQ(column_id, got.rastercolumn_id);
  EXPECT_EQ(u"north sheet", std::u16string(got.description));

  // Three bands, each belonging to no raster until attached; the first named, the others
  // without a name.
  std::vector<int32_t> bands;
  for (int32_t seq = 1; seq <= 3; ++seq) {
    QO_RASTERBAND record = band_record(column_id, seq, 8 << 19);
    if (seq == 1) std::u16string(u"red").copy(record.name, 3);
    int32_t id = band_create(c, record);
    ASSERT_GT(id, 0);
    bands.push_back(id);
    EXPECT_EQ(std::to_string(-id), as_editor1("SELECT raster_id FROM editor1.vyr_bnd_" + std::to_string(column_id) +
                                     " WHERE rasterband_id = " + std::to_string(id)));
  }
  for (int32_t id : bands) EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_ATTACH, {column_id, id, raster}));
  ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_GET_LIST, {column_id, raster}));
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(3, count);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("band " + std::to_string(i + 1));
    QoRasterBand b;
    ASSERT_EQ(0, CH_read_raster_band(c.channel(), &b.record));
    EXPECT_EQ(raster, b.record.raster_id);
    EXPECT_EQ(bands[size_t(i)], b.record.rasterband_id) << "the raster's bands by their ids";
    EXPECT_EQ(i + 1, b.record.sequence_nbr);
    EXPECT_EQ(16, b.record.block_width);
    EXPECT_EQ(i == 0 ? u"red" : u"", std::u16string(b.record.name)) << "a band without a name lists none";
  }
  // Detach from a raster the band does not belong to: -229 and nothing changes.
  EXPECT_EQ(QO_RASTERBAND_NOT_OF_RASTER, longs_request(c, SVR_REQ_RASTERBAND_DETACH, {column_id, bands[0], raster + 1}));
  EXPECT_EQ(std::to_string(raster), as_editor1("SELECT raster_id FROM editor1.vyr_bnd_" + std::to_string(column_id) +
                                      " WHERE rasterband_id = " + std::to_string(bands[0])));
  EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_DETACH, {column_id, bands[0], raster}));
  ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_GET_INFO, {column_id, bands[0]}));
  QoRasterBand detached;
  ASSERT_EQ(0, CH_read_raster_band(c.channel(), &detached.record));
  EXPECT_EQ(-bands[0], detached.record.raster_id);
  EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_DELETE, {column_id, bands[0]}));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1.vyr_bnd_" + std::to_string(column_id)));

  // The raster goes with its bands and their tiles; a raster delete the store refuses
  // still answers.
  store_tile(column_id, bands[1], 0, 0, {1, 2, 3});
  ASSERT_EQ("1", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id)));
  EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTER_DELETE, {column_id, raster}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_bnd_" + std::to_string(column_id)));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id))) << "the tiles";
  EXPECT_EQ(QO_NO_RASTER_COLUMN, longs_request(c, SVR_REQ_RASTER_DELETE, {column_id + 100, raster}));

  // Dropping the column takes its tables, generators, catalogue row and registration flag.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_DELETE));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"images"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
  ASSERT_EQ(0, CH_write_long(c.channel(), 1));
  ASSERT_EQ(0, code_of(c));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_raster_columns"));
  EXPECT_EQ("0", relations_listed("editor1", {"vyr_ras_" + n, "vyr_bnd_" + n, "vyr_aux_" + n, "vyr_blk_" + n,
                                              "vyr_rid_" + n, "vyr_bid_" + n}));
  EXPECT_EQ("0", q("SELECT object_flags & 64 FROM vyr.vyr_table_registry WHERE table_name = 'images'"));
}

// The table's raster column dropped as a column: its side tables, catalogue row and
// registration flag go with it, and the table keeps its other columns and rows.
TEST_F(VYR_ON_BED(Rasters), DroppingTheRasterColumnOfATableTakesItsSideTables) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  ASSERT_GT(column_id, 0);
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.images (objectid, name) VALUES (1, 'north')"));
  const std::string n = std::to_string(column_id);
  ASSERT_EQ(0, vyr::client::table_drop_column(c, u"images", u"img"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_raster_columns"));
  EXPECT_EQ("0", relations_listed("editor1", {"vyr_ras_" + n, "vyr_bnd_" + n, "vyr_aux_" + n, "vyr_blk_" + n,
                                              "vyr_rid_" + n, "vyr_bid_" + n}));
  EXPECT_EQ("0", q("SELECT object_flags & 64 FROM vyr.vyr_table_registry WHERE table_name = 'images'"));
  std::vector<DB_COLUMN_DEF> described;
  ASSERT_EQ(0, vyr::client::table_describe(c, u"images", &described));
  std::u16string names;
  for (const DB_COLUMN_DEF& d : described) names += (names.empty() ? u"" : u",") + std::u16string(d.name);
  // Where the DBMS drops no column the raster column stays, emptied.
  EXPECT_EQ(W(bed().ddl_name(drops_columns() ? "objectid,name" : "objectid,name,img")), names)
      << (drops_columns() ? "the raster column is gone from the table" : "the raster column stays");
  EXPECT_EQ("1:north", listed({.table = "editor1.images", .columns = {"objectid", "name"}, .order = "objectid",
                               .column_sep = ":", .user = "editor1"}));
  if (!drops_columns())
    EXPECT_EQ("0", listed({.table = "editor1.images", .columns = {"count(*)"}, .where = "img IS NOT NULL",
                           .user = "editor1"}));
  // The table is a plain registered one again: a new raster column is made on it.
  EXPECT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(u"images", u"img")));
}

// A view made through the engine that selects a raster column gets a raster column of
// its own, whose side tables are views of the base column's: the view's rows name
// rasters that the server reads through the view's column.
TEST_F(VYR_ON_BED(Rasters), AViewOfARasterColumnReadsTheBaseColumnsRasters) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t base = make_column(a);
  ASSERT_GT(base, 0);
  const std::string b = std::to_string(base);
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.vyr_ras_" + b + " VALUES (1, 0, 'north'); INSERT INTO "
                           "editor1.images (objectid, name, img) VALUES (1, 'n', 1), (2, 'none', NULL)"));
  ASSERT_EQ(0, vyr::client::table_create_view(a, u"images_v", {}, {u"i.objectid", u"i.img"}, {u"editor1.images i"},
                                              u""));
  const std::string view = q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = 'images_v'");
  ASSERT_NE("", view);
  EXPECT_NE(b, view);
  EXPECT_EQ(b + "|" + named("img") + "|1",
            q("SELECT base_rastercolumn_id || '|' || raster_column || '|' || CASE WHEN (rastercolumn_mask & "
              "536870912) <> 0 THEN 1 ELSE 0 END FROM vyr.vyr_raster_columns WHERE rastercolumn_id = " + view));
  EXPECT_EQ("4", q("SELECT count(*) FROM pg_views WHERE schemaname = 'editor1' AND viewname IN ('vyr_ras_" + view +
                   "', 'vyr_bnd_" + view + "', 'vyr_aux_" + view + "', 'vyr_blk_" + view + "')"));
  EXPECT_EQ("64", q("SELECT object_flags & 64 FROM vyr.vyr_table_registry WHERE table_name = 'images_v'"));
  EXPECT_EQ("north", as_editor1("SELECT r.description FROM editor1.images_v v JOIN editor1.vyr_ras_" + view +
                                " r ON r.raster_id = v.img"));
  ASSERT_EQ(0, CH_write_command(a.channel(), SVR_REQ_RASTER_GET_INFO));
  ASSERT_EQ(0, CH_write_long(a.channel(), std::stoi(view)));
  ASSERT_EQ(0, CH_write_long(a.channel(), 1));
  ASSERT_EQ(0, code_of(a));
  QO_RASTER raster{};
  ASSERT_EQ(0, CH_read_raster(a.channel(), &raster));
  EXPECT_EQ(std::u16string(u"north"), std::u16string(raster.description));
  ASSERT_EQ(0, a.disconnect());
}

// The side views of a view's raster column read the base column's tables with their
// maker's rights, as the view does: a grantee of the view reads its rasters without a
// grant on the base tables. Writing through them is refused, so that the view's grants
// write nothing the base tables' grants and policies keep from the grantee.
TEST_F(VYR_ON_BED(Rasters), AViewsRasterSideViewsAreReadNotWrittenByItsGrantees) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t base = make_column(a);
  ASSERT_GT(base, 0);
  const std::string b = std::to_string(base);
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.vyr_ras_" + b + " VALUES (1, 0, 'north'); INSERT INTO editor1.vyr_bnd_" +
                           b + " VALUES (10, 1, 1, 'b', 0, 8, 8, 1, 4, 4, 0, 0, 0, 0, 8, 8, 1, 1); INSERT INTO "
                           "editor1.vyr_blk_" + b + " VALUES (10, 0, 0, 0, '\\x01'); INSERT INTO editor1.vyr_aux_" + b +
                           " VALUES (10, 1, '\\x02'); INSERT INTO editor1.images (objectid, name, img) VALUES (1, 'n', 1)"));
  ASSERT_EQ(0, vyr::client::table_create_view(a, u"images_v", {}, {u"i.objectid", u"i.img"}, {u"editor1.images i"},
                                              u""));
  const std::string v = q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = 'images_v'");
  ASSERT_NE("", v);
  const std::string views[] = {"editor1.vyr_ras_" + v, "editor1.vyr_bnd_" + v, "editor1.vyr_blk_" + v,
                               "editor1.vyr_aux_" + v};
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT, UPDATE ON editor1.images_v TO "
                           "editor2; GRANT SELECT, INSERT, UPDATE, DELETE ON " + views[0] + ", " + views[1] + ", " +
                           views[2] + ", " + views[3] + " TO editor2"));
  ASSERT_EQ("false", right_of("editor2", "editor1.vyr_ras_" + b, "SELECT"));

  // The grantee's read.
  EXPECT_EQ("north", as_user("editor2", "SELECT r.description FROM editor1.images_v i JOIN " + views[0] +
                                            " r ON r.raster_id = i.img"));
  EXPECT_EQ("1|1|1", as_user("editor2", "SELECT (SELECT count(*) FROM " + views[1] + ") || '|' || (SELECT count(*) "
                                        "FROM " + views[2] + ") || '|' || (SELECT count(*) FROM " + views[3] + ")"));
  const std::string before = side_rows(b);
  ASSERT_EQ(std::string::npos, before.find("ERROR")) << before;
  const struct {
    const char* what;
    std::string sql;
  } writes[] = {
      {"raster update", "UPDATE " + views[0] + " SET description = 'tampered'"},
      {"raster delete", "DELETE FROM " + views[0]},
      {"raster insert", "INSERT INTO " + views[0] + " VALUES (2, 0, 'planted')"},
      {"band update", "UPDATE " + views[1] + " SET name = 'tampered'"},
      {"tile update", "UPDATE " + views[2] + " SET block_data = '\\x00'"},
      {"tile insert", "INSERT INTO " + views[2] + " VALUES (10, 0, 1, 1, '\\x00')"},
      {"auxiliary delete", "DELETE FROM " + views[3]},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    EXPECT_EQ("ERROR:", as_user("editor2", w.sql).substr(0, 6));
    EXPECT_EQ(before, side_rows(b));
  }
  ASSERT_EQ(0, a.disconnect());
}

TEST_F(VYR_ON_BED(Rasters), StoredBandObjectsAreSentWithoutTheirLengthPrefix) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  const int32_t band = band_create(c, band_record(column_id, 1, 8 << 19));
  ASSERT_GT(band, 0);
  // An object's first 4 bytes hold its own length, little-endian.
  auto object = [](uint32_t claimed, size_t size) {
    std::string o(size, '\0');
    for (size_t i = 0; i < size; ++i) o[i] = char('a' + i % 26);
    for (int i = 0; i < 4 && size_t(i) < size; ++i) o[size_t(i)] = char((claimed >> (8 * i)) & 0xff);
    return o;
  };
  struct Case {
    const char* what;
    int32_t kind;
    std::string stored;
    std::string sent;
  } cases[] = {
      {"kind 7 of 100 bytes", 7, object(100, 100), object(100, 100).substr(4)},
      {"kind 5 of exactly 4 bytes", 5, object(4, 4), object(4, 4)},
      {"kind 3 whole", 3, object(40, 40), object(40, 40)},
      {"a header longer than what is stored", 8, object(500, 60), ""},
  };
  for (const Case& k : cases) {
    std::string hex;
    char b[3];
    for (unsigned char v : k.stored) {
      std::snprintf(b, sizeof b, "%02x", v);
      hex += b;
    }
    ASSERT_EQ("", as_editor1("INSERT INTO editor1.vyr_aux_" + std::to_string(column_id) +
                             " (rasterband_id, type, object) VALUES (" + std::to_string(band) + ", " +
                             std::to_string(k.kind) + ", " + bytes_sql(hex) + ")"))
        << k.what;
    EXPECT_EQ(k.sent, band_object(c, column_id, band, k.kind)) << k.what;
  }
  EXPECT_EQ("", band_object(c, column_id, band, 9)) << "never stored";
}

// A band's objects as the client keeps them: serialized ones begin with their own
// little-endian length, the opaque ones are any bytes.
std::string band_test_object(char fill, size_t size, bool with_header) {
  std::string o(size, fill);
  for (int i = 0; with_header && i < 4; ++i) o[size_t(i)] = char((size >> (8 * i)) & 0xff);
  return o;
}

void band_test_set(SerializedObject* target, const std::string& bytes) {
  ASSERT_EQ(0, target->setObject(bytes.data(), int32_t(bytes.size())));
}

std::string band_test_bytes(const SerializedObject* o) {
  if (!o) return "none";
  return std::string(reinterpret_cast<const char*>(o->getObject()), size_t(o->getObjectLength()));
}

TEST_F(VYR_ON_BED(Rasters), BandObjectsAreStoredWithTheBandAndComeBackWithIt) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  const int32_t raster = raster_create(c, column_id);
  ASSERT_GT(raster, 0);
  const std::string colormap = band_test_object('c', 40, true), xform = band_test_object('x', 24, true),
                    statistics = band_test_object('s', 16, true), kind5 = band_test_object('5', 9, false),
                    kind8 = band_test_object('8', 3, false);
  QoRasterBand first(band_record(column_id, 1, 8 << 19));
  QO_RASTERBAND& b = first.record;
  b.band_flags |= 0x2000 | 0x1000 | 0x8000 | 0x400 | 0x2000000;
  b.statistics_mask = 4;  // the statistics are stored as given
  b.colormap = new RasterColormap();
  band_test_set(b.colormap->getSerializedObject(), colormap);
  b.transform = new RasterXform();
  band_test_set(b.transform->getSerializedObject(), xform);
  b.statistics = new QoStatistics();
  band_test_set(b.statistics->getSerializedObject(), statistics);
  b.objects[0] = new SerializedObject();
  band_test_set(b.objects[0], kind5);
  b.objects[2] = new SerializedObject();
  band_test_set(b.objects[2], kind8);
  b.rasterband_id = band_create(c, b);
  ASSERT_GT(b.rasterband_id, 0);
  QoRasterBand second(band_record(column_id, 2, 8 << 19));
  second.record.band_flags |= 0x8000 | 0x2000;
  second.record.statistics_mask = 4;
  second.record.statistics = new QoStatistics();
  band_test_set(second.record.statistics->getSerializedObject(), band_test_object('t', 12, true));
  second.record.colormap = new RasterColormap();
  band_test_set(second.record.colormap->getSerializedObject(), colormap);
  second.record.rasterband_id = band_create(c, second.record);
  ASSERT_GT(second.record.rasterband_id, 0);

  // Request 249 answers each kind as the client gave it.
  EXPECT_EQ(colormap, band_object(c, column_id, b.rasterband_id, 3));
  EXPECT_EQ(xform, band_object(c, column_id, b.rasterband_id, 4));
  EXPECT_EQ(statistics, band_object(c, column_id, b.rasterband_id, 2));
  EXPECT_EQ(kind5, band_object(c, column_id, b.rasterband_id, 5));
  EXPECT_EQ(kind8, band_object(c, column_id, b.rasterband_id, 8));

  // A band read (140) carries every object; altering it as read (137) keeps them all.
  auto read_band = [&](int32_t id, QoRasterBand* out) {
    ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_GET_INFO, {column_id, id}));
    ASSERT_EQ(0, CH_read_raster_band(c.channel(), &out->record));
  };
  for (int pass = 0; pass < 2; ++pass) {
    QoRasterBand got;
    read_band(b.rasterband_id, &got);
    ASSERT_NE(nullptr, got.record.colormap);
    EXPECT_EQ(colormap, band_test_bytes(got.record.colormap->getSerializedObject())) << pass;
    ASSERT_NE(nullptr, got.record.transform);
    EXPECT_EQ(xform, band_test_bytes(got.record.transform->getSerializedObject())) << pass;
    ASSERT_NE(nullptr, got.record.statistics);
    EXPECT_EQ(statistics, band_test_bytes(got.record.statistics->getSerializedObject())) << pass;
    EXPECT_EQ(kind5, band_test_bytes(got.record.objects[0])) << pass;
    EXPECT_EQ(kind8, band_test_bytes(got.record.objects[2])) << pass;
    EXPECT_EQ("none", band_test_bytes(got.record.objects[1])) << "no kind 7 flag";
    got.record.statistics_mask = 4;
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERBAND_ALTER));
    ASSERT_EQ(0, CH_write_raster_band(c.channel(), &got.record));
    ASSERT_EQ(0, code_of(c)) << pass;
  }

  // An alter with a new colormap replaces the stored one.
  const std::string recoloured = band_test_object('r', 20, true);
  band_test_set(b.colormap->getSerializedObject(), recoloured);
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERBAND_ALTER));
  ASSERT_EQ(0, CH_write_raster_band(c.channel(), &b));
  ASSERT_EQ(0, code_of(c));
  EXPECT_EQ(recoloured, band_object(c, column_id, b.rasterband_id, 3));

  // The list (141): the first band with all its objects, the others with statistics only.
  EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_ATTACH, {column_id, b.rasterband_id, raster}));
  EXPECT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_ATTACH, {column_id, second.record.rasterband_id, raster}));
  ASSERT_EQ(0, longs_request(c, SVR_REQ_RASTERBAND_GET_LIST, {column_id, raster}));
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(2, count);
  std::vector<QoRasterBand> list(2);
  for (QoRasterBand& one : list) ASSERT_EQ(0, CH_read_raster_band(c.channel(), &one.record));
  const bool first_is_b = list[0].record.rasterband_id == b.rasterband_id;
  const QO_RASTERBAND& head = list[0].record;
  const QO_RASTERBAND& tail = list[1].record;
  ASSERT_NE(nullptr, head.colormap);
  ASSERT_NE(nullptr, head.statistics);
  EXPECT_EQ(first_is_b ? recoloured : colormap, band_test_bytes(head.colormap->getSerializedObject()));
  EXPECT_EQ(nullptr, tail.colormap) << "only the first band's colormap is loaded";
  ASSERT_NE(nullptr, tail.statistics);
  EXPECT_EQ(first_is_b ? band_test_object('t', 12, true) : statistics,
            band_test_bytes(tail.statistics->getSerializedObject()));
}

// What the server's statistics must equal: computed here from the tiles the server
// decodes (for JPEG, the decoded pixels stand within the quality of the originals).
struct Expected {
  int64_t count = 0;
  double min = 0, max = 0, sum = 0;
  std::vector<int64_t> histogram;
};

TEST_F(VYR_ON_BED(Rasters), BandStatisticsOfEveryCompressionAgreeWithThePixels) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  struct Case {
    const char* what;
    int32_t compression;
    int32_t depth;    // bits of a pixel
    int32_t spread;   // values taken: 10 + (0 .. spread - 1)
    int32_t bin_type;
    int32_t bins;
  } cases[] = {
      {"8-bit deflate", QO_RASTER_COMPRESSION_DEFLATE, 8, 200, 2, 256},
      {"8-bit uncompressed", QO_RASTER_COMPRESSION_NONE, 8, 50, 2, 256},
      {"8-bit jpeg", QO_RASTER_COMPRESSION_JPEG, 8, 120, 2, 256},
      {"8-bit jpeg 2000", QO_RASTER_COMPRESSION_JPEG2000, 8, 256 - 10, 2, 256},
      {"16-bit over 100 values", QO_RASTER_COMPRESSION_DEFLATE, 16, 100, 2, 100},
      {"16-bit over 1000 values", QO_RASTER_COMPRESSION_JPEG2000, 16, 1000, 3, 256},
  };
  int32_t sequence = 0;
  for (const Case& k : cases) {
    QO_RASTERBAND record = band_record(column_id, ++sequence, (k.depth * 8) << 16 | k.compression << 10, 48, 16);
    const int32_t band = band_create(c, record);
    ASSERT_GT(band, 0) << k.what;
    record.rasterband_id = band;
    record.raster_id = -band;
    const RasterTileShape shape = RasterTileShape::ofBand(record);
    Expected e;
    e.histogram.assign(size_t(k.bins), 0);
    std::vector<double> values;
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t col = 0; col < 3; ++col) {
        std::vector<unsigned char> px(shape.pixelBytes()), coded, back;
        for (size_t i = 0; i < size_t(shape.width * shape.height); ++i) {
          uint32_t v = 10 + uint32_t((i * 13 + size_t(row * 5 + col)) % size_t(k.spread));
          if (i == 0 && row == 0 && col == 0) v = 10 + uint32_t(k.spread) - 1;  // the range's top is taken
          px[i * shape.bytes_per_sample] = static_cast<unsigned char>(v & 0xff);
          if (shape.bytes_per_sample == 2) px[i * 2 + 1] = static_cast<unsigned char>(v >> 8);
        }
        ASSERT_EQ(0, RasterCodec::encode(k.compression, shape, px.data(), 90, &coded)) << k.what;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, coded.data(), coded.size(), &back)) << k.what;
        if (k.compression != QO_RASTER_COMPRESSION_JPEG) {
          EXPECT_EQ(px, back) << k.what;
        }
        for (size_t i = 0; i < size_t(shape.width * shape.height); ++i) {
          double v = QoStatistics::sample(shape, back.data(), i, 0);
          if (k.compression == QO_RASTER_COMPRESSION_JPEG) {
            EXPECT_NEAR(QoStatistics::sample(shape, px.data(), i, 0), v, 16) << k.what;
          }
          values.push_back(v);
        }
        store_tile(column_id, band, row, col, coded);
      }
    for (double v : values) {
      if (e.count == 0 || v < e.min) e.min = v;
      if (e.count == 0 || v > e.max) e.max = v;
      ++e.count;
      e.sum += v;
    }
    for (double v : values) {
      size_t bin = k.bin_type == 3 ? std::min<size_t>(255, size_t((v - e.min) / (e.max - e.min) * 256))
                   : k.depth <= 8  ? size_t(v)
                                   : size_t(v - e.min);
      ++e.histogram[bin];
    }

    record.band_flags |= 0x8000;
    record.statistics_mask = 1;
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERBAND_ALTER));
    ASSERT_EQ(0, CH_write_raster_band(c.channel(), &record));
    ASSERT_EQ(0, code_of(c)) << k.what;
    std::string stored = band_object(c, column_id, band, 2);
    QoStatistics got;
    ASSERT_EQ(0, got.deserialize(reinterpret_cast<const unsigned char*>(stored.data()), stored.size()))
        << k.what << ": " << stored.size() << " bytes " << stored.substr(0, 12);
    EXPECT_EQ(e.count, got.getPixelCount()) << k.what;
    EXPECT_EQ(e.min, got.getMin()) << k.what;
    EXPECT_EQ(e.max, got.getMax()) << k.what;
    EXPECT_NEAR(e.sum / double(e.count), got.getMean(), 1e-9) << k.what;
    EXPECT_EQ(k.bin_type, got.getBinType()) << k.what;
    EXPECT_EQ(e.histogram, got.histogram()) << k.what;
  }

  // A band whose tiles hold nothing: no valid pixel (-311), and nothing stored.
  QO_RASTERBAND empty = band_record(column_id, ++sequence, (8 * 8) << 16 | QO_RASTER_COMPRESSION_DEFLATE << 10);
  empty.rasterband_id = band_create(c, empty);
  empty.raster_id = -empty.rasterband_id;
  empty.band_flags |= 0x8000;
  empty.statistics_mask = 1;
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERBAND_ALTER));
  ASSERT_EQ(0, CH_write_raster_band(c.channel(), &empty));
  EXPECT_EQ(QO_NO_VALID_PIXELS, code_of(c));
  EXPECT_EQ("", band_object(c, column_id, empty.rasterband_id, 2));
}

// ---- rows with raster values ----

constexpr int32_t kSide = 32, kBlock = 8, kBands = 3;

// Band b's level-0 pixels: smooth enough for JPEG to stay near them.
std::vector<unsigned char> band_pixels(int32_t b) {
  std::vector<unsigned char> p(size_t(kSide * kSide));
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) p[size_t(y * kSide + x)] = static_cast<unsigned char>(20 + 40 * b + 2 * x + 3 * y);
  return p;
}

std::vector<unsigned char> tile_of(const std::vector<unsigned char>& band, int32_t row, int32_t col) {
  std::vector<unsigned char> t(size_t(kBlock * kBlock));
  for (int32_t y = 0; y < kBlock; ++y)
    for (int32_t x = 0; x < kBlock; ++x)
      t[size_t(y * kBlock + x)] = band[size_t((row * kBlock + y) * kSide + col * kBlock + x)];
  return t;
}

QO_RASTERATTRIBUTE attribute_of(int32_t compression, int32_t quality) {
  QO_RASTERATTRIBUTE a{};
  std::memcpy(a.tag, "RaA", 4);
  a.width = a.height = kSide;
  a.block_width = a.block_height = kBlock;
  a.band_count = kBands;
  a.pixel_type = 64;  // 8-bit cells
  a.compression = compression | quality << 16;
  a.pyramid_level = -1;
  a.interpolation = 1;
  a.xmax = a.ymax = kSide;
  return a;
}

// The pyramid levels a band of that size in kBlock tiles gets when it asks for all.
int32_t raster_auto_levels_of(int32_t width, int32_t height) {
  int32_t levels = 0;
  for (; width > kBlock || height > kBlock; ++levels) width = (width + 1) / 2, height = (height + 1) / 2;
  return levels;
}

struct SentTile {
  int32_t band, level, row, col;
  std::vector<unsigned char> bytes;
};

int32_t send_tiles(Client& c, bool last, const std::vector<SentTile>& tiles) {
  VYR_CHANNEL* ch = c.channel();
  if (CH_write_long(ch, 0) || CH_write_long(ch, last ? 1 : 0) || CH_write_long(ch, int32_t(tiles.size())))
    return QO_NET_FAILURE;
  for (const SentTile& t : tiles) {
    if (CH_write_long(ch, t.band) || CH_write_long(ch, t.level) || CH_write_long(ch, t.row) || CH_write_long(ch, t.col) ||
        MUB_write_direct_blob(ch, t.bytes.data(), int32_t(t.bytes.size())))
      return QO_NET_FAILURE;
  }
  return CH_flush(ch);
}

// A pyramid over decoded tiles kept here: what the server's build must give.
struct ExpectedPyramid : Pyramid {
  std::map<std::tuple<int32_t, int32_t, int32_t>, RasterTileData> tiles;
  using Pyramid::Pyramid;
  int32_t getChildTiles(const IntEnvelope& w, int32_t level, RasterTileData children[4]) override {
    for (int32_t r = w.ymin; r <= w.ymax; ++r)
      for (int32_t c = w.xmin; c <= w.xmax; ++c) {
        auto it = tiles.find({level, r, c});
        children[(r - w.ymin) * 2 + (c - w.xmin)] = it == tiles.end() ? RasterTileData{} : it->second;
      }
    return 0;
  }
  int32_t writeTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) override {
    tiles[{level, row, column}] = tile;
    return 0;
  }
};

// Every level-0 tile of the bands with band_pixels, `invert`ed when asked.
std::vector<SentTile> whole_raster(const std::vector<QO_RASTERBAND>& bands, int32_t compression, bool invert = false) {
  std::vector<SentTile> tiles;
  for (size_t b = 0; b < bands.size(); ++b)
    for (int32_t r = 0; r < kSide / kBlock; ++r)
      for (int32_t col = 0; col < kSide / kBlock; ++col) {
        std::vector<unsigned char> px = tile_of(band_pixels(int32_t(b)), r, col);
        if (invert)
          for (unsigned char& v : px) v = static_cast<unsigned char>(255 - v);
        SentTile t{bands[b].rasterband_id, 0, r, col, {}};
        EXPECT_EQ(0, RasterCodec::encode(compression, RasterTileShape::ofBand(bands[b]), px.data(), 0, &t.bytes));
        tiles.push_back(t);
      }
  return tiles;
}

class VYR_ON_BED(RasterRows) : public VYR_ON_BED(Rasters) {
 protected:
  struct QueriedTile {
    int32_t band, level, row, col;
    std::vector<unsigned char> bytes;
  };
  // Requests 149 and 147 on a query stream: every tile the constraint gives, the buffers
  // it took, and the code the last buffer carried.
  static int32_t query_tiles(Client& c, int32_t stream, int32_t raster_id, QO_RASTERCONSTRAINT constraint,
                             int32_t buffer_size, std::vector<QueriedTile>* out, int32_t* buffers) {
    VYR_CHANNEL* ch = c.channel();
    if (CH_write_command(ch, SVR_REQ_STREAM_RASTER_QUERY) || CH_write_long(ch, stream) || CH_write_long(ch, raster_id) ||
        CH_write_raster_constraint(ch, &constraint) || CH_write_long(ch, 0) || CH_write_long(ch, 0) ||
        CH_write_long(ch, buffer_size))
      return QO_NET_FAILURE;
    if (int32_t rc = code_of(c)) return rc;
    *buffers = 0;
    for (int guard = 0; guard < 1000; ++guard) {
      if (CH_write_command(ch, SVR_REQ_STREAM_RASTER_FETCH) || CH_write_long(ch, stream)) return QO_NET_FAILURE;
      int32_t error = 0, last = 0, count = 0;
      if (CH_read_long(ch, &error) || CH_read_long(ch, &last) || CH_read_long(ch, &count)) return QO_NET_FAILURE;
      ++*buffers;
      for (int32_t i = 0; i < count; ++i) {
        QueriedTile t{};
        int32_t length = 0;
        if (CH_read_long(ch, &t.band) || CH_read_long(ch, &t.level) || CH_read_long(ch, &t.row) ||
            CH_read_long(ch, &t.col) || CH_read_long(ch, &length))
          return QO_NET_FAILURE;
        t.bytes.resize(size_t(length));
        DB_BLOB_VALUE v{};
        v.data = t.bytes.data();
        v.capacity = length;
        if (length > 0 && MUB_read_direct_blob(ch, length, 0, nullptr, &v) != 0) return QO_NET_FAILURE;
        out->push_back(std::move(t));
      }
      if (last) return error;
    }
    return QO_FAILURE;
  }
  // The row's values, then its raster value up to the band list; the bands the server
  // made, or a negative count.
  static int32_t begin_row(Client& c, int32_t stream, const vyr::client::EditColumns& cols, int32_t id,
                           int32_t column_id, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) {
    namespace vc = vyr::client;
    if (vc::stream_insert_row_send(c, stream, cols.defs, {vc::EditValue::of(id), vc::EditValue::of(0)}) != 0)
      return QO_NET_FAILURE;
    return raster_value_send(c, column_id, a, bands);
  }
  // After a row's values: its raster column id and attribute, then the band list read.
  static int32_t raster_value_send(Client& c, int32_t column_id, const QO_RASTERATTRIBUTE& a,
                                   std::vector<QO_RASTERBAND>* bands) {
    if (CH_write_long(c.channel(), column_id) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0)
      return QO_NET_FAILURE;
    int32_t count = 0;
    if (CH_read_long(c.channel(), &count) != 0) return QO_NET_FAILURE;
    for (int32_t i = 0; i < count; ++i) {
      QO_RASTERBAND b{};
      if (CH_read_raster_band(c.channel(), &b) != 0) return QO_NET_FAILURE;
      bands->push_back(b);
    }
    return count;
  }
  // A mosaic's raster value up to the band list: the band count, or the code. The
  // mosaic's own refusals come as the request's code alone; one before them (the row's
  // raster not read, say) comes in place of the band count and then as the request's
  // code, which is read too so that the session stays in step.
  static int32_t mosaic_value_send(Client& c, int32_t column_id, const QO_RASTERATTRIBUTE& a,
                                   std::vector<QO_RASTERBAND>* bands) {
    const int32_t count = raster_value_send(c, column_id, a, bands);
    return count < 0 ? raster_value_failed(c, count) : count;
  }
  // A raster value whose set-up did not give the bands asked for (`count`, the band count
  // read or the code sent in its place), brought back in step: a refused value is followed
  // by the request's own code (none when the server refused it before reading it), a
  // value with other bands waits for its tiles and gets an empty last buffer. The code to
  // fail the case with; QO_NET_FAILURE when the session cannot be brought back.
  static int32_t raster_value_failed(Client& c, int32_t count) {
    VYR_CHANNEL* ch = c.channel();
    if (count == QO_NET_FAILURE) return count;
    if (count >= 0 && send_tiles(c, true, {}) != 0) return QO_NET_FAILURE;
    // The request's code comes in the same reply as the refusal.
    if (count < 0 && !CH_data_waiting(ch)) return count;
    int32_t answer = 0;
    if (CH_read_long(ch, &answer) != 0) return QO_NET_FAILURE;
    return count < 0 ? count : answer != 0 ? answer : QO_FAILURE;
  }
  // A row with a raster of attribute a, every level-0 tile of its bands sent DEFLATE'd in
  // one buffer: the bands and the request's code.
  static int32_t insert_whole_raster(Client& c, int32_t stream, const vyr::client::EditColumns& cols, int32_t row,
                                     int32_t column_id, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) {
    const int32_t count = begin_row(c, stream, cols, row, column_id, a, bands);
    if (count != a.band_count) return raster_value_failed(c, count);
    if (send_tiles(c, true, whole_raster(*bands, QO_RASTER_COMPRESSION_DEFLATE)) != 0) return QO_NET_FAILURE;
    int32_t answer = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &answer) != 0 ? QO_NET_FAILURE : answer;
  }
  // The column (with_reference: with a coordinate reference) and an insert stream of its
  // table in created[0]; the column's id.
  int32_t column_and_insert_stream(Client& c, bool with_reference, int32_t created[5], vyr::client::EditColumns* cols) {
    const int32_t column_id = make_column(c, with_reference);
    EXPECT_EQ(0, c.stream_create(created));
    EXPECT_EQ(0, vyr::client::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, cols));
    return column_id;
  }
  // Every stored tile of a band: (level, row, column) -> the bytes after the length prefix.
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>> stored_tiles(int32_t column_id,
                                                                                          int32_t band) {
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>> out;
    std::string all = listed({.table = "editor1.vyr_blk_" + std::to_string(column_id),
                              .columns = {"rrd_factor", "row_nbr", "col_nbr", "hex(block_data)"},
                              .where = "rasterband_id = " + std::to_string(band),
                              .order = "rrd_factor, row_nbr, col_nbr",
                              .user = "editor1"});
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find(',', at);
      if (end == std::string::npos) end = all.size();
      int32_t level = 0, row = 0, col = 0;
      char hex[70000];
      if (std::sscanf(all.substr(at, end - at).c_str(), "%d %d %d %69999s", &level, &row, &col, hex) == 4) {
        std::vector<unsigned char> bytes;
        for (size_t i = 8; hex[i] && hex[i + 1]; i += 2) {  // the 4-byte length first
          unsigned v = 0;
          std::sscanf(hex + i, "%2x", &v);
          bytes.push_back(static_cast<unsigned char>(v));
        }
        out[{level, row, col}] = bytes;
      }
      at = end + 1;
    }
    return out;
  }
};

TEST_F(VYR_ON_BED(RasterRows), RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vyr::client::EditColumns cols;
  ASSERT_EQ(0, vyr::client::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols))
      << stream_error(c, stream);
  ASSERT_EQ(DB_CT_RASTER, cols.defs[1].type);
  struct Case {
    const char* what;
    int32_t compression, quality;
    int32_t tolerance;  // 0: the pixels come back exactly
  } cases[] = {
      {"uncompressed", QO_RASTER_COMPRESSION_NONE, 0, 0},
      {"deflate", QO_RASTER_COMPRESSION_DEFLATE, 0, 0},
      {"jpeg", QO_RASTER_COMPRESSION_JPEG, 90, 6},
      {"jpeg 2000", QO_RASTER_COMPRESSION_JPEG2000, 0, 0},
  };
  const RasterTileShape shape = [] {
    QO_RASTERBAND b{};
    b.block_width = b.block_height = kBlock;
    b.band_types = 64 << 16;
    return RasterTileShape::ofBand(b);
  }();
  std::map<int32_t, std::vector<QO_RASTERBAND>> bands_of_row;
  int32_t row_id = 0;
  for (const Case& k : cases) {
    ++row_id;
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_row(c, stream, cols, row_id, column_id, attribute_of(k.compression, k.quality), &bands))
        << k.what;
    EXPECT_EQ(2, (bands[0].band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK)
        << "32 pixels in blocks of 8: two levels";
    // Two buffers: the first two bands, then the third as the last.
    for (int32_t part = 0; part < 2; ++part) {
      std::vector<SentTile> tiles;
      for (int32_t b = part == 0 ? 0 : 2; b < (part == 0 ? 2 : 3); ++b) {
        const std::vector<unsigned char> px = band_pixels(b);
        for (int32_t r = 0; r < kSide / kBlock; ++r)
          for (int32_t col = 0; col < kSide / kBlock; ++col) {
            SentTile t{bands[size_t(b)].rasterband_id, 0, r, col, {}};
            ASSERT_EQ(0, RasterCodec::encode(k.compression, shape, tile_of(px, r, col).data(), k.quality, &t.bytes));
            tiles.push_back(t);
          }
      }
      ASSERT_EQ(0, send_tiles(c, part == 1, tiles)) << k.what;
      int32_t answer = -1;
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      EXPECT_EQ(0, answer) << k.what << (part == 0 ? ": the acknowledgement" : ": the request's code");
    }
    bands_of_row[row_id] = bands;
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // Tiles by level and extent through a query stream of the table, in small buffers:
  // they decode to what the store keeps (level 0: the pixels sent).
  {
    int32_t qs[5] = {};
    ASSERT_EQ(0, c.stream_create(qs));
    const VYRWCHAR* tables[] = {u"images"};
    const VYRWCHAR* columns[] = {u"objectid", u"img"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    vyr::client::ColumnInfo info;
    ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, qs[0], qi, &info)) << stream_error(c, qs[0]);
    ASSERT_EQ(0, vyr::client::stream_execute(c, qs[0]));
    for (int32_t row = 1; row <= int32_t(std::size(cases)); ++row) {
      const Case& k = cases[row - 1];
      const std::vector<QO_RASTERBAND>& bands = bands_of_row[row];
      int32_t second = 2;
      struct Query {
        const char* what;
        int32_t level, band_count;
        int32_t* bands;
        int32_t window[4];
        size_t expected;
      } queries[] = {
          {"every band at level 1", 1, 0, nullptr, {0, 0, 1, 1}, 3 * 4},
          {"the second band, level 0, a 2 x 2 window", 0, 1, &second, {1, 1, 2, 2}, 4},
          {"the top of every band", 2, 0, nullptr, {0, 0, 0, 0}, 3},
      };
      for (const Query& qy : queries) {
        QO_RASTERCONSTRAINT cons{};
        cons.level = qy.level;
        cons.band_count = qy.band_count;
        cons.bands = qy.bands;
        cons.has_window = 1;
        std::memcpy(cons.window, qy.window, sizeof cons.window);
        cons.order = 1;
        std::vector<QueriedTile> got;
        int32_t buffers = 0;
        // Room for the largest stored tile and little more: a query of several tiles takes
        // several buffers.
        size_t largest = 0;
        for (const QO_RASTERBAND& b : bands)
          for (auto& [key, bytes] : stored_tiles(column_id, b.rasterband_id)) largest = std::max(largest, bytes.size());
        ASSERT_EQ(0, query_tiles(c, qs[0], bands[0].raster_id, cons, int32_t(largest + 30), &got, &buffers))
            << k.what << ": " << qy.what;
        ASSERT_EQ(qy.expected, got.size()) << k.what << ": " << qy.what;
        EXPECT_GE(buffers, int32_t(qy.expected) / 2) << k.what << ": " << qy.what;
        for (const QueriedTile& t : got) {
          EXPECT_EQ(qy.level, t.level);
          int32_t b = 0;
          while (b < kBands && bands[size_t(b)].rasterband_id != t.band) ++b;
          ASSERT_LT(b, kBands) << "a band of the raster";
          if (qy.band_count) {
            EXPECT_EQ(1, b);
          }
          const auto key = std::make_tuple(t.level, t.row, t.col);
          EXPECT_EQ(stored_tiles(column_id, t.band)[key], t.bytes) << k.what << ": " << qy.what;
          if (qy.level != 0) continue;
          std::vector<unsigned char> px;
          ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, t.bytes.data(), t.bytes.size(), &px));
          const std::vector<unsigned char> sent = tile_of(band_pixels(b), t.row, t.col);
          for (size_t i = 0; i < px.size(); ++i) ASSERT_NEAR(int(sent[i]), int(px[i]), k.tolerance) << k.what;
        }
      }
    }
    // A buffer smaller than one tile: the query ends with -294 instead of sending empty buffers.
    QO_RASTERCONSTRAINT all{};
    all.order = 1;
    std::vector<QueriedTile> got;
    int32_t buffers = 0;
    EXPECT_EQ(QO_ROW_TOO_LARGE, query_tiles(c, qs[0], bands_of_row[1][0].raster_id, all, 40, &got, &buffers));
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {qs[0], 1}));
  }

  row_id = 0;
  for (const Case& k : cases) {
    ++row_id;
    const std::vector<QO_RASTERBAND>& bands = bands_of_row[row_id];
    EXPECT_EQ(std::to_string(bands[0].raster_id),
              as_editor1("SELECT img FROM editor1.images WHERE objectid = " + std::to_string(row_id)))
        << k.what << ": the row refers to its raster";
    EXPECT_EQ("3", as_editor1("SELECT count(*) FROM editor1.vyr_bnd_" + std::to_string(column_id) +
                              " WHERE raster_id = " + std::to_string(bands[0].raster_id)));
    for (int32_t b = 0; b < kBands; ++b) {
      auto stored = stored_tiles(column_id, bands[size_t(b)].rasterband_id);
      ASSERT_EQ(size_t(16 + 4 + 1), stored.size()) << k.what << " band " << b;
      // Level 0 decodes to the pixels sent; the pyramid to the shrunk image of what is
      // stored at level 0, as the server decoded it.
      ExpectedPyramid expected(bands[size_t(b)]);
      const std::vector<unsigned char> px = band_pixels(b);
      for (auto& [key, bytes] : stored) {
        auto [level, row, col] = key;
        std::vector<unsigned char> got;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, bytes.data(), bytes.size(), &got)) << k.what;
        if (level != 0) continue;
        const std::vector<unsigned char> sent = tile_of(px, row, col);
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_NEAR(int(sent[i]), int(got[i]), k.tolerance) << k.what << " band " << b << " tile " << row << "," << col;
        expected.tiles[{0, row, col}].pixels = got;
      }
      ASSERT_EQ(0, expected.build(0));
      for (auto& [key, tile] : expected.tiles) {
        if (std::get<0>(key) == 0) continue;
        std::vector<unsigned char> got;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, stored[key].data(), stored[key].size(), &got));
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_NEAR(int(tile.pixels[i]), int(got[i]), k.tolerance)
              << k.what << " band " << b << " level " << std::get<0>(key);
      }
    }
  }
}

// A buffered raster cell carries the raster id's 4 bytes; a cell of any other length
// does not match its column: the row is refused with -66, nothing of it inserted, and
// since the buffer came whole the session goes on. Through a buffer of request 60 (its
// code kept for the flush) and through the last buffer of request 68.
// A grant on a versioned table and its raster side tables reaches no raster of a row in
// another user's protected version: editor2 changes, deletes or adds no raster row,
// band, tile or auxiliary object of it, and every row reads as editor1 wrote it.
// A queried row's raster: the row read on its query stream names its raster, whose
// level-0 tiles then come back on the same stream byte for byte, bytes a length prefix, a
// text's end or a sign bit could spoil among them.
TEST_F(VYR_ON_BED(RasterRows), AQueriedRowsTilesComeBackByteForByte) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(kBands, begin_row(c, created[0], cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_NONE, 0), &bands))
      << stream_error(c, created[0]);
  std::vector<SentTile> tiles = whole_raster(bands, QO_RASTER_COMPRESSION_NONE);
  for (size_t i = 0; i < tiles.size(); ++i) {
    std::vector<unsigned char>& px = tiles[i].bytes;
    const unsigned char spoilers[] = {0x00, 0xff, 0x80, 0x0a, 0x0d, 0x27, 0x5c, 0x01};
    for (size_t j = 0; j < px.size(); ++j) px[j] = spoilers[(i + j) % sizeof spoilers];
  }
  ASSERT_EQ(0, send_tiles(c, true, tiles));
  int32_t answer = QO_NET_FAILURE;
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {u"images"};
  const VYRWCHAR* names[] = {u"objectid", u"img"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = names;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info)) << stream_error(c, stream);
  ASSERT_EQ(2u, info.defs.size());
  EXPECT_EQ(answer_of("column type of a binary raster column a query names without its raster column",
                      DB_CT_RASTER),
            info.defs[1].type);
  ASSERT_EQ(0, vc::stream_execute(c, stream)) << stream_error(c, stream);
  BufferedRows rows(c, info.defs);
  vc::FetchedBuffer fetched;
  ASSERT_EQ(0, rows.fetch(c, stream, &fetched)) << stream_error(c, stream);
  ASSERT_TRUE(rows.next_row());
  const int32_t raster_id = *static_cast<int32_t*>(rows.values[1]);
  EXPECT_EQ(bands[0].raster_id, raster_id) << "the row's raster";
  QO_RASTERCONSTRAINT every{};
  every.level = 0;
  every.has_window = 1;
  const int32_t whole[4] = {0, 0, kSide / kBlock - 1, kSide / kBlock - 1};
  std::memcpy(every.window, whole, sizeof every.window);
  every.order = 1;
  std::vector<QueriedTile> got;
  int32_t buffers = 0;
  ASSERT_EQ(0, query_tiles(c, stream, raster_id, every, 65536, &got, &buffers)) << stream_error(c, stream);
  ASSERT_EQ(tiles.size(), got.size());
  for (const SentTile& t : tiles) {
    const auto found = std::find_if(got.begin(), got.end(), [&t](const QueriedTile& q) {
      return q.band == t.band && q.row == t.row && q.col == t.col;
    });
    ASSERT_NE(got.end(), found) << "tile " << t.band << " " << t.row << " " << t.col;
    EXPECT_EQ(0, found->level);
    EXPECT_EQ(t.bytes, found->bytes) << "tile " << t.band << " " << t.row << " " << t.col;
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

TEST_F(VYR_ON_BED(RasterRows), RastersOfAnotherUsersProtectedVersionStayAsTheyAre) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c);
  const std::string n = std::to_string(column_id);
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"images", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2"));
  ASSERT_EQ(0, vc::table_grant_access(c, u"editor1.images", QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT |
                                                                QO_PRIV_DELETE, 0, u"editor2"));
  const std::vector<std::string> sides = {"editor1.vyr_ras_" + n, "editor1.vyr_bnd_" + n, "editor1.vyr_blk_" + n,
                                          "editor1.vyr_aux_" + n};
  for (const std::string& t : sides) {
    ASSERT_EQ("", as_editor1("GRANT SELECT, INSERT, UPDATE, DELETE ON " + t + " TO editor2"));
    ASSERT_EQ("true", right_of("editor2", t, "UPDATE")) << t;
  }
  DB_VERSION_INFO kept = from_default(u"kept"), v{};
  kept.status = 2;  // protected: others read it, only its owner edits it
  ASSERT_EQ(0, vc::version_create(c, kept, 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  vc::state_free(&st);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, st.state_id, 0, 0));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols));
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(0, insert_whole_raster(c, stream, cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &bands))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::string id = as_editor1("SELECT img FROM editor1.a" + std::to_string(reg.registration_id) +
                                    " WHERE objectid = 1 AND vyr_state_id = " + std::to_string(st.state_id));
  ASSERT_EQ(std::to_string(bands[0].raster_id), id);
  const std::string band = std::to_string(bands[0].rasterband_id);
  ASSERT_EQ("", as_editor1("INSERT INTO " + sides[3] + " VALUES (" + band + ", 7, " + bytes_sql("01") + ")"));

  // Every row of the four side tables, as editor1 reads them.
  const std::vector<std::vector<std::string>> side_columns = {
      {"raster_id", "raster_flags", "description"},
      {"rasterband_id", "sequence_nbr", "raster_id", "name", "band_flags", "band_width", "band_height", "band_types",
       "block_width", "block_height", "block_origin_x", "block_origin_y", "eminx", "eminy", "emaxx", "emaxy", "cdate",
       "mdate"},
      {"rasterband_id", "rrd_factor", "row_nbr", "col_nbr", "hex(block_data)"},
      {"rasterband_id", "type", "hex(object)"}};
  const auto rows = [&] {
    std::string out;
    for (size_t t = 0; t < sides.size(); ++t) {
      std::string order;
      for (const std::string& c : side_columns[t])
        if (c.rfind("hex(", 0) != 0) order += (order.empty() ? "" : ", ") + c;
      out += "|" + listed({.table = sides[t], .columns = side_columns[t], .order = order, .user = "editor1"});
    }
    return out;
  };
  const std::string before = rows();
  ASSERT_EQ(std::string::npos, before.find("ERROR")) << before;
  ASSERT_EQ("|" + id + " ", before.substr(0, id.size() + 2)) << before;
  const auto changed = [](const std::string& sql) {
    return "WITH w AS (" + sql + " RETURNING 1) SELECT count(*) FROM w";
  };
  // Where the DBMS guards a state's rows, editor2's writes change no row of the
  // version's raster and an added row is refused; where it keeps rights on whole tables
  // the grants the server gave let every one of them through.
  const StateRowGuard guard = state_row_guard();
  ASSERT_EQ("", guard.error);
  const struct {
    const char* what;
    size_t side;
    const char* right;
    std::string sql;
    const char* answer;
  } writes[] = {
      {"update of the raster row", 0, "UPDATE",
       changed("UPDATE " + sides[0] + " SET description = 'tampered' WHERE raster_id = " + id), "0"},
      {"delete of the raster row", 0, "DELETE", changed("DELETE FROM " + sides[0] + " WHERE raster_id = " + id), "0"},
      {"update of its bands", 1, "UPDATE",
       changed("UPDATE " + sides[1] + " SET name = 'tampered' WHERE raster_id = " + id), "0"},
      {"delete of its bands", 1, "DELETE", changed("DELETE FROM " + sides[1] + " WHERE raster_id = " + id), "0"},
      {"a band added", 1, "INSERT", "INSERT INTO " + sides[1] + " SELECT rasterband_id + 1000, sequence_nbr + 10, "
       "raster_id, name, band_flags, band_width, band_height, band_types, block_width, block_height, block_origin_x, "
       "block_origin_y, eminx, eminy, emaxx, emaxy, cdate, mdate FROM " + sides[1] + " WHERE rasterband_id = " + band,
       "ERROR:"},
      {"update of its tiles", 2, "UPDATE",
       changed("UPDATE " + sides[2] + " SET block_data = '\\x00' WHERE rasterband_id = " + band), "0"},
      {"a tile moved to another band", 2, "UPDATE",
       changed("UPDATE " + sides[2] + " SET rasterband_id = 99999 WHERE rasterband_id = " + band), "0"},
      {"delete of its tiles", 2, "DELETE", changed("DELETE FROM " + sides[2] + " WHERE rasterband_id = " + band), "0"},
      {"a tile added", 2, "INSERT", "INSERT INTO " + sides[2] + " SELECT rasterband_id, rrd_factor, row_nbr + 100, "
       "col_nbr, block_data FROM " + sides[2] + " WHERE rasterband_id = " + band + " LIMIT 1", "ERROR:"},
      {"update of its auxiliary object", 3, "UPDATE",
       changed("UPDATE " + sides[3] + " SET object = '\\x02' WHERE rasterband_id = " + band), "0"},
      {"delete of its auxiliary object", 3, "DELETE",
       changed("DELETE FROM " + sides[3] + " WHERE rasterband_id = " + band), "0"},
      {"an auxiliary object added", 3, "INSERT", "INSERT INTO " + sides[3] + " VALUES (" + band + ", 8, '\\x02')",
       "ERROR:"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    const std::string got = bed().protected_side_write("editor2", sides[w.side], w.right, w.sql);
    const std::string expected = guard.writes_refused ? w.answer : "granted";
    EXPECT_EQ(expected, got.substr(0, expected.size())) << got;
    EXPECT_EQ(before, rows());
  }
  // A raster no row of a protected state holds stays writable for the grantee; the owner
  // writes its rasters as before.
  EXPECT_EQ("", as_user("editor2", "INSERT INTO " + sides[0] + " VALUES (99999, NULL, 'free')"));
  EXPECT_EQ("1", as_editor1("SELECT count(*) FROM " + sides[0] + " WHERE raster_id = 99999"));
  EXPECT_EQ(guard.writes_refused ? "1" : "granted",
            bed().protected_side_write("editor1", sides[0], "UPDATE", changed("UPDATE " + sides[0] +
                                       " SET description = description WHERE raster_id = " + id)));
}

TEST_F(VYR_ON_BED(RasterRows), ABufferedRasterCellOfAnotherLengthIsRefused) {
  namespace vc = vyr::client;
  {
    ThreadServer s;
    start_as(s, "editor1");
    Client c(s.client());
    make_column(c);
  }
  for (bool through_60 : {true, false}) {
    for (size_t length : {1, 3, 5, 8}) {
      SCOPED_TRACE(std::to_string(length) + " bytes through request " + (through_60 ? "60" : "68"));
      ThreadServer s;
      start_as(s, "editor1");
      Client c(s.client());
      int32_t created[5] = {};
      ASSERT_EQ(0, c.stream_create(created));
      vc::EditColumns cols;
      ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols))
          << stream_error(c, created[0]);
      ASSERT_EQ(DB_CT_RASTER, cols.defs[1].type);
      ASSERT_EQ(0, vc::stream_set_buffering(c, created[0], 1));
      const std::vector<uint8_t> cell(length, 0x01);
      const std::vector<vc::EditRow> rows = {{vc::EditValue::of(int64_t(length)), vc::EditValue::of_bytes(cell)}};
      if (through_60) {
        ASSERT_EQ(0, vc::stream_insert_buffer(c, created[0], cols.defs, rows));
        EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::stream_flush(c, created[0], true, cols.defs));
      } else {
        EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::stream_flush(c, created[0], true, cols.defs, rows));
      }
      int32_t id = 0;
      EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
      EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]})) << "and the stream answers";
    }
  }
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.images"));
}

TEST_F(VYR_ON_BED(RasterRows), ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster) {
  ThreadServer s;
  start_as(s, "editor1");
  int32_t column_id = 0, connection = 0;
  {
    Client c(s.client());
    column_id = make_column(c);
    ASSERT_EQ(0, c.connection_id_get(&connection));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vyr::client::EditColumns cols;
    ASSERT_EQ(0, vyr::client::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols));
    // A tile larger than any tile of the band's size: -294 in place of the acknowledgement,
    // then as the request's code; nothing of the row stays.
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_row(c, stream, cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_NONE, 0), &bands));
    ASSERT_EQ(0, send_tiles(c, false, {{bands[0].rasterband_id, 0, 0, 0, std::vector<unsigned char>(4096, 7)}}));
    int32_t answer = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    // The stream goes on: a row without a raster value.
    EXPECT_EQ(0, vyr::client::stream_insert_row(c, stream, cols.defs,
                                                {vyr::client::EditValue::of(2), vyr::client::EditValue::null_value()}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ("2", listed({.table = "editor1.images", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));
    EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_ras_" + std::to_string(column_id)));

    // Now the client goes away in the middle of its tiles.
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vyr::client::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
    bands.clear();
    ASSERT_EQ(kBands, begin_row(c, created[0], cols, 3, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0), &bands));
    const RasterTileShape shape = RasterTileShape::ofBand(bands[0]);
    SentTile t{bands[0].rasterband_id, 0, 0, 0, {}};
    ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, shape, tile_of(band_pixels(0), 0, 0).data(), 0, &t.bytes));
    ASSERT_EQ(0, send_tiles(c, false, {t}));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer);
  }
  drop_client(s);
  EXPECT_EQ(2, s.join()) << "the lost-client status";
  EXPECT_EQ("0", process_rows(connection));
  EXPECT_EQ("0", server_sessions_after_wait()) << "no session, so no lock, is left";
  const std::string n = std::to_string(column_id);
  EXPECT_EQ("0|0|0", as_editor1("SELECT (SELECT count(*) FROM editor1.vyr_ras_" + n + ") || '|' || (SELECT count(*) FROM "
                                 "editor1.vyr_bnd_" + n + ") || '|' || (SELECT count(*) FROM editor1.vyr_blk_" + n + ")"));
  EXPECT_EQ("2", listed({.table = "editor1.images", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));
  EXPECT_EQ("", bed().lock_table_at_once("editor1", "editor1.images"));
}

// What a raster's attribute asks the server to make is held to what a band may be: the
// band count, the raster's and its blocks' sizes, the block's pixel bytes, the pixel type
// and the pyramid level, each at, below and past its bound. A refused raster answers
// -66 in place of its band list and leaves no raster, band or row behind.
TEST_F(VYR_ON_BED(RasterRows), AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vyr::client::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const int32_t stream = created[0];
  using Attr = QO_RASTERATTRIBUTE;
  const struct {
    const char* what;
    void (*change)(Attr*);
    bool made;
  } cases[] = {
      {"256 bands", [](Attr* a) { a->band_count = 256; }, true},
      {"257 bands", [](Attr* a) { a->band_count = 257; }, false},
      {"-1 bands", [](Attr* a) { a->band_count = -1; }, false},
      {"one pixel", [](Attr* a) { a->width = a->height = 1, a->block_width = a->block_height = 0; }, true},
      {"no width", [](Attr* a) { a->width = 0, a->block_width = 0; }, false},
      {"negative height", [](Attr* a) { a->height = -32, a->block_height = 0; }, false},
      {"a block as wide as the raster", [](Attr* a) { a->block_width = kSide; }, true},
      {"a block wider than the raster", [](Attr* a) { a->block_width = kSide + 1; }, false},
      {"the raster's size as the block", [](Attr* a) { a->block_width = a->block_height = 0; }, true},
      {"negative block height", [](Attr* a) { a->block_height = -8; }, false},
      {"16 MiB blocks", [](Attr* a) { a->width = a->height = a->block_width = a->block_height = 4096; }, true},
      {"a block past 16 MiB",
       [](Attr* a) { a->width = a->block_width = 4097, a->height = a->block_height = 4096; }, false},
      {"16 MiB blocks of 32-bit cells",
       [](Attr* a) { a->width = a->height = a->block_width = a->block_height = 2048, a->pixel_type = 256; }, true},
      {"64-bit cells", [](Attr* a) { a->pixel_type = 512; }, true},
      {"pixel type 999", [](Attr* a) { a->pixel_type = 999; }, false},
      {"pixel type 0", [](Attr* a) { a->pixel_type = 0; }, false},
      {"no pyramid", [](Attr* a) { a->pyramid_level = 0; }, true},
      {"the band's two levels", [](Attr* a) { a->pyramid_level = 2; }, true},
      {"a third level", [](Attr* a) { a->pyramid_level = 3; }, false},
      {"level 31", [](Attr* a) { a->pyramid_level = 31; }, false},
      {"level 255", [](Attr* a) { a->pyramid_level = 255; }, false},
      {"level -2", [](Attr* a) { a->pyramid_level = -2; }, false},
  };
  const std::string n = std::to_string(column_id);
  const std::string counts = "SELECT (SELECT count(*) FROM editor1.vyr_ras_" + n + ") || '|' || (SELECT count(*) FROM "
                             "editor1.vyr_bnd_" + n + ") || '|' || (SELECT count(*) FROM editor1.images)";
  int32_t row = 0, rasters = 0, bands_made = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Attr a = attribute_of(QO_RASTER_COMPRESSION_NONE, 0);
    k.change(&a);
    std::vector<QO_RASTERBAND> bands;
    const int32_t got = begin_row(c, stream, cols, ++row, column_id, a, &bands);
    int32_t answer = QO_FAILURE;
    if (k.made) {
      ASSERT_EQ(a.band_count, got);
      // No tiles: an empty last buffer.
      ASSERT_EQ(0, send_tiles(c, true, {}));
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      EXPECT_EQ(0, answer);
      ++rasters, bands_made += a.band_count;
    } else {
      EXPECT_EQ(QO_INVALID_PARAM_VALUE, got);
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      EXPECT_EQ(QO_INVALID_PARAM_VALUE, answer) << "the request's code";
    }
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    ASSERT_EQ(0, vyr::client::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols));
    EXPECT_EQ(std::to_string(rasters) + "|" + std::to_string(bands_made) + "|" + std::to_string(rasters),
              as_editor1(counts));
  }
}

// A row whose raster value is refused, after the server read it (a band count out of
// bounds) or before (a raster column that does not exist), fails with its code and leaves
// the session in step: the stream's error comes next, then a good row goes in.
TEST_F(VYR_ON_BED(RasterRows), ARefusedRasterValueFailsItsRowAndTheSessionGoesOn) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vyr::client::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const int32_t stream = created[0];
  QO_RASTERATTRIBUTE refused = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  refused.band_count = 257;
  std::vector<QO_RASTERBAND> bands;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, insert_whole_raster(c, stream, cols, 1, column_id, refused, &bands));
  EXPECT_NE(std::string::npos, stream_error(c, stream).find("Invalid band count.")) << "the next reply is its own";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vyr::client::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols));
  EXPECT_GT(0, insert_whole_raster(c, stream, cols, 2, column_id + 100, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &bands));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vyr::client::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols));
  bands.clear();
  EXPECT_EQ(0, insert_whole_raster(c, stream, cols, 3, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &bands))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1", as_editor1("SELECT count(*) FROM editor1.images")) << "the refused rows left nothing";
  EXPECT_EQ("3", as_editor1("SELECT objectid FROM editor1.images"));
}

// A mosaic update of a stored row (request 63): the new tiles take the place of the
// stored ones at their positions, the pyramid tiles above them are built again and
// every other tile stays as it was; a refused or failed update leaves the raster whole.
TEST_F(VYR_ON_BED(RasterRows), AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t column_id = make_column(c, true);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols)) << stream_error(c, created[0]);
  struct Case {
    const char* what;
    int32_t compression;
  } cases[] = {
      {"uncompressed", QO_RASTER_COMPRESSION_NONE},
      {"deflate", QO_RASTER_COMPRESSION_DEFLATE},
      {"jpeg 2000", QO_RASTER_COMPRESSION_JPEG2000},
  };
  std::vector<std::vector<QO_RASTERBAND>> bands_of_row;
  for (const Case& k : cases) {
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_row(c, created[0], cols, int32_t(bands_of_row.size()) + 1, column_id,
                                attribute_of(k.compression, 0), &bands));
    std::vector<SentTile> tiles;
    for (int32_t b = 0; b < kBands; ++b)
      for (int32_t r = 0; r < kSide / kBlock; ++r)
        for (int32_t col = 0; col < kSide / kBlock; ++col) {
          SentTile t{bands[size_t(b)].rasterband_id, 0, r, col, {}};
          ASSERT_EQ(0, RasterCodec::encode(k.compression, RasterTileShape::ofBand(bands[0]),
                                           tile_of(band_pixels(b), r, col).data(), 0, &t.bytes));
          tiles.push_back(t);
        }
    ASSERT_EQ(0, send_tiles(c, true, tiles));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << k.what;
    bands_of_row.push_back(bands);
  }
  // A row without a raster, which its update gives one.
  const int32_t bare_row = int32_t(bands_of_row.size()) + 1;
  ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, {vc::EditValue::of(bare_row), vc::EditValue::null_value()}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(DB_CT_RASTER, cols.defs[0].type);
  // The region: level-0 tiles of columns 1 and 2 in row 1, each cell 32/31 wide as the
  // stored extent of 32 cells gives.
  const double cell = 32.0 / 31.0;
  auto region = [&](int32_t compression) {
    QO_RASTERATTRIBUTE a = attribute_of(compression, 0);
    a.width = 2 * kBlock, a.height = kBlock;
    a.xmin = kBlock * cell, a.xmax = a.xmin + (a.width - 1) * cell;
    a.ymin = kBlock * cell, a.ymax = a.ymin + (a.height - 1) * cell;
    a.mosaic_mode = 1;
    return a;
  };
  // Sends the row and its raster value up to the band list; the band count or the code.
  auto begin_update = [&](int32_t row_id, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) -> int32_t {
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(row_id)}) != 0)
      return QO_NET_FAILURE;
    return mosaic_value_send(c, column_id, a, bands);
  };
  auto new_pixels = [](int32_t b, int32_t row, int32_t col) {
    std::vector<unsigned char> t = tile_of(band_pixels(b), row, col);
    for (unsigned char& v : t) v = static_cast<unsigned char>(255 - v);
    return t;
  };
  const std::vector<std::pair<int32_t, int32_t>> region_tiles = {{1, 1}, {1, 2}};
  using Tiles = std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>>;
  auto stored_raster = [&](const std::vector<QO_RASTERBAND>& bands) {
    std::vector<Tiles> all;
    for (const QO_RASTERBAND& b : bands) all.push_back(stored_tiles(column_id, b.rasterband_id));
    return all;
  };
  // "band/level/row/column" of every tile that is not stored as it was, or "".
  auto changed_tiles = [](const std::vector<Tiles>& was, const std::vector<Tiles>& now) {
    std::string out;
    for (size_t b = 0; b < was.size(); ++b) {
      Tiles all = was[b];
      all.insert(now[b].begin(), now[b].end());
      for (auto& [key, bytes] : all) {
        auto w = was[b].find(key), n = now[b].find(key);
        if (w != was[b].end() && n != now[b].end() && w->second == n->second) continue;
        out += " " + std::to_string(b) + "/" + std::to_string(std::get<0>(key)) + "/" + std::to_string(std::get<1>(key)) +
               "/" + std::to_string(std::get<2>(key)) + (n == now[b].end() ? " gone" : w == was[b].end() ? " new" : "");
      }
    }
    return out;
  };

  // Refusals: the client waits for no band list, so -303 comes as the request's code
  // where the band count would; nothing changes.
  {
    const std::vector<Tiles> before = stored_raster(bands_of_row[0]);
    struct Refusal {
      const char* message;
      void (*change)(QO_RASTERATTRIBUTE*);
    } refusals[] = {
        {"Number of bands does not match.", [](QO_RASTERATTRIBUTE* a) { a->band_count = 2; }},
        {"Different pixel type.", [](QO_RASTERATTRIBUTE* a) { a->pixel_type = 32; }},
        {"Different cell size.", [](QO_RASTERATTRIBUTE* a) { a->xmax += 1; }},
        {"Different pyramid skip level.", [](QO_RASTERATTRIBUTE* a) { a->flags |= 1; }},
        {"Extent out of bound.",
         [](QO_RASTERATTRIBUTE* a) { a->mosaic_mode = 2, a->xmin -= 20 * 32.0 / 31.0, a->xmax -= 20 * 32.0 / 31.0; }},
    };
    for (const Refusal& r : refusals) {
      QO_RASTERATTRIBUTE a = region(cases[0].compression);
      r.change(&a);
      std::vector<QO_RASTERBAND> got;
      EXPECT_EQ(QO_RASTER_MOSAIC_MISMATCH, begin_update(1, a, &got)) << r.message;
      EXPECT_NE(std::string::npos, stream_error(c, stream).find(r.message)) << stream_error(c, stream);
    }
    EXPECT_EQ("", changed_tiles(before, stored_raster(bands_of_row[0])));
  }

  // A failure after the first buffer was written (a tile above the limit in the second,
  // answered in place of its acknowledgement):
  // the tiles already replaced come back with the rollback.
  {
    const std::vector<Tiles> before = stored_raster(bands_of_row[1]);
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_update(2, region(cases[1].compression), &bands));
    SentTile first{bands[0].rasterband_id, 0, 1, 1, {}};
    ASSERT_EQ(0, RasterCodec::encode(cases[1].compression, RasterTileShape::ofBand(bands[0]), new_pixels(0, 1, 1).data(), 0,
                                     &first.bytes));
    ASSERT_EQ(0, send_tiles(c, false, {first}));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << "the first buffer is taken";
    ASSERT_EQ(0, send_tiles(c, false, {{bands[0].rasterband_id, 0, 1, 2, std::vector<unsigned char>(4096, 7)}}));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    EXPECT_EQ("", changed_tiles(before, stored_raster(bands_of_row[1])));
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const int32_t row_id = int32_t(i) + 1;
    const std::vector<Tiles> before = stored_raster(bands_of_row[i]);
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_update(row_id, region(k.compression), &bands)) << k.what << ": " << stream_error(c, stream);
    EXPECT_EQ(bands_of_row[i][0].rasterband_id, bands[0].rasterband_id) << "the stored bands";
    const RasterTileShape shape = RasterTileShape::ofBand(bands[0]);
    std::vector<SentTile> tiles;
    for (int32_t b = 0; b < kBands; ++b)
      for (auto [r, col] : region_tiles) {
        SentTile t{bands[size_t(b)].rasterband_id, 0, r, col, {}};
        ASSERT_EQ(0, RasterCodec::encode(k.compression, shape, new_pixels(b, r, col).data(), 0, &t.bytes));
        tiles.push_back(t);
      }
    ASSERT_EQ(0, send_tiles(c, true, tiles));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << k.what << ": " << stream_error(c, stream);
    EXPECT_EQ(std::to_string(bands[0].raster_id),
              as_editor1("SELECT img FROM editor1.images WHERE objectid = " + std::to_string(row_id)));

    const std::vector<Tiles> after = stored_raster(bands);
    for (int32_t b = 0; b < kBands; ++b) {
      const Tiles& was = before[size_t(b)];
      const Tiles& now = after[size_t(b)];
      ASSERT_EQ(was.size(), now.size()) << k.what << " band " << b << ": every position once";
      ExpectedPyramid expected(bands[size_t(b)]);
      for (auto& [key, bytes] : now) {
        auto [level, row, col] = key;
        // Above the region: level 1 row 0 columns 0-1, and the top tile.
        const bool in_region = level == 0 ? row == 1 && (col == 1 || col == 2) : row == 0 && (level == 2 || col <= 1);
        EXPECT_EQ(!in_region, was.at(key) == bytes) << k.what << " band " << b << " tile " << level << "/" << row << "/" << col;
        if (level != 0) continue;
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, bytes.data(), bytes.size(), &px));
        EXPECT_EQ(in_region ? new_pixels(b, row, col) : tile_of(band_pixels(b), row, col), px)
            << k.what << " band " << b << " tile " << row << "/" << col;
        expected.tiles[{0, row, col}].pixels = px;
      }
      ASSERT_EQ(0, expected.build(0));
      for (auto& [key, tile] : expected.tiles) {
        if (std::get<0>(key) == 0) continue;
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, now.at(key).data(), now.at(key).size(), &px));
        EXPECT_EQ(tile.pixels, px) << k.what << " band " << b << " level " << std::get<0>(key);
      }
    }
  }
  {
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kBands, begin_update(bare_row, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0), &bands))
        << stream_error(c, stream);
    std::vector<SentTile> tiles;
    for (int32_t r = 0; r < kSide / kBlock; ++r)
      for (int32_t col = 0; col < kSide / kBlock; ++col) {
        SentTile t{bands[0].rasterband_id, 0, r, col, {}};
        ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[0]),
                                         tile_of(band_pixels(0), r, col).data(), 0, &t.bytes));
        tiles.push_back(t);
      }
    ASSERT_EQ(0, send_tiles(c, true, tiles));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << stream_error(c, stream);
    EXPECT_EQ(std::to_string(bands[0].raster_id),
              as_editor1("SELECT img FROM editor1.images WHERE objectid = " + std::to_string(bare_row)))
        << "the row refers to its new raster";
    EXPECT_EQ(size_t(16 + 4 + 1), stored_tiles(column_id, bands[0].rasterband_id).size()) << "its tiles and pyramid";
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id) +
                            " WHERE rasterband_id < 0"))
      << "no replaced tile is left set aside";

  // Read back through a tile query by level and window: the region's new pixels.
  int32_t qs[5] = {};
  ASSERT_EQ(0, c.stream_create(qs));
  const VYRWCHAR* tables[] = {u"images"};
  const VYRWCHAR* columns[] = {u"objectid", u"img"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, qs[0], qi, &info)) << stream_error(c, qs[0]);
  ASSERT_EQ(0, vc::stream_execute(c, qs[0]));
  for (size_t i = 0; i < std::size(cases); ++i) {
    QO_RASTERCONSTRAINT cons{};
    cons.level = 0;
    cons.has_window = 1;
    const int32_t window[4] = {1, 1, 2, 1};
    std::memcpy(cons.window, window, sizeof cons.window);
    cons.order = 1;
    std::vector<QueriedTile> got;
    int32_t buffers = 0;
    ASSERT_EQ(0, query_tiles(c, qs[0], bands_of_row[i][0].raster_id, cons, 65536, &got, &buffers));
    ASSERT_EQ(size_t(kBands) * region_tiles.size(), got.size()) << cases[i].what;
    for (const QueriedTile& t : got) {
      int32_t b = 0;
      while (b < kBands && bands_of_row[i][size_t(b)].rasterband_id != t.band) ++b;
      ASSERT_LT(b, kBands);
      std::vector<unsigned char> px;
      ASSERT_EQ(0, RasterCodec::decode(cases[i].compression, RasterTileShape::ofBand(bands_of_row[i][0]), t.bytes.data(),
                                       t.bytes.size(), &px));
      EXPECT_EQ(new_pixels(b, t.row, t.col), px) << cases[i].what;
    }
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {qs[0], 1}));
}

// A mosaic tile with a mask (its decoded bytes are the pixels, then one bit per pixel)
// goes into the stored pixels under it: where its mask is clear the stored pixels stay,
// over a stored masked tile the two masks join, where nothing is stored it is kept with
// its mask, and an empty tile (no bytes) leaves the stored one as it is. A tile without a
// mask replaces the stored one, inside-only mode included. The pyramid above is built
// from the merged tiles, and the band's statistics, counting only pixels with data; a
// failure puts the stored tiles back.
TEST_F(VYR_ON_BED(RasterRows), AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, true, created, &cols);
  struct Case {
    const char* what;
    int32_t compression;
    int32_t mode;
    int32_t pyramid;  // the attribute's pyramid level
  } cases[] = {
      {"deflate, mode 1, no pyramid", QO_RASTER_COMPRESSION_DEFLATE, 1, 0},
      {"uncompressed, mode 1", QO_RASTER_COMPRESSION_NONE, 1, -1},
      {"deflate, mode 1", QO_RASTER_COMPRESSION_DEFLATE, 1, -1},
      {"deflate, inside only", QO_RASTER_COMPRESSION_DEFLATE, 2, -1},
  };
  constexpr size_t kPixels = size_t(kBlock * kBlock);
  // Pixels and their mask: pixel i carries data when keep(x, y).
  auto with_mask = [](std::vector<unsigned char> px, bool (*keep)(int32_t, int32_t)) {
    px.resize(kPixels + kPixels / 8, 0);
    for (size_t i = 0; i < kPixels; ++i)
      if (keep(int32_t(i % kBlock), int32_t(i / kBlock))) px[kPixels + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    return px;
  };
  auto left_half = [](int32_t x, int32_t) { return x < kBlock / 2; };
  auto top_half = [](int32_t, int32_t y) { return y < kBlock / 2; };
  auto new_pixels = [](int32_t row, int32_t col) {
    std::vector<unsigned char> t = tile_of(band_pixels(0), row, col);
    for (unsigned char& v : t) v = static_cast<unsigned char>(255 - v);
    return t;
  };
  // The client's masked tile: new pixels on the left, 77 under the clear half of its mask.
  auto masked_new = [&](int32_t row, int32_t col) {
    std::vector<unsigned char> t = new_pixels(row, col);
    for (size_t i = 0; i < kPixels; ++i)
      if (i % kBlock >= kBlock / 2) t[i] = 77;
    return with_mask(t, left_half);
  };
  auto stored_pixels = [](int32_t row, int32_t col) { return tile_of(band_pixels(0), row, col); };
  using Tiles = std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>>;

  std::vector<QO_RASTERBAND> bands_of_row;
  for (size_t i = 0; i < std::size(cases); ++i) {
    QO_RASTERATTRIBUTE a = attribute_of(cases[i].compression, 0);
    a.band_count = 1;
    a.pyramid_level = cases[i].pyramid;
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(1, begin_row(c, created[0], cols, int32_t(i) + 1, column_id, a, &bands));
    ASSERT_EQ(0, send_tiles(c, true, whole_raster(bands, cases[i].compression)));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << cases[i].what;
    bands_of_row.push_back(bands[0]);
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  const std::string blocks = "editor1.vyr_blk_" + std::to_string(column_id);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const QO_RASTERBAND& band = bands_of_row[i];
    const RasterTileShape shape = RasterTileShape::ofBand(band);
    // Level 0 before the update: tile 1/2 stored with data in its top half only, no tile
    // at 1/3.
    const std::string at_band = " WHERE rasterband_id = " + std::to_string(band.rasterband_id) + " AND rrd_factor = 0";
    ASSERT_EQ("", as_editor1("DELETE FROM " + blocks + at_band + " AND row_nbr = 1 AND col_nbr IN (2, 3)"));
    std::vector<unsigned char> coded;
    ASSERT_EQ(0, RasterCodec::encodeMasked(k.compression, shape, with_mask(stored_pixels(1, 2), top_half).data(), 0, &coded));
    store_tile(column_id, band.rasterband_id, 1, 2, coded);
    const Tiles before = stored_tiles(column_id, band.rasterband_id);

    // Rows 1 and 2 of tiles, all four columns, inside the stored extent of 32 cells.
    const double cell = 32.0 / 31.0;
    QO_RASTERATTRIBUTE a = attribute_of(k.compression, 0);
    a.band_count = 1;
    a.pyramid_level = k.pyramid;
    a.width = kSide, a.height = 2 * kBlock;
    a.xmin = 0, a.xmax = (kSide - 1) * cell;
    a.ymin = kBlock * cell, a.ymax = a.ymin + (a.height - 1) * cell;
    a.mosaic_mode = k.mode;
    // The update of the row with the region's attribute; the request's code.
    // ends: the last buffer is marked last (else the server's answer is read in place of
    // its acknowledgement).
    auto update = [&](const std::vector<std::vector<SentTile>>& buffers, bool ends = true) -> int32_t {
      if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(int32_t(i) + 1)}))
        return QO_NET_FAILURE;
      std::vector<QO_RASTERBAND> bands;
      if (int32_t count = raster_value_send(c, column_id, a, &bands); count != 1) return raster_value_failed(c, count);
      int32_t answer = QO_NET_FAILURE;
      for (size_t b = 0; b < buffers.size(); ++b) {
        // The merge answers each buffer before the next comes.
        if (send_tiles(c, ends && b + 1 == buffers.size(), buffers[b]) || CH_read_long(c.channel(), &answer))
          return QO_NET_FAILURE;
        if (answer != 0) return answer;
      }
      return answer;
    };
    std::vector<SentTile> tiles(4, SentTile{band.rasterband_id, 0, 1, 0, {}});
    ASSERT_EQ(0, RasterCodec::encode(k.compression, shape, new_pixels(1, 0).data(), 0, &tiles[0].bytes));  // no mask
    for (int32_t col = 1; col <= 3; ++col) {
      tiles[size_t(col)].col = col;
      ASSERT_EQ(0, RasterCodec::encodeMasked(k.compression, shape, masked_new(1, col).data(), 0, &tiles[size_t(col)].bytes));
    }
    ASSERT_EQ(0, update({{tiles[0], tiles[1]}, {tiles[2], tiles[3]}})) << k.what << ": " << stream_error(c, stream);

    // What level 0 must hold: tile 1/1 whole again (the right half stored), 1/2 with data
    // where either half had it, 1/3 the client's left half and its mask.
    std::vector<unsigned char> one = new_pixels(1, 1), two = with_mask(new_pixels(1, 2), [](int32_t x, int32_t y) {
      return x < kBlock / 2 || y < kBlock / 2;
    });
    const std::vector<unsigned char> stored_one = stored_pixels(1, 1), stored_two = stored_pixels(1, 2);
    for (size_t p = 0; p < kPixels; ++p) {
      if (p % kBlock < size_t(kBlock / 2)) continue;
      one[p] = stored_one[p];
      two[p] = p / kBlock < size_t(kBlock / 2) ? stored_two[p] : 0;
    }
    std::vector<unsigned char> three = new_pixels(1, 3);
    for (size_t p = 0; p < kPixels; ++p)
      if (p % kBlock >= size_t(kBlock / 2)) three[p] = 0;
    three = with_mask(three, left_half);
    const std::map<std::pair<int32_t, int32_t>, std::vector<unsigned char>> expected = {
        {{1, 0}, new_pixels(1, 0)}, {{1, 1}, one}, {{1, 2}, two}, {{1, 3}, three}};

    const Tiles now = stored_tiles(column_id, band.rasterband_id);
    ExpectedPyramid pyramid(band);
    for (auto& [key, bytes] : now) {
      auto [level, row, col] = key;
      if (level != 0) continue;
      std::vector<unsigned char> px;
      ASSERT_EQ(0, RasterCodec::decodeTile(k.compression, shape, bytes.data(), bytes.size(), &px)) << k.what;
      auto want = expected.find({row, col});
      if (want == expected.end())
        EXPECT_EQ(before.at(key), bytes) << k.what << ": tile " << row << "/" << col << " stays as stored";
      else
        EXPECT_EQ(want->second, px) << k.what << ": tile " << row << "/" << col;
      pyramid.tiles[{0, row, col}].pixels = px;
    }
    EXPECT_EQ(size_t(16), pyramid.tiles.size()) << k.what << ": every level-0 place holds a tile";
    ASSERT_EQ(0, pyramid.build(0));
    for (auto& [key, tile] : pyramid.tiles) {
      if (std::get<0>(key) == 0) continue;
      ASSERT_TRUE(now.count(key)) << k.what << " level " << std::get<0>(key);
      std::vector<unsigned char> px;
      ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, now.at(key).data(), now.at(key).size(), &px));
      EXPECT_EQ(tile.pixels, px) << k.what << " level " << std::get<0>(key) << " " << std::get<1>(key) << "/"
                                 << std::get<2>(key);
    }

    // An empty tile, over a stored one and where a masked one was kept: nothing changes.
    ASSERT_EQ(0, update({{SentTile{band.rasterband_id, 0, 2, 0, {}}, SentTile{band.rasterband_id, 0, 1, 3, {}}}}))
        << k.what << ": " << stream_error(c, stream);
    EXPECT_EQ(now, stored_tiles(column_id, band.rasterband_id)) << k.what << ": the empty tiles";

    // A failure after a merge (a tile above the limit in the next buffer, answered in
    // place of its acknowledgement, then as the request's code): the stored tile is back.
    const SentTile too_long{band.rasterband_id, 0, 2, 1, std::vector<unsigned char>(4096, 7)};
    ASSERT_EQ(QO_ROW_TOO_LARGE, update({{tiles[1]}, {too_long}}, false)) << k.what;
    int32_t answer = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    EXPECT_EQ(now, stored_tiles(column_id, band.rasterband_id)) << k.what << ": after the failure";

    // The band's statistics (request 137) count the pixels with data: 14 whole tiles, 48
    // pixels of 1/2 and 32 of 1/3.
    QO_RASTERBAND record = band;
    record.band_flags |= 0x8000;
    record.statistics_mask = 1;
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERBAND_ALTER));
    ASSERT_EQ(0, CH_write_raster_band(c.channel(), &record));
    ASSERT_EQ(0, code_of(c)) << k.what;
    const std::string statistics = band_object(c, column_id, band.rasterband_id, 2);
    QoStatistics got;
    ASSERT_EQ(0, got.deserialize(reinterpret_cast<const unsigned char*>(statistics.data()), statistics.size())) << k.what;
    EXPECT_EQ(int64_t(14 * kPixels + 48 + 32), got.getPixelCount()) << k.what;
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + blocks + " WHERE rasterband_id < 0"))
      << "no replaced tile is left set aside";
}

// A mosaic over a band wider than 1999 pixels first asks whether any tile is stored where
// its tiles go. None is: each tile goes in as it came, a masked one with its own pixels
// under the clear part of its mask (a merge would clear them). One is: the masked tile is
// merged into it. The session's next statements run after either answer.
TEST_F(VYR_ON_BED(RasterRows), AMosaicOverAWideBandAsksForStoredTilesInItsWindowFirst) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, true, created, &cols);
  constexpr int32_t kWide = 2048, kTileWidth = 1024, kHigh = 8;
  constexpr size_t kPixels = size_t(kTileWidth * kHigh);
  const double cell = 0.05;
  QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  a.band_count = 1;
  a.pyramid_level = 0;
  a.width = kWide, a.height = kHigh;
  a.block_width = kTileWidth, a.block_height = kHigh;
  a.xmin = 0, a.xmax = (kWide - 1) * cell;
  a.ymin = 0, a.ymax = (kHigh - 1) * cell;
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(1, begin_row(c, created[0], cols, 1, column_id, a, &bands));
  const QO_RASTERBAND band = bands[0];
  const RasterTileShape shape = RasterTileShape::ofBand(band);
  auto pixels = [](int32_t seed) {
    std::vector<unsigned char> px(kPixels);
    for (size_t i = 0; i < kPixels; ++i) px[i] = static_cast<unsigned char>(seed + i % 97);
    return px;
  };
  // Pixels and a mask with data where keep(x, y).
  auto with_mask = [](std::vector<unsigned char> px, bool (*keep)(int32_t, int32_t)) {
    px.resize(kPixels + kPixels / 8, 0);
    for (size_t i = 0; i < kPixels; ++i)
      if (keep(int32_t(i % kTileWidth), int32_t(i / kTileWidth)))
        px[kPixels + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    return px;
  };
  auto left_half = [](int32_t x, int32_t) { return x < kTileWidth / 2; };
  auto top_half = [](int32_t, int32_t y) { return y < kHigh / 2; };
  // Only the left tile is stored.
  SentTile left{band.rasterband_id, 0, 0, 0, {}};
  ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, shape, pixels(10).data(), 0, &left.bytes));
  ASSERT_EQ(0, send_tiles(c, true, {left}));
  int32_t answer = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  // The region: the right tile.
  QO_RASTERATTRIBUTE region = a;
  region.width = kTileWidth;
  region.xmin = kTileWidth * cell, region.xmax = region.xmin + (kTileWidth - 1) * cell;
  region.mosaic_mode = 1;
  auto update = [&](const SentTile& t) -> int32_t {
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}) != 0)
      return QO_NET_FAILURE;
    std::vector<QO_RASTERBAND> got;
    if (int32_t count = raster_value_send(c, column_id, region, &got); count != 1) return raster_value_failed(c, count);
    int32_t code = QO_NET_FAILURE;
    if (send_tiles(c, true, {t}) != 0 || CH_read_long(c.channel(), &code) != 0) return QO_NET_FAILURE;
    return code;
  };
  const auto key = std::make_tuple(0, 0, 1);

  // Nothing stored in the window: the masked tile is kept byte for byte, 77 under the
  // clear half of its mask.
  std::vector<unsigned char> first = pixels(50);
  for (size_t i = 0; i < kPixels; ++i)
    if (int32_t(i % kTileWidth) >= kTileWidth / 2) first[i] = 77;
  first = with_mask(first, left_half);
  SentTile right{band.rasterband_id, 0, 0, 1, {}};
  ASSERT_EQ(0, RasterCodec::encodeMasked(QO_RASTER_COMPRESSION_DEFLATE, shape, first.data(), 0, &right.bytes));
  ASSERT_EQ(0, update(right)) << stream_error(c, stream);
  auto tiles = stored_tiles(column_id, band.rasterband_id);
  ASSERT_EQ(size_t(2), tiles.size());
  EXPECT_EQ(left.bytes, tiles.at(std::make_tuple(0, 0, 0)));
  ASSERT_EQ(1u, tiles.count(key));
  EXPECT_EQ(right.bytes, tiles.at(key)) << "the tile as it came";

  // A stored tile in the window: the next masked tile is merged into it. Data where
  // either mask has it: the new top half, the stored left half below it, 0 elsewhere.
  const std::vector<unsigned char> second = with_mask(pixels(120), top_half);
  SentTile over{band.rasterband_id, 0, 0, 1, {}};
  ASSERT_EQ(0, RasterCodec::encodeMasked(QO_RASTER_COMPRESSION_DEFLATE, shape, second.data(), 0, &over.bytes));
  ASSERT_EQ(0, update(over)) << stream_error(c, stream);
  std::vector<unsigned char> merged = pixels(120);
  for (size_t i = 0; i < kPixels; ++i) {
    const int32_t x = int32_t(i % kTileWidth), y = int32_t(i / kTileWidth);
    if (y >= kHigh / 2) merged[i] = x < kTileWidth / 2 ? first[i] : 0;
  }
  merged = with_mask(merged, [](int32_t x, int32_t y) { return x < kTileWidth / 2 || y < kHigh / 2; });
  tiles = stored_tiles(column_id, band.rasterband_id);
  ASSERT_EQ(size_t(2), tiles.size());
  std::vector<unsigned char> px;
  ASSERT_EQ(0, RasterCodec::decodeTile(QO_RASTER_COMPRESSION_DEFLATE, shape, tiles.at(key).data(), tiles.at(key).size(), &px));
  EXPECT_EQ(merged, px) << "merged into the stored tile";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id) +
                            " WHERE rasterband_id < 0"))
      << "no replaced tile is left set aside";
}

// A mosaic past the upper-left corner by part of a tile cuts each new tile from the
// stored ones under it: a stored tile's mask goes with its pixels, so the cut tiles carry
// data only where the stored tile did.
TEST_F(VYR_ON_BED(RasterRows), AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, true, created, &cols);
  QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  a.band_count = 1;
  a.pyramid_level = 0;
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, a, &bands));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  const QO_RASTERBAND band = bands[0];
  const RasterTileShape shape = RasterTileShape::ofBand(band);
  constexpr size_t kPixels = size_t(kBlock * kBlock);
  // Stored tile 0/0 carries data in its left half only.
  std::vector<unsigned char> half = tile_of(band_pixels(0), 0, 0);
  half.resize(kPixels + kPixels / 8, 0);
  for (size_t i = 0; i < kPixels; ++i) {
    if (i % kBlock < size_t(kBlock / 2)) half[kPixels + i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    else half[i] = 0;
  }
  std::vector<unsigned char> coded;
  ASSERT_EQ(0, RasterCodec::encodeMasked(QO_RASTER_COMPRESSION_DEFLATE, shape, half.data(), 0, &coded));
  ASSERT_EQ("", as_editor1("DELETE FROM editor1.vyr_blk_" + std::to_string(column_id) + " WHERE rasterband_id = " +
                           std::to_string(band.rasterband_id) + " AND row_nbr = 0 AND col_nbr = 0"));
  store_tile(column_id, band.rasterband_id, 0, 0, coded);

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  // One tile at the corner of a raster grown by 3 cells to the left and 5 up.
  constexpr int32_t kLeft = 3, kUp = 5;
  const double cell = 32.0 / 31.0;
  QO_RASTERATTRIBUTE corner = a;
  corner.width = corner.height = kBlock;
  corner.xmin = -kLeft * cell, corner.xmax = corner.xmin + (kBlock - 1) * cell;
  corner.ymax = kSide + kUp * cell, corner.ymin = corner.ymax - (kBlock - 1) * cell;
  corner.mosaic_mode = 1;
  ASSERT_EQ(0, vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}));
  std::vector<QO_RASTERBAND> grown;
  ASSERT_EQ(1, mosaic_value_send(c, column_id, corner, &grown)) << stream_error(c, stream);
  SentTile t{band.rasterband_id, 0, 0, 0, {}};
  const std::vector<unsigned char> mine(kPixels, 222);
  ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, shape, mine.data(), 0, &t.bytes));
  ASSERT_EQ(0, send_tiles(c, true, {t}));
  int32_t answer = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // Every stored pixel where it now lies: with data, or without where tile 0/0's mask was
  // clear; tiles 0/1, 1/0 and 1/1 take pixels of that tile and so carry a mask.
  const auto now = stored_tiles(column_id, band.rasterband_id);
  const std::vector<unsigned char> was = band_pixels(0);
  for (auto& [key, bytes] : now) {
    auto [level, r, col] = key;
    ASSERT_EQ(0, level);
    std::vector<unsigned char> px;
    ASSERT_EQ(0, RasterCodec::decodeTile(QO_RASTER_COMPRESSION_DEFLATE, shape, bytes.data(), bytes.size(), &px));
    const bool masked = px.size() == shape.maskedBytes();
    EXPECT_EQ((r == 0 && col == 1) || (r == 1 && col <= 1), masked) << "tile " << r << "/" << col;
    for (int32_t y = 0; y < kBlock; ++y)
      for (int32_t x = 0; x < kBlock; ++x) {
        const size_t i = size_t(y * kBlock + x);
        const bool data = !masked || (px[kPixels + i / 8] & (0x80 >> (i % 8)));
        const int32_t sx = col * kBlock + x - kLeft, sy = r * kBlock + y - kUp;  // on the stored grid
        if (r == 0 && col == 0) {
          ASSERT_TRUE(data && px[i] == 222) << "corner " << x << "," << y;
        } else if (sx >= 0 && sy >= 0 && sx < kSide && sy < kSide) {
          const bool cleared = sx < kBlock && sy < kBlock && sx >= kBlock / 2;
          ASSERT_EQ(!cleared, data) << "stored pixel " << sx << "," << sy;
          if (data) ASSERT_EQ(was[size_t(sy * kSide + sx)], px[i]) << "stored pixel " << sx << "," << sy;
          else ASSERT_EQ(0, px[i]);
        } else if (masked) {
          ASSERT_FALSE(data) << "tile " << r << "/" << col << " outside the stored cells " << x << "," << y;
        }
      }
  }
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id) +
                            " WHERE rasterband_id < 0"));
}

// Request 62 with a raster value: the rows its condition selects keep their raster and
// take the value's bands in place of the old ones, which go with their tiles; a failure
// leaves the old bands attached; a mosaic needs the column's coordinate reference.
TEST_F(VYR_ON_BED(RasterRows), AnUpdateByConditionGivesTheRowsRasterNewBands) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const std::string n = std::to_string(column_id);
  std::vector<QO_RASTERBAND> old_bands;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &old_bands));
  int32_t answer = -1;
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  const int32_t raster_id = old_bands[0].raster_id;
  auto bands_of_raster = [&] {
    return listed({.table = "editor1.vyr_bnd_" + n,
                   .columns = {"rasterband_id"},
                   .where = "raster_id = " + std::to_string(raster_id),
                   .order = "rasterband_id",
                   .user = "editor1"});
  };
  std::string old_ids;
  for (const QO_RASTERBAND& b : old_bands) old_ids += (old_ids.empty() ? "" : ",") + std::to_string(b.rasterband_id);
  ASSERT_EQ(old_ids, bands_of_raster());

  // Each update: the row's values, then its raster value up to the band list.
  auto begin_update = [&](const std::u16string& where, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands,
                          int32_t* stream) -> int32_t {
    int32_t made[5] = {};
    if (c.stream_create(made) != 0) return QO_NET_FAILURE;
    *stream = made[0];
    vc::EditColumns ucols;
    if (int32_t rc = vc::stream_update_table(c, *stream, u"images", {u"img"}, where, &ucols)) return rc;
    EXPECT_EQ(DB_CT_RASTER, ucols.defs[0].type);
    if (vc::stream_execute_update_send(c, *stream, true, {}, ucols.defs, {vc::EditValue::of(0)}) != 0)
      return QO_NET_FAILURE;
    return raster_value_send(c, column_id, a, bands);
  };
  int32_t stream = 0;
  {
    // A tile above the limit in the second buffer: the old bands stay the raster's.
    std::vector<QO_RASTERBAND> bands;
    QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_NONE, 0);
    a.band_count = 2;
    ASSERT_EQ(2, begin_update(u"objectid = 1", a, &bands, &stream)) << stream_error(c, stream);
    ASSERT_EQ(0, send_tiles(c, false, {whole_raster(bands, QO_RASTER_COMPRESSION_NONE)[0]}));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer);
    ASSERT_EQ(0, send_tiles(c, false, {{bands[0].rasterband_id, 0, 0, 1, std::vector<unsigned char>(4096, 7)}}));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(old_ids, bands_of_raster());
    EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_bnd_" + n + " WHERE raster_id <> " +
                              std::to_string(raster_id)));
    EXPECT_EQ("63", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n)) << "3 bands of 16 + 4 + 1 tiles";
  }
  {
    // A mosaic over a column without a coordinate reference is refused where the band
    // count would come; a condition that selects no row is answered -1005.
    std::vector<QO_RASTERBAND> bands;
    QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
    a.mosaic_mode = 1;
    EXPECT_EQ(QO_RASTER_MOSAIC_MISMATCH, begin_update(u"objectid = 1", a, &bands, &stream));
    EXPECT_NE(std::string::npos, stream_error(c, stream).find("No spatial reference.")) << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(QO_NO_ROWS_UPDATED, begin_update(u"objectid = 99", attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0), &bands,
                                               &stream));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_NO_ROWS_UPDATED, answer) << "then the request's code";
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(old_ids, bands_of_raster());
  }
  // Two new bands in place of the three.
  std::vector<QO_RASTERBAND> bands;
  QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_JPEG2000, 0);
  a.band_count = 2;
  ASSERT_EQ(2, begin_update(u"objectid = 1", a, &bands, &stream)) << stream_error(c, stream);
  EXPECT_EQ(raster_id, bands[0].raster_id) << "the row's raster";
  ASSERT_EQ(0, send_tiles(c, true, whole_raster(bands, QO_RASTER_COMPRESSION_JPEG2000, true)));
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ(std::to_string(bands[0].rasterband_id) + "," + std::to_string(bands[1].rasterband_id), bands_of_raster());
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1.vyr_bnd_" + n)) << "the old bands are gone";
  EXPECT_EQ(std::to_string(raster_id), as_editor1("SELECT img FROM editor1.images WHERE objectid = 1"));
  for (size_t b = 0; b < bands.size(); ++b) {
    auto stored = stored_tiles(column_id, bands[b].rasterband_id);
    ASSERT_EQ(size_t(16 + 4 + 1), stored.size()) << "band " << b << ": its tiles and pyramid";
    std::vector<unsigned char> px;
    ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_JPEG2000, RasterTileShape::ofBand(bands[b]),
                                     stored[{0, 2, 3}].data(), stored[{0, 2, 3}].size(), &px));
    std::vector<unsigned char> sent = tile_of(band_pixels(int32_t(b)), 2, 3);
    for (unsigned char& v : sent) v = static_cast<unsigned char>(255 - v);
    EXPECT_EQ(sent, px);
  }
  EXPECT_EQ("42", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n)) << "no tile of the old bands is left";
}

// A mosaic reaching past the stored extent on the right grows the raster: the bands get
// the larger size and, asking for every level, the level it adds; the stored tiles stay,
// the pyramid is rebuilt above the new tiles and the new level built whole. A failure
// leaves the raster as it was; growing at all in mode 2 is refused.
TEST_F(VYR_ON_BED(RasterRows), AMosaicPastTheStoredExtentGrowsTheRaster) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, true, created, &cols);
  const std::string n = std::to_string(column_id);
  QO_RASTERATTRIBUTE first = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  first.band_count = 1;
  std::vector<QO_RASTERBAND> stored_bands;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, first, &stored_bands));
  int32_t answer = -1;
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  const QO_RASTERBAND band = stored_bands[0];
  const auto before = stored_tiles(column_id, band.rasterband_id);
  ASSERT_EQ(size_t(21), before.size());

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  // One column of tiles to the right of the stored 32 x 32 cells (each 32/31 wide).
  const double cell = 32.0 / 31.0;
  QO_RASTERATTRIBUTE right = first;
  right.width = kBlock;
  right.xmin = kSide * cell, right.xmax = right.xmin + (kBlock - 1) * cell;
  right.mosaic_mode = 1;
  auto begin_update = [&](const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) -> int32_t {
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}) != 0)
      return QO_NET_FAILURE;
    return mosaic_value_send(c, column_id, a, bands);
  };
  auto definition = [&] {
    return as_editor1("SELECT band_width || 'x' || band_height || ' ' || ((band_flags >> 16) & 255) FROM editor1.vyr_bnd_" +
                      n + " WHERE rasterband_id = " + std::to_string(band.rasterband_id));
  };
  ASSERT_EQ("32x32 2", definition());
  auto new_tile = [](int32_t row) {
    std::vector<unsigned char> t(size_t(kBlock * kBlock));
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(200 - 5 * row + int32_t(i % kBlock));
    return t;
  };
  auto column_four = [&](const QO_RASTERBAND& b, int32_t rows) {
    std::vector<SentTile> tiles;
    for (int32_t r = 0; r < rows; ++r) {
      SentTile t{b.rasterband_id, 0, r, 4, {}};
      EXPECT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(b), new_tile(r).data(), 0,
                                       &t.bytes));
      tiles.push_back(t);
    }
    return tiles;
  };

  {
    // Refusals: growing in mode 2, to the right or past the upper-left corner.
    struct Refusal {
      const char* what;
      void (*change)(QO_RASTERATTRIBUTE*);
    } refusals[] = {
        {"mode 2", [](QO_RASTERATTRIBUTE* a) { a->mosaic_mode = 2; }},
        {"mode 2 left of the stored extent",
         [](QO_RASTERATTRIBUTE* a) { a->mosaic_mode = 2, a->xmin -= 40 * 32.0 / 31.0, a->xmax -= 40 * 32.0 / 31.0; }},
        {"mode 2 above the stored extent",
         [](QO_RASTERATTRIBUTE* a) { a->mosaic_mode = 2, a->ymin += 8 * 32.0 / 31.0, a->ymax += 8 * 32.0 / 31.0; }},
    };
    for (const Refusal& r : refusals) {
      QO_RASTERATTRIBUTE a = right;
      r.change(&a);
      std::vector<QO_RASTERBAND> got;
      EXPECT_EQ(QO_RASTER_MOSAIC_MISMATCH, begin_update(a, &got)) << r.what;
      EXPECT_NE(std::string::npos, stream_error(c, stream).find("Extent out of bound.")) << r.what;
    }
  }
  {
    // A failure after the first buffer: the raster keeps its size, tiles and pyramid.
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(1, begin_update(right, &bands)) << stream_error(c, stream);
    EXPECT_EQ(40, bands[0].band_width);
    ASSERT_EQ(0, send_tiles(c, false, column_four(bands[0], 2)));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer);
    ASSERT_EQ(0, send_tiles(c, false, {{band.rasterband_id, 0, 2, 4, std::vector<unsigned char>(4096, 7)}}));
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
    EXPECT_EQ("32x32 2", definition());
    // "level/row/column" of every tile not stored as it was.
    const auto now = stored_tiles(column_id, band.rasterband_id);
    std::string changed;
    auto all = before;
    all.insert(now.begin(), now.end());
    for (auto& [key, bytes] : all) {
      auto w = before.find(key), m = now.find(key);
      if (w != before.end() && m != now.end() && w->second == m->second) continue;
      changed += " " + std::to_string(std::get<0>(key)) + "/" + std::to_string(std::get<1>(key)) + "/" +
                 std::to_string(std::get<2>(key)) + (m == now.end() ? " gone" : w == before.end() ? " new" : "");
    }
    EXPECT_EQ("", changed);
  }

  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(1, begin_update(right, &bands)) << stream_error(c, stream);
  const QO_RASTERBAND grown = bands[0];
  EXPECT_EQ(40, grown.band_width);
  EXPECT_EQ(32, grown.band_height);
  EXPECT_EQ(3, (grown.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK);
  ASSERT_EQ(0, send_tiles(c, true, column_four(grown, 4)));
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("40x32 3", definition());
  const auto after = stored_tiles(column_id, band.rasterband_id);
  // Level 0: 5 x 4 tiles; level 1: 3 x 2; level 2: 2 x 1; level 3: 1.
  ASSERT_EQ(size_t(20 + 6 + 2 + 1), after.size());
  ExpectedPyramid expected(grown);
  const RasterTileShape shape = RasterTileShape::ofBand(grown);
  for (auto& [key, bytes] : after) {
    auto [level, row, col] = key;
    if (level == 0 && col < 4) {
      EXPECT_EQ(before.at(key), bytes) << "stored tile " << row << "/" << col;
    }
    if (level == 1 && col < 2) {
      EXPECT_EQ(before.at(key), bytes) << "level 1 beside the new tiles: " << row << "/" << col;
    }
    if (level != 0) continue;
    std::vector<unsigned char> px;
    ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, bytes.data(), bytes.size(), &px));
    EXPECT_EQ(col == 4 ? new_tile(row) : tile_of(band_pixels(0), row, col), px) << row << "/" << col;
    expected.tiles[{0, row, col}].pixels = px;
  }
  ASSERT_EQ(0, expected.build(0));
  for (auto& [key, tile] : expected.tiles) {
    if (std::get<0>(key) == 0) continue;
    ASSERT_EQ(1u, after.count(key)) << "level " << std::get<0>(key);
    std::vector<unsigned char> px;
    ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, after.at(key).data(), after.at(key).size(), &px));
    EXPECT_EQ(tile.pixels, px) << "level " << std::get<0>(key) << " " << std::get<1>(key) << "/" << std::get<2>(key);
  }
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n + " WHERE rasterband_id < 0"));
}

// A mosaic reaching past the stored extent on the left or above moves the raster's
// upper-left corner: every stored pixel keeps its place on the ground, so on the grown
// grid each stored tile is written again where it now falls (moved whole by a shift of
// whole tiles, cut again from the stored tiles otherwise), the new tiles go over them and
// the whole pyramid is built again. A failure leaves the raster as it was.
TEST_F(VYR_ON_BED(RasterRows), AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, true, created, &cols);
  const std::string n = std::to_string(column_id);
  struct Case {
    const char* what;
    int32_t left, up;  // cells
    int32_t compression;
  } cases[] = {
      {"one tile left", kBlock, 0, QO_RASTER_COMPRESSION_NONE},
      {"one tile up", 0, kBlock, QO_RASTER_COMPRESSION_DEFLATE},
      {"part of a tile left and up", 3, 5, QO_RASTER_COMPRESSION_DEFLATE},
      {"more than a tile left and up", 11, 13, QO_RASTER_COMPRESSION_JPEG2000},
  };
  constexpr int32_t kMosaicBands = 2;
  std::vector<std::vector<QO_RASTERBAND>> stored_of_row;
  for (const Case& k : cases) {
    QO_RASTERATTRIBUTE a = attribute_of(k.compression, 0);
    a.band_count = kMosaicBands;
    std::vector<QO_RASTERBAND> bands;
    const int32_t count = begin_row(c, created[0], cols, int32_t(stored_of_row.size()) + 1, column_id, a, &bands);
    ASSERT_EQ(kMosaicBands, count) << k.what;
    ASSERT_EQ(0, send_tiles(c, true, whole_raster(bands, k.compression)));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << k.what << ": " << stream_error(c, created[0]);
    stored_of_row.push_back(bands);
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  const double cell = 32.0 / 31.0;
  // The new tiles: one tile at the grown raster's upper-left corner.
  auto corner = [&](const Case& k) {
    QO_RASTERATTRIBUTE a = attribute_of(k.compression, 0);
    a.band_count = kMosaicBands;
    a.width = a.height = kBlock;
    a.xmin = -k.left * cell, a.xmax = a.xmin + (kBlock - 1) * cell;
    a.ymax = kSide + k.up * cell, a.ymin = a.ymax - (kBlock - 1) * cell;
    a.mosaic_mode = 1;
    return a;
  };
  auto corner_pixels = [](int32_t b) {
    std::vector<unsigned char> t(size_t(kBlock * kBlock));
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(250 - 7 * b - int32_t(i % kBlock) - int32_t(i / kBlock));
    return t;
  };
  auto corner_tiles = [&](const Case& k, const std::vector<QO_RASTERBAND>& bands) {
    std::vector<SentTile> tiles;
    for (int32_t b = 0; b < kMosaicBands; ++b) {
      SentTile t{bands[size_t(b)].rasterband_id, 0, 0, 0, {}};
      EXPECT_EQ(0, RasterCodec::encode(k.compression, RasterTileShape::ofBand(bands[size_t(b)]), corner_pixels(b).data(), 0,
                                       &t.bytes));
      tiles.push_back(t);
    }
    return tiles;
  };
  auto begin_update = [&](int32_t row_id, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) -> int32_t {
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(row_id)}) != 0)
      return QO_NET_FAILURE;
    return mosaic_value_send(c, column_id, a, bands);
  };
  auto definition = [&](const QO_RASTERBAND& b) {
    return as_editor1("SELECT band_width || 'x' || band_height || ' ' || ((band_flags >> 16) & 255) FROM editor1.vyr_bnd_" +
                      n + " WHERE rasterband_id = " + std::to_string(b.rasterband_id));
  };

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const int32_t row_id = int32_t(i) + 1;
    const std::vector<QO_RASTERBAND>& stored = stored_of_row[i];
    std::vector<std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>>> before;
    for (const QO_RASTERBAND& b : stored) before.push_back(stored_tiles(column_id, b.rasterband_id));
    if (i == 0 || i == 2) {
      // A failure after the first buffer: every band keeps its size, tiles and pyramid.
      std::vector<QO_RASTERBAND> bands;
      ASSERT_EQ(kMosaicBands, begin_update(row_id, corner(k), &bands)) << k.what << ": " << stream_error(c, stream);
      ASSERT_EQ(0, send_tiles(c, false, {corner_tiles(k, bands)[0]}));
      int32_t answer = -1;
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      ASSERT_EQ(0, answer);
      ASSERT_EQ(0, send_tiles(c, false, {{bands[1].rasterband_id, 0, 0, 0, std::vector<unsigned char>(4096, 7)}}));
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
      ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
      EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
      for (size_t b = 0; b < stored.size(); ++b) {
        EXPECT_EQ("32x32 2", definition(stored[b])) << k.what;
        EXPECT_TRUE(before[b] == stored_tiles(column_id, stored[b].rasterband_id)) << k.what << " band " << b;
      }
      EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n + " WHERE rasterband_id < 0")) << k.what;
    }

    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(kMosaicBands, begin_update(row_id, corner(k), &bands)) << k.what << ": " << stream_error(c, stream);
    const int32_t width = kSide + k.left, height = kSide + k.up;
    for (size_t b = 0; b < bands.size(); ++b) {
      EXPECT_EQ(stored[b].rasterband_id, bands[b].rasterband_id) << k.what;
      EXPECT_EQ(width, bands[b].band_width) << k.what;
      EXPECT_EQ(height, bands[b].band_height) << k.what;
      EXPECT_NEAR(-k.left * cell, bands[b].eminx, 1e-9) << k.what;
      EXPECT_NEAR(kSide + k.up * cell, bands[b].emaxy, 1e-9) << k.what;
      EXPECT_NEAR(kSide, bands[b].emaxx, 1e-9) << k.what;
      EXPECT_NEAR(0, bands[b].eminy, 1e-9) << k.what;
    }
    ASSERT_EQ(0, send_tiles(c, true, corner_tiles(k, bands)));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << k.what << ": " << stream_error(c, stream);
    const int32_t levels = raster_auto_levels_of(width, height);
    for (size_t b = 0; b < bands.size(); ++b) {
      EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(levels), definition(bands[b]))
          << k.what;
      const auto now = stored_tiles(column_id, bands[b].rasterband_id);
      const RasterTileShape shape = RasterTileShape::ofBand(bands[b]);
      // Level 0 put together: the corner's pixels, every stored pixel moved by the shift.
      const std::vector<unsigned char> was = band_pixels(int32_t(b)), mine = corner_pixels(int32_t(b));
      ExpectedPyramid expected(bands[b]);
      size_t level0 = 0;
      for (int32_t r = 0; r * kBlock < height; ++r)
        for (int32_t col = 0; col * kBlock < width; ++col) {
          auto at = now.find({0, r, col});
          // A tile holds data when it is the corner or meets the stored cells.
          const bool meets = (r + 1) * kBlock > k.up && (col + 1) * kBlock > k.left;
          ASSERT_EQ(meets || (r == 0 && col == 0), at != now.end()) << k.what << " tile " << r << "/" << col;
          if (at == now.end()) continue;
          ++level0;
          std::vector<unsigned char> px;
          ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, at->second.data(), at->second.size(), &px));
          for (int32_t y = 0; y < kBlock; ++y)
            for (int32_t x = 0; x < kBlock; ++x) {
              const int32_t gx = col * kBlock + x, gy = r * kBlock + y;
              const unsigned char got = px[size_t(y * kBlock + x)];
              if (r == 0 && col == 0) {
                ASSERT_EQ(mine[size_t(y * kBlock + x)], got) << k.what << " corner " << x << "," << y;
              } else if (gx >= k.left && gy >= k.up && gx < width && gy < height) {
                ASSERT_EQ(was[size_t((gy - k.up) * kSide + gx - k.left)], got)
                    << k.what << " band " << b << " stored pixel " << gx - k.left << "," << gy - k.up;
              }
            }
          expected.tiles[{0, r, col}].pixels = px;
        }
      ASSERT_EQ(0, expected.build(0));
      EXPECT_EQ(expected.tiles.size(), now.size()) << k.what << ": level 0 and the pyramid, each tile once";
      EXPECT_LT(size_t(0), now.size() - level0) << k.what;
      for (auto& [key, tile] : expected.tiles) {
        if (std::get<0>(key) == 0) continue;
        ASSERT_EQ(1u, now.count(key)) << k.what << " level " << std::get<0>(key);
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(k.compression, shape, now.at(key).data(), now.at(key).size(), &px));
        EXPECT_EQ(tile.pixels, px) << k.what << " level " << std::get<0>(key) << " " << std::get<1>(key) << "/"
                                   << std::get<2>(key);
      }
    }
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n + " WHERE rasterband_id < 0"))
      << "no stored tile is left set aside";
}

// An update whose attribute has no size and asks for the pyramid alone (request 63): the
// bands take the attribute's levels, interpolation and skip flag; the stored levels
// built the same way stay as stored, a level above them is built from them, levels past
// the new highest one go, and a change of interpolation or skip flag builds the pyramid
// again from level 0. Level 0 and the row itself are not written. Bad levels are refused
// before anything changes.
TEST_F(VYR_ON_BED(RasterRows), APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const std::string n = std::to_string(column_id);
  struct Case {
    const char* what;
    int32_t stored_level, stored_interpolation;
    int32_t level, interpolation, flags;
    int32_t highest;        // the band's highest level afterwards
    int32_t kept_up_to;     // stored levels that stay as they were (0: level 0 only)
  } cases[] = {
      {"levels where there were none", 0, 1, -1, 1, 0, 2, 0},
      {"a level above the stored one", 1, 1, 2, 1, 0, 2, 1},
      {"a level less", 2, 1, 1, 1, 0, 1, 1},
      {"no pyramid", 2, 1, 0, 1, 0, 0, 0},
      {"the same levels", -1, 1, 2, 1, 0, 2, 2},
      {"another interpolation", -1, 1, -1, 0, 0, 2, 0},
      {"level 1 skipped", 2, 1, 2, 1, 1, 2, 0},
  };
  constexpr int32_t kPyramidBands = 2;
  std::vector<std::vector<QO_RASTERBAND>> stored_of_row;
  for (const Case& k : cases) {
    QO_RASTERATTRIBUTE a = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
    a.band_count = kPyramidBands;
    a.pyramid_level = k.stored_level;
    a.interpolation = k.stored_interpolation;
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, int32_t(stored_of_row.size()) + 1, column_id, a, &bands))
        << k.what << ": " << stream_error(c, created[0]);
    stored_of_row.push_back(bands);
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
  auto pyramid_attribute = [](int32_t level, int32_t interpolation, int32_t flags) {
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.band_count = kPyramidBands;
    a.pixel_type = 64;
    a.pyramid_level = level;
    a.interpolation = interpolation;
    a.flags = flags;
    a.xmin = a.ymin = 1, a.xmax = a.ymax = 0;  // no extent
    a.pyramid_option = 1;
    return a;
  };
  // The row and its raster value; the client then waits only for the request's code.
  auto update = [&](int32_t row_id, const QO_RASTERATTRIBUTE& a) -> int32_t {
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(row_id)}) != 0 ||
        CH_write_long(c.channel(), column_id) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0)
      return QO_NET_FAILURE;
    int32_t rc = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  };
  auto definition = [&](const QO_RASTERBAND& b) {
    return as_editor1("SELECT ((band_flags >> 16) & 255) || ' ' || (band_flags & 7) || ' ' || ((band_flags >> 14) & 1) "
                      "FROM editor1.vyr_bnd_" + n + " WHERE rasterband_id = " + std::to_string(b.rasterband_id));
  };
  auto row_version = [&](int32_t row_id) {
    return as_editor1("SELECT xmin FROM editor1.images WHERE objectid = " + std::to_string(row_id));
  };

  {
    // Refusals: the code, and nothing changed.
    struct Refusal {
      const char* what;
      int32_t level, flags;
      int32_t code;
    } refusals[] = {
        {"a level above what the size gives", 3, 0, QO_INVALID_PARAM_VALUE},
        {"a level below -1", -2, 0, QO_INVALID_PARAM_VALUE},
        {"level 1 alone while skipping it", 1, 1, QO_INVALID_PARAM_VALUE},
    };
    const std::vector<QO_RASTERBAND>& stored = stored_of_row[1];
    const auto before = stored_tiles(column_id, stored[0].rasterband_id);
    const std::string was = definition(stored[0]);
    for (const Refusal& r : refusals) {
      EXPECT_EQ(r.code, update(2, pyramid_attribute(r.level, 1, r.flags))) << r.what;
      EXPECT_NE(std::string::npos, stream_error(c, stream).find("Invalid pyramid level.")) << r.what;
      EXPECT_EQ(was, definition(stored[0])) << r.what;
      EXPECT_TRUE(before == stored_tiles(column_id, stored[0].rasterband_id)) << r.what;
    }
    EXPECT_EQ(QO_NO_ROWS_UPDATED, update(99, pyramid_attribute(2, 1, 0))) << "no such row";
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const int32_t row_id = int32_t(i) + 1;
    const std::vector<QO_RASTERBAND>& stored = stored_of_row[i];
    std::vector<std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<unsigned char>>> before;
    for (const QO_RASTERBAND& b : stored) before.push_back(stored_tiles(column_id, b.rasterband_id));
    const std::string version = row_version(row_id);
    ASSERT_EQ(0, update(row_id, pyramid_attribute(k.level, k.interpolation, k.flags))) << k.what << ": "
                                                                                      << stream_error(c, stream);
    EXPECT_EQ(version, row_version(row_id)) << k.what << ": the row is not written";
    for (size_t b = 0; b < stored.size(); ++b) {
      EXPECT_EQ(std::to_string(k.highest) + " " + std::to_string(k.interpolation) + " " + std::to_string(k.flags),
                definition(stored[b]))
          << k.what;
      QO_RASTERBAND now_band = stored[b];
      now_band.band_flags = (now_band.band_flags & ~(7 | QO_RASTERBAND_SKIP_LEVEL_ONE | (0xff << 16))) |
                            k.interpolation | (k.flags ? QO_RASTERBAND_SKIP_LEVEL_ONE : 0) | k.highest << 16;
      const auto now = stored_tiles(column_id, stored[b].rasterband_id);
      ExpectedPyramid expected(now_band);
      const RasterTileShape shape = RasterTileShape::ofBand(now_band);
      for (auto& [key, bytes] : before[b]) {
        if (std::get<0>(key) > k.kept_up_to) continue;
        ASSERT_EQ(1u, now.count(key)) << k.what << " level " << std::get<0>(key);
        EXPECT_TRUE(bytes == now.at(key)) << k.what << " stored level " << std::get<0>(key) << " tile "
                                          << std::get<1>(key) << "/" << std::get<2>(key);
        if (std::get<0>(key) != 0) continue;
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, bytes.data(), bytes.size(), &px));
        expected.tiles[key].pixels = px;
      }
      ASSERT_EQ(0, expected.build(0));
      EXPECT_EQ(expected.tiles.size(), now.size()) << k.what << ": every level up to the highest, each tile once";
      for (auto& [key, tile] : expected.tiles) {
        if (std::get<0>(key) == 0) continue;
        ASSERT_EQ(1u, now.count(key)) << k.what << " level " << std::get<0>(key);
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, now.at(key).data(), now.at(key).size(), &px));
        EXPECT_EQ(tile.pixels, px) << k.what << " level " << std::get<0>(key) << " " << std::get<1>(key) << "/"
                                   << std::get<2>(key);
      }
    }
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + n + " WHERE rasterband_id < 0"))
      << "no stored tile is left set aside";
}

// An update whose attribute has no size and announces band definitions (request 63): a
// band record for each stored band follows, and the bands take their names, extents and
// origins; their size, tiling, cell type and pyramid stay whatever a record says, and
// their tiles are not touched. A refused record refuses them all; every record is read
// whatever is refused, so the next request finds the channel in step.
TEST_F(VYR_ON_BED(RasterRows), ABandDefinitionUpdateRenamesAndPlacesTheStoredBands) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const std::string n = std::to_string(column_id);
  QO_RASTERATTRIBUTE first = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  first.band_count = 2;
  std::vector<QO_RASTERBAND> stored, other;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, first, &stored));
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 2, column_id, first, &other));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);

  auto update = [&](int32_t row_id, int32_t announced, const std::vector<QO_RASTERBAND>& records) -> int32_t {
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.band_count = announced;
    a.band_definitions = 1;
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(row_id)}) != 0 ||
        CH_write_long(c.channel(), column_id) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0)
      return QO_NET_FAILURE;
    for (const QO_RASTERBAND& b : records)
      if (CH_write_raster_band(c.channel(), &b) != 0) return QO_NET_FAILURE;
    int32_t rc = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  };
  // Each band's name, extent corners, size, tiling, type and flags.
  auto definitions = [&](int32_t raster_id) {
    return listed({.table = "editor1.vyr_bnd_" + n,
                   .columns = {"name", "eminx", "emaxy", "band_width", "band_height", "block_width", "band_types",
                               "band_flags"},
                   .where = "raster_id = " + std::to_string(raster_id),
                   .order = "sequence_nbr",
                   .user = "editor1"});
  };
  // Every stored tile's bytes, in key order.
  auto tiles = [&] {
    return listed({.table = "editor1.vyr_blk_" + n,
                   .columns = {"hex(block_data)"},
                   .order = "rasterband_id, rrd_factor, row_nbr, col_nbr",
                   .row_sep = "",
                   .user = "editor1"});
  };
  const std::string was = definitions(stored[0].raster_id), other_was = definitions(other[0].raster_id);
  const std::string tiles_were = tiles();
  ASSERT_FALSE(tiles_were.empty());
  // The new definitions: names, a moved extent, and a size, tiling, type and pyramid
  // that must not be taken.
  std::vector<QO_RASTERBAND> records = stored;
  const char16_t* names[] = {u"infrared", u"visible"};
  for (size_t b = 0; b < records.size(); ++b) {
    QO_RASTERBAND& r = records[b];
    std::memset(r.name, 0, sizeof r.name);
    std::u16string(names[b]).copy(r.name, QO_RASTERBAND_NAME_LEN - 1);
    r.eminx = 100, r.emaxx = 132, r.eminy = 200, r.emaxy = 232;
    r.band_width = 99, r.block_width = 3, r.band_types = 32 << 16;
    r.band_flags |= 5 << QO_RASTERBAND_MAX_LEVEL_SHIFT;
  }

  {
    struct Refusal {
      const char* what;
      int32_t announced;
      std::vector<QO_RASTERBAND> records;
      int32_t row, code;
    } refusals[] = {
        {"a band of another raster", 2, {records[0], other[1]}, 1, QO_RASTERBAND_NOT_OF_RASTER},
        {"fewer records than bands", 1, {records[0]}, 1, QO_INVALID_PARAM_VALUE},
        {"more records than bands", 3, {records[0], records[1], records[1]}, 1, QO_INVALID_PARAM_VALUE},
        {"bands out of order", 2, {records[1], records[0]}, 1, QO_RASTERBAND_NOT_OF_RASTER},
        {"an extent with a minimum above its maximum", 2, {records[0], records[1]}, 1, QO_INVALID_PARAM_VALUE},
        {"no such row", 2, {records[0], records[1]}, 99, QO_NO_ROWS_UPDATED},
        {"no band count", 0, {}, 1, QO_INVALID_PARAM_VALUE},
    };
    refusals[4].records[1].eminx = 500;
    for (const Refusal& r : refusals) {
      EXPECT_EQ(r.code, update(r.row, r.announced, r.records)) << r.what << ": " << stream_error(c, stream);
      EXPECT_EQ(was, definitions(stored[0].raster_id)) << r.what;
      EXPECT_EQ(other_was, definitions(other[0].raster_id)) << r.what;
    }
  }

  ASSERT_EQ(0, update(1, 2, records)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  std::string expected;
  for (size_t b = 0; b < stored.size(); ++b) {
    const QO_RASTERBAND& old = stored[b];
    expected += std::string(b ? "," : "") + (b ? "visible" : "infrared") + " 100 232 32 32 " +
                std::to_string(old.block_width) + " " + std::to_string(old.band_types) + " " +
                std::to_string(old.band_flags);
  }
  EXPECT_EQ(expected, definitions(stored[0].raster_id));
  EXPECT_EQ(other_was, definitions(other[0].raster_id)) << "the other raster's bands";
  EXPECT_EQ(tiles_were, tiles()) << "no tile is written";
}

// An update whose attribute has no size and carries band objects (request 63): the first
// band takes the objects of kinds 5, 7, 8 and 9 that the mask names (a named one left out
// goes), each band the statistics given (mask bit 2) or statistics computed from its
// tiles when its entry asks for a bin type (bit 0; bin type 0 asks for none, and a band
// asking for none while the others' bin types differ keeps its own); an interleaved
// raster's objects go with its first band. Definitions and tiles stay; a refusal changes
// nothing and the channel stays in step.
TEST_F(VYR_ON_BED(RasterRows), ABandObjectUpdateGivesTheStoredBandsTheirObjects) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  const std::string n = std::to_string(column_id);
  QO_RASTERATTRIBUTE first = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  first.band_count = 2;
  std::vector<QO_RASTERBAND> stored, other;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, first, &stored));
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 2, column_id, first, &other));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);

  // The attribute's objects and statistics, owned here.
  struct Objects {
    std::vector<std::string> objects = std::vector<std::string>(4);
    std::vector<bool> present = std::vector<bool>(4, false);
    std::vector<std::vector<unsigned char>> statistics;  // empty: no entry
  };
  auto update = [&](int32_t row_id, int32_t mask, const Objects& o, int32_t flags = 0) -> int32_t {
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.band_count = 2, a.flags = flags, a.object_mask = mask;
    SerializedObject objects[4];
    for (int k = 0; k < 4; ++k)
      if (o.present[size_t(k)]) {
        EXPECT_EQ(0, objects[k].setObject(o.objects[size_t(k)].data(), int32_t(o.objects[size_t(k)].size())));
        a.objects[k] = &objects[k];
      }
    std::vector<QoStatistics> statistics(o.statistics.size());
    std::vector<QoStatistics*> entries;
    for (size_t i = 0; i < o.statistics.size(); ++i) {
      const std::vector<unsigned char>& bytes = o.statistics[i];
      EXPECT_EQ(0, statistics[i].getSerializedObject()->setObject(bytes.data(), int32_t(bytes.size())));
      entries.push_back(bytes.empty() ? nullptr : &statistics[i]);
    }
    a.statistics_count = int32_t(entries.size());
    a.statistics = entries.empty() ? nullptr : entries.data();
    if (vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(row_id)}) != 0 ||
        CH_write_long(c.channel(), column_id) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0)
      return QO_NET_FAILURE;
    int32_t rc = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  };
  auto serialized = [](int32_t bin_type, int32_t bins) {
    QoStatistics st;
    st.setBins(bin_type, bins);
    return st.serialize();
  };
  auto flags_of = [&](const QO_RASTERBAND& b) {
    return std::atoi(as_editor1("SELECT band_flags FROM editor1.vyr_bnd_" + n + " WHERE rasterband_id = " +
                                std::to_string(b.rasterband_id)).c_str());
  };
  auto definitions = [&](int32_t raster_id) {
    return listed({.table = "editor1.vyr_bnd_" + n,
                   .columns = {"name", "eminx", "emaxy", "band_width", "band_height", "band_types"},
                   .where = "raster_id = " + std::to_string(raster_id),
                   .order = "sequence_nbr",
                   .user = "editor1"});
  };
  // Every stored tile's bytes, in key order.
  auto tiles = [&] {
    return listed({.table = "editor1.vyr_blk_" + n,
                   .columns = {"hex(block_data)"},
                   .order = "rasterband_id, rrd_factor, row_nbr, col_nbr",
                   .row_sep = "",
                   .user = "editor1"});
  };
  auto text = [](const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); };
  const QO_RASTERBAND &b1 = stored[0], &b2 = stored[1];
  const std::string defined = definitions(b1.raster_id), other_defined = definitions(other[0].raster_id);
  const std::string tiles_were = tiles();
  const int32_t flags1 = flags_of(b1), flags2 = flags_of(b2);
  constexpr int32_t kObjectFlagBits = 0x400 | 0x1000000 | 0x2000000 | 0x4000000 | 0x8000;
  ASSERT_EQ(0, flags1 & kObjectFlagBits);
  ASSERT_EQ(0, flags2 & kObjectFlagBits);

  {
    // Refusals first: nothing may change.
    Objects o;
    o.present[0] = true, o.objects[0] = "five";
    o.statistics = {serialized(3, 4)};
    EXPECT_EQ(QO_INVALID_PARAM_VALUE, update(1, 0x10 | 4, o)) << "a statistics entry for one of two bands";
    o.statistics.clear();
    EXPECT_EQ(QO_NO_ROWS_UPDATED, update(99, 0x10, o)) << "no such row";
    EXPECT_EQ(flags1, flags_of(b1));
    EXPECT_EQ("", band_object(c, column_id, b1.rasterband_id, 5));
  }

  const std::vector<unsigned char> given1 = serialized(3, 4), given2 = serialized(2, 3);
  {
    SCOPED_TRACE("objects of kinds 5, 7 and 8, statistics as given");
    Objects o;
    o.present[0] = true, o.objects[0] = std::string("five\0five", 9);
    o.present[1] = true, o.objects[1] = "seven";
    o.present[2] = true, o.objects[2] = "eight";
    o.present[3] = true, o.objects[3] = "nine, not named";
    o.statistics = {given1, given2};
    ASSERT_EQ(0, update(1, 0x10 | 0x20 | 0x40 | 4, o)) << stream_error(c, stream);
    EXPECT_EQ(flags1 | 0x400 | 0x1000000 | 0x2000000 | 0x8000, flags_of(b1));
    EXPECT_EQ(flags2 | 0x8000, flags_of(b2)) << "the objects go to the first band alone";
    EXPECT_EQ(std::string("five\0five", 9), band_object(c, column_id, b1.rasterband_id, 5));
    EXPECT_EQ("seven", band_object(c, column_id, b1.rasterband_id, 7));
    EXPECT_EQ("eight", band_object(c, column_id, b1.rasterband_id, 8));
    EXPECT_EQ("", band_object(c, column_id, b1.rasterband_id, 9)) << "its mask bit is clear";
    EXPECT_EQ("", band_object(c, column_id, b2.rasterband_id, 5));
    EXPECT_EQ(text(given1), band_object(c, column_id, b1.rasterband_id, 2));
    EXPECT_EQ(text(given2), band_object(c, column_id, b2.rasterband_id, 2));
  }
  {
    SCOPED_TRACE("kind 8 named and left out, kind 9 named");
    Objects o;
    o.present[0] = true, o.objects[0] = "five again, not named";
    o.present[3] = true, o.objects[3] = "nine";
    ASSERT_EQ(0, update(1, 0x40 | 0x80, o)) << stream_error(c, stream);
    EXPECT_EQ(flags1 | 0x400 | 0x1000000 | 0x4000000 | 0x8000, flags_of(b1));
    EXPECT_EQ(std::string("five\0five", 9), band_object(c, column_id, b1.rasterband_id, 5));
    EXPECT_EQ("seven", band_object(c, column_id, b1.rasterband_id, 7));
    EXPECT_EQ("nine", band_object(c, column_id, b1.rasterband_id, 9));
  }
  {
    SCOPED_TRACE("statistics computed for the band that asks, the other keeping its own");
    Objects o;
    o.statistics = {serialized(2, 1), serialized(0, 0)};
    ASSERT_EQ(0, update(1, 1, o)) << stream_error(c, stream);
    EXPECT_EQ(flags1 | 0x400 | 0x1000000 | 0x4000000 | 0x8000, flags_of(b1));
    EXPECT_EQ(flags2 | 0x8000, flags_of(b2));
    const std::string computed = band_object(c, column_id, b1.rasterband_id, 2);
    QoStatistics got;
    ASSERT_EQ(0, got.deserialize(reinterpret_cast<const unsigned char*>(computed.data()), computed.size())) << computed;
    const std::vector<unsigned char> px = band_pixels(0);
    EXPECT_EQ(int64_t(px.size()), got.getPixelCount());
    EXPECT_EQ(*std::min_element(px.begin(), px.end()), got.getMin());
    EXPECT_EQ(*std::max_element(px.begin(), px.end()), got.getMax());
    EXPECT_EQ(text(given2), band_object(c, column_id, b2.rasterband_id, 2)) << "the band asking for none";
  }
  {
    SCOPED_TRACE("every band asking for none");
    Objects o;
    o.statistics = {serialized(0, 0), serialized(0, 0)};
    ASSERT_EQ(0, update(1, 1, o)) << stream_error(c, stream);
    EXPECT_EQ(flags1 | 0x400 | 0x1000000 | 0x4000000, flags_of(b1));
    EXPECT_EQ(flags2, flags_of(b2));
  }
  {
    SCOPED_TRACE("an interleaved raster");
    Objects o;
    o.statistics = {given2, given1};
    ASSERT_EQ(0, update(1, 4, o, 1 << 5)) << stream_error(c, stream);
    EXPECT_EQ(flags1 | 0x400 | 0x1000000 | 0x4000000 | 0x8000, flags_of(b1));
    EXPECT_EQ(text(given2), band_object(c, column_id, b1.rasterband_id, 2));
    EXPECT_EQ(flags2, flags_of(b2));
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ(defined, definitions(b1.raster_id));
  EXPECT_EQ(other_defined, definitions(other[0].raster_id)) << "the other raster's bands";
  EXPECT_EQ(flags_of(other[0]), flags1) << "the other raster's first band";
  EXPECT_EQ(tiles_were, tiles()) << "no tile is written";
}

// Inside the user's transaction the pyramid's tiles are encoded and written as they are
// built, on the request thread: the same pyramid; the user's rollback takes the raster
// back, the commit keeps it.
TEST_F(VYR_ON_BED(RasterRows), InsideTheUsersTransactionThePyramidIsWrittenAsItIsBuilt) {
  namespace vc = vyr::client;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  vc::EditColumns cols;
  const int32_t column_id = column_and_insert_stream(c, false, created, &cols);
  std::map<int32_t, std::vector<QO_RASTERBAND>> rows;
  for (int32_t row : {1, 2}) {
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    std::vector<QO_RASTERBAND> bands;
    ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, row, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                     &bands))
        << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(row == 1 ? SVR_REQ_TRANS_USER_COMMIT : SVR_REQ_TRANS_USER_ROLLBACK));
    rows[row] = bands;
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  EXPECT_EQ("1", listed({.table = "editor1.images", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));
  for (const QO_RASTERBAND& b : rows[2]) EXPECT_TRUE(stored_tiles(column_id, b.rasterband_id).empty()) << "rolled back";
  for (const QO_RASTERBAND& b : rows[1]) {
    const auto stored = stored_tiles(column_id, b.rasterband_id);
    ASSERT_EQ(size_t(16 + 4 + 1), stored.size());
    ExpectedPyramid expected(b);
    const RasterTileShape shape = RasterTileShape::ofBand(b);
    for (auto& [key, bytes] : stored) {
      if (std::get<0>(key) != 0) continue;
      ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, bytes.data(), bytes.size(),
                                       &expected.tiles[key].pixels));
    }
    ASSERT_EQ(0, expected.build(0));
    for (auto& [key, tile] : expected.tiles) {
      if (std::get<0>(key) == 0) continue;
      std::vector<unsigned char> px;
      ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, shape, stored.at(key).data(), stored.at(key).size(), &px));
      EXPECT_EQ(tile.pixels, px) << "level " << std::get<0>(key);
    }
  }
}

// A raster column kept as ST_Raster values in its rows: the bed makes the DBMS's type
// (where its library is not part of this system, a stand-in of the same form) and turns
// the server's column into one of it; the value a row keeps is the back-end's own format
// (the bed's st_raster_value_hex). A back-end that keeps rasters in the column's side
// tables only refuses a column asked to keep them in ST_Raster values (its own answer):
// there the case checks that refusal, which leaves the table without a raster column.
class VYR_ON_BED(StRasterRows) : public VYR_ON_BED(RasterRows) {
 protected:
  VYR_ON_BED(StRasterRows)() { need({"DB_stream_execute_update_state", "DB_stream_query_raster_id"}); }

  static int32_t st_raster_refusal() { return answer_of("raster column kept in ST_Raster values", 0); }

  // The type exists before a session looks its id up.
  void SetUp() override {
    VYR_ON_BED(RasterRows)::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (st_raster_refusal() != 0) return;
    ASSERT_EQ("", bed().make_st_raster_type("editor1"));
  }
  // editor1.images with its column img made through the server, then turned into a column
  // of ST_Raster storage; the column's id. A connection opened afterwards reads it so.
  // 0 where the back-end refuses such a column: the refusal is checked, and the case ends.
  int32_t st_raster_column() {
    ThreadServer s;
    start_as(s, "editor1");
    Client c(s.client());
    if (const int32_t refused = st_raster_refusal()) {
      EXPECT_EQ("", as_editor1("CREATE TABLE editor1.images (objectid integer NOT NULL, name varchar(20))"));
      register_plain(c, u"images");
      QO_RASTERCOLUMN record = column_record(u"images", u"img");
      record.rastercolumn_mask |= QO_RASTERCOLUMN_STORAGE_MASK;  // ST_Raster values
      EXPECT_EQ(refused, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, record));
      EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_raster_columns WHERE table_name = 'images'"))
          << "no raster column recorded";
      DB_REGINFO reg{};
      EXPECT_EQ(0, c.registration_get_by_name(u"images", &reg));
      EXPECT_EQ(0, reg.object_flags & DB_REG_RASTER) << "the registration names no raster column";
      std::string columns = bed().table_columns("editor1", "images");
      for (char& ch : columns) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ("objectid,name", columns) << "the table gets no raster column";
      return 0;
    }
    const int32_t column_id = make_column(c);
    EXPECT_EQ("", bed().to_st_raster_column("editor1.images", "img", column_id));
    return column_id;
  }
  // The row's value as the table keeps it, in hex ("null" for none).
  std::string stored_value(int32_t row, const std::string& table = "editor1.images",
                           const std::string& condition = "") {
    const std::string hex = listed({.table = table, .columns = {"hex(img)"},
                                    .where = "objectid = " + std::to_string(row) + condition, .user = "editor1"});
    return hex.empty() ? "null" : hex;
  }
  // A query of editor1.images on `stream` (objectid, img), in objectid order, whose column
  // information names raster column `column_id`: each row's raster id ("null" for none)
  // by its objectid into *got; "" or the failure.
  static std::string queried_rasters(Client& c, int32_t stream, int32_t column_id,
                                     std::map<int32_t, std::string>* got) {
    namespace vc = vyr::client;
    const VYRWCHAR* tables[] = {u"images"};
    const VYRWCHAR* columns[] = {u"objectid", u"img"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.postfix = u"ORDER BY objectid";
    vc::ColumnInfo info;
    if (int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info))
      return "query code " + std::to_string(rc) + " " + stream_error(c, stream);
    if (info.defs.size() != 2 || info.defs[1].type != DB_CT_RASTER) return "the second column is no raster column";
    if (info.raster_ids != std::vector<int32_t>{column_id}) return "the column information names no raster column";
    if (int32_t rc = vc::stream_execute(c, stream)) return "execute code " + std::to_string(rc) + " " + stream_error(c, stream);
    BufferedRows r(c, info.defs);
    for (int guard = 0; guard < 100; ++guard) {
      vc::FetchedBuffer f;
      if (int32_t rc = r.fetch(c, stream, &f)) return "fetch code " + std::to_string(rc);
      if (f.error) return "row code " + std::to_string(f.error) + " " + stream_error(c, stream);
      while (r.next_row())
        (*got)[*static_cast<int32_t*>(r.values[0])] =
            r.ind[1] == DB_IND_NULL ? "null" : std::to_string(*static_cast<int32_t*>(r.values[1]));
      if (f.last) break;
    }
    return "";
  }
  static std::string value_hex(int32_t kind, int32_t column_id, const std::vector<QO_RASTERBAND>& bands) {
    return bed().st_raster_value_hex(kind, column_id, bands);
  }

  // A new raster value of a row being updated on the stream (the update's row already
  // sent): its bands, every level-0 tile, and the request's code.
  static int32_t raster_update(Client& c, int32_t column_id, const QO_RASTERATTRIBUTE& a,
                               std::vector<QO_RASTERBAND>* bands) {
    const int32_t count = raster_value_send(c, column_id, a, bands);
    if (count != a.band_count) return raster_value_failed(c, count);
    if (send_tiles(c, true, whole_raster(*bands, QO_RASTER_COMPRESSION_DEFLATE)) != 0) return QO_NET_FAILURE;
    int32_t answer = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &answer) != 0 ? QO_NET_FAILURE : answer;
  }
};

// Rows inserted, one by one and buffered, and updated by condition and by id: each row
// keeps the value of its raster's bands as the server made them. A buffered row names only
// a raster id, which gives no value: refused, and nothing of it is written.
TEST_F(VYR_ON_BED(StRasterRows), InsertsAndUpdatesWriteTheRowsValue) {
  namespace vc = vyr::client;
  const int32_t column_id = st_raster_column();
  if (column_id == 0) return;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"images", {u"objectid", u"img"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(DB_CT_RASTER, cols.defs[1].type);
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(0, insert_whole_raster(c, stream, cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &bands))
      << stream_error(c, stream);
  ASSERT_EQ(size_t(kBands), bands.size());
  EXPECT_EQ(value_hex(-1, column_id, bands), stored_value(1));
  EXPECT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(2), vc::EditValue::null_value()}))
      << "a row without a raster";
  EXPECT_EQ("null", stored_value(2));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
  ASSERT_EQ(0, vc::stream_set_buffering(c, created[0], 1));
  EXPECT_EQ(0, vc::stream_flush(c, created[0], true, cols.defs, {{vc::EditValue::of(3), vc::EditValue::null_value()}}))
      << stream_error(c, created[0]);
  // A buffer carries a raster cell as its raster id's 4 bytes.
  std::vector<uint8_t> raster_id(4);
  std::memcpy(raster_id.data(), &bands[0].raster_id, 4);
  EXPECT_EQ(answer_of("buffered raster id of an ST_Raster column", QO_FUNCTION_NOT_SUPPORTED),
            vc::stream_flush(c, created[0], true, cols.defs, {{vc::EditValue::of(4), vc::EditValue::of_bytes(raster_id)}}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  EXPECT_EQ("1,2,3", listed({.table = "editor1.images", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));

  // By condition: two new bands of the row's raster.
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns ucols;
  ASSERT_EQ(0, vc::stream_update_table(c, created[0], u"images", {u"img"}, u"objectid = 1", &ucols))
      << stream_error(c, created[0]);
  ASSERT_EQ(0, vc::stream_execute_update_send(c, created[0], true, {}, ucols.defs, {vc::EditValue::of(0)}));
  QO_RASTERATTRIBUTE two = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  two.band_count = 2;
  std::vector<QO_RASTERBAND> updated;
  ASSERT_EQ(0, raster_update(c, column_id, two, &updated)) << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  EXPECT_EQ(bands[0].raster_id, updated[0].raster_id) << "the row's raster";
  EXPECT_NE(bands[0].rasterband_id, updated[0].rasterband_id);
  EXPECT_EQ(value_hex(-1, column_id, updated), stored_value(1));
  // The old bands came with the row's value: their tiles went with them.
  for (const QO_RASTERBAND& b : bands)
    EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id) +
                              " WHERE rasterband_id = " + std::to_string(b.rasterband_id)))
        << "band " << b.rasterband_id;
  for (const QO_RASTERBAND& b : updated)
    EXPECT_NE("0", as_editor1("SELECT count(*) FROM editor1.vyr_blk_" + std::to_string(column_id) +
                              " WHERE rasterband_id = " + std::to_string(b.rasterband_id)))
        << "band " << b.rasterband_id;

  // By id: the row without a raster gets one.
  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, created[0], u"images", {u"img"}, &cols)) << stream_error(c, created[0]);
  ASSERT_EQ(0, vc::stream_update_row_send(c, created[0], cols.defs, {vc::EditValue::of(0), vc::EditValue::of(2)}));
  std::vector<QO_RASTERBAND> given;
  ASSERT_EQ(0, raster_update(c, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0), &given))
      << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  EXPECT_NE(bands[0].raster_id, given[0].raster_id) << "a raster of its own";
  EXPECT_EQ(value_hex(-1, column_id, given), stored_value(2));
  EXPECT_EQ(value_hex(-1, column_id, updated), stored_value(1)) << "the other row keeps its value";
}

// A query of the table hands out each row's raster as the id its value carries; a row
// without a raster comes back NULL.
TEST_F(VYR_ON_BED(StRasterRows), AQueryReadsTheRasterIdOutOfTheRowsValue) {
  namespace vc = vyr::client;
  const int32_t column_id = st_raster_column();
  if (column_id == 0) return;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
  std::vector<QO_RASTERBAND> first, second;
  for (auto [row, bands] : {std::pair{1, &first}, std::pair{3, &second}})
    ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, row, column_id,
                                     attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0), bands))
        << stream_error(c, created[0]);
  ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, {vc::EditValue::of(2), vc::EditValue::null_value()}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_NE(first[0].raster_id, second[0].raster_id);

  ASSERT_EQ(0, c.stream_create(created));
  std::map<int32_t, std::string> got;
  ASSERT_EQ("", queried_rasters(c, created[0], column_id, &got));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  const std::map<int32_t, std::string> want = {
      {1, std::to_string(first[0].raster_id)}, {2, "null"}, {3, std::to_string(second[0].raster_id)}};
  EXPECT_EQ(want, got);
}

// The tiles of a queried row's raster come from the bands its value names: after two rows
// are read on the query stream, the first row's raster hands back its level-0 tiles byte
// for byte (bytes a length prefix, a text's end or a sign bit could spoil among them),
// every band or the one band a constraint names by its number.
TEST_F(VYR_ON_BED(StRasterRows), AQueriedRowsTilesComeBackByteForByte) {
  namespace vc = vyr::client;
  const int32_t column_id = st_raster_column();
  if (column_id == 0) return;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
  std::vector<QO_RASTERBAND> bands, other;
  ASSERT_EQ(kBands, begin_row(c, created[0], cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_NONE, 0), &bands))
      << stream_error(c, created[0]);
  std::vector<SentTile> tiles = whole_raster(bands, QO_RASTER_COMPRESSION_NONE);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const unsigned char spoilers[] = {0x00, 0xff, 0x80, 0x0a, 0x0d, 0x27, 0x5c, 0x01};
    for (size_t j = 0; j < tiles[i].bytes.size(); ++j) tiles[i].bytes[j] = spoilers[(i + j) % sizeof spoilers];
  }
  ASSERT_EQ(0, send_tiles(c, true, tiles));
  int32_t answer = QO_NET_FAILURE;
  ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
  ASSERT_EQ(0, answer) << stream_error(c, created[0]);
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 2, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &other))
      << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  std::map<int32_t, std::string> read;
  ASSERT_EQ("", queried_rasters(c, stream, column_id, &read));
  ASSERT_EQ((std::map<int32_t, std::string>{{1, std::to_string(bands[0].raster_id)},
                                            {2, std::to_string(other[0].raster_id)}}),
            read)
      << "each row's raster";

  QO_RASTERCONSTRAINT every{};
  every.level = 0;
  every.has_window = 1;
  const int32_t whole[4] = {0, 0, kSide / kBlock - 1, kSide / kBlock - 1};
  std::memcpy(every.window, whole, sizeof every.window);
  every.order = 1;
  std::vector<QueriedTile> got;
  int32_t buffers = 0;
  ASSERT_EQ(0, query_tiles(c, stream, bands[0].raster_id, every, 65536, &got, &buffers)) << stream_error(c, stream);
  ASSERT_EQ(tiles.size(), got.size());
  for (const SentTile& t : tiles) {
    const auto found = std::find_if(got.begin(), got.end(), [&t](const QueriedTile& q) {
      return q.band == t.band && q.row == t.row && q.col == t.col;
    });
    ASSERT_NE(got.end(), found) << "tile " << t.band << " " << t.row << " " << t.col;
    EXPECT_EQ(0, found->level);
    EXPECT_EQ(t.bytes, found->bytes) << "tile " << t.band << " " << t.row << " " << t.col;
  }
  // Band 2 alone, by its number.
  int32_t second[] = {2};
  QO_RASTERCONSTRAINT one = every;
  one.band_count = 1;
  one.bands = second;
  got.clear();
  ASSERT_EQ(0, query_tiles(c, stream, bands[0].raster_id, one, 65536, &got, &buffers)) << stream_error(c, stream);
  ASSERT_EQ(size_t((kSide / kBlock) * (kSide / kBlock)), got.size());
  for (const QueriedTile& q : got) EXPECT_EQ(bands[1].rasterband_id, q.band);
  // A band number the raster does not have gives no tiles: refused, or left out where the
  // back-end leaves out the bands it does not find (never left unbound).
  int32_t missing[] = {kBands + 1};
  QO_RASTERCONSTRAINT none = every;
  none.band_count = 1;
  none.bands = missing;
  got.clear();
  EXPECT_EQ(answer_of("tile query of a band number an ST_Raster value lacks", QO_INVALID_PARAM_VALUE),
            query_tiles(c, stream, bands[0].raster_id, none, 65536, &got, &buffers));
  EXPECT_TRUE(got.empty());
  // The second row's raster, read on the stream too, gives its tiles all the same.
  got.clear();
  ASSERT_EQ(0, query_tiles(c, stream, other[0].raster_id, every, 65536, &got, &buffers)) << stream_error(c, stream);
  EXPECT_EQ(size_t(kBands * (kSide / kBlock) * (kSide / kBlock)), got.size());
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Updates in a version's state: a base row takes its new version into the adds table
// with a value marked as such, the base row keeps its own; a second update of the row,
// now the state's own, changes that version in place.
TEST_F(VYR_ON_BED(StRasterRows), UpdatesInAStateWriteTheNewVersionsValue) {
  namespace vc = vyr::client;
  const int32_t column_id = st_raster_column();
  if (column_id == 0) return;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
  std::vector<QO_RASTERBAND> bands;
  ASSERT_EQ(0, insert_whole_raster(c, created[0], cols, 1, column_id, attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0),
                                   &bands))
      << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  const std::string base = stored_value(1);
  ASSERT_EQ(value_hex(-1, column_id, bands), base);

  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"images", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));
  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(c, &state));
  const std::string adds = "editor1.a" + std::to_string(reg.registration_id);
  const std::string in_state = " AND vyr_state_id = " + std::to_string(state);

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  QO_RASTERATTRIBUTE two = attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
  two.band_count = 2;
  std::vector<QO_RASTERBAND> copied, again;
  for (std::vector<QO_RASTERBAND>* out : {&copied, &again}) {
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"images", {u"img"}, &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_update_row_send(c, stream, cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}));
    const QO_RASTERATTRIBUTE a = out == &copied ? two : attribute_of(QO_RASTER_COMPRESSION_DEFLATE, 0);
    ASSERT_EQ(0, raster_update(c, column_id, a, out)) << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
    if (out == &copied) {
      EXPECT_EQ(value_hex(0, column_id, copied), stored_value(1, adds, in_state)) << "the row's new version";
      EXPECT_EQ(base, stored_value(1)) << "the base row is untouched";
    }
  }
  EXPECT_EQ(bands[0].raster_id, again[0].raster_id);
  EXPECT_EQ(value_hex(answer_of("write mark of a row's version changed in place in its state", -1), column_id, again),
            stored_value(1, adds, in_state))
      << "changed in place";
  EXPECT_EQ("1", listed({.table = adds, .columns = {"objectid"}, .user = "editor1"}))
      << "one version of the row in the state";
  EXPECT_EQ(base, stored_value(1));
}

}  // namespace
