// A raster column of block tables converted to ST_Raster storage on the real server: the
// rasters' bands end up in the column's values, the tiles stay, the raster and band
// tables go; the refusals; the two kinds of interrupted conversion a later call resumes;
// the ST_Raster triggers and the grants on a column's side tables. The raster type's
// library is not part of this system: a domain over bytea named st_raster stands in for
// it, which is all a conversion needs of the type.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "editor_registry.h"
#include "raster_update_stream.h"
#include "raster_store/pg_raster_stream.h"
#include "registry/pg_registration.h"
#include "registry/pg_storage_migration.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"

namespace vyr::pg::testing {
namespace {

constexpr int32_t kMigColumnId = 5;
constexpr int32_t kMigRegistrationId = 7;

class RasterMigration : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.images (objectid integer, name text)"), "");
    ASSERT_EQ(editor_->value("CREATE DOMAIN editor1.st_raster AS bytea"), "");
    reg(kMigRegistrationId, "images", 0);
    for (const char* c : {"objectid", "name", "img"})
      ASSERT_EQ(editor_->value("SELECT vyr.VYR_column_registry_def_insert('" + db_->name() +
                               "', 'images', 'editor1', '" + c + "', 2, 4, 0, NULL, 0, NULL)"),
                "0");
    q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES ('RASTER_ST', "
      "'RASTER_STORAGE', 'ST_RASTER'), ('RASTER_BIN', 'RASTER_STORAGE', 'BINARY')");

    ed_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(ed_->ok());
    inst_ = ed_->get();
    inst_->open.system_tables = 1;
    db_instance_set_session_user(inst_, u"editor1");
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 12, inst_->vyr_id), "");
    db_backend_services_install(inst_);
    ASSERT_EQ(db_layer_cache_init(inst_, 0), 0);
    inst_->common.hooks.server_context = this;
    inst_->common.hooks.registration_by_name_hook = registration;
    inst_->common.hooks.column_defs_hook = column_defs;
    inst_->common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* l) { std::free(l); };
    ASSERT_EQ(db_instance_get_type_oids(inst_).code, 0);
    ASSERT_GT(inst_->oids.st_raster, 0);

    column_ = make_column();
    write_rasters();
  }
  void TearDown() override {
    db_layer_cache_free(inst_);
    ed_.reset();
    EditorRegistry::TearDown();
  }

  static int32_t registration(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
    return db_registry_get_by_name(static_cast<RasterMigration*>(ctx)->inst_, table, out);
  }
  // The server's column registry: the catalogue's rows of the images table.
  static int32_t column_defs(void* ctx, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
    auto* self = static_cast<RasterMigration*>(ctx);
    std::string names = self->registry_names();
    *count = 0;
    *out = static_cast<DB_COLUMN_REGINFO*>(std::calloc(8, sizeof(DB_COLUMN_REGINFO)));
    for (size_t at = 0; !names.empty() && at <= names.size() && *count < 8;) {
      size_t comma = names.find(',', at);
      std::string c = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      DB_COLUMN_REGINFO& e = (*out)[(*count)++];
      wcopy_utf8(e.database_name, DB_REGINFO_NAME_LEN, self->db_->name().c_str());
      wcopy_utf8(e.owner, DB_REGINFO_NAME_LEN, "editor1");
      wcopy_utf8(e.table_name, DB_REGINFO_TABLE_LEN, "images");
      wcopy_utf8(e.column_name, DB_COLREG_COLUMN_LEN, c.c_str());
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return 0;
  }
  std::string registry_names() {
    return q("SELECT string_agg(column_name, ',' ORDER BY column_name) FROM vyr.vyr_column_registry WHERE "
             "table_name = 'images'");
  }

  QO_RASTERCOLUMN make_column() {
    QO_RASTERCOLUMN c = {};
    std::memcpy(c.tag, "RaC", 4);
    c.rastercolumn_id = kMigColumnId;
    wcopy_utf8(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, "editor1.images");
    wcopy_utf8(c.column_name, QO_RASTERCOLUMN_NAME_LEN, "img");
    wcopy_utf8(c.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, "aerial photographs");
    c.minimum_id = 1;
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &c), 0);
    EXPECT_EQ(give_drawn_id(db_->name(), "editor1", 7, c.rastercolumn_id), "");
    EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &c), 0);
    EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &c), 0);
    DB_REGINFO reg{};
    EXPECT_EQ(db_registry_get_by_name(inst_, u"editor1.images", &reg), 0);
    EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &c, &reg), 0);
    EXPECT_EQ(DB_trans_def_commit(inst_), 0);
    return c;
  }

  // Raster 1 with bands 11 and 12 (row 1), raster 2 with band 21 (row 2), row 3 without
  // a raster; a tile per band.
  void write_rasters() {
    for (int32_t raster_id : {1, 2}) {
      QO_RASTER r = {};
      r.raster_id = raster_id;
      r.rastercolumn_id = kMigColumnId;
      ASSERT_EQ(DB_raster_def_insert(inst_, &r), 0);
    }
    for (int32_t band : {11, 12, 21}) {
      QO_RASTERBAND b = {};
      std::memcpy(b.tag, "RbD", 4);
      b.rasterband_id = band;
      b.sequence_nbr = band % 10;
      b.raster_id = band / 10;
      b.rastercolumn_id = kMigColumnId;
      b.band_width = 8 * band, b.band_height = 8, b.block_width = 4, b.block_height = 4;
      b.band_types = 0x0801;
      b.eminx = band, b.eminy = -band, b.emaxx = 80, b.emaxy = 80.5;
      b.block_origin_x = 0.25 * band;
      ASSERT_EQ(DB_rasterband_def_insert(inst_, &b), 0);
    }
    ASSERT_EQ(DB_trans_def_commit(inst_), 0);
    ASSERT_EQ(editor_->value("INSERT INTO editor1.images VALUES (1, 'north', 1), (2, 'south', 2), (3, 'none', NULL); "
                             "INSERT INTO editor1.vyr_blk_5 SELECT rasterband_id, 0, 0, 0, '\\x0100000007' FROM "
                             "editor1.vyr_bnd_5"),
              "");
  }

  int migrate(const char16_t* keyword, const char16_t* table = u"images") {
    return DB_rastercolumn_migrate_storage(inst_, table, u"img", keyword);
  }
  std::string ed(const std::string& sql) { return editor_->value(sql); }
  std::string column_type(const char* column) {
    return ed(std::string("SELECT coalesce(domain_name, data_type) FROM information_schema.columns WHERE "
                          "table_schema = 'editor1' AND table_name = 'images' AND column_name = '") +
              column + "'");
  }
  std::string side_tables() {
    return ed("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables WHERE "
              "table_schema = 'editor1' AND table_name LIKE 'vyr\\_%\\_5'");
  }
  std::string mark() {
    return q("SELECT object_flags & 2097152 FROM vyr.vyr_table_registry WHERE registration_id = " +
             std::to_string(kMigRegistrationId));
  }
  QO_RASTERCOLUMN record() {
    QO_RASTERCOLUMN c = {};
    EXPECT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, kMigColumnId, &c), 0);
    c.coordref = nullptr;
    return c;
  }

  // The ST_Raster value of a row's img column (its band ids), "NULL" for none.
  std::string value_of(int objectid) {
    DBCursor cur;
    std::u16string sql = u"SELECT img::bytea FROM editor1.images WHERE objectid = " + from_utf8(std::to_string(objectid));
    EXPECT_EQ(cur.prepareAndExecute(inst_, nullptr, sql.c_str(), 1), 0);
    ST_RASTER_VALUE v = {};
    int is_null = 0;
    EXPECT_EQ(db_st_raster_read_column(cur, 1, &is_null, &v), 0);
    if (is_null) return "NULL";
    std::string out = "raster " + std::to_string(v.raster_id) + ":";
    for (int32_t i = 0; i < v.band_count; ++i) {
      const ST_RASTER_BAND_ENTRY& b = v.bands[i];
      out += " " + std::to_string(b.rasterband_id) + "/" + std::to_string(b.sequence) + "/" +
             std::to_string(b.band_width) + "/" + std::to_string(b.eminy) + "/" + std::to_string(b.block_origin_x);
    }
    db_st_raster_value_clear(&v);
    return out;
  }

  // What a finished conversion leaves, whichever way it got there.
  void expect_converted() {
    EXPECT_EQ(column_type("img"), "st_raster");
    EXPECT_EQ(column_type("vyr_conversion"), "");
    EXPECT_EQ(value_of(1), "raster 1: 11/1/88/-11.000000/2.750000 12/2/96/-12.000000/3.000000");
    EXPECT_EQ(value_of(2), "raster 2: 21/1/168/-21.000000/5.250000");
    EXPECT_EQ(value_of(3), "NULL");
    EXPECT_EQ(side_tables(), "vyr_aux_5,vyr_blk_5");
    EXPECT_EQ(ed("SELECT count(*) FROM editor1.vyr_blk_5"), "3");
    QO_RASTERCOLUMN c = record();
    EXPECT_EQ(std::u16string(c.column_name), u"img");
    EXPECT_EQ(db_raster_storage_kind(c), kRasterStorageStRaster);
    EXPECT_TRUE(c.rastercolumn_mask & QO_RASTERCOLUMN_MAY_EXIST);
    EXPECT_EQ(mark(), "0");
    EXPECT_EQ(registry_names(), "img,name,objectid");
    // No trigger is left that would mark rasters in the dropped raster table.
    EXPECT_EQ(ed("DELETE FROM editor1.images WHERE objectid = 3"), "");
    EXPECT_EQ(ed("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'editor1.images'::regclass"), "0");
  }

  // A conversion cut short once the record names the temporary column with ST_Raster kind
  // and the previous name saved: the mark set, the registry entry renamed, the temporary
  // column added and filled or not, the previous column dropped or not.
  void interrupted_after_the_record(bool add, bool fill, bool drop_previous) {
    ASSERT_EQ(db_registration_set_migration_mark(inst_, u"images", 0), 0);
    if (add) ASSERT_EQ(ed("ALTER TABLE editor1.images ADD vyr_conversion editor1.st_raster NULL"), "");
    if (fill) ASSERT_EQ(db_raster_migrate_band_metadata(inst_, &column_, u"editor1.images", u"vyr_conversion"), 0);
    ASSERT_EQ(q("UPDATE vyr.vyr_column_registry SET column_name = 'vyr_conversion' WHERE column_name = 'img'"), "");
    QO_RASTERCOLUMN c = record();
    wcopy_utf8(c.column_name, QO_RASTERCOLUMN_NAME_LEN, "vyr_conversion");
    wcopy_utf8(c.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, "img");
    c.rastercolumn_mask |= 0x130000;
    ASSERT_EQ(db_sp_rastercolumn_def_update(inst_, &c), 0);
    ASSERT_EQ(DB_trans_def_commit(inst_), 0);
    if (drop_previous) ASSERT_EQ(ed("ALTER TABLE editor1.images DROP COLUMN img"), "");
  }

  std::unique_ptr<Session> ed_;
  DB_INSTANCE* inst_ = nullptr;
  QO_RASTERCOLUMN column_{};
};

TEST_F(RasterMigration, BlockTablesBecomeStRasterValues) {
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
  EXPECT_EQ(std::u16string(record().description), u"aerial photographs");
  // Already of ST_Raster storage, no mark, no history table: nothing to do.
  EXPECT_EQ(migrate(u"RASTER_ST"), 0);
  EXPECT_EQ(value_of(1), "raster 1: 11/1/88/-11.000000/2.750000 12/2/96/-12.000000/3.000000");
}

TEST_F(RasterMigration, RefusalsChangeNothing) {
  struct Case {
    const char16_t* keyword;
    const char16_t* table;
    int rc;
  } cases[] = {
      {u"RASTER_BIN", u"images", QO_FUNCTION_NOT_SUPPORTED},
      {u"NO_SUCH_KEYWORD", u"images", QO_DBTUNE_KEYWORD_NOTFOUND},
      {u"RASTER_ST", u"editor2.images", QO_NOT_OWNER},
      {nullptr, u"images", 0},
      {u"", u"images", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(db_utf8(c.keyword ? c.keyword : u"(none)") + " " + db_utf8(c.table));
    EXPECT_EQ(migrate(c.keyword, c.table), c.rc);
    EXPECT_EQ(column_type("img"), "integer");
    EXPECT_EQ(side_tables(), "vyr_aux_5,vyr_blk_5,vyr_bnd_5,vyr_ras_5");
    EXPECT_EQ(mark(), "0");
  }
}

// The next call finishes, also when the previous column is already gone.
TEST_F(RasterMigration, ConversionCutShortAfterTheRecordIsFinished) {
  interrupted_after_the_record(true, true, true);
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
}

// A copy cut short while the previous column still names the rasters is completed
// before anything is dropped.
TEST_F(RasterMigration, FinishCompletesACopyCutShort) {
  interrupted_after_the_record(true, false, false);
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
}

// A record that names the temporary column while the column itself is missing: the
// previous column is the only copy of the data and is not dropped.
TEST_F(RasterMigration, FinishWithoutTheTemporaryColumnDropsNothing) {
  interrupted_after_the_record(false, false, false);
  EXPECT_EQ(migrate(u"RASTER_ST"), QO_COLUMN_NOEXIST);
  EXPECT_EQ(column_type("img"), "integer");
  EXPECT_EQ(ed("SELECT string_agg(img::text, ',' ORDER BY objectid) FROM editor1.images"), "1,2");
  EXPECT_EQ(side_tables(), "vyr_aux_5,vyr_blk_5,vyr_bnd_5,vyr_ras_5");
  EXPECT_EQ(mark(), "2097152");
}

// Interrupted before the record was rewritten: the half-made temporary column, and the
// registry entry already renamed to it, are taken back and the conversion made again.
TEST_F(RasterMigration, ConversionCutShortBeforeTheRecordIsRedone) {
  ASSERT_EQ(db_registration_set_migration_mark(inst_, u"images", 0), 0);
  ASSERT_EQ(ed("ALTER TABLE editor1.images ADD vyr_conversion editor1.st_raster NULL; UPDATE editor1.images SET "
                "vyr_conversion = '\\x00' WHERE objectid = 1"),
            "");
  ASSERT_EQ(q("UPDATE vyr.vyr_column_registry SET column_name = 'vyr_conversion' WHERE column_name = 'img'"), "");
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
}

// A mark left with no temporary column at all is undone as well.
TEST_F(RasterMigration, MarkWithoutTemporaryColumnIsUndoneAndRedone) {
  ASSERT_EQ(db_registration_set_migration_mark(inst_, u"images", 0), 0);
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
}

// A multiversioned table converts its adds table too. A failure before the record is
// rewritten (here: the adds table is missing) takes the temporary column back and leaves
// the mark; once the adds table is there the next call converts both.
TEST_F(RasterMigration, AddsTableConvertsWithItsTableAndAFailureIsTakenBack) {
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
  ASSERT_EQ(db_make_adds_table_name(inst_, kMigRegistrationId, u"editor1", adds), 0);
  const std::string adds_table = db_utf8(adds);
  q("UPDATE vyr.vyr_table_registry SET object_flags = object_flags | 8 WHERE registration_id = " +
    std::to_string(kMigRegistrationId));

  EXPECT_NE(migrate(u"RASTER_ST"), 0);
  EXPECT_EQ(column_type("img"), "integer");
  EXPECT_EQ(column_type("vyr_conversion"), "");
  EXPECT_EQ(side_tables(), "vyr_aux_5,vyr_blk_5,vyr_bnd_5,vyr_ras_5");
  EXPECT_EQ(mark(), "2097152");
  EXPECT_EQ(registry_names(), "img,name,objectid");

  ASSERT_EQ(ed("CREATE TABLE " + adds_table + " (objectid integer, img integer, state_id bigint); INSERT INTO " +
               adds_table + " VALUES (1, 1, 1), (1, 1, 2), (2, NULL, 2)"),
            "");
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  expect_converted();
  const std::string a = adds_table.substr(adds_table.find('.') + 1);
  EXPECT_EQ(ed("SELECT string_agg(coalesce(domain_name, data_type), ',' ORDER BY column_name) FROM "
               "information_schema.columns WHERE table_schema = 'editor1' AND table_name = '" + a +
               "' AND column_name IN ('img', 'vyr_conversion')"),
            "st_raster");
  EXPECT_EQ(ed("SELECT string_agg(coalesce(length(img::bytea), 0)::text, ',' ORDER BY state_id, objectid) FROM " +
               adds_table),
            ed("SELECT length(img::bytea) || ',' || length(img::bytea) || ',0' FROM editor1.images WHERE objectid = 1"));
}

// The ST_Raster library's triggers on a converted column's tables: insert, update and
// delete, named with the column id ("_a" on the adds table), made again over the old
// ones. Stand-in trigger functions take the library's place.
TEST_F(RasterMigration, StRasterColumnGetsTheLibrarysTriggers) {
  // A column of block tables gets its delete trigger.
  // The caller commits, as for every trigger export.
  ASSERT_EQ(DB_rastercolumn_drop_user_trigger(inst_, kMigColumnId), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'editor1.images'::regclass"), "0");
  EXPECT_EQ(db_rastercolumn_create_user_trigger(inst_, &column_, nullptr), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(ed("SELECT string_agg(tgname, ',') FROM pg_trigger WHERE tgrelid = 'editor1.images'::regclass"),
            "raster_layer_5");

  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  for (const char* op : {"insert", "update", "delete"})
    ASSERT_EQ(q(std::string("CREATE FUNCTION vyr.st_raster_util_trigger_") + op +
                "() RETURNS trigger AS $$BEGIN IF TG_ARGV[0] <> '5' THEN RAISE EXCEPTION 'column %', TG_ARGV[0]; "
                "END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$ LANGUAGE plpgsql"),
              "");
  ASSERT_EQ(ed("CREATE TABLE editor1.a7 (objectid integer, img editor1.st_raster)"), "");
  QO_RASTERCOLUMN c = record();
  const std::string listed = "SELECT string_agg(tgname, ',' ORDER BY tgname) FROM pg_trigger WHERE tgrelid = ";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(db_rastercolumn_create_user_trigger(inst_, &c, u"editor1.a7"), 0) << db_utf8(inst_->common.xerr.message);
    ASSERT_EQ(db_rastercolumn_create_user_trigger(inst_, &c, nullptr), 0) << db_utf8(inst_->common.xerr.message);
    ASSERT_EQ(DB_trans_def_commit(inst_), 0);
    EXPECT_EQ(ed(listed + "'editor1.a7'::regclass"),
              "raster_layer_delete_5_a,raster_layer_insert_5_a,raster_layer_update_5_a");
    EXPECT_EQ(ed(listed + "'editor1.images'::regclass"),
              "raster_layer_delete_5,raster_layer_insert_5,raster_layer_update_5");
  }
  EXPECT_EQ(ed("INSERT INTO editor1.a7 VALUES (1, NULL); UPDATE editor1.a7 SET objectid = 2; DELETE FROM editor1.a7"),
            "");
  EXPECT_EQ(db_rastercolumn_create_user_trigger(inst_, &c, u"editor1.\"a7; drop table x\""), QO_INVALID_NAME);
}

// Grants reach the side tables: reading comes with any write right, and updating a raster
// rewrites its bands and tiles, so update brings insert and delete there. A revoke takes
// the rights it names from every table. ST_Raster storage has no raster and band tables
// left.
TEST_F(RasterMigration, GrantsReachTheSideTables) {
  ASSERT_EQ(ed("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  auto rights = [&](const char* table) {
    std::string out;
    for (const char* p : {"SELECT", "INSERT", "UPDATE", "DELETE"})
      if (ed(std::string("SELECT has_table_privilege('editor2', 'editor1.") + table + "', '" + p + "')") == "t")
        out += std::string(out.empty() ? "" : ",") + p;
    return out;
  };
  ASSERT_EQ(DB_rastercolumn_grant_access(inst_, kMigColumnId, 4, 0, u"editor2"), 0)
      << db_utf8(inst_->common.xerr.message);
  EXPECT_EQ(rights("images"), "SELECT,UPDATE");
  for (const char* side : {"vyr_ras_5", "vyr_bnd_5", "vyr_aux_5", "vyr_blk_5"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(rights(side), "SELECT,INSERT,UPDATE,DELETE");
  }
  ASSERT_EQ(DB_rastercolumn_revoke_access(inst_, kMigColumnId, 2 | 4, u"editor2"), 0);
  EXPECT_EQ(rights("images"), "");
  for (const char* side : {"vyr_ras_5", "vyr_bnd_5", "vyr_aux_5", "vyr_blk_5"}) {
    SCOPED_TRACE(side);
    const std::string left = rights(side);
    EXPECT_EQ(left.find("SELECT"), std::string::npos) << left;
    EXPECT_EQ(left.find("UPDATE"), std::string::npos) << left;
  }

  ASSERT_EQ(migrate(u"RASTER_ST"), 0);
  ASSERT_EQ(DB_rastercolumn_grant_access(inst_, kMigColumnId, 2, 0, u"editor2"), 0)
      << db_utf8(inst_->common.xerr.message);
  EXPECT_EQ(rights("images"), "SELECT");
  for (const char* side : {"vyr_aux_5", "vyr_blk_5"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(rights(side).rfind("SELECT", 0), 0u);
    EXPECT_EQ(rights(side).find("UPDATE"), std::string::npos);
  }
  // A grantee without the schema's USAGE is refused before any grant.
  ASSERT_EQ(ed("REVOKE USAGE ON SCHEMA editor1 FROM editor2"), "");
  EXPECT_NE(DB_rastercolumn_grant_access(inst_, kMigColumnId, 2, 0, u"editor2"), 0);
}

// After the conversion the raster of the row an update selects comes from the row's
// ST_Raster value, with its bands.
TEST_F(RasterMigration, RasterIdOfAnUpdatedRowComesFromItsValue) {
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  DB_REGINFO reg{};
  ASSERT_EQ(db_registry_get_by_name(inst_, u"editor1.images", &reg), 0);
  reg.object_flags |= DB_REG_RASTER;
  struct Case {
    const char16_t* where;
    int rc;
    int32_t raster_id;
    std::string bands;  // id/sequence/width/column of each
  } cases[] = {
      {u"objectid = 1", 0, 1, "11/1/88/5 12/2/96/5"},
      {u"objectid = 2", 0, 2, "21/1/168/5"},
      {u"objectid = 3", 0, 0, ""},  // no raster
      {u"objectid = 99", QO_RASTER_NOEXIST, 0, ""},
      {u"objectid < 3", QO_FUNCTION_NOT_SUPPORTED, 0, ""},  // not one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(db_utf8(c.where));
    DB_STREAM* s = raster_update_stream(inst_, &reg, c.where);
    ASSERT_NE(s, nullptr);
    int32_t raster_id = -1, count = -1;
    QO_RASTERBAND* list = nullptr;
    EXPECT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, nullptr, nullptr, 0, &raster_id, &count, &list), c.rc);
    EXPECT_EQ(raster_id, c.raster_id);
    std::string got;
    for (int32_t i = 0; i < count; ++i)
      got += (i ? " " : "") + std::to_string(list[i].rasterband_id) + "/" + std::to_string(list[i].sequence_nbr) + "/" +
             std::to_string(list[i].band_width) + "/" + std::to_string(list[i].rastercolumn_id);
    EXPECT_EQ(got, c.bands);
    std::free(list);
    DB_stream_close(s, 1, 1);
    DB_stream_free(s);
    std::free(s);
  }
}


// A grant on a versioned table's ST_Raster column reaches no tile or auxiliary object of
// a band that a row of another user's protected state holds in its value, whether the
// column was made with ST_Raster storage or converted to it: editor2 changes, deletes,
// adds or moves nothing there, and every row reads as editor1 wrote it. Bands that only
// rows of an editable state name, or that no value names, stay writable for the grantee.
TEST_F(RasterMigration, TilesOfAnotherUsersProtectedStateStayAsTheyAre) {
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  // A column of its own, made with ST_Raster storage, on a second table.
  ASSERT_EQ(ed("CREATE TABLE editor1.photos (objectid integer, img editor1.st_raster)"), "");
  reg(8, "photos", 8);
  QO_RASTERCOLUMN made = {};
  std::memcpy(made.tag, "RaC", 4);
  made.rastercolumn_id = 6;
  wcopy_utf8(made.table_name, QO_RASTERCOLUMN_TABLE_LEN, "editor1.photos");
  wcopy_utf8(made.column_name, QO_RASTERCOLUMN_NAME_LEN, "img");
  wcopy_utf8(made.config_keyword, QO_RASTERCOLUMN_NAME_LEN, "RASTER_ST");
  made.minimum_id = 1;
  ASSERT_EQ(DB_rastercolumn_verify_table(inst_, &made), 0) << db_utf8(inst_->common.xerr.message);
  ASSERT_EQ(db_raster_storage_kind(made), kRasterStorageStRaster);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 7, made.rastercolumn_id), "");
  ASSERT_EQ(DB_sp_rastercolumn_def_insert(inst_, &made), 0) << db_utf8(inst_->common.xerr.message);
  ASSERT_EQ(DB_rastercolumn_create_tables(inst_, &made), 0) << db_utf8(inst_->common.xerr.message);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);

  // Both tables versioned; state 30 is editor1's, in no public version. Each adds table
  // holds raster 1 (bands 11 and 12) in state 30 and raster 2 (band 21) in DEFAULT's.
  ASSERT_EQ(q("UPDATE vyr.vyr_table_registry SET object_flags = object_flags | 8 WHERE registration_id = 7; "
              "INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(30, 'editor1', LOCALTIMESTAMP, 0, 30); INSERT INTO vyr.vyr_state_lineages VALUES (30, 0), (30, 30)"),
            "");
  ASSERT_EQ(ed("INSERT INTO editor1.photos SELECT objectid, img FROM editor1.images; "
               "INSERT INTO editor1.vyr_blk_6 SELECT * FROM editor1.vyr_blk_5; GRANT USAGE ON SCHEMA editor1 TO "
               "editor2"),
            "");
  for (const char* id : {"7", "8"}) {
    const std::string adds = std::string("editor1.a") + id, base = id[0] == '7' ? "editor1.images" : "editor1.photos";
    ASSERT_EQ(ed("CREATE TABLE " + adds + " (objectid integer, img editor1.st_raster, vyr_state_id bigint); INSERT "
                 "INTO " + adds + " SELECT objectid, img, CASE objectid WHEN 1 THEN 30 ELSE 0 END FROM " + base +
                 " WHERE img IS NOT NULL; GRANT SELECT, INSERT, UPDATE, DELETE ON " + adds + " TO editor2"),
              "");
  }
  PlainSqlSession editor2(db_->name(), "editor2");
  ASSERT_TRUE(editor2.ok());
  const auto changed = [](const std::string& sql) {
    return "WITH w AS (" + sql + " RETURNING 1) SELECT count(*) FROM w";
  };
  for (const char* n : {"5", "6"}) {
    SCOPED_TRACE(std::string("column ") + n);
    const std::string blk = std::string("editor1.vyr_blk_") + n, aux = std::string("editor1.vyr_aux_") + n;
    ASSERT_EQ(ed("INSERT INTO " + aux + " VALUES (11, 7, '\\x01'), (21, 7, '\\x01'); GRANT SELECT, INSERT, UPDATE, "
                 "DELETE ON " + blk + ", " + aux + " TO editor2"),
              "");
    const std::string rows = "SELECT (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM " + blk +
                             " x) || '|' || (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM " + aux + " x)";
    const std::string before = ed(rows);
    ASSERT_NE(before.find("(11,"), std::string::npos) << before;
    const struct {
      const char* what;
      std::string sql;
      const char* answer;
    } writes[] = {
        {"update of a tile", changed("UPDATE " + blk + " SET block_data = '\\x00' WHERE rasterband_id = 11"), "0"},
        {"delete of the second band's tiles", changed("DELETE FROM " + blk + " WHERE rasterband_id = 12"), "0"},
        {"a tile added", "INSERT INTO " + blk + " VALUES (11, 0, 5, 5, '\\x00')", "ERROR:"},
        {"a free band's tile moved onto a held band",
         changed("UPDATE " + blk + " SET rasterband_id = 11, row_nbr = 9 WHERE rasterband_id = 21"), "ERROR:"},
        {"update of its auxiliary object", changed("UPDATE " + aux + " SET object = '\\x02' WHERE rasterband_id = 11"),
         "0"},
        {"delete of its auxiliary object", changed("DELETE FROM " + aux + " WHERE rasterband_id = 11"), "0"},
        {"an auxiliary object added", "INSERT INTO " + aux + " VALUES (12, 8, '\\x02')", "ERROR:"},
    };
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      const std::string got = editor2.value(w.sql);
      EXPECT_EQ(w.answer, got.substr(0, std::string(w.answer).size())) << got;
      EXPECT_EQ(before, ed(rows));
    }
    EXPECT_EQ("1", editor2.value(changed("UPDATE " + blk + " SET block_data = block_data WHERE rasterband_id = 21")));
    EXPECT_EQ("1", editor2.value(changed("INSERT INTO " + aux + " VALUES (99, 1, '\\x03')")));
    EXPECT_EQ("1", ed(changed("UPDATE " + blk + " SET block_data = block_data WHERE rasterband_id = 11")));
  }
}


// The policies find a band in a value's binary form; a value too short for the counts it
// states names no band and is no error.
TEST_F(RasterMigration, ABandIsFoundInTheValuesThatListIt) {
  ASSERT_EQ(migrate(u"RASTER_ST"), 0) << db_utf8(inst_->common.xerr.message);
  const std::string one = "(SELECT img::bytea FROM editor1.images WHERE objectid = 1)";
  const struct {
    std::string value;
    int band;
    const char* answer;
  } cases[] = {
      {one, 11, "t"},
      {one, 12, "t"},
      {one, 21, "f"},
      {one, 1, "f"},  // the raster's id, not a band's
      {"substring(" + one + " FROM 1 FOR 60)", 11, "f"},
      {"overlay(" + one + " PLACING '\\x7fffffff' FROM 41)", 11, "f"},  // a property count past the value
      // A band count past the value (it follows the properties of 4,612 bytes each).
      {"overlay(" + one + " PLACING '\\x00000fff' FROM 45 + 4612 * ('x' || encode(substring(" + one +
           " FROM 41 FOR 4), 'hex'))::bit(32)::integer)",
       11, "f"},
      {"'\\x00'::bytea", 11, "f"},
      {"NULL::bytea", 11, "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value + " " + std::to_string(c.band));
    EXPECT_EQ(c.answer, ed("SELECT vyr.VYR_st_raster_holds_band(" + c.value + ", " + std::to_string(c.band) + ")"));
  }
}

}  // namespace
}  // namespace vyr::pg::testing
