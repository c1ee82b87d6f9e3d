// Typed helpers of the layer requests of the stand-in client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vyr/backend/statistics.h>
#include <vyr/client/client.h>
#include <vyr/layer_record.h>
#include <vyr/shape/coordref.h>

namespace vyr::client {

// A layer record with coordinate references of its own (text buffers of 1,024 bytes).
class LayerRecord {
 public:
  LayerRecord();
  ~LayerRecord();
  LayerRecord(const LayerRecord&) = delete;
  LayerRecord& operator=(const LayerRecord&) = delete;
  QO_LAYER layer{};
  static constexpr int32_t kTextCap = 1024;

 private:
  KxCoordRef* ref1_ = nullptr;
  KxCoordRef* ref2_ = nullptr;
  char text1_[kTextCap] = {};
  char text2_[kTextCap] = {};
};

int32_t layer_create(Client& c, const QO_LAYER& layer, int32_t size_a, int32_t size_b);       // 3
int32_t layer_delete(Client& c, const std::u16string& table, const std::u16string& column,
                     int32_t mode);                                                          // 4
int32_t layer_alter(Client& c, const QO_LAYER& layer);                                       // 5
// Rights on a layer's table for another user (masks as table_grant_access's: 2 SELECT, 4
// UPDATE, 8 INSERT, 16 DELETE).
int32_t layer_grant_access(Client& c, const std::u16string& table, const std::u16string& column, int32_t mask,
                           int32_t grant_option, const std::u16string& grantee);             // 69
int32_t layer_get_info_by_id(Client& c, int32_t id, LayerRecord* out);                       // 6
int32_t layer_get_info_by_name(Client& c, const std::u16string& table, const std::u16string& column,
                               LayerRecord* out);                                            // 7
int32_t layer_get_list(Client& c, std::vector<std::unique_ptr<LayerRecord>>* out);           // 8
int32_t layer_get_stats(Client& c, const std::u16string& table, const std::u16string& column,
                        DB_LAYER_STATS* out);                                                // 71
int32_t layer_get_spatial_index_stats(Client& c, const std::u16string& table, const std::u16string& column,
                                      QO_SI_STATS* out);                                     // 72
// The value the server sends in the place of a return code.
int32_t layer_time_last_modified(Client& c, uint32_t* out);                                 // 75

}  // namespace vyr::client
