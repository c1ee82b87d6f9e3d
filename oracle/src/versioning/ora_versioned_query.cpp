#include "versioning/ora_versioned_query.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "stream/ora_long_columns.h"
#include "stream/ora_versioned_read.h"
#include "versioning/ora_states.h"
#include "versioning/ora_version_query.h"
#include "vyr/core/wstring.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

int32_t db_query_versioned_table(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                                 const VYRWCHAR* table, int32_t index, OraGridJoin* grid, std::u16string* text,
                                 int32_t* binds_lineage, bool whole_objects) {
  if (!inst || !select || !table || !text || !binds_lineage) return QO_INVALID_POINTER;
  if (!select->tables || index < 0 || index >= select->table_count) return QO_INVALID_PARAM_VALUE;
  *binds_lineage = 0;
  try {
    // The state's lineage as a bound subquery, whatever text the caller holds: the
    // statement stays the same when the stream moves to another state.
    DB_STATE_INFO state{};
    state.state_id = select->state_id;
    state.lineage_name = select->lineage_name;
    VYRWCHAR* lineage_text = nullptr;
    if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage_text, 1, 0, 0)) return rc;
    const std::unique_ptr<VYRWCHAR, FreeDeleter> lineage(lineage_text);
    // An entry without a column list of its own passes every column of the table.
    std::vector<DB_STATE_SELECT_TABLE> entries(select->tables, select->tables + select->table_count);
    DB_STATE_SELECT_TABLE& entry = entries[size_t(index)];
    std::unique_ptr<DB_COLUMN_DEF, FreeDeleter> described;
    std::vector<const VYRWCHAR*> names;
    if (entry.column_count < 1) {
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      const int rc = DB_table_describe(inst, table, nullptr, &count, &defs);
      described.reset(defs);
      if (rc != 0) return rc;
      for (int16_t k = 0; k < count; ++k) names.push_back(defs[k].name);
      entry.columns = names.data();
      entry.column_count = count;
    }
    // LONG RAW values take no part in a UNION ALL: the derived table leaves them out and
    // carries each row's own ROWID and state instead, by which the stream reads them.
    // A table the hook has no records of marks none; a LONG RAW column the describe
    // then finds is refused by the stream.
    std::vector<OraLongRawColumn> longs;
    if (db_registered_long_raw_columns(inst, table, &longs) != 0) longs.clear();
    std::vector<const VYRWCHAR*> kept;
    for (int16_t k = 0; k < entry.column_count && !longs.empty(); ++k) {
      bool long_raw = false;
      for (const OraLongRawColumn& c : longs) long_raw = long_raw || vyr::core::wequal_nocase(c.name, entry.columns[k]);
      if (!long_raw) kept.push_back(entry.columns[k]);
    }
    const bool large_objects = !longs.empty();
    if (large_objects && kept.empty()) kept.push_back(entry.rowid_column);
    if (large_objects) {
      entry.columns = kept.data();
      entry.column_count = int16_t(kept.size());
    }
    DB_STATE_SELECT bound = *select;
    bound.lineage_text = lineage.get();
    bound.tables = entries.data();
    // A difference read's other texts are bound too, each where the caller's is there:
    // the statement then serves every pair of states of the same shape.
    std::u16string difference, source_part, difference_part, past;
    if (select->filter_type >= 6) {
      if (select->difference_lineage_text && select->difference_lineage_text[0]) {
        DB_STATE_INFO d{};
        d.state_id = select->difference_state_id;
        d.lineage_name = select->difference_lineage_name;
        VYRWCHAR* t = nullptr;
        if (int rc = DB_state_lineage_string(inst, &d, nullptr, 0, &t, 1, 1, 0)) return rc;
        const std::unique_ptr<VYRWCHAR, FreeDeleter> kept(t);
        difference = t;
        bound.difference_lineage_text = difference.c_str();
      }
      const struct {
        const VYRWCHAR* given;
        const VYRWCHAR** text;
        std::u16string* kept;
        int32_t part;
      } parts[] = {{select->source_only_text, &bound.source_only_text, &source_part, kBoundSourcePart},
                   {select->difference_only_text, &bound.difference_only_text, &difference_part, kBoundDifferencePart},
                   {select->past_text, &bound.past_text, &past, kBoundPast}};
      for (const auto& p : parts) {
        if (!p.given || !p.given[0]) continue;
        *p.kept = db_bound_part_lines(inst, p.part).text;
        *p.text = p.kept->c_str();
      }
    }
    // A log file or keyset restricts the query outside the derived table.
    bound.log = nullptr;
    OraVersionedRead read;
    read.layer = layer;
    read.stream = true;
    read.large_objects = large_objects;
    read.whole_objects = whole_objects && layer && (layer->eflags & 0x4000000);
    OraSpatialContext spatial;
    if (grid) {
      if (!layer) return QO_INVALID_POINTER;
      spatial.layer = layer;
      spatial.layer_id = layer->layer_id;
      spatial.table = table;
      spatial.spatial_column = layer->spatial_column;
      spatial.grid_kind = grid->fetch_kind;
      spatial.envelope_order = grid->envelope_order;
    }
    VYRWCHAR* out = nullptr;
    const int rc = db_state_select_generate_sql(inst, &read, &bound, grid ? &spatial : nullptr, table, nullptr, index,
                                                0, &out, 0, nullptr);
    const std::unique_ptr<VYRWCHAR, FreeDeleter> generated(out);
    if (rc != 0) return rc;
    // Binds the stream has no values for are not asked of it.
    if (read.lf_data_id_bound || read.keyset_bound || read.numtab_bound) return QO_OPERATION_NOT_AVAILABLE;
    *text = out ? std::u16string(out) : std::u16string();
    if (grid) grid->markers = read.grid_markers;
    const struct {
      const char16_t* name;
      int32_t bit;
    } uses[] = {{u":source_state_id", kBindSourceLineage},
                {u":diff_state_id", kBindDifferenceLineage},
                {u":source_common_ancestor", kBindSourceAncestor},
                {u":diff_common_ancestor", kBindDifferenceAncestor}};
    for (const auto& n : uses)
      if (text->find(n.name) != std::u16string::npos) *binds_lineage |= n.bit;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
