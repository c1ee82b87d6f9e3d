// The statements live in the statement cache's spatial slots, one slot per layer, one
// node per kept text. A node is counted among the connection's cursors in use, so the
// cache stays within the connection's statement limit.
#include "connection/db2_spatial_statements.h"

#include <memory>
#include <string>
#include <utility>

#include "connection/db2_statement_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

// The stamps of the stream's layer and its table's registration: false when the stream
// runs no spatial query of a known layer or a stamp cannot be read (nothing is kept).
bool stamps_of(DB_STREAM* s, Db2SpatialKey* key) {
  const QO_LAYER* layer = s->common.layer;
  DB_INSTANCE* inst = s->common.instance;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!layer || layer->layer_id <= 0 || s->filter_count <= 0 || !h.layer_stamp_hook || !h.registration_by_name_hook)
    return false;
  if (inst->statements.slots.empty()) return false;
  DB_REGINFO reg{};
  const std::u16string table = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  if (h.registration_by_name_hook(h.server_context, table.c_str(), &reg) != 0) return false;
  key->layer_id = layer->layer_id;
  key->layer_stamp = h.layer_stamp_hook(h.server_context, layer->layer_id);
  key->registry_stamp = reg.stamp;
  return true;
}

Db2SpatialSlot* slot_of(Db2StatementCache& c, int32_t layer_id) {
  for (Db2SpatialSlot& slot : c.slots)
    if (slot.layer_id == layer_id) return &slot;
  return nullptr;
}

// A kept statement that fits the key, moved out of its node; a stale one of the same
// text is freed.
std::unique_ptr<vyr::odbc::CliCursor> take(Db2StatementCache& c, const Db2SpatialKey& key) {
  Db2SpatialSlot* slot = slot_of(c, key.layer_id);
  if (!slot) return nullptr;
  for (Db2SpatialCursor* n = slot->first.get(); n; n = n->next.get()) {
    if (!n->state.statement || n->text != key.text) continue;
    if (n->layer_stamp != key.layer_stamp || n->registry_stamp != key.registry_stamp) {
      n->state.statement.reset();
      n->text.clear();
      continue;
    }
    ++n->hits;
    ++slot->hits;
    n->text.clear();
    return std::move(n->state.statement);
  }
  return nullptr;
}

}  // namespace

int db_spatial_statement_prepare(DB_STREAM* s, const std::u16string& text, Db2PrepareText prepare) {
  Db2SpatialKey key;
  key.text = text;
  const bool spatial = stamps_of(s, &key);
  Db2StatementCache& c = s->common.instance->statements;
  if (spatial) {
    if (std::unique_ptr<vyr::odbc::CliCursor> kept = take(c, key)) {
      db_spatial_statement_keep(s);
      s->query.own.statement = std::move(kept);
      ++c.spatial_hits;
      key.statement = s->query.own.statement.get();
      s->query.spatial_statement = std::move(key);
      return 0;
    }
    ++c.spatial_misses;
  }
  if (int rc = prepare(s, text)) return rc;
  if (spatial) {
    key.statement = s->query.own.statement.get();
    s->query.spatial_statement = std::move(key);
  }
  return 0;
}

void db_spatial_statement_keep(DB_STREAM* s) {
  Db2SpatialKey key = std::move(s->query.spatial_statement);
  s->query.spatial_statement = Db2SpatialKey{};
  std::unique_ptr<vyr::odbc::CliCursor>& st = s->query.own.statement;
  // Only the statement the key was made for, still prepared.
  if (!key.statement || st.get() != key.statement || st->statement() == SQL_NULL_HSTMT) return;
  Db2StatementCache& c = s->common.instance->statements;
  Db2SpatialSlot* slot = slot_of(c, key.layer_id);
  if (!slot) {
    for (Db2SpatialSlot& free : c.slots)
      if (free.layer_id == 0) {
        slot = &free;
        break;
      }
    if (!slot) return;
    slot->layer_id = key.layer_id;
    ++c.slots_in_use;
  }
  // The node of the same text (a second stream's copy replaces it), else an empty one,
  // else a new one while the connection is below its statement limit.
  Db2SpatialCursor* node = nullptr;
  for (Db2SpatialCursor* n = slot->first.get(); n && !node; n = n->next.get())
    if (n->state.statement && n->text == key.text) node = n;
  for (Db2SpatialCursor* n = slot->first.get(); n && !node; n = n->next.get())
    if (!n->state.statement) node = n;
  if (!node) {
    if (c.cursors_in_use >= c.max_cursors) return;
    size_t at = size_t(slot - c.slots.data());
    if (db_cache_spatial_slot_add_cursor(s->common.instance, at) != 0) return;
    for (node = slot->first.get(); node->next; node = node->next.get()) {
    }
  }
  (void)st->endResult();
  node->state.statement = std::move(st);
  node->text = std::move(key.text);
  node->layer_stamp = key.layer_stamp;
  node->registry_stamp = key.registry_stamp;
}

}  // namespace vyr::db2
