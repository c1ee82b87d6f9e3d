/*
 * Compares a key built from the execution's state select with the key the query was last written
 * for, and regenerates the derived tables only when the two differ. Each table's new text and
 * markers replace the old ones in working copies, whose recorded places are shifted to match. The
 * copies go into the query together once every table has succeeded, with the new key, so a later
 * execution in the same state returns early.
 */
#include "stream/db2_layer_query_follow.h"

#include <string>
#include <vector>

#include "stream/db2_version_sql.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The closing bar keeps neighbouring numbers apart: 5 then 12 gives "5|12|", while 51 then 2 gives
// "51|2|".
void add_number(std::u16string* key, int64_t v) { *key += vyr::core::widen(std::to_string(v)) + u"|"; }
// A null text adds the same lone bar as an empty one, so later fields keep their position in the
// key.
void add_text(std::u16string* key, const VYRWCHAR* t) { *key += (t ? vyr::core::wstr(t) : std::u16string()) + u"|"; }

}  // namespace

std::u16string db_layer_query_state_key(const DB_STATE_SELECT* select) {
  if (!select) return u"";
  std::u16string key;
  for (int64_t v : {int64_t(select->filter_type), select->state_id, select->lineage_name, select->difference_state_id,
                    select->difference_lineage_name})
    add_number(&key, v);
  for (const VYRWCHAR* t : {select->lineage_text, select->difference_lineage_text, select->source_only_text,
                            select->difference_only_text, select->past_text})
    add_text(&key, t);
  return key;
}

int db_layer_query_follow_state(DB_STREAM* s, const DB_STATE_SELECT* select, Db2LayerQuery* q, bool* rewritten) {
  *rewritten = false;
  if (!select || q->derived.empty()) return 0;
  std::u16string key = db_layer_query_state_key(select);
  if (key == q->written_for) return 0;
  // Written into copies first: a failure leaves the query as it was.
  std::u16string from = q->from;
  std::vector<Db2Marker> markers = q->from_markers;
  std::vector<Db2DerivedTable> derived = q->derived;
  int32_t logfile_data_id = q->logfile_data_id, keyset_id = q->keyset_id;
  // From the last to the first, so that the places before each stay as they were.
  for (size_t i = derived.size(); i-- > 0;) {
    Db2DerivedTable& d = derived[i];
    // The index is used both in the select's tables and in the table names kept for the log, so it
    // must lie within both.
    if (d.index < 0 || d.index >= select->table_count || size_t(d.index) >= q->log_tables.tables.size())
      return QO_INVALID_PARAM_VALUE;
    SQL_STRING text;
    db_sql_string_init(&text);
    int rc = db_state_select_generate_sql(s->common.instance, s, *select, nullptr,
                                          q->log_tables.tables[size_t(d.index)].c_str(), q->log_tables.user.c_str(),
                                          d.index, &text, &q->xml);
    const std::u16string written = text.text ? vyr::core::wstr(text.text) : std::u16string();
    // Freed before rc is looked at, so the failure return below leaves no text behind.
    db_sql_string_free(&text);
    Db2LayerQuery made;
    if (rc == 0)
      rc = db_layer_query_versioned_markers(s, select->tables[d.index].registration_id, *select, &made);
    if (rc) return rc;
    // Zero means this table's markers brought no such id, and the one already held stays.
    if (made.logfile_data_id) logfile_data_id = made.logfile_data_id;
    if (made.keyset_id) keyset_id = made.keyset_id;
    from.replace(d.at, d.length, written);
    // The new markers go in exactly where the old ones stood, because binding follows the order of
    // the markers in the text.
    markers.erase(markers.begin() + long(d.markers_at), markers.begin() + long(d.markers_at + d.markers_count));
    markers.insert(markers.begin() + long(d.markers_at), made.from_markers.begin(), made.from_markers.end());
    // The tables after this one move by what its text and markers grew.
    for (size_t j = i + 1; j < derived.size(); ++j) {
      // Adding before subtracting keeps the unsigned sum from wrapping when the text shrinks: a
      // table at 300 behind one cut from 120 to 90 characters moves to 270.
      derived[j].at = derived[j].at + written.size() - d.length;
      derived[j].markers_at = derived[j].markers_at + made.from_markers.size() - d.markers_count;
    }
    d.length = written.size();
    d.markers_count = made.from_markers.size();
  }
  // The layer's table, which the envelope completion writes again, where it now stands.
  for (const Db2DerivedTable& d : derived)
    if (d.index == q->layer_index) {
      q->derived_at = d.at;
      q->derived_length = d.length;
      q->markers_at = d.markers_at;
      q->markers_count = d.markers_count;
    }
  q->from = std::move(from);
  q->from_markers = std::move(markers);
  q->derived = std::move(derived);
  q->logfile_data_id = logfile_data_id;
  q->keyset_id = keyset_id;
  q->select = select;
  q->written_for = std::move(key);
  *rewritten = true;
  return 0;
}

}  // namespace vyr::db2
