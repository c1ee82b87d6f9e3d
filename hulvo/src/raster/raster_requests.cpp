// Handlers of the raster requests. Most forward to a request object's entry; grant,
// revoke and the storage migration read their arguments here and call their service.
#include <vyr/chan/channel.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "config/svr_config.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "privilege/svr_privileges.h"
#include "raster/svr_raster.h"

namespace {

constexpr int32_t kGrantTableBound = 227;
constexpr int32_t kGrantNameBound = 33;
constexpr int32_t kMigrateTableBound = 226;
constexpr int32_t kMigrateColumnBound = 32;

template <int32_t (*Entry)(SVR_HANDLE*)>
int32_t forward(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  return Entry(h);
}

}  // namespace

// The grant and revoke are the table's: the column name is not used.
int32_t rastercolumn_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR*, int32_t privileges,
                                  int32_t grant, const VYRWCHAR* user) {
  return svr_table_grant_access(h, table, privileges, int16_t(grant), user);
}
int32_t rastercolumn_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR*, int32_t privileges,
                                   const VYRWCHAR* user) {
  return svr_table_revoke_access(h, table, privileges, user);
}

namespace {

int32_t rastercolumn_grant_access_request(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kGrantTableBound] = {}, column[kGrantNameBound] = {}, user[kGrantNameBound] = {};
  int32_t privileges = 0, grant = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kGrantTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kGrantNameBound));
  READ_ARG(CH_read_long(h->channel, &privileges));
  READ_ARG(CH_read_long(h->channel, &grant));
  READ_ARG(CH_read_safe_string(h->channel, user, kGrantNameBound));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  last_xerr_clear(h);
  return reply(h, rastercolumn_grant_access(h, table, column, privileges, grant, user));
}

int32_t rastercolumn_revoke_access_request(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kGrantTableBound] = {}, column[kGrantNameBound] = {}, user[kGrantNameBound] = {};
  int32_t privileges = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kGrantTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kGrantNameBound));
  READ_ARG(CH_read_long(h->channel, &privileges));
  READ_ARG(CH_read_safe_string(h->channel, user, kGrantNameBound));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  last_xerr_clear(h);
  return reply(h, rastercolumn_revoke_access(h, table, column, privileges, user));
}

int32_t rastercolumn_migrate_storage(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kMigrateTableBound] = {}, column[kMigrateColumnBound] = {}, keyword[kMigrateColumnBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kMigrateTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kMigrateColumnBound));
  READ_ARG(CH_read_safe_string(h->channel, keyword, kMigrateColumnBound));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  last_xerr_clear(h);
  return reply(h, svr_rastercolumn_migrate_storage(h, table, column, keyword));
}

}  // namespace

const SvrRequestEntry svr_raster_requests[] = {
    {SVR_REQ_RASTERCOLUMN_ALTER, forward<rastercolumn_alter>},
    {SVR_REQ_RASTERCOLUMN_CREATE, forward<rastercolumn_create>},
    {SVR_REQ_RASTERCOLUMN_DELETE, forward<rastercolumn_delete>},
    {SVR_REQ_RASTERCOLUMN_GET_BY_ID, forward<rastercolumn_get_by_id>},
    {SVR_REQ_RASTERCOLUMN_GET_BY_NAME, forward<rastercolumn_get_by_name>},
    {SVR_REQ_RASTERCOLUMN_GET_LIST, forward<rastercolumn_get_list>},
    {SVR_REQ_RASTERCOLUMN_GRANT_ACCESS, rastercolumn_grant_access_request},
    {SVR_REQ_RASTERCOLUMN_REVOKE_ACCESS, rastercolumn_revoke_access_request},
    {SVR_REQ_RASTERBAND_ALTER, forward<rasterband_alter>},
    {SVR_REQ_RASTERBAND_CREATE, forward<rasterband_create>},
    {SVR_REQ_RASTERBAND_DELETE, forward<rasterband_delete>},
    {SVR_REQ_RASTERBAND_GET_INFO, forward<rasterband_get_info>},
    {SVR_REQ_RASTERBAND_GET_LIST, forward<rasterband_get_list>},
    {SVR_REQ_RASTER_CREATE, forward<raster_create>},
    {SVR_REQ_RASTER_DELETE, forward<raster_delete>},
    {SVR_REQ_RASTER_GET_INFO, forward<raster_get_info>},
    {SVR_REQ_RASTERBAND_ATTACH, forward<rasterband_attach>},
    {SVR_REQ_RASTERBAND_DETACH, forward<rasterband_detach>},
    {SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, forward<rasterband_get_serialized_object>},
    {SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE, rastercolumn_migrate_storage},
};
const int32_t svr_raster_request_count = int32_t(sizeof svr_raster_requests / sizeof svr_raster_requests[0]);
