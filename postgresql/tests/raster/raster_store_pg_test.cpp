// Raster columns on the real server: a column verified, registered and given its side
// tables; a two-band raster with a pyramid level written through the exports and its
// tiles read back byte for byte by level and window; auxiliary objects; saved and
// restored pyramids; rows deleted (the trigger marks the raster, the orphan scan removes
// it); a raster column of a multiversioned table; the refusals of the checks; and a query
// stream's tile queries of its fetched row, conflict tiles and an update's raster id.
#include <cstring>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "raster_update_stream.h"
#include "statement/pg_names.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "raster_store/pg_raster_stream.h"
#include "tables/pg_table_util.h"
#include "vyr/backend_api.h"

namespace vyr::pg::testing {
namespace {

constexpr int32_t kColumnId = 5;
constexpr int32_t kRegistrationId = 7;

using Bytes = std::vector<unsigned char>;

// The tile a band, level, row and column gets: distinct bytes, lengths that differ.
Bytes tile_bytes(int32_t band, int32_t level, int32_t row, int32_t col) {
  Bytes b(size_t(20 + 3 * row + col + level), 0);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(band * 31 + level * 7 + row * 5 + col + i);
  return b;
}

DB_REGINFO registration_of(const char* table, int32_t flags) {
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = kRegistrationId;
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, table);
  r.object_flags = flags;
  return r;
}

int32_t registration_hook(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = registration_of("images", 0x40);
  return 0;
}

class RasterStore : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.images (objectid integer, name text)"), "");
    std::string pw = editor_password();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", pw.c_str());
    ed_->get()->open.system_tables = 1;
    db_instance_set_session_user(ed_->get(), u"editor1");
    inst_ = ed_->get();
  }

  QO_RASTERCOLUMN column_record(const char* table, const char* column) {
    QO_RASTERCOLUMN c = {};
    std::memcpy(c.tag, "RaC", 4);
    c.rastercolumn_id = kColumnId;
    wcopy_utf8(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
    wcopy_utf8(c.column_name, QO_RASTERCOLUMN_NAME_LEN, column);
    wcopy_utf8(c.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, "aerial photographs");
    c.minimum_id = 1;
    return c;
  }

  // Verified, registered, side tables made and the user table altered, committed.
  QO_RASTERCOLUMN make_column(int32_t registration_flags = 0x40) {
    QO_RASTERCOLUMN c = column_record("editor1.images", "img");
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &c), 0);
    EXPECT_EQ(give_drawn_id(db_->name(), "editor1", 7, c.rastercolumn_id), "");
    EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &c), 0);
    EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &c), 0);
    DB_REGINFO reg = registration_of("images", registration_flags);
    EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &c, &reg), 0);
    EXPECT_EQ(DB_trans_def_commit(inst_), 0);
    return c;
  }

  QO_RASTERBAND band_record(int32_t band_id, int32_t sequence, int32_t raster_id) {
    QO_RASTERBAND b = {};
    std::memcpy(b.tag, "RbD", 4);
    b.rasterband_id = band_id;
    b.sequence_nbr = sequence;
    b.raster_id = raster_id;
    b.rastercolumn_id = kColumnId;
    b.band_width = 8, b.band_height = 8;  // 2 x 2 tiles of 4 x 4 at level 0, one at level 1
    b.block_width = 4, b.block_height = 4;
    b.band_flags = 1 << QO_RASTERBAND_MAX_LEVEL_SHIFT;
    b.band_types = 0x0801;
    b.eminx = 0, b.eminy = 0, b.emaxx = 80, b.emaxy = 80;
    wcopy_utf8(b.name, QO_RASTERBAND_NAME_LEN, sequence == 1 ? "red" : "green");
    return b;
  }

  // Raster 1 with bands 11 and 12 and every tile of both levels, through a stream.
  void write_raster() {
    QO_RASTER raster = {};
    raster.raster_id = 1;
    raster.rastercolumn_id = kColumnId;
    wcopy_utf8(raster.description, QO_RASTER_DESCRIPTION_LEN, "north sheet");
    ASSERT_EQ(DB_raster_def_insert(inst_, &raster), 0);
    for (int32_t band = 11; band <= 12; ++band) {
      QO_RASTERBAND b = band_record(band, band - 10, 1);
      ASSERT_EQ(DB_rasterband_def_insert(inst_, &b), 0);
    }
    ASSERT_EQ(editor_sql("INSERT INTO editor1.images (objectid, name, img) VALUES (1, 'north', 1)"), 0);
    DB_STREAM* s = open_stream();
    ASSERT_NE(s, nullptr);
    for (int32_t band = 11; band <= 12; ++band)
      for (int32_t level = 0; level <= 1; ++level)
        for (int32_t row = 0; row <= (level ? 0 : 1); ++row)
          for (int32_t col = 0; col <= (level ? 0 : 1); ++col) {
            Bytes t = tile_bytes(band, level, row, col);
            Bytes slot(4 + t.size());
            std::memcpy(slot.data() + 4, t.data(), t.size());
            ASSERT_EQ(DB_execute_insert_tile(s, 7, band, level, row, col, slot.data(), int32_t(t.size())), 0);
          }
    EXPECT_EQ(DB_execute_insert_tile(s, 7, 0, 0, 0, 0, nullptr, 0), 0);  // commits what is pending
    close_stream(s);
  }

  // Runs a statement as the editor on the engine's own connection and commits it.
  int editor_sql(const std::string& sql) {
    PgThrowingStatement cur(inst_);
    try {
      cur.executeQuery(sql.c_str());
    } catch (const VyrPGError& e) {
      ADD_FAILURE() << sql << ": " << e.error.message;
      return e.code;
    }
    return DB_trans_def_commit(inst_);
  }

  DB_STREAM* open_stream() {
    inst_->common.hooks.registration_by_name_hook = registration_hook;
    DB_STREAM* s = nullptr;
    if (DB_stream_init(&s, inst_, nullptr, nullptr) != 0) return nullptr;
    const VYRWCHAR* columns[] = {u"objectid", u"img"};
    const VYRWCHAR* tables[] = {u"editor1.images"};
    EXPECT_EQ(db_stream_find_raster_column(s, 2, columns, 1, tables, 2), 0);
    return s;
  }
  void close_stream(DB_STREAM* s) {
    DB_stream_close(s, 1, 1);
    DB_stream_free(s);
    std::free(s);
  }

  struct Tile {
    int32_t row, col;
    Bytes data;
    bool operator==(const Tile& o) const { return row == o.row && col == o.col && data == o.data; }
  };
  // Every tile of one band and level in a window; the last code (-4 at a clean end).
  std::vector<Tile> read_tiles(DB_STREAM* s, int32_t band, int32_t level, QO_TILE_WINDOW w, int* last) {
    std::vector<Tile> out;
    *last = DB_stream_query_pixel_data(s, nullptr, band, level, &w, 0, 0, 64, nullptr, 0);
    if (*last != 0) return out;
    QO_PIXELBLOCK_DATA block;
    while ((*last = DB_stream_next_pixel_data(s, &block)) == 0)
      out.push_back({block.row, block.column, Bytes(block.data, block.data + block.length)});
    return out;
  }
  std::vector<Tile> expected(int32_t band, int32_t level, QO_TILE_WINDOW w) {
    std::vector<Tile> out;
    for (int32_t row = int32_t(w.min_row); row <= w.max_row; ++row)
      for (int32_t col = int32_t(w.min_col); col <= w.max_col; ++col) out.push_back({row, col, tile_bytes(band, level, row, col)});
    return out;
  }

  // From the editor's own plain connection: what another session of the owner sees.
  std::string ed(const std::string& sql) { return editor_->value(sql); }

  std::unique_ptr<Session> ed_;
  DB_INSTANCE* inst_ = nullptr;
};

TEST_F(RasterStore, ColumnIsVerifiedRegisteredAndGetsItsSideTables) {
  // The column's row goes only under an id its connection drew (not one another login
  // drew): refused with -25, no row written, the other login's draw kept.
  ASSERT_EQ(give_drawn_id(db_->name(), "editor2", 7, kColumnId), "");
  {
    QO_RASTERCOLUMN undrawn = column_record("editor1.images", "img");
    ASSERT_EQ(DB_rastercolumn_verify_table(inst_, &undrawn), 0);
    EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &undrawn), QO_NO_PERMISSIONS);
    EXPECT_EQ(DB_trans_def_commit(inst_), 0);
    EXPECT_EQ(q("SELECT (SELECT count(*) FROM vyr.vyr_raster_columns) || '|' || (SELECT string_agg(owner, ',') FROM "
                "vyr.vyr_id_draws WHERE id_type = 7)"),
              "0|editor2");
  }
  QO_RASTERCOLUMN c = make_column();
  // Verification filled owner and database, cut the table to its own name and chose
  // block-table storage, the column still to be added.
  EXPECT_EQ(std::u16string(c.owner), u"editor1");
  EXPECT_EQ(std::u16string(c.table_name), u"images");
  EXPECT_EQ(c.rastercolumn_mask, QO_RASTERCOLUMN_MAY_EXIST);
  EXPECT_EQ(ed("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables WHERE "
              "table_schema = 'editor1' AND table_name LIKE 'vyr\\_%\\_5'"),
            "vyr_aux_5,vyr_blk_5,vyr_bnd_5,vyr_ras_5");
  EXPECT_EQ(ed("SELECT data_type FROM information_schema.columns WHERE table_schema = 'editor1' AND table_name = "
              "'images' AND column_name = 'img'"),
            "integer");
  EXPECT_EQ(ed("SELECT indisunique FROM pg_index WHERE indexrelid = 'editor1.vyr_rix_5'::regclass"), "t");
  EXPECT_EQ(ed("SELECT count(*) FROM pg_trigger WHERE tgname = 'raster_layer_5'"), "1");

  // The lookups read the row back, by id and by name; an unknown column is -226.
  QO_RASTERCOLUMN by_id = {}, by_name = {};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, kColumnId, &by_id), 0);
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", u"IMG", nullptr, &by_name), 0);
  for (const QO_RASTERCOLUMN* r : {&by_id, &by_name}) {
    EXPECT_EQ(r->rastercolumn_id, kColumnId);
    EXPECT_EQ(std::u16string(r->column_name), u"img");
    EXPECT_EQ(std::u16string(r->description), u"aerial photographs");
    EXPECT_EQ(r->permissions, 30);
    EXPECT_EQ(r->coordref, nullptr);
  }
  QO_RASTERCOLUMN none = {};
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 99, &none), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"editor1.images", u"other", nullptr, &none),
            QO_NO_RASTER_COLUMN);
  QO_RASTERCOLUMN* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_rastercolumn_get_info_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].rastercolumn_id, kColumnId);
  std::free(list);

  // Renaming the table and dropping everything leaves no side table nor trigger function.
  EXPECT_EQ(DB_sp_rastercolumn_def_rename(inst_, kColumnId, u"Photos"), 0);
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &c), 0);
  EXPECT_EQ(DB_sp_rastercolumn_def_delete(inst_, kColumnId), 0);
  EXPECT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'editor1' AND table_name LIKE "
              "'vyr\\_%\\_5'"),
            "0");
  EXPECT_EQ(ed("SELECT count(*) FROM pg_proc WHERE proname = 'raster_layer_5_proc'"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_raster_columns"), "0");
}

// Each check refuses a record that would make a broken column, and nothing is written.
TEST_F(RasterStore, VerificationRefusals) {
  ASSERT_EQ(editor_sql("CREATE TABLE editor1.strict (objectid integer, img integer NOT NULL, pic text, "
                       "lbl integer)"),
            0);
  struct Case {
    const char* table;
    const char* column;
    const char* owner;
    int code;
  } cases[] = {
      {"editor2.images", "img", "", QO_NOT_OWNER},
      {"images", "img", "editor2", QO_NOT_OWNER},
      {"otherdb.editor1.images", "img", "", QO_INVALID_DATABASE},
      {"editor1.Img", "img", "", QO_TABLE_NAMED_LIKE_COLUMN},
      {"strict", "img", "", QO_COLUMN_NOT_NULLABLE},
      {"strict", "pic", "", QO_INVALID_COLUMN_KIND},
      {"strict", "lbl", "", 0},  // a nullable integer column is taken over
      {"images", "img", "", 0},
  };
  for (const Case& k : cases) {
    QO_RASTERCOLUMN c = column_record(k.table, k.column);
    wcopy_utf8(c.owner, QO_RASTERCOLUMN_NAME_LEN, k.owner);
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &c), k.code) << k.table << "." << k.column;
    if (k.code == 0) {
      EXPECT_EQ(c.rastercolumn_mask & QO_RASTERCOLUMN_MAY_EXIST,
                std::string(k.column) == "lbl" ? 0 : QO_RASTERCOLUMN_MAY_EXIST);
    }
  }
  // A raster row that is not there: -233, with the instance's extended error untouched.
  QO_RASTERCOLUMN c = make_column();
  (void)c;
  inst_->common.xerr.code = 0;
  QO_RASTER r = {};
  EXPECT_EQ(DB_raster_get_info_by_id(inst_, nullptr, kColumnId, 42, &r), QO_RASTER_ROW_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.code, 0);
  EXPECT_EQ(DB_raster_get_info_by_id(inst_, nullptr, kColumnId, 42, nullptr), QO_INVALID_POINTER);
  int32_t max_id = -1;
  EXPECT_EQ(DB_raster_get_max_id(inst_, kColumnId, &max_id), 0);
  EXPECT_EQ(max_id, 0);
  EXPECT_EQ(DB_rasterband_get_max_id(inst_, kColumnId, &max_id), 0);
  EXPECT_EQ(max_id, 0);
}

TEST_F(RasterStore, TilesComeBackByteForByteByLevelAndWindow) {
  make_column();
  write_raster();
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.vyr_blk_5"), "10");
  // The stored form: a little-endian length and the tile's bytes.
  EXPECT_EQ(ed("SELECT length(block_data) - get_byte(block_data, 0) FROM editor1.vyr_blk_5 WHERE rasterband_id = 11 "
              "AND rrd_factor = 0 AND row_nbr = 1 AND col_nbr = 1"),
            "4");

  DB_STREAM* s = open_stream();
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t band, level;
    QO_TILE_WINDOW window;
  } cases[] = {
      {11, 0, {0, 0, 1, 1}},  // the whole level
      {12, 0, {1, 0, 1, 1}},  // one column
      {12, 0, {1, 1, 1, 1}},  // one tile
      {11, 1, {0, 0, 0, 0}},  // the pyramid level
      {12, 1, {0, 0, 3, 3}},  // a window beyond the level holds only what is there
  };
  for (const Case& k : cases) {
    int last = 0;
    std::vector<Tile> got = read_tiles(s, k.band, k.level, k.window, &last);
    EXPECT_EQ(last, QO_NO_MORE_ROWS);
    QO_TILE_WINDOW clipped = k.window;
    if (k.level == 1) clipped.max_col = clipped.max_row = 0;
    EXPECT_TRUE(got == expected(k.band, k.level, clipped)) << "band " << k.band << " level " << k.level;
  }

  // Bands and raster rows as written.
  QO_RASTERBAND* bands = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_rasterband_get_info_list(inst_, kColumnId, 1, &bands, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bands[1].rasterband_id, 12);
  EXPECT_EQ(std::u16string(bands[1].name), u"green");
  EXPECT_EQ(bands[1].band_flags, 1 << QO_RASTERBAND_MAX_LEVEL_SHIFT);
  EXPECT_EQ(bands[1].emaxx, 80);
  EXPECT_GT(bands[1].cdate, 0);
  std::free(bands);
  QO_RASTER raster = {};
  ASSERT_EQ(DB_raster_get_info_by_id(inst_, nullptr, kColumnId, 1, &raster), 0);
  EXPECT_EQ(std::u16string(raster.description), u"north sheet");

  // A tile whose prefix claims one byte more than is there is refused, not cut.
  ASSERT_EQ(editor_sql("UPDATE editor1.vyr_blk_5 SET block_data = set_byte(block_data, 0, get_byte(block_data, 0) "
                       "+ 1) WHERE rasterband_id = 11 AND rrd_factor = 1"),
            0);
  int last = 0;
  read_tiles(s, 11, 1, QO_TILE_WINDOW{0, 0, 0, 0}, &last);
  EXPECT_EQ(last, QO_TILE_LENGTH_MISMATCH);
  close_stream(s);
}

TEST_F(RasterStore, PyramidSavedAndRestoredAndAuxiliaryObjects) {
  make_column();
  write_raster();
  QO_RASTERBAND band = band_record(11, 1, 1);
  const QO_TILE_WINDOW all = {0, 0, 1, 1};
  // Saving negates the band's tiles of both levels: readers no longer see them.
  ASSERT_EQ(DB_rasterband_save_pyramid(inst_, &band, &all, 0, 1), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.vyr_blk_5 WHERE rasterband_id = -11"), "5");
  DB_STREAM* s = open_stream();
  int last = 0;
  EXPECT_TRUE(read_tiles(s, 11, 0, all, &last).empty());
  // A new tile written over a saved one gives way to the saved copy on restore.
  Bytes slot(4 + 3, 9);
  ASSERT_EQ(DB_execute_insert_tile(s, 7, 11, 0, 0, 0, slot.data(), 3), 0);
  ASSERT_EQ(DB_execute_insert_tile(s, 7, 0, 0, 0, 0, nullptr, 0), 0);
  ASSERT_EQ(DB_rasterband_restore_tiles(inst_, &band, &all), 0);
  EXPECT_TRUE(read_tiles(s, 11, 0, all, &last) == expected(11, 0, all));
  ASSERT_EQ(DB_rasterband_restore_pyramid(inst_, &band, &all, 1, 1), 0);
  EXPECT_TRUE(read_tiles(s, 11, 1, all, &last) == expected(11, 1, QO_TILE_WINDOW{0, 0, 0, 0}));
  // Deleting the level-0 tiles of a window leaves the others.
  const QO_TILE_WINDOW first_row = {0, 0, 1, 0};
  ASSERT_EQ(DB_rasterband_delete_tiles(inst_, &band, &first_row), 0);
  EXPECT_TRUE(read_tiles(s, 11, 0, all, &last) == expected(11, 0, QO_TILE_WINDOW{0, 1, 1, 1}));
  close_stream(s);

  // Statistics and colour maps: one row per band and type, the second write wins.
  const unsigned char stats1[] = {1, 2, 3}, stats2[] = {4, 5, 6, 7};
  const unsigned char colormap[] = {0, 255, 0, 255};
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, kColumnId, 0, 11, 7, stats1, 3, 1), 0);
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, kColumnId, 0, 11, 7, stats2, 4, 1), 0);
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, kColumnId, 0, 11, 5, colormap, 4, 1), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.vyr_aux_5"), "2");
  struct Case {
    int32_t type;
    Bytes want;
  } cases[] = {{7, Bytes(stats2, stats2 + 4)}, {5, Bytes(colormap, colormap + 4)}, {9, Bytes()}};
  for (const Case& k : cases) {
    unsigned char* data = nullptr;
    int32_t length = -1;
    ASSERT_EQ(DB_rasterband_get_serialized_object(inst_, kColumnId, 0, 11, k.type, &data, &length), 0);
    EXPECT_EQ(Bytes(data, data + length), k.want) << "type " << k.type;
    std::free(data);
  }
}

TEST_F(RasterStore, DeletedRowLeavesAnOrphanForTheScan) {
  make_column();
  write_raster();
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, kColumnId, 0, 12, 5, reinterpret_cast<const unsigned char*>("cm"),
                                                2, 1),
            0);
  // Updating the band keeps its creation date and the row count.
  QO_RASTERBAND band = band_record(12, 2, 1);
  wcopy_utf8(band.name, QO_RASTERBAND_NAME_LEN, "near infrared");
  ASSERT_EQ(DB_rasterband_def_update(inst_, &band), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT name FROM editor1.vyr_bnd_5 WHERE rasterband_id = 12"), "near infrared");

  // The row goes; the trigger only marks its raster, which keeps its bands and tiles.
  ASSERT_EQ(editor_sql("DELETE FROM editor1.images WHERE objectid = 1"), 0);
  EXPECT_EQ(ed("SELECT raster_flags FROM editor1.vyr_ras_5 WHERE raster_id = 1"), "1");
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.vyr_blk_5"), "10");
  QO_RASTERCOLUMN c = {};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, kColumnId, &c), 0);
  ASSERT_EQ(DB_rastercolumn_delete_orphans(inst_, &c), 0);
  for (const char* table : {"vyr_ras_5", "vyr_bnd_5", "vyr_aux_5", "vyr_blk_5"})
    EXPECT_EQ(ed(std::string("SELECT count(*) FROM editor1.") + table), "0") << table;
}

TEST_F(RasterStore, ColumnOfMultiversionedTable) {
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
  ASSERT_EQ(db_make_adds_table_name(inst_, kRegistrationId, u"editor1", adds), 0);
  std::string adds_table = db_utf8(adds);
  ASSERT_EQ(editor_sql("CREATE TABLE " + adds_table + " (objectid integer, name text, state_id bigint)"), 0);
  make_column(0x40 | 8);
  EXPECT_EQ(ed("SELECT data_type FROM information_schema.columns WHERE table_schema = 'editor1' AND column_name = "
              "'img' AND table_name = '" + adds_table.substr(adds_table.find('.') + 1) + "'"),
            "integer");
  // Two versions of a row keep one raster id in the adds table: its index is not unique.
  EXPECT_EQ(ed("SELECT indisunique FROM pg_index WHERE indexrelid = 'editor1.vyr_rix_5_a'::regclass"), "f");
  ASSERT_EQ(editor_sql("INSERT INTO " + adds_table + " (objectid, img, state_id) VALUES (1, 3, 1), (1, 3, 2)"), 0);

  // Dropping the column takes it from both tables; a second drop answers -37.
  QO_RASTERCOLUMN c = {};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, kColumnId, &c), 0);
  DB_REGINFO reg = registration_of("images", 0x40 | 8);
  ASSERT_EQ(DB_rastercolumn_set_null(inst_, &c, &reg), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'editor1' AND column_name = 'img'"),
            "0");
  EXPECT_EQ(DB_rastercolumn_set_null(inst_, &c, &reg), QO_TABLE_NOEXIST);
}

// The tiles a tile query hands out, in its order, until its end (-4 expected).
struct QueriedTile {
  int32_t band, level, row, col, band_types, pixels;
  Bytes data;
  bool operator==(const QueriedTile& o) const {
    return band == o.band && level == o.level && row == o.row && col == o.col && band_types == o.band_types &&
           pixels == o.pixels && data == o.data;
  }
};

std::vector<QueriedTile> fetch_tiles(DB_STREAM* s, int32_t raster_id, int* last) {
  std::vector<QueriedTile> out;
  QO_RASTERTILE t;
  while ((*last = DB_stream_fetch_tile(s, raster_id, &t)) == 0)
    out.push_back({t.rasterband_id, t.level, t.row, t.column, t.band_types, t.pixels, Bytes(t.data, t.data + t.length)});
  return out;
}

// A constraint as the client library makes it: malloc'ed record and band list.
QO_RASTERCONSTRAINT* constraint_of(int32_t level, std::vector<int32_t> bands, const int32_t* window, int32_t order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->level = level;
  c->band_count = int32_t(bands.size());
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::malloc(bands.size() * sizeof(int32_t)));
    std::memcpy(c->bands, bands.data(), bands.size() * sizeof(int32_t));
  }
  if (window) {
    c->has_window = 1;
    std::memcpy(c->window, window, sizeof c->window);
  }
  c->order = order;
  return c;
}

class RasterQueries : public RasterStore {
 protected:
  // A query stream over the images table that selects the raster column; its one row read.
  DB_STREAM* query_row(int32_t* objectid, int32_t* img) {
    inst_->common.hooks.registration_by_name_hook = registration_hook;
    DB_STREAM* s = nullptr;
    if (DB_stream_init(&s, inst_, nullptr, nullptr) != 0) return nullptr;
    const VYRWCHAR* tables[] = {u"editor1.images"};
    const VYRWCHAR* columns[] = {u"objectid", u"img"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables;
    info.column_count = 2, info.columns = columns;
    info.where = u"objectid = 1";
    EXPECT_EQ(DB_stream_init_query_layer(s, &info, nullptr, nullptr, nullptr), 0);
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    EXPECT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    std::free(defs);
    EXPECT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), 0);
    void* values[2] = {objectid, img};
    int16_t ind[2] = {};
    EXPECT_EQ(DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr), 0);
    return s;
  }

  static QueriedTile stored(int32_t band, int32_t level, int32_t row, int32_t col, int32_t row_origin = 0,
                            int32_t col_origin = 0) {
    return {band, level, row - row_origin, col - col_origin, 0x0801, 16, tile_bytes(band, level, row, col)};
  }
};

TEST_F(RasterQueries, FetchedRowGivesItsTilesByLevelAndWindow) {
  make_column();
  write_raster();
  int32_t objectid = 0, img = 0;
  DB_STREAM* s = query_row(&objectid, &img);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(objectid, 1);
  ASSERT_EQ(img, 1) << "the row carries its raster's id";

  struct Case {
    const char* what;
    int32_t level;
    std::vector<int32_t> bands;
    bool windowed;
    int32_t window[4];  // first column, first row, last column, last row
    int32_t order, col_origin, row_origin;
    std::vector<QueriedTile> want;
  };
  const Case cases[] = {
      {"every band of level 0, rows first", 0, {}, false, {}, 1, 0, 0,
       {stored(11, 0, 0, 0), stored(12, 0, 0, 0), stored(11, 0, 0, 1), stored(12, 0, 0, 1), stored(11, 0, 1, 0),
        stored(12, 0, 1, 0), stored(11, 0, 1, 1), stored(12, 0, 1, 1)}},
      {"band 2 in column 1, bands first", 0, {2}, true, {1, 0, 1, 1}, 0, 0, 0,
       {stored(12, 0, 0, 1), stored(12, 0, 1, 1)}},
      {"both bands of level 1 named", 1, {1, 2}, false, {}, 0, 0, 0, {stored(11, 1, 0, 0), stored(12, 1, 0, 0)}},
      {"origins move what is handed out", 0, {1}, true, {0, 1, 1, 1}, 1, 1, 1,
       {stored(11, 0, 1, 0, 1, 1), stored(11, 0, 1, 1, 1, 1)}},
      {"a window outside the raster", 0, {1}, true, {5, 5, 6, 6}, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DB_stream_set_raster_constraint(s, constraint_of(c.level, c.bands, c.windowed ? c.window : nullptr, c.order),
                                              c.col_origin, c.row_origin, 64),
              0);
    ASSERT_EQ(DB_stream_init_raster_query(s), 0);
    int last = 0;
    EXPECT_EQ(fetch_tiles(s, img, &last), c.want);
    EXPECT_EQ(last, QO_NO_MORE_ROWS);
    // Past the end the query starts over.
    EXPECT_EQ(fetch_tiles(s, img, &last), c.want);
  }

  // Another raster id reads that raster: none here.
  int last = 0;
  EXPECT_TRUE(fetch_tiles(s, 2, &last).empty());
  EXPECT_EQ(last, QO_NO_MORE_ROWS);

  // A tile stored with a length prefix that does not match its bytes is refused.
  ASSERT_EQ(editor_sql("UPDATE editor1.vyr_blk_5 SET block_data = overlay(block_data placing '\\x65000000'::bytea "
                       "from 1 for 4) WHERE rasterband_id = 11 AND rrd_factor = 1"),
            0);
  ASSERT_EQ(DB_stream_set_raster_constraint(s, constraint_of(1, {1}, nullptr, 0), 0, 0, 64), 0);
  ASSERT_EQ(DB_stream_init_raster_query(s), 0);
  EXPECT_EQ(fetch_tiles(s, img, &last).size(), 0u);
  EXPECT_EQ(last, QO_TILE_LENGTH_MISMATCH);

  // A tile size above the stream's limit, and a stream without the raster column.
  s->rec.settings[9] = 32;
  ASSERT_EQ(DB_stream_set_raster_constraint(s, constraint_of(0, {}, nullptr, 0), 0, 0, 64), 0);
  EXPECT_EQ(DB_stream_init_raster_query(s), QO_ROW_TOO_LARGE);
  close_stream(s);
  DB_STREAM* plain = nullptr;
  ASSERT_EQ(DB_stream_init(&plain, inst_, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_init_raster_query(plain), QO_NO_RASTER_COLUMN);
  close_stream(plain);
}

TEST_F(RasterQueries, ConflictTileIsSetAsideForTheBandsRestore) {
  make_column();
  write_raster();
  int32_t objectid = 0, img = 0;
  DB_STREAM* s = query_row(&objectid, &img);
  ASSERT_NE(s, nullptr);
  QO_RASTERTILE conflict{};
  conflict.rasterband_id = 11, conflict.row = 1, conflict.column = 0;
  ASSERT_EQ(DB_stream_save_conflict_tile(s, &conflict), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT string_agg(rasterband_id || ':' || rrd_factor || ':' || row_nbr || ':' || col_nbr, ',') FROM "
               "editor1.vyr_blk_5 WHERE rasterband_id < 0"),
            "-11:0:1:0");
  // The tile query no longer returns it; the band's restore brings it back.
  ASSERT_EQ(DB_stream_set_raster_constraint(s, constraint_of(0, {1}, nullptr, 1), 0, 0, 64), 0);
  ASSERT_EQ(DB_stream_init_raster_query(s), 0);
  int last = 0;
  std::vector<QueriedTile> want = {stored(11, 0, 0, 0), stored(11, 0, 0, 1), stored(11, 0, 1, 1)};
  EXPECT_EQ(fetch_tiles(s, img, &last), want);
  QO_RASTERBAND band = band_record(11, 1, 1);
  QO_TILE_WINDOW all = {0, 0, 1, 1};
  ASSERT_EQ(DB_rasterband_restore_tiles(inst_, &band, &all), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(fetch_tiles(s, img, &last).size(), 4u);
  close_stream(s);
}

TEST_F(RasterQueries, RasterIdOfTheRowAnUpdateSelects) {
  make_column();
  write_raster();
  ASSERT_EQ(editor_sql("INSERT INTO editor1.images (objectid, name, img) VALUES (2, 'south', 2), (3, 'blank', NULL)"),
            0);
  DB_REGINFO reg = registration_of("images", 0x40);
  struct Case {
    const char16_t* where;
    int rc;
    int32_t raster_id;
  };
  const Case cases[] = {
      {u"objectid = 1", 0, 1},
      {u"WHERE name = 'south'", 0, 2},
      {u"objectid = 3", 0, 0},  // a row without raster
      {u"objectid = 99", QO_RASTER_NOEXIST, 0},
      {u"objectid < 3", QO_FUNCTION_NOT_SUPPORTED, 0},  // not one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(db_utf8(c.where));
    DB_STREAM* s = raster_update_stream(inst_, &reg, c.where);
    ASSERT_NE(s, nullptr);
    int32_t raster_id = -1, bands = -1;
    QO_RASTERBAND* list = reinterpret_cast<QO_RASTERBAND*>(&bands);
    EXPECT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, nullptr, nullptr, 0, &raster_id, &bands, &list), c.rc);
    EXPECT_EQ(raster_id, c.raster_id);
    EXPECT_EQ(bands, 0);
    EXPECT_EQ(list, nullptr);
    // The raster column itself answers the caller's row value without a statement.
    int64_t value = 7;
    EXPECT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, u"IMG", &value, 1, &raster_id, &bands, &list), 0);
    EXPECT_EQ(raster_id, 7);
    close_stream(s);
  }
  // A stream without an update set-up has no row to read.
  DB_STREAM* s = nullptr;
  ASSERT_EQ(DB_stream_init(&s, inst_, nullptr, nullptr), 0);
  int32_t raster_id = 0;
  EXPECT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, nullptr, nullptr, 0, &raster_id, nullptr, nullptr),
            QO_NOT_SET_UP);
  close_stream(s);
}

}  // namespace
}  // namespace vyr::pg::testing
