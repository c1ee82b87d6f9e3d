// Typed helpers of the layer requests.
#include <vyr/client/layers.h>

#include "client_reply.h"

#include <vyr/chan/layer_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

int32_t write_names(VYR_CHANNEL* ch, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column) {
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_nstring(ch, column.c_str()));
  return 0;
}

int32_t read_layer_reply(VYR_CHANNEL* ch, LayerRecord* out) {
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_layer(ch, &out->layer, LayerRecord::kTextCap));
  return 0;
}

}  // namespace

LayerRecord::LayerRecord() {
  KxCoordRefCreate(&ref1_);
  KxCoordRefCreate(&ref2_);
  if (ref1_) ref1_->description = text1_;
  if (ref2_) ref2_->description = text2_;
  layer.coordref = ref1_;
  layer.secondary_coordref = ref2_;
}

// The record's pointers may have been changed by the caller: the references are the
// record's own.
LayerRecord::~LayerRecord() {
  for (KxCoordRef* r : {ref1_, ref2_})
    if (r) {
      r->description = nullptr;
      KxCoordRefFree(r);
    }
}

int32_t layer_create(Client& c, const QO_LAYER& layer, int32_t size_a, int32_t size_b) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LAYER_CREATE));
  CHECK(CH_write_layer(ch, &layer));
  CHECK(CH_write_long(ch, size_a));
  CHECK(CH_write_long(ch, size_b));
  return read_rc(ch);
}

int32_t layer_delete(Client& c, const std::u16string& table, const std::u16string& column, int32_t mode) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(write_names(ch, SVR_REQ_LAYER_DELETE, table, column));
  CHECK(CH_write_long(ch, mode));
  return read_rc(ch);
}

int32_t layer_grant_access(Client& c, const std::u16string& table, const std::u16string& column, int32_t mask,
                           int32_t grant_option, const std::u16string& grantee) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(write_names(ch, SVR_REQ_LAYER_GRANT_ACCESS, table, column));
  CHECK(CH_write_long(ch, mask));
  CHECK(CH_write_long(ch, grant_option));
  CHECK(CH_write_nstring(ch, grantee.c_str()));
  return read_rc(ch);
}

int32_t layer_alter(Client& c, const QO_LAYER& layer) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LAYER_ALTER));
  CHECK(CH_write_layer(ch, &layer));
  return read_rc(ch);
}

int32_t layer_get_info_by_id(Client& c, int32_t id, LayerRecord* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LAYER_GET_INFO_BY_ID));
  CHECK(CH_write_long(ch, id));
  return read_layer_reply(ch, out);
}

int32_t layer_get_info_by_name(Client& c, const std::u16string& table, const std::u16string& column,
                               LayerRecord* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(write_names(ch, SVR_REQ_LAYER_GET_INFO_BY_NAME, table, column));
  return read_layer_reply(ch, out);
}

int32_t layer_get_list(Client& c, std::vector<std::unique_ptr<LayerRecord>>* out) {
  out->clear();
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LAYER_GET_LIST));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(ch, &count));
  if (count < 0) return kNet;
  for (int32_t i = 0; i < count; ++i) {
    out->push_back(std::make_unique<LayerRecord>());
    CHECK(CH_read_layer(ch, &out->back()->layer, LayerRecord::kTextCap));
  }
  return 0;
}

int32_t layer_get_stats(Client& c, const std::u16string& table, const std::u16string& column, DB_LAYER_STATS* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(write_names(ch, SVR_REQ_LAYER_GET_STATS, table, column));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_qo_layer_stats(ch, out));
  return 0;
}

int32_t layer_get_spatial_index_stats(Client& c, const std::u16string& table, const std::u16string& column,
                                      QO_SI_STATS* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(write_names(ch, SVR_REQ_LAYER_GET_SPATIAL_INDEX_STATS, table, column));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(CH_read_qo_si_stats(ch, out));
  return 0;
}

int32_t layer_time_last_modified(Client& c, uint32_t* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LAYER_TIME_LAST_MODIFIED));
  int32_t v = 0;
  CHECK(CH_read_long(ch, &v));
  *out = static_cast<uint32_t>(v);
  return 0;
}

}  // namespace vyr::client
