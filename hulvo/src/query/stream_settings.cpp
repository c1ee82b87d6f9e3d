// Stream requests that set up a stream's statement beside its query: the invalid-shape,
// schema-edit and cursor settings, a shape column's coordinate reference and dimension,
// the search shape of a native spatial type, the predefined versioning and archive
// queries and the feature counts per extent.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/backend/stream_edit.h>
#include <vyr/backend/version_sql.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/common/state.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/errors.h>
#include <vyr/shape/feature.h>

#include "config/svr_config.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "query/svr_query.h"
#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

constexpr int32_t kPredefinedTableBound = 193;
constexpr int32_t kSettingsCoordrefText = 1024;
// Registration flags that decide which predefined queries a table allows;
// stream_define_predefined_query tests them.
constexpr int32_t kRegVersioned = 0x8;
constexpr int32_t kRegArchiving = 0x40000;
constexpr int32_t kRegHistory = 0x100000;
constexpr int32_t kDiffKindLineage = 11;  // the difference kind request 119 sets for these queries
// A parameter type code for the descriptors below; it shares the value 11 with kDiffKindLineage,
// but the two are used for different things.
constexpr int32_t kParamInt64 = 11;
constexpr int32_t kParamDate = 7;
constexpr int32_t kDateBytes = 36;

// The stream of a request whose arguments are all read; its errors are cleared.
int32_t settings_stream(SVR_HANDLE* h, int32_t id, SVR_STREAM** s) {
  int32_t rc = stream_find(id, h, s);
  if (rc != 0) return rc;
  stream_errors_reset(*s);
  // Every handler here relies on this check: after a 0 result s->query can be used without another
  // null test.
  return stream_query(*s) ? 0 : QO_OUT_OF_MEMORY;
}

// A coordinate reference read from the client; the back-end copies what it keeps.
struct ReceivedRef {
  // description points into this object's own text array and the destructor frees ref, so an
  // instance must not be copied: the copy would free the same reference again.
  KxCoordRef* ref = nullptr;
  char text[kSettingsCoordrefText] = {};
  int32_t create() {
    if (int32_t rc = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(rc);
    ref->description = text;
    return 0;
  }
  ~ReceivedRef() {
    if (!ref) return;
    // Detached first, so that the free never meets a pointer into the member array.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

// A reference that cannot be made is answered and ends the connection as a channel
// failure would; a failed read ends the handler; *rebuilt is the rebuild's code.
int32_t read_received_ref(SVR_HANDLE* h, ReceivedRef* r, int32_t* rebuilt) {
  // The reference's bytes are still unread at this point, so the next request could not be found
  // in the channel; hence the failure code after the answer.
  if (int32_t rc = r->create()) {
    send_return_code(h, rc);
    return QO_NET_FAILURE;
  }
  if (CH_read_coordref(h->channel, r->ref, sizeof r->text) != 0) return QO_NET_FAILURE;
  // The rebuild may rewrite the text: the client's text is kept.
  std::vector<char> sent(r->text, r->text + sizeof r->text);
  *rebuilt = MUB_rebuild_transmitted_coordsys(r->ref);
  // The whole buffer is put back, not just the part up to the terminator.
  std::memcpy(r->text, sent.data(), sent.size());
  // 0 means only that the read went well. The caller has to test *rebuilt itself, after it has
  // read the remaining arguments.
  return 0;
}

// ---- 245, 317, 358 ----

int32_t req_stream_set_invalidshape_mode(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, mode = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &mode));
  // Tested after both arguments are read, so that the refusal leaves no argument bytes behind for
  // the next request.
  if (h->read_only) return reply(h, h->read_only_code);
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  if (rc == 0) {
    // Stored before the call below, so the query already holds the mode when that call runs.
    s->query->invalid_shape_mode = mode;
    rc = svr_stream_set_invalidshape_mode(h, s, mode);
  }
  return reply(h, rc);
}

int32_t req_stream_set_schema_edit_mode(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, mode = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &mode));
  if (h->read_only) return reply(h, h->read_only_code);
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  if (rc == 0) {
    s->query->schema_edit_mode = mode;
    // The mode goes straight to the back-end stream, while the invalid-shape mode above passes
    // through a server function first.
    rc = DB_stream_set_schema_edit_mode(s->db_stream, mode);
  }
  return reply(h, rc);
}

int32_t req_stream_set_cursor_type(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, type = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &type));
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  if (rc == 0) rc = DB_stream_set_cursor_type(s->db_stream, type);
  return reply(h, rc);
}

// ---- 309, 332, 333 ----

int32_t req_stream_set_coordref(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, rebuilt = 0;
  int16_t column = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_short(h->channel, &column));
  ReceivedRef r;
  if (read_received_ref(h, &r, &rebuilt) != 0) return QO_NET_FAILURE;
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  // A failed rebuild is reported only now: the arguments are read and a stream error takes
  // precedence over it.
  if (rc == 0) rc = rebuilt;
  if (rc == 0) rc = DB_stream_set_coordref(s->db_stream, column, r.ref);
  return reply(h, rc);
}

int32_t req_stream_set_shape_dimension(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, flags = 0;
  int16_t column = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_short(h->channel, &column));
  READ_ARG(CH_read_long(h->channel, &flags));
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  if (rc == 0) rc = DB_stream_set_shape_dimension(s->db_stream, column, flags);
  return reply(h, rc);
}

int32_t req_stream_set_spatial_filter_shape(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, rebuilt = 0;
  int32_t values[6] = {};
  // Both arrays hold minimums in slots 0 and 1 and maximums in 2 and 3. Received z/m values 5, 9,
  // 0, 100 are stored as {5, 0, 9, 100}: z from 5 to 9, m from 0 to 100.
  double envelope[4] = {}, zm_envelope[4] = {};
  READ_ARG(CH_read_long(h->channel, &id));
  for (int32_t& v : values) READ_ARG(CH_read_long(h->channel, &v));
  for (double& v : envelope) READ_ARG(CH_read_lfloat(h->channel, &v));
  // The z/m envelope comes as z range, m range: z takes the x slots, m the y slots.
  for (int slot : {0, 2, 1, 3}) READ_ARG(CH_read_lfloat(h->channel, &zm_envelope[slot]));
  ReceivedRef r;
  if (read_received_ref(h, &r, &rebuilt) != 0) return QO_NET_FAILURE;
  COMPRESSED_FEATURE shape;
  // Cleared and initialised before the read, because Release frees the feature on each path out, a
  // failed read included.
  std::memset(&shape, 0, sizeof shape);
  KxsShapeInit(r.ref, &shape);
  int32_t rc = CH_read_compressed_feature(h->channel, &shape);
  struct Release {
    COMPRESSED_FEATURE* f;
    ~Release() {
      // The reference belongs to r. Release is declared after r and so runs first; without this
      // line the feature would be freed while still holding a reference that r frees next.
      f->coordref = nullptr;
      MUB_comp_feature_free(f);
    }
  } release{&shape};
  // Running out of memory is answered with a return code; other read errors go through READ_ARG as
  // channel failures.
  if (rc == QO_CORE_OUT_OF_MEMORY) return reply(h, QO_OUT_OF_MEMORY);
  READ_ARG(rc);
  SVR_STREAM* s = nullptr;
  rc = settings_stream(h, id, &s);
  if (rc == 0) rc = rebuilt;
  if (rc == 0)
    rc = DB_stream_set_spatial_filter_shape(s->db_stream, values[0], values[1], values[2], values[3], values[4],
                                            values[5], envelope, zm_envelope, &shape);
  return reply(h, rc);
}

// ---- 270 ----

// The last state both lineages agree on: the difference state itself when it lies on the
// current state's lineage.
int64_t lineages_common_ancestor(const std::vector<int64_t>& current, const std::vector<int64_t>& difference,
                                 int64_t difference_id) {
  // Needed as a separate pass because the difference state may sit anywhere on the current
  // lineage, its last entry included.
  for (int64_t id : current)
    if (id == difference_id) return difference_id;
  // Stays 0 when the lists differ at their first entry or the current one is empty.
  int64_t common = 0;
  // Walks both lists in step, with difference_id standing just after the difference list's last
  // entry, so both must be ordered from the same end. With current {1, 4, 7}, difference {1, 4}
  // and id 9, entries 1 and 4 match, then 9 meets 7 and the result is 4.
  for (size_t i = 0; i < current.size(); ++i) {
    const int64_t other = i < difference.size() ? difference[i] : i == difference.size() ? difference_id : -1;
    if (other != current[i]) break;
    common = current[i];
  }
  return common;
}

// Parameters the server binds itself: the lineage name, the common ancestor and the
// current state.
int32_t predefined_params_bind(SVR_STREAM* s, const int64_t values[3]) {
  SVR_QUERY* q = s->query;
  auto* descs = static_cast<DB_INPUT_DESC*>(std::calloc(3, sizeof(DB_INPUT_DESC)));
  if (!descs) return QO_OUT_OF_MEMORY;
  // Each descriptor is a type and a size in bytes; 8 matches the int64_t copied in below.
  for (int32_t i = 0; i < 3; ++i) descs[i] = {kParamInt64, 8};
  DB_PARAM_VALUE* bound = nullptr;
  if (MUB_allocate_parameter_pointers(3, descs, &bound) != 0) {
    std::free(descs);
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < 3; ++i) {
    std::memcpy(bound[i].value, &values[i], sizeof values[i]);
    bound[i].indicator = DB_IND_VALUE;
  }
  // From here the query holds both arrays, and the back-end is given the same pointers. Before
  // this point descs is still local, so the error path above has to free it.
  q->params = descs, q->param_values = bound, q->param_count = 3;
  // Marks the values as filled by the server; predefined_params_client sets 0 because its values
  // arrive with the execute.
  q->params_internal = 1;
  DB_stream_set_parameter_info(s->db_stream, 3, descs, bound);
  return 0;
}

// Four dates the client sends with the execute.
int32_t predefined_params_client(SVR_STREAM* s) {
  SVR_QUERY* q = s->query;
  auto* descs = static_cast<DB_INPUT_DESC*>(std::calloc(4, sizeof(DB_INPUT_DESC)));
  if (!descs) return QO_OUT_OF_MEMORY;
  // Only the layout is set here; the values and their indicators are left for the execute.
  for (int32_t i = 0; i < 4; ++i) descs[i] = {kParamDate, kDateBytes};
  DB_PARAM_VALUE* values = nullptr;
  if (MUB_allocate_parameter_pointers(4, descs, &values) != 0) {
    std::free(descs);
    return QO_OUT_OF_MEMORY;
  }
  q->params = descs, q->param_values = values, q->param_count = 4;
  q->params_internal = 0;
  DB_stream_set_parameter_info(s->db_stream, 4, descs, values);
  return 0;
}

// Adds and deletes compare the stream's state with its difference state and bind three ids;
// history reads an archive between client dates. Kind and states are checked before the
// transaction starts, so those errors need no rollback.
int32_t stream_define_predefined_query(SVR_STREAM* s, const VYRWCHAR* table, int32_t kind) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  const bool lineage_kind = kind == DB_PREDEFINED_ADDS || kind == DB_PREDEFINED_DELETES;
  if (!lineage_kind && kind != DB_PREDEFINED_HISTORY) return QO_INVALID_PARAM_VALUE;
  int64_t bound[3] = {};
  if (lineage_kind) {
    // These conditions also make stream_state_load fetch both state records with their ancestor
    // lists, since it does so only when a difference kind and state are set.
    if (s->diff_kind != kDiffKindLineage || !s->state_set || !s->diff_set) return QO_NO_DIFFERENCE_STATE;
    int32_t rc = stream_state_load(s);
    std::vector<int64_t> current, difference;
    if (rc == 0) rc = state_lineage_ids(&q->state_record, &current);
    if (rc == 0) rc = state_lineage_ids(&q->diff_state_record, &difference);
    if (rc != 0) return rc;
    bound[0] = q->state_record.lineage_name;
    bound[1] = lineages_common_ancestor(current, difference, s->diff_state_id);
    bound[2] = s->state_id;
  }
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  DB_REGINFO registration{};
  rc = registration_get_by_name(h->reg_cache, table, &registration);
  DB_ARCHIVE_INFO archive{};
  if (rc == 0 && lineage_kind && !(registration.object_flags & kRegVersioned)) rc = QO_TABLE_NOT_VERSIONED;
  if (rc == 0 && !lineage_kind) {
    const int64_t f = registration.object_flags;
    // Accepts a history table, or an archiving table that is not versioned. Flags 0x40000 pass,
    // 0x40008 fail, and 0x100000 passes whatever the other two are.
    if (!(f & kRegHistory) && !((f & kRegArchiving) && !(f & kRegVersioned))) rc = QO_NO_ARCHIVE;
    // For adds and deletes the lookup is skipped and archive stays zeroed.
    if (rc == 0) rc = SM_archive_find(h->sm_handle, table, nullptr, &archive);
  }
  VYRWCHAR* text = nullptr;
  if (rc == 0) rc = DB_registered_table_make_predefined_query(s->db_stream, &registration, &archive, kind, &text);
  if (rc == 0) {
    // An earlier failure leaves the query's previous columns in place; they go only once the new
    // text exists.
    query_columns_free(q);
    rc = lineage_kind ? predefined_params_bind(s, bound) : predefined_params_client(s);
  }
  if (rc == 0) rc = stream_prepare_sql(s, text);
  // The text is needed only until the prepare returns; on failure before it was made, this frees a
  // null pointer, which does nothing.
  std::free(text);
  if (rc != 0) {
    // Fetched only if no error detail is recorded yet, so that an earlier one is not overwritten,
    // and read before the rollback.
    if (s->xerr.code == 0) DB_stream_get_xerr(s->db_stream, &s->xerr);
    // Only a failure ends the transaction here; on success this function itself neither commits
    // nor rolls back.
    DB_trans_def_rollback(h->instance);
  }
  return rc;
}

int32_t req_stream_prepare_predefined_query(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, count = 0, kind = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &count));
  VYRWCHAR first[kPredefinedTableBound] = {};
  // All names are read to reach the kind that follows them, but only the first is kept; the others
  // land in a scratch buffer.
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR name[kPredefinedTableBound];
    READ_ARG(CH_read_safe_string(h->channel, i == 0 ? first : name, kPredefinedTableBound));
  }
  READ_ARG(CH_read_long(h->channel, &kind));
  SVR_STREAM* s = nullptr;
  int32_t rc = settings_stream(h, id, &s);
  // A zero or negative count skips the loop above and leaves the name empty, so it is refused
  // here.
  if (rc == 0 && count < 1) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) rc = table_name_check(h, first);
  if (rc == 0) rc = stream_define_predefined_query(s, first, kind);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // Column definitions follow only a return code of 0; after any other code the client gets
  // nothing more.
  WRITE_RESULT(CH_write_column_def(h->channel, s->query->column_count, s->query->columns));
  return 0;
}

// ---- 296 ----

int32_t extent_requests_read(SVR_HANDLE* h, int32_t count, std::vector<DB_EXTENT_REQUEST>* out) {
  for (int32_t i = 0; i < count; ++i) {
    DB_EXTENT_REQUEST e{};
    if (CH_read_lfloat(h->channel, &e.minx) || CH_read_lfloat(h->channel, &e.miny) ||
        CH_read_lfloat(h->channel, &e.maxx) || CH_read_lfloat(h->channel, &e.maxy) ||
        CH_read_long(h->channel, &e.nx) || CH_read_long(h->channel, &e.ny))
      return QO_NET_FAILURE;
    // The list grows with the records actually received; the announced count alone reserves no
    // memory.
    out->push_back(e);
  }
  return 0;
}

int32_t extent_cells_write(SVR_HANDLE* h, int32_t count, const DB_EXTENT_CELL* cells) {
  const bool wide = h->client_release >= CH_RELEASE_64BIT_IDS;
  for (int32_t i = 0; i < count; ++i) {
    const DB_EXTENT_CELL& c = cells[i];
    if (CH_write_lfloat(h->channel, c.minx) || CH_write_lfloat(h->channel, c.miny) ||
        CH_write_lfloat(h->channel, c.maxx) || CH_write_lfloat(h->channel, c.maxy))
      return QO_NET_FAILURE;
    // The single | makes both writes run and combines their codes, so a failure of either one is
    // seen. The narrowing casts rely on the caller having checked the counts against INT32_MAX.
    const int32_t rc = wide ? CH_write_int64(h->channel, c.features) | CH_write_int64(h->channel, c.points)
                            : CH_write_long(h->channel, int32_t(c.features)) |
                                  CH_write_long(h->channel, int32_t(c.points));
    if (rc != 0) return QO_NET_FAILURE;
  }
  return 0;
}

int32_t stream_calculate_extent_stats(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t option,
                                      const std::vector<DB_EXTENT_REQUEST>& extents, int32_t* count,
                                      DB_EXTENT_CELL** cells) {
  SVR_HANDLE* h = s->server;
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // Fills s->query->state, which the calculation below takes as its view of the versioned tables,
  // so it has to come first.
  rc = stream_version_setup(s, query);
  if (rc == 0) {
    rc = DB_stream_calculate_extent_stats(s->db_stream, query, &s->query->state, option,
                                          int32_t(extents.size()), extents.data(), count, cells);
    if (rc != 0) DB_stream_get_xerr(s->db_stream, &s->xerr);
  }
  // The commit runs after a failed calculation too, so the transaction is closed on both paths.
  // The calculation's error wins; the commit's code is returned only if the rest succeeded.
  int32_t crc = DB_trans_def_commit(h->instance);
  if (crc != 0) last_xerr_from_instance(h);
  return rc != 0 ? rc : crc;
}

int32_t req_stream_calculate_extent_stats(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, option = 0, n = 0, late = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_QUERYINFO q{};
  int32_t rc = CH_read_query_info(h->channel, &q);
  // Lack of memory is put aside in late so that the remaining arguments are still read and the
  // answer can be sent in step.
  if (rc == QO_CORE_OUT_OF_MEMORY) late = QO_OUT_OF_MEMORY, rc = 0;
  if (rc == 0) rc = CH_read_long(h->channel, &option);
  if (rc == 0) rc = CH_read_long(h->channel, &n);
  std::vector<DB_EXTENT_REQUEST> extents;
  // With a negative count the end of the arguments cannot be known, so it is treated as a broken
  // channel.
  if (rc == 0 && n < 0) rc = QO_NET_FAILURE;
  if (rc == 0) rc = extent_requests_read(h, n, &extents);
  if (rc != 0) {
    // Freed before READ_ARG, which leaves the handler on an error.
    CH_free_query_info(&q);
    READ_ARG(rc);
  }
  SVR_STREAM* s = nullptr;
  // With late set no stream is looked up, s stays null and the close at the end is skipped.
  rc = late ? late : settings_stream(h, id, &s);
  int32_t count = 0;
  DB_EXTENT_CELL* cells = nullptr;
  if (rc == 0) rc = stream_calculate_extent_stats(s, &q, option, extents, &count, &cells);
  CH_free_query_info(&q);
  // Must precede the return code, since a cell that does not fit could not be reported after a 0.
  // For an older client one count of 3,000,000,000 exceeds 2,147,483,647 and refuses the whole
  // result.
  if (rc == 0 && h->client_release < CH_RELEASE_64BIT_IDS)
    for (int32_t i = 0; i < count; ++i)
      if (cells[i].features > INT32_MAX || cells[i].points > INT32_MAX) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0 && (CH_write_long(h->channel, count) != 0 || extent_cells_write(h, count, cells) != 0))
    out = QO_NET_FAILURE;
  std::free(cells);
  if (s) {
    // The request uses its stream up: it is closed even when the calculation failed. The client
    // has its answer by now, so a close error only becomes the handler's result.
    int32_t crc = stream_close(s, 0);
    if (out == 0) out = crc;
  }
  return out;
}

}  // namespace

const SvrRequestEntry svr_stream_setting_requests[] = {
    {SVR_REQ_STREAM_SET_INVALIDSHAPE_MODE, req_stream_set_invalidshape_mode},
    {SVR_REQ_STREAM_SET_SCHEMA_EDIT_MODE, req_stream_set_schema_edit_mode},
    {SVR_REQ_STREAM_SET_CURSOR_TYPE, req_stream_set_cursor_type},
    {SVR_REQ_STREAM_SET_COORDREF, req_stream_set_coordref},
    {SVR_REQ_STREAM_SET_SHAPE_DIMENSION, req_stream_set_shape_dimension},
    {SVR_REQ_STREAM_SET_SPATIAL_FILTER_SHAPE, req_stream_set_spatial_filter_shape},
    {SVR_REQ_STREAM_PREPARE_PREDEFINED_QUERY, req_stream_prepare_predefined_query},
    {SVR_REQ_STREAM_CALCULATE_EXTENT_STATS, req_stream_calculate_extent_stats},
};
// Derived from the array, so a new row in the table needs no second change here.
const int32_t svr_stream_setting_request_count =
    sizeof svr_stream_setting_requests / sizeof svr_stream_setting_requests[0];
