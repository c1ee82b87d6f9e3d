// A small multiversioned point layer for the server's end-to-end tests of versions:
// editor1's "parcels" (plane 0..10 is system 100000..101000), loaded through the server.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/layer_record.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(Parcels) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Parcels)() { need({"DB_registered_table_multiversion", "DB_stream_execute_insert_table", "DB_sp_layers_def_insert"}); }

  // Row i (from 1) labelled labels[i-1] at (i, i), loaded through the server and then
  // multiversioned unless asked not to; rows from minimum_id on are the engine's. Answers
  // the registration id.
  int32_t versioned_parcels(Client& c, const std::vector<std::u16string>& labels, bool multiversion = true) {
    DB_REGINFO reg{};
    layer_parcels(c, labels, "parcels", 5, &reg);
    if (!multiversion) return reg.registration_id;
    reg.object_flags |= DB_REG_MULTIVERSION;
    EXPECT_EQ(0, c.registration_alter(reg));
    return reg.registration_id;
  }
  // The same rows in a registered layer table `table` (layer `layer_id`) that is not
  // multiversioned; *reg its registration as stored.
  void layer_parcels(Client& c, const std::vector<std::u16string>& labels, const std::string& table,
                     int32_t layer_id, DB_REGINFO* reg_out) {
    namespace vc = vyr::client;
    EXPECT_EQ("", as_editor1("CREATE TABLE editor1." + table + " (objectid integer NOT NULL, descr varchar(20), "
                             "shape geometry); GRANT USAGE ON SCHEMA editor1 TO vyr, editor2"));
    QO_LAYER layer{};
    layer.layer_id = layer_id;
    std::u16string(u"e2e").copy(layer.description, 3);
    std::u16string(u"editor1").copy(layer.owner, 7);
    std::u16string(table.begin(), table.end()).copy(layer.table_name, table.size());
    std::u16string(u"shape").copy(layer.spatial_column, 5);
    // The run's storage; ST_Geometry keeps 64-bit coordinates only.
    layer.eflags = layer_storage() | KX_TYPE_POINT_FLAG | (layer_storage() == QO_STORAGE_STGEOM_TYPE ? 0x80 : 0);
    layer.minx = 0, layer.miny = 0, layer.maxx = 10, layer.maxy = 10;
    layer.minz = layer.minm = 1, layer.maxz = layer.maxm = 0;  // no z or m range
    layer.gsize1 = -2;
    layer.minimum_id = int64_t(labels.size() + 1);
    std::string why;
    EXPECT_EQ(0, add_layer_row(layer, {-1000, -1000, 100, -100000, 10000, -100000, 10000}, &why)) << why;
    DB_REGINFO& reg = *reg_out;
    reg = DB_REGINFO{};
    std::memcpy(reg.tag, "ReG", 4);
    std::u16string tn(table.begin(), table.end()), rowid = u"objectid";
    tn.copy(reg.table_name, tn.size());
    rowid.copy(reg.rowid_column, rowid.size());
    reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER;
    reg.minimum_id = int32_t(labels.size() + 1);
    EXPECT_EQ(0, c.registration_create(reg));
    int32_t created[5] = {};
    EXPECT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    EXPECT_EQ(0, vc::stream_insert_table(c, created[0], tn, {u"objectid", u"descr", u"shape"}, &cols))
        << stream_error(c, created[0]);
    for (size_t i = 1; i <= labels.size(); ++i)
      EXPECT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, row_of(cols, int64_t(i), labels[i - 1], int64_t(i), int64_t(i))))
          << stream_error(c, created[0]);
    EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    EXPECT_EQ(0, c.registration_get_by_name(tn, &reg));
  }
  // A row in the order of the columns the set-up described: ids, texts and plane points.
  static vyr::client::EditRow row_of(const vyr::client::EditColumns& cols, int64_t id, const std::u16string& text,
                                     int64_t x, int64_t y) {
    namespace vc = vyr::client;
    vc::EditRow r(cols.defs.size());
    for (size_t k = 0; k < cols.defs.size(); ++k) {
      if (cols.defs[k].type == DB_CT_SHAPE) r[k] = vc::EditValue::of_bytes(vc::point_shape_bytes(100000 + x * 100, 100000 + y * 100));
      else if (cols.defs[k].type == DB_CT_STRING || cols.defs[k].type == DB_CT_NSTRING) r[k] = vc::EditValue::of_text(text);
      else r[k] = vc::EditValue::of(id);
    }
    return r;
  }
};

}  // namespace
