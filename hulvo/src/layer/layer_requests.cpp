// Handlers of the layer requests: they read every argument, check the names, call one
// worker and answer.
#include <cstring>
#include <initializer_list>

#include <vyr/chan/channel.h>
#include <vyr/chan/layer_codecs.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "config/svr_config.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "layer/svr_layers.h"
#include "registry/svr_registry.h"

namespace {

// Serves the layer requests paired with handlers in svr_layer_requests. A handler takes its
// arguments from h->channel in a fixed order, passes them to a worker and answers with reply when
// a code is all the client gets, or with send_return_code followed by the result when that code is
// 0. Create, delete and alter run layer_names_check between reading and working. Checks that can
// turn a success into an error, such as those for older clients, come before the code is sent,
// because a code of 0 promises that a result follows.
constexpr int32_t kLayerTableBound = 227;   // 226 characters and the terminator
constexpr int32_t kLayerColumnBound = 33;
constexpr int32_t kLayerUserBound = 256;
constexpr int32_t kRefTextCap = 1024;
constexpr int64_t kLayerUint32Max = 4294967295LL;
constexpr int64_t kLayerInt32Max = 2147483647LL;
constexpr int32_t kInfoHighestLayerId = 6;

// True for clients whose release predates 64-bit ids; the handlers below refuse results whose
// values would not fit such a client.
bool old_layer_client(const SVR_HANDLE* h) { return h->client_release < CH_RELEASE_64BIT_IDS; }

// The two coordinate references a layer read from the client needs in place.
struct RefPair {
  // The descriptions point into this object's own arrays, so it must stay in place and outlive the
  // QO_LAYER that borrows both references.
  KxCoordRef* primary = nullptr;
  KxCoordRef* secondary = nullptr;
  char text1[kRefTextCap] = {};
  char text2[kRefTextCap] = {};
  bool make() {
    // If the second creation fails, the first reference is still released by the destructor, which
    // skips null pointers.
    if (KxCoordRefCreate(&primary) != 0 || KxCoordRefCreate(&secondary) != 0) return false;
    primary->description = text1;
    secondary->description = text2;
    return true;
  }
  ~RefPair() {
    for (KxCoordRef* r : {primary, secondary})
      if (r) {
        // Detached before the free, since the text is a member array of this object and not memory
        // of the reference.
        r->description = nullptr;
        KxCoordRefFree(r);
      }
  }
};

int32_t read_table_column(SVR_HANDLE* h, VYRWCHAR* table, VYRWCHAR* column) {
  if (CH_read_safe_string(h->channel, table, kLayerTableBound) != 0) return QO_NET_FAILURE;
  return CH_read_safe_string(h->channel, column, kLayerColumnBound) != 0 ? QO_NET_FAILURE : 0;
}

// A column name of one blank stands for none.
void blank_column_clear(VYRWCHAR* column) {
  if (column[0] == u' ' && column[1] == 0) column[0] = 0;
}

// Table and column names of a layer request, before any worker runs.
int32_t layer_names_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  // The first failing check decides the code. The column is tested only when one is given, so a
  // null or empty name passes.
  if (int32_t rc = table_edit_check(h, table)) return rc;
  if (column && column[0])
    if (int32_t rc = DB_check_identifier(h->instance, column)) return rc;
  return table_name_check(h, table);
}

// Names as the client release of this DBMS expects them (a leading blank).
void names_adjust(QO_LAYER* l) {
  const DB_SERVER_FACTS f = server_facts();
  // Changes the record in place, so callers must hand over a copy or a list of their own, not a
  // record of the layer cache.
  if (f.owner_name_blank) blank_prefix(l->owner, QO_LAYER_NAME_LEN - 1, false);
  if (f.database_name_blank) blank_prefix(l->database_name, QO_LAYER_NAME_LEN - 1, true);
}

int32_t req_layer_create(SVR_HANDLE* h, int32_t) {
  RefPair refs;
  if (!refs.make()) return QO_OUT_OF_MEMORY;  // before reading: the connection cannot go on
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  layer.coordref = refs.primary;
  layer.secondary_coordref = refs.secondary;
  int32_t size_a = 0, size_b = 0;
  // kRefTextCap is also the size of text1 and text2, which receive the descriptions; the three
  // must change together.
  READ_ARG(CH_read_layer(h->channel, &layer, kRefTextCap));
  READ_ARG(CH_read_long(h->channel, &size_a));
  READ_ARG(CH_read_long(h->channel, &size_b));
  // Checked only after the last read, so a refused name leaves no argument in the channel to be
  // taken for the next request.
  int32_t rc = layer_names_check(h, layer.table_name, layer.spatial_column);
  if (rc == 0) rc = layer_create(h, &layer, size_a, size_b);
  return reply(h, rc);
}

int32_t req_layer_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
  int32_t mode = 0;
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_long(h->channel, &mode));
  int32_t rc = layer_names_check(h, table, column);
  // Mode 0 truncates the layer and other values delete it; the value is handed on as the client
  // sent it.
  if (rc == 0) rc = layer_delete(h, table, column, mode);
  return reply(h, rc);
}

int32_t req_layer_alter(SVR_HANDLE* h, int32_t) {
  RefPair refs;
  if (!refs.make()) return QO_OUT_OF_MEMORY;
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  layer.coordref = refs.primary;
  layer.secondary_coordref = refs.secondary;
  READ_ARG(CH_read_layer(h->channel, &layer, kRefTextCap));
  int32_t rc = layer_names_check(h, layer.table_name, layer.spatial_column);
  // Mode 1 marks the change as the client's own, as opposed to the extent merge of a stream.
  if (rc == 0) rc = layer_change(h, &layer, 1);
  return reply(h, rc);
}

int32_t req_layer_get_info(SVR_HANDLE* h, int32_t) {
  QO_LAYER* layer = nullptr;
  int32_t rc = 0;
  // Both info requests come here and differ only in their arguments: an id for the one, a table
  // and column name for the other.
  if (h->request_code == SVR_REQ_LAYER_GET_INFO_BY_ID) {
    int32_t id = 0;
    READ_ARG(CH_read_long(h->channel, &id));
    rc = layer_get_by_id(h, id, &layer);
  } else {
    VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
    READ_ARG(read_table_column(h, table, column));
    // An emptied column makes layer_get_by_name pass null, so the lookup goes by the table alone.
    blank_column_clear(column);
    rc = layer_get_by_name(h, table, column, &layer);
  }
  // The unsigned cast also catches negative ids. 4294967295 still passes, 4294967296 is refused,
  // and -1 becomes 18446744073709551615 and is refused too.
  if (rc == 0 && old_layer_client(h) && static_cast<uint64_t>(layer->minimum_id) > uint64_t(kLayerUint32Max))
    rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The copy is shallow: its coordinate reference pointers still lead to the cache's objects, so
  // only the names may be changed through it.
  QO_LAYER copy = *layer;  // the cache keeps its names
  names_adjust(&copy);
  WRITE_RESULT(CH_write_layer(h->channel, &copy));
  return 0;
}

int32_t req_layer_get_list(SVR_HANDLE* h, int32_t) {
  QO_LAYER* list = nullptr;
  int32_t count = 0;
  int32_t rc = layer_list(h, &list, &count);
  // One layer that does not fit refuses the whole list; the loop ends at the first, because rc is
  // part of its condition.
  for (int32_t i = 0; rc == 0 && old_layer_client(h) && i < count; ++i)
    if (static_cast<uint64_t>(list[i].minimum_id) > uint64_t(kLayerUint32Max)) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    // No copy is needed here, as the list is this request's own allocation and is freed below.
    for (int32_t i = 0; i < count; ++i) names_adjust(&list[i]);
    // A failed write is kept in out instead of returning at once, so that the list is still freed.
    // With no layers, only the count 0 goes out.
    if (CH_write_long(h->channel, count) != 0 || (count > 0 && CH_write_layer_list(h->channel, list, count) != 0))
      out = QO_NET_FAILURE;
  }
  layer_list_free(list, count);
  return out;
}

int32_t req_layer_get_stats(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
  READ_ARG(read_table_column(h, table, column));
  DB_LAYER_STATS stats;
  int32_t rc = svr_layer_get_stats(h, table, column, &stats);
  // This may still refuse statistics that were fetched without error, so it must run before the
  // code is sent.
  if (rc == 0) rc = layer_stats_client_fit(h, stats);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_qo_layer_stats(h->channel, &stats));
  return 0;
}

int32_t req_layer_get_spatial_index_stats(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
  READ_ARG(read_table_column(h, table, column));
  QO_SI_STATS stats;
  int32_t rc = svr_layer_get_spatial_index_stats(h, table, column, &stats);
  // The limit here is the signed one, unlike that for ids: 2147483647 passes and 2147483648 is
  // refused. The level count is also held to QO_SI_STATS_LEVELS, so the loop stays inside the
  // array whatever levels says.
  if (rc == 0 && old_layer_client(h))
    for (int32_t l = 0; l < stats.levels && l < QO_SI_STATS_LEVELS; ++l)
      for (int64_t v : stats.level[l])
        if (v > kLayerInt32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_qo_si_stats(h->channel, &stats));
  return 0;
}

int32_t req_layer_calculate_envelope(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
  int32_t option = 0;
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_long(h->channel, &option));
  ConstructArg search_arg;
  DB_SQL_CONSTRUCT& search = search_arg.c;
  int32_t rc = CH_read_construct(h->channel, &search);
  // Running out of memory while reading the search is answered with a code; other read failures
  // take the usual READ_ARG path.
  if (rc == QO_CORE_OUT_OF_MEMORY) return reply(h, QO_OUT_OF_MEMORY);
  READ_ARG(rc);
  double extent[6] = {};
  rc = svr_layer_calculate_envelope(h, table, column, option, &search, extent);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // Six values in the order minimum x, y, maximum x, y, then minimum and maximum z.
  for (double v : extent) WRITE_RESULT(CH_write_lfloat(h->channel, v));
  return 0;
}

int32_t req_layer_grant_access(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {}, user[kLayerUserBound] = {};
  int32_t mask = 0, grant_option = 0;
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_long(h->channel, &mask));
  READ_ARG(CH_read_long(h->channel, &grant_option));
  READ_ARG(CH_read_safe_string(h->channel, user, kLayerUserBound));
  // Cleared once all arguments are in; a column sent as one blank reaches the worker as an empty
  // string.
  blank_column_clear(column);
  return reply(h, svr_layer_grant_access(h, table, column, mask, grant_option, user));
}

int32_t req_layer_revoke_access(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {}, user[kLayerUserBound] = {};
  int32_t mask = 0;
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_long(h->channel, &mask));
  // Unlike the grant request, no grant option stands between the mask and the user name.
  READ_ARG(CH_read_safe_string(h->channel, user, kLayerUserBound));
  blank_column_clear(column);
  return reply(h, svr_layer_revoke_access(h, table, column, mask, user));
}

// The result goes out as a plain value: a broken connection ends only this handler.
int32_t req_layer_convert_binary(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {};
  int32_t target = 0;
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_long(h->channel, &target));
  const int32_t rc = svr_layer_convert_binary(h, table, column, target);
  // A worker's error is sent like any other value and the handler still returns 0; only a failed
  // write gives QO_NET_FAILURE.
  return CH_write_long(h->channel, rc) == 0 ? 0 : QO_NET_FAILURE;
}

int32_t req_layer_migrate_storage(SVR_HANDLE* h, int32_t) {
  // The keyword shares the column bound of 33, terminator included.
  VYRWCHAR table[kLayerTableBound] = {}, column[kLayerColumnBound] = {}, keyword[kLayerColumnBound] = {};
  READ_ARG(read_table_column(h, table, column));
  READ_ARG(CH_read_safe_string(h->channel, keyword, kLayerColumnBound));
  return reply(h, svr_layer_migrate_storage(h, table, column, keyword));
}

// The latest change of any layer, as the shared state keeps it; sent in the place of the
// return code.
int32_t req_layer_time_last_modified(SVR_HANDLE* h, int32_t) {
  uint32_t latest = 0;
  const int64_t highest = SM_shared_info(h->sm_handle, kInfoHighestLayerId);
  // The 64-bit counter can step past INT32_MAX without overflow, and the second condition keeps
  // the cast to a 32-bit id exact.
  for (int64_t id = 1; id <= highest && id <= INT32_MAX; ++id) {
    // Times are compared unsigned, so one with the top bit set, such as 2147483648, counts as
    // later than 2147483647 and not as negative. The cast back when sending keeps the bits. With
    // no layers the answer is 0.
    uint32_t t = static_cast<uint32_t>(SM_layer_get_time_last_modified(h->sm_handle, static_cast<int32_t>(id)));
    if (t > latest) latest = t;
  }
  send_return_code(h, static_cast<int32_t>(latest));
  return 0;
}

}  // namespace

// The extern declaration in svr_layers.h gives this const array external linkage; without that
// header it would be local to this source. A new handler takes effect only with an entry here.
const SvrRequestEntry svr_layer_requests[] = {
    {SVR_REQ_LAYER_CREATE, req_layer_create},
    {SVR_REQ_LAYER_DELETE, req_layer_delete},
    {SVR_REQ_LAYER_ALTER, req_layer_alter},
    {SVR_REQ_LAYER_GET_INFO_BY_ID, req_layer_get_info},
    {SVR_REQ_LAYER_GET_INFO_BY_NAME, req_layer_get_info},
    {SVR_REQ_LAYER_GET_LIST, req_layer_get_list},
    {SVR_REQ_LAYER_GET_STATS, req_layer_get_stats},
    {SVR_REQ_LAYER_GET_SPATIAL_INDEX_STATS, req_layer_get_spatial_index_stats},
    {SVR_REQ_LAYER_TIME_LAST_MODIFIED, req_layer_time_last_modified},
    {SVR_REQ_LAYER_CALCULATE_ENVELOPE, req_layer_calculate_envelope},
    {SVR_REQ_LAYER_GRANT_ACCESS, req_layer_grant_access},
    {SVR_REQ_LAYER_REVOKE_ACCESS, req_layer_revoke_access},
    {SVR_REQ_LAYER_CONVERT_BINARY, req_layer_convert_binary},
    {SVR_REQ_LAYER_MIGRATE_STORAGE, req_layer_migrate_storage},
};
// Derived from the array, so it follows when entries are added or removed.
const int32_t svr_layer_request_count = sizeof svr_layer_requests / sizeof svr_layer_requests[0];
