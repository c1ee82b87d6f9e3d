// The names of the engine's objects on Oracle, as the builders write them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_object_names_test {

using namespace vyr::ora;

std::string n(const std::u16string& s) { return vyr::core::utf16_to_utf8(s); }
std::u16string rep(char16_t c, size_t count) { return std::u16string(count, c); }

QO_LAYER layer(int32_t id, int32_t flags, const char16_t* owner, const char16_t* table) {
  QO_LAYER l{};
  l.layer_id = id;
  l.eflags = flags;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, table);
  return l;
}

TEST(OraObjectNamesTest, AdminSchemaTables) {
  DB_INSTANCE inst;
  inst.admin_schema = u"VYR";
  inst.schema_name = u"VYR";
  DB_INSTANCE other;
  other.admin_schema = u"GISADM";
  other.schema_name = u"PROJ1";
  DB_INSTANCE bare;  // no admin schema, no instance schema
  struct Case {
    const DB_INSTANCE* inst;
    Name (*make)(const DB_INSTANCE*);
    const char16_t* expected;
  } cases[] = {
      {&inst, db_make_layer_table_name, u"VYR.LAYERS"},
      {&other, db_make_registration_table_name, u"GISADM.table_registry"},
      {&other, db_make_srid_table_name, u"GISADM.spatial_references"},
      {&other, db_make_version_table_name, u"GISADM.VERSION"},
      {&other, db_make_xmlcolumns_table_name, u"GISADM.vyr_xml_columns"},
      {&other, db_make_instances_table_name, u"VYR.instances"},
      {&other, db_make_archives_table_name, u"GISADM.VYR_archives"},
      {&bare, db_make_archives_table_name, u"vyr.VYR_archives"},
      {&other, db_make_layer_stats_table_name, u"GISADM.vyr_layer_stats"},
      {&bare, db_make_layer_stats_table_name, u"vyr.vyr_layer_stats"},
      {&bare, db_make_versions_table_name, u"vyr.versions"},
      // The pool belongs to the instance schema where there is one.
      {&other, db_make_logfile_pool_table_name, u"PROJ1.VYR_logfile_pool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.expected));
    EXPECT_EQ(n(c.make(c.inst)), n(c.expected));
  }
  // An empty instance schema gives vyr's stats table whatever the admin schema.
  other.schema_name.clear();
  EXPECT_EQ(n(db_make_layer_stats_table_name(&other)), "vyr.vyr_layer_stats");
  EXPECT_EQ(n(db_make_logfile_pool_table_name(&other)), "GISADM.VYR_logfile_pool");
  EXPECT_EQ(n(db_make_logpool_table_name(&other, 3)), "GISADM.VYR_logpool_3");
  EXPECT_EQ(n(db_make_logpool_table_name(nullptr, 3)), "VYR_logpool_3");
}

// No Oracle instance has the auxiliary spatial-reference table: its builder leaves the
// caller's text alone and the layer cache is handed no name for it.
TEST(OraObjectNamesTest, NoSpatialReferenceAuxiliaryTable) {
  DB_INSTANCE inst;
  inst.admin_schema = u"VYR";
  Name name = u"kept";
  db_make_spatial_reference_aux_table_name(&inst, &name);
  EXPECT_EQ(n(name), "kept");
  EXPECT_EQ(n(services()->srid_aux_table(&inst)), "");
  EXPECT_EQ(n(services()->srid_table(&inst)), "VYR.spatial_references");
}

TEST(OraObjectNamesTest, RegistrationObjects) {
  EXPECT_EQ(n(db_make_adds_table_name(12, u"GIS")), "GIS.A12");
  EXPECT_EQ(n(db_make_adds_table_name(12, nullptr)), "A12");
  // An empty owner is still followed by its dot in this group.
  EXPECT_EQ(n(db_make_deletes_table_name(12, u"")), ".D12");
  Name index, key;
  db_make_deletes_index_names(12, u"GIS", &index, &key);
  EXPECT_EQ(n(index), "GIS.D12_IDX1");
  EXPECT_EQ(n(key), "GIS.D12_PK");
  EXPECT_EQ(n(db_make_rowid_index_name(4, nullptr)), "R4_VYR_ROWID_UK");
  EXPECT_EQ(n(db_make_attr_index_name(4, u"GIS")), "GIS.A4_IX1");
  EXPECT_EQ(n(db_make_row_lock_table_name(4, u"GIS")), "GIS.L4");
  Name trigger = u"kept";
  db_make_mv_trigger_name(9, 2, &trigger);
  EXPECT_EQ(n(trigger), "V9_UPDATE");
  db_make_nvv_trigger_name(9, 0, &trigger);
  EXPECT_EQ(n(trigger), "NVV9_INSERT");
  db_make_mv_trigger_name(9, 3, &trigger);
  EXPECT_EQ(n(trigger), "NVV9_INSERT");
  EXPECT_EQ(n(db_make_aincr_sequence_name(70123)), "SEQ_70123");
  EXPECT_EQ(n(db_make_aincr_trigger_name(70123)), "BIFER_70123");
  // In this group an empty owner gives the bare name.
  EXPECT_EQ(n(db_make_xml_doc_table_name(5, u"")), "vyr_xml_doc5");
  EXPECT_EQ(n(db_make_xml_idx_id_generator_name(5, u"GIS")), "GIS.xml_idx5_id_generator");
  DB_INSTANCE inst;
  inst.own_vyr_id = 4711;
  EXPECT_EQ(n(db_make_keyset_table_name(&inst, u"SCOTT")), "SCOTT.keyset_4711");
  EXPECT_EQ(n(db_make_logfiles_table_name(u"SCOTT")), "SCOTT.VYR_logfiles");
  // The log-file data tables go by the vyr_id in effect: under a proxy, the end user's.
  inst.log_standalone_number = 3;
  EXPECT_EQ(n(db_make_session_table_name(&inst, u"SCOTT")), "SCOTT.VYR_session_4711");
  EXPECT_EQ(n(db_make_logdata_table_name(&inst, u"")), "VYR_logdata4711_3");
  inst.proxy_active = 1;
  inst.current_proxy_id = 12;
  EXPECT_EQ(n(db_make_session_table_name(&inst, nullptr)), "VYR_session_12");
  EXPECT_EQ(n(db_make_logdata_table_name(&inst, u"JOE")), "JOE.VYR_logdata12_3");
}

TEST(OraObjectNamesTest, LayerAndDerivedNames) {
  struct Feature {
    int32_t flags;
    bool qualify;
    const char* expected;
  } features[] = {
      {0x4000000, true, "GIS.ROADS"},
      {0x4000000, false, "ROADS"},
      {0x8000000, true, "GIS.ROADS"},
      {0x800000, false, "ROADS"},
      {0x2000000 | 0x4000000, true, "GIS.F7"},
      {0x1000000, false, "F7"},
      {0, true, "GIS.F7"},
  };
  for (const Feature& f : features) {
    SCOPED_TRACE(f.expected);
    const QO_LAYER l = layer(7, f.flags, u"GIS", u"ROADS");
    EXPECT_EQ(n(db_make_feature_table_name_for_layer(&l, f.qualify)), f.expected);
  }
  EXPECT_EQ(db_make_feature_table_name_for_layer(nullptr, true), u"");
  // A layer id the layer cache does not know: F and the id, unqualified.
  DB_INSTANCE inst;
  EXPECT_EQ(n(db_make_feature_table_name(&inst, 12)), "F12");
  EXPECT_EQ(n(db_make_feature_table_name(nullptr, 12)), "F12");

  struct Derived {
    Name got;
    Name expected;
  } derived[] = {
      {db_make_edit_view_name(rep(u'T', 26)), rep(u'T', 26) + u"_EVW"},
      {db_make_edit_view_name(rep(u'T', 26) + u"X"), rep(u'T', 26) + u"_EVW"},
      {db_make_edit_view_name(u"ROADS"), u"ROADS_EVW"},
      {db_make_adds_index_name(u""), u""},
      {db_make_adds_index_name(rep(u'I', 30)), rep(u'I', 28) + u"_a"},
      {db_make_history_index_name(rep(u'I', 40), 7), u"H7_" + rep(u'I', 27)},
      {db_make_history_index_name(u"IX", 7), u"H7_IX"},
      {db_make_history_index_name(u"", 7), u""},
  };
  for (const Derived& d : derived) EXPECT_EQ(n(d.got), n(d.expected));
  EXPECT_EQ(db_make_edit_view_name(rep(u'T', 27)).size(), 30u);
}

TEST(OraObjectNamesTest, TwoPartNameExports) {
  VYRWCHAR out[256] = {};
  EXPECT_EQ(DB_table_make_name(u"ignored", u"GIS", u"ROADS", out), 0);
  EXPECT_EQ(n(out), "GIS.ROADS");
  EXPECT_EQ(DB_table_make_name(nullptr, rep(u'O', 31).c_str(), rep(u'T', 160).c_str(), out), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_make_name(nullptr, nullptr, u"T", out), QO_INVALID_POINTER);

  VYRWCHAR name[DB_REGINFO_TABLE_LEN] = {};
  QO_LAYER plain = layer(1, 0, u"GIS", u"ROADS");
  DB_get_qualify_table_name(&plain, name);
  EXPECT_EQ(n(name), "GIS.ROADS");
  // A table name stored qualified is kept; a dot in quotes does not count.
  QO_LAYER stored = layer(1, 0, u"GIS", u"OTHER.ROADS");
  DB_get_qualify_table_name(&stored, name);
  EXPECT_EQ(n(name), "OTHER.ROADS");
  QO_LAYER quoted = layer(1, 0, u"GIS", u"\"A.B\"");
  DB_get_qualify_table_name(&quoted, name);
  EXPECT_EQ(n(name), "GIS.\"A.B\"");
  // Too long for the field: empty, never cut.
  QO_LAYER wide = layer(1, 0, rep(u'O', 31).c_str(), rep(u'T', 150).c_str());
  DB_get_qualify_table_name(&wide, name);
  EXPECT_EQ(name[0], 0);
  DB_get_qualify_table_name(nullptr, name);
}

}  // namespace ora_object_names_test
