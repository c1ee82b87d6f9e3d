// The extent of a list of registered rows on Informix: the shared body over the stream's
// parts of the envelope policy; the layer envelopes it takes come through the exports.
#include "stream/ifx_envelope_ids.h"

#include <string>

#include "stream/ifx_insert.h"
#include "stream/ifx_update.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Database "gis", owner "ann" and table "roads" give gis:ann.roads; with an empty database name
// the colon goes too, giving ann.roads.
Text edit_table(const QO_LAYER& layer) {
  const Text database = vyr::core::wstr(layer.database_name);
  return (database.empty() ? Text() : database + u":") + vyr::core::wstr(layer.owner) + u"." +
         vyr::core::wstr(layer.table_name);
}

// A null name matches nothing, not even another null.
bool same_name(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return a && b && vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
}

// Built on the first call and shared by every later one, so it may hold nothing that belongs to
// one stream.
const vyr::cli::EnvelopePolicy& id_list_policy() {
  static const vyr::cli::EnvelopePolicy p = [] {
    // Value-initialised, so the parts the next call does not fill stay null.
    vyr::cli::EnvelopePolicy e{};
    db_envelope_stream_parts(&e);
    return e;
  }();
  return p;
}

}  // namespace

int16_t db_edit_shape_column(const DB_STREAM* s) {
  // An update whose buffers are not laid out yet is passed over, and the insert or the columns
  // answer instead.
  if (s->update && s->update->buffers_set) return int16_t(s->update->shape_index);
  if (s->insert) return int16_t(s->insert->shape_index);
  // The loop does not stop at a match: shape columns at 1 and 4 give 4. Null `columns` leave -1.
  int16_t found = -1;
  for (int16_t i = 0; s->columns && i < s->column_count; ++i)
    if (s->columns[i].type == DB_CT_SHAPE) found = i;
  return found;
}

// Writes three members and leaves the rest alone, so the caller initialises the policy first.
void db_envelope_stream_parts(vyr::cli::EnvelopePolicy* policy) {
  policy->edit_table = edit_table;
  policy->edit_shape_column = db_edit_shape_column;
  policy->same_name = same_name;
}

}  // namespace vyr::informix

extern "C" int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* registration, const QO_LAYER* layer,
                                       const int64_t* row_ids, int32_t count, int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_id_list(vyr::informix::id_list_policy(), stream, registration, layer, row_ids,
                                           count, envelope);
}
