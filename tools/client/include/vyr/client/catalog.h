// Typed helpers of the spatial-reference, metadata and locator requests. Each answers the
// server's return code, or -10 when the channel failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/backend/table_catalog.h>
#include <vyr/client/client.h>
#include <vyr/metadata_record.h>
#include <vyr/shape/coordref.h>
#include <vyr/spatial_ref_record.h>

namespace vyr::client {

// A spatial reference as received: the record (its coordref pointer left null), the
// coordinate reference's values (description pointer null) and its definition text.
struct SpatialRef {
  DB_SREFINFO rec{};
  KxCoordRef ref{};
  std::string srtext;
};

// A locator with its properties.
struct Locator {
  DB_LOCATOR_INFO info{};
  std::vector<std::u16string> names, values;
};

int32_t spatial_ref_alter(Client& c, const SpatialRef& r);                           // 168
// Answers the new srid, or for -254 the equal stored one's, in *srid.
int32_t spatial_ref_create(Client& c, const SpatialRef& r, int32_t* srid);            // 169
int32_t spatial_ref_delete(Client& c, int32_t srid);                                  // 170
int32_t spatial_ref_get_info(Client& c, int32_t srid, SpatialRef* out);               // 171
int32_t spatial_ref_get_list(Client& c, std::vector<SpatialRef>* out);                // 172
int32_t srtext_get(Client& c, int32_t srid, std::string* text);                       // 303

// Table rows (173-177) and instance rows (284-286, table empty).
int32_t metadata_write(Client& c, SVR_REQUEST_CODE code, const std::u16string& table,
                       const std::vector<DB_METADATA_RECORD>& records);               // 173, 174, 284, 285
int32_t metadata_delete(Client& c, SVR_REQUEST_CODE code, const std::u16string& table,
                        const std::vector<int32_t>& ids);                             // 175, 286
int32_t metadata_delete_by_where(Client& c, const std::u16string& table, const std::u16string& where);  // 176
int32_t metadata_get_list_by_table(Client& c, const std::u16string& table,
                                   std::vector<DB_METADATA_RECORD>* out);             // 177
int32_t metadata_get_by_id(Client& c, int32_t id, DB_METADATA_RECORD* out);           // 178
int32_t metadata_get_list(Client& c, const std::u16string& where, std::vector<DB_METADATA_RECORD>* out);  // 179

int32_t locator_write(Client& c, SVR_REQUEST_CODE code, const Locator& l);                     // 183, 184
int32_t locator_delete(Client& c, int32_t id);                                        // 185
int32_t locator_get_info(Client& c, const std::u16string& name, Locator* out);        // 186
int32_t locator_get_by_id(Client& c, int32_t id, Locator* out);                       // 187
int32_t locator_get_list(Client& c, const std::u16string& where, std::vector<Locator>* out);  // 188

// Locators of a registered table.
int32_t table_set_locator(Client& c, const std::u16string& table, const Locator& l);   // 96
int32_t table_delete_locator(Client& c, const std::u16string& table, int32_t id);       // 97
int32_t table_get_locator(Client& c, const std::u16string& table, std::vector<int32_t>* ids);  // 98

// A view made through the engine (request 92): its column names (may be empty), the select
// items, the source tables ("owner.table alias") and the condition (empty for none).
int32_t table_create_view(Client& c, const std::u16string& view, const std::vector<std::u16string>& view_columns,
                          const std::vector<std::u16string>& selects, const std::vector<std::u16string>& tables,
                          const std::u16string& where);  // 92

// The multiversioned view of a registered table.
int32_t table_create_imv_view(Client& c, const std::u16string& table, const std::u16string& view);  // 181
int32_t table_delete_imv_view(Client& c, const std::u16string& table);                              // 182

// Table privileges (masks 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE).
int32_t table_grant_access(Client& c, const std::u16string& table, int32_t mask, int16_t grant_option,
                           const std::u16string& grantee);                                                   // 85
int32_t table_revoke_access(Client& c, const std::u16string& table, int32_t mask, const std::u16string& grantee);  // 86
int32_t table_copy_grants(Client& c, const std::u16string& owner, const std::u16string& table,
                          const std::vector<std::u16string>& targets);                                         // 304

}  // namespace vyr::client
