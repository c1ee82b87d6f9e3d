/*
 * Keeps a connection's prepared statements so that a query asked again can run without being
 * prepared again. There are separate caches for spatial, state, difference and generic statements,
 * made on first use, and one of paired statements for points. Slots are keyed by a layer,
 * registration or table id and hold nodes, each with one statement. A query first tries a find
 * function, and on a miss a get, prepare or add function makes a node. The caches share the
 * open_cached count, and near cursor_limit the spatial, difference and state caches take no new
 * statement: the first two fall back to the stream's own and the last returns -1. Failed, flushed
 * or released statements must lower that count exactly once, which the prepared flags ensure.
 */
#include "stream/ora_query_cursors.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "catalog/ora_names.h"
#include "stream/ora_buffer_pools.h"
#include "statement/ora_trace_record.h"
#include "stream/ora_stream.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Bits of table_bits that tell which caches have their table. A find on a cache without its bit
// misses at once, and the init function returns early when the bit is set.
constexpr int32_t kSpatialTableBit = 2;
constexpr int32_t kDifferenceTableBit = 4;
constexpr int32_t kGenericTableBit = 8;
constexpr int32_t kStateTableBit = 16;

// Two queries without a WHERE agree whatever their where fields hold; the text counts only when
// both have one.
bool same_where(const OraQueryShape& a, const OraQueryShape& b) {
  return a.has_where == b.has_where && (!a.has_where || a.where == b.where);
}

// Names are compared position by position without regard to case: "ID, NAME" agrees with "id,
// name" but not with "NAME, ID", whose values would arrive in other positions.
bool same_columns(const OraQueryShape& a, const OraQueryShape& b) {
  if (a.columns.size() != b.columns.size()) return false;
  for (size_t k = 0; k < a.columns.size(); ++k)
    if (!vyr::core::wequal_nocase(a.columns[k], b.columns[k])) return false;
  return true;
}

// Without proxy sessions any node will do, and so will a node that recorded no user.
bool user_agrees(DB_INSTANCE* inst, const DB_SPATIAL_CURSOR& node) {
  // Under proxy sessions a statement is the user's who prepared it.
  return !inst->proxy_active || node.user.empty() || node.user == inst->current_user;
}

// Everything the query's text depends on, as the node recorded it.
bool node_matches(DB_INSTANCE* inst, const DB_SPATIAL_CURSOR& node, const OraQueryShape& q) {
  const OraQueryShape& n = node.shape;
  // A statement freed by a failure is never lent, whatever its flag says.
  if (!node.prepared || !node.statement.statement || !user_agrees(inst, node)) return false;
  if (n.text != q.text) return false;
  // The cheap comparisons come before the column by column one; same_columns runs last, and not
  // for every fetch kind.
  if (n.columns.size() != q.columns.size() || n.table != q.table || n.grid_levels != q.grid_levels) return false;
  // A query marked as executed or joined to a log file never shares a statement, and neither does
  // a node recorded as executed.
  if (q.executed || n.executed || q.logfile_join || n.query_value != q.query_value || !same_where(n, q)) return false;
  // For fetch kinds 3 and 10 the node must be of the very same kind, and its column names are not
  // compared. For other kinds the names must agree and a node of kind 3 is refused: a query of
  // kind 5 may take a node of kind 10, but a query of kind 10 cannot take one of kind 5.
  if (q.fetch_kind == 3 || q.fetch_kind == 10) return n.fetch_kind == q.fetch_kind;
  return n.fetch_kind != 3 && same_columns(n, q);
}

// The node's statement runs for the stream that holds its buffer sets: a query of
// attribute columns alone marks it by its attribute set.
bool busy_elsewhere(const DB_SPATIAL_CURSOR& node, const DB_STREAM* stream) {
  // A set with no holder, or held by the asking stream itself, does not make the node busy.
  if (node.feature && node.feature->holder && node.feature->holder != stream) return true;
  return node.attr && node.attr->holder && node.attr->holder != stream;
}

// Frees the statement and puts the node back to its unprepared state, ready for another query. The
// node count is left to the caller, since the node itself stays in the slot.
void release_spatial_node(OraCursorCaches* c, DB_SPATIAL_CURSOR* node, VYR_ERRLOG* log) {
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d\n", node->hits);
  if (node->prepared) --c->open_cached;
  // The instance is read before the free, because the statement has to be set up again with it.
  DB_INSTANCE* inst = node->statement.instance;
  db_vya_free(&node->statement);
  db_vya_init(inst, &node->statement);
  node->prepared = false;
  node->hits = 0;
  node->shape = OraQueryShape{};
}

// Empties a slot: every node but the first goes, the first loses its statement and
// gives its buffer sets back.
void empty_spatial_slot(OraCursorCaches* c, OraSpatialSlot& slot, VYR_ERRLOG* log) {
  // Each node was counted when it was taken, so each one lowers the count, the first included
  // although it stays.
  for (auto& node : slot.nodes) {
    release_spatial_node(c, node.get(), log);
    --c->spatial.nodes;
  }
  // The first node is never removed: db_cache_find_spatial_cursor and the code that takes a free
  // slot both use nodes.front() without a check.
  slot.nodes.resize(1);
  DB_SPATIAL_CURSOR* first = slot.nodes.front().get();
  // Clearing the holders marks the buffer sets as free for other streams; the sets themselves are
  // not freed here.
  if (first->attr) first->attr->holder = nullptr;
  if (first->feature) first->feature->holder = nullptr;
  if (first->spix) first->spix->holder = nullptr;
  first->attr = nullptr;
  first->feature = nullptr;
  first->spix = nullptr;
  // A key of 0 is what marks a slot as free, so it can be given to another layer.
  slot.key = 0;
  slot.hits = 0;
}

void release_points_entry(OraCursorCaches* c, OraPointsEntry& e) {
  for (int k = 0; k < 2; ++k) {
    if (!e.prepared[k]) continue;
    DB_INSTANCE* inst = e.statements[k].instance;
    db_vya_free(&e.statements[k]);
    db_vya_init(inst, &e.statements[k]);
    e.prepared[k] = false;
    --c->points.nodes;
    --c->open_cached;
  }
  e.layer_id = 0;
  e.ready = 0;
  e.hits = 0;
  --c->points.used;
}

// A spatial query served from the cache or not, in the session trace's interval.
void trace_spatial(DB_INSTANCE* inst, bool hit) {
  if (OraSessionTrace* t = ora_trace_counting(inst)) {
    ++t->interval.spatial_selects;
    ++(hit ? t->interval.sp_hits : t->interval.sp_misses);
  }
}

// Prepares in the stream's own first statement, dropping what it held. It counts as a miss but not
// in open_cached, because the stream owns it and no other stream can be lent it.
int32_t prepare_uncached(DB_STREAM* s, const VYRWCHAR* sql, DB_VYA** out, OraCursorCaches* c,
                         const OraStatementSlots& slots = {}) {
  DB_VYA* own = &s->fetch.query[0];
  db_vya_free(own);
  db_vya_init(s->common.instance, own);
  own->define_count = slots.defines;
  own->bind_count = slots.binds;
  ++c->spatial.misses;
  trace_spatial(s->common.instance, false);
  *out = own;
  s->fetch.current = own;
  return db_vya_prepare_stmt(own, sql);
}

}  // namespace

int32_t db_cache_prepare_uncached(DB_STREAM* stream, const VYRWCHAR* sql, DB_VYA** out) {
  if (!stream || !sql || !out) return QO_INVALID_POINTER;
  OraCursorCaches* c = db_caches(stream->common.instance);
  if (!c) return QO_OUT_OF_MEMORY;
  return prepare_uncached(stream, sql, out, c);
}

int32_t db_cache_init_spatial_cursors(DB_INSTANCE* inst) {
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  if (c->table_bits & kSpatialTableBit) return 0;
  try {
    // The slots are built aside and moved in when complete. If memory runs out halfway, the cache
    // keeps no partial table and its bit stays clear, so the next call tries again.
    std::vector<OraSpatialSlot> slots(kSpatialSlots);
    for (OraSpatialSlot& slot : slots) {
      slot.nodes.push_back(std::make_unique<DB_SPATIAL_CURSOR>());
      db_vya_init(inst, &slot.nodes.back()->statement);
    }
    c->spatial_slots = std::move(slots);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  c->spatial.capacity = kSpatialSlots;
  c->table_bits |= kSpatialTableBit;
  return 0;
}

// Returns 0 with a node that can be run again, or -1 for a miss. A miss may leave kCacheBypass on
// the stream, which sends the following db_cache_get_spatial_cursor to the stream's own statement.
int32_t db_cache_find_spatial_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, const OraQueryShape& q,
                                     DB_SPATIAL_CURSOR** out) {
  *out = nullptr;
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !stream || !(c->table_bits & kSpatialTableBit)) return -1;
  // Over budget the search still runs: a hit opens nothing new.
  if (c->open_cached >= c->cursor_limit) stream->fetch.flags |= kCacheBypass;
  // The search goes from the last used slot down; released slots in between have key 0 and are
  // passed over.
  for (int32_t i = c->spatial.used - 1; i >= 0; --i) {
    OraSpatialSlot& slot = c->spatial_slots[size_t(i)];
    if (slot.key != layer_id) continue;
    const OraQueryShape& first = slot.nodes.front()->shape;
    if (first.option_word != q.option_word || first.version_kind != q.version_kind ||
        first.extra_rowid != q.extra_rowid)
      continue;
    for (auto& node : slot.nodes) {
      if (!node_matches(inst, *node, q)) continue;
      // A matching node that is in use ends the search. The bypass flag then makes the query run
      // in the stream's own statement, so that no second copy of the same text enters the cache.
      if (busy_elsewhere(*node, stream)) {
        stream->fetch.flags |= kCacheBypass;
        return -1;
      }
      ++slot.hits;
      ++node->hits;
      // Clears a bypass set above for the budget, since a hit needs no new cursor.
      stream->fetch.flags = 0;
      // The shape's select position goes with the statement, so it is taken from the query the
      // node was prepared for.
      stream->query.shape_column = int16_t(node->shape.shape_column);
      ++c->spatial.hits;
      trace_spatial(inst, true);
      *out = node.get();
      return 0;
    }
  }
  return -1;
}

// Makes a node for a query that db_cache_find_spatial_cursor missed. When the cache is off, near
// its limit or full, the statement is prepared uncached instead, so a caller gets one to run in
// each of these cases. The return value is 0 or the failure's code.
int32_t db_cache_get_spatial_cursor(DB_STREAM* s, int32_t layer_id, const OraQueryShape& q, const VYRWCHAR* sql,
                                    DB_VYA** out, const OraStatementSlots& slots) {
  *out = nullptr;
  if (!s || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (int32_t rc = db_cache_init_spatial_cursors(inst)) return rc;
  OraCursorCaches* c = inst->caches;
  if (inst->spatial_cache_off || inst->max_spatial_cursors == 0) s->fetch.flags |= kCacheBypass;
  // The cache stops one short of the limit: with a cursor_limit of 50, no statement is added once
  // 49 are open.
  if (c->open_cached >= c->cursor_limit - 1 || (s->fetch.flags & kCacheBypass)) return prepare_uncached(s, sql, out, c, slots);
  OraSpatialSlot* slot = nullptr;
  DB_SPATIAL_CURSOR* node = nullptr;
  try {
    for (int32_t i = c->spatial.used - 1; i >= 0 && !slot; --i)
      if (c->spatial_slots[size_t(i)].key == layer_id) slot = &c->spatial_slots[size_t(i)];
    if (slot) {
      // The limit is for each layer, and nodes whose preparation failed count towards it.
      if (int32_t(slot->nodes.size()) >= inst->max_spatial_cursors) {
        s->fetch.flags |= kCacheBypass;
        return prepare_uncached(s, sql, out, c, slots);
      }
      // A node whose preparation failed takes the new statement before any is added.
      for (auto& n : slot->nodes)
        if (!n->prepared && !node) node = n.get();
      if (!node) {
        slot->nodes.push_back(std::make_unique<DB_SPATIAL_CURSOR>());
        node = slot->nodes.back().get();
      } else {
        --c->spatial.nodes;  // counted again below
        db_vya_free(&node->statement);
      }
    } else {
      // The first slot with key 0 is taken, so slots emptied by a release are filled again before
      // new ones.
      for (OraSpatialSlot& free_slot : c->spatial_slots)
        if (free_slot.key == 0) {
          slot = &free_slot;
          break;
        }
      if (!slot) {
        s->fetch.flags |= kCacheBypass;
        return prepare_uncached(s, sql, out, c, slots);
      }
      slot->key = layer_id;
      const int32_t index = int32_t(slot - c->spatial_slots.data());
      // used is one past the highest slot ever taken, and the searches stop there. Taking index 4
      // while used is 3 raises it to 5; filling a gap lower down leaves it alone.
      if (index + 1 > c->spatial.used) c->spatial.used = index + 1;
      node = slot->nodes.front().get();
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  ++c->spatial.nodes;
  ++c->spatial.misses;
  trace_spatial(inst, false);
  db_vya_init(inst, &node->statement);
  node->statement.define_count = slots.defines;
  node->statement.bind_count = slots.binds;
  node->shape = q;
  node->user = inst->current_user;
  // The node remembers the buffer sets its statement fetches into. busy_elsewhere later reads
  // their holders to tell whether the node may be lent.
  node->attr = s->fetch.uses_attr_buffers ? s->fetch.attr_entry : nullptr;
  node->feature = s->fetch.feature_entry;
  node->spix = s->fetch.spix_entry;
  node->repoint = 0;
  *out = &node->statement;
  s->fetch.current = &node->statement;
  // A node whose preparation fails stays in its slot but is never lent.
  const int32_t rc = db_vya_prepare_stmt(&node->statement, sql);
  // *out is already set, so the caller can still read the DBMS error from the statement. The node
  // stays unprepared and uncounted as open, and the layer's next new query takes it over.
  if (rc != 0) return rc;
  // The flag and the count change together; the release functions lower open_cached only when the
  // flag is set.
  node->prepared = true;
  ++c->open_cached;
  return 0;
}

namespace {

// A query with a join condition never reuses a statement. Otherwise the layer, the columns in
// order, the WHERE, the selection kind, same_id and the four absent flags must all agree.
bool difference_matches(const DB_DIFFERENCE_CURSOR& node, int32_t layer_id, const OraDifferenceShape& q) {
  const OraDifferenceShape& n = node.shape;
  if (!node.prepared || node.layer_id != layer_id || q.join_condition) return false;
  if (n.columns.size() != q.columns.size()) return false;
  for (size_t k = 0; k < n.columns.size(); ++k)
    if (!vyr::core::wequal_nocase(n.columns[k], q.columns[k])) return false;
  if (n.has_where != q.has_where || (n.has_where && n.where != q.where)) return false;
  if (n.selection_kind != q.selection_kind || n.same_id != q.same_id) return false;
  for (int k = 0; k < 4; ++k)
    if (n.absent[k] != q.absent[k]) return false;
  return true;
}

// The difference cache's counterpart of prepare_uncached; it counts the miss in its own statistics
// and leaves the session trace alone.
int32_t prepare_difference_uncached(DB_STREAM* s, const VYRWCHAR* sql, DB_VYA** out, OraCursorCaches* c) {
  DB_VYA* own = &s->fetch.query[0];
  db_vya_free(own);
  db_vya_init(s->common.instance, own);
  ++c->difference.misses;
  *out = own;
  s->fetch.current = own;
  return db_vya_prepare_stmt(own, sql);
}

}  // namespace

// Prepares a found node for another run on this stream. The buffers are attached first, so a
// failure there leaves the stream's current statement as it was.
int32_t db_cache_reuse_spatial_cursor(DB_STREAM* s, DB_SPATIAL_CURSOR* node, const OraStatementSlots& slots) {
  if (!s || !node) return QO_INVALID_POINTER;
  if (int32_t rc = db_cache_attach_node_buffers(s, node)) return rc;
  // The node's sets can be new ones the node keeps: they are the stream's now.
  if (!node->attr) node->attr = s->fetch.attr_entry;
  node->statement.bind_count = slots.binds;
  // The number of defines never goes down: a statement that had 12 and is asked for 8 keeps 12, so
  // those already set up stay counted. The binds are set to exactly what this run uses.
  node->statement.define_count = std::max(node->statement.define_count, slots.defines);
  s->fetch.current = &node->statement;
  return 0;
}

// Finds or prepares the statement of a layer query by its complete text. *reused tells the caller
// whether the statement was already prepared.
int32_t db_cache_layer_query_statement(DB_STREAM* s, const VYRWCHAR* sql, const OraStatementSlots& slots, DB_VYA** out,
                                       bool* reused) {
  *out = nullptr;
  *reused = false;
  if (!s || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  const QO_LAYER* layer = s->common.layer;
  // Without a cache, or without a layer that has a positive id, there is no key to store under.
  // The stream's own statement is used and no cache counter changes.
  if (!c || !layer || layer->layer_id <= 0) {
    DB_VYA* own = &s->fetch.query[0];
    db_vya_free(own);
    db_vya_init(inst, own);
    own->define_count = slots.defines;
    own->bind_count = slots.binds;
    *out = own;
    s->fetch.current = own;
    return db_vya_prepare_stmt(own, sql);
  }
  if (int32_t rc = db_cache_init_spatial_cursors(inst)) return rc;
  // Only some fields of the shape are filled. The full text is compared as well, so the columns
  // and the WHERE need no separate entry.
  OraQueryShape q;
  q.fetch_kind = s->fetch.fetch_kind;
  q.option_word = s->fetch.query_words[0];
  q.table = std::u16string(layer->owner) + u"." + layer->table_name;
  q.shape_column = s->query.shape_column;
  q.text = sql;
  // Set before the lookup because db_cache_get_spatial_cursor records the attribute buffer on the
  // new node only when this is on.
  s->fetch.uses_attr_buffers = 1;
  DB_SPATIAL_CURSOR* node = nullptr;
  if (db_cache_find_spatial_cursor(inst, s, layer->layer_id, q, &node) == 0) {
    if (int32_t rc = db_cache_reuse_spatial_cursor(s, node, slots)) return rc;
    *out = &node->statement;
    *reused = true;
    return 0;
  }
  // A new statement fetches into an attribute buffer of the pool, which a node made now
  // keeps as its own.
  if (!s->fetch.attr_entry)
    if (int32_t rc = db_cache_get_array_buffers(s, kPoolAttribute)) return rc;
  return db_cache_get_spatial_cursor(s, layer->layer_id, q, sql, out, slots);
}

// Takes a statement out of use by its address, in the spatial and state caches. It does not free
// the statement; it clears the flag and lowers the count, so the node is no longer lent and can
// take a new statement. A second call for the same statement changes nothing.
void db_cache_forget_statement(DB_INSTANCE* inst, DB_VYA* statement) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !statement) return;
  for (int32_t i = 0; i < c->spatial.used; ++i)
    for (auto& node : c->spatial_slots[size_t(i)].nodes)
      if (&node->statement == statement) {
        if (node->prepared) --c->open_cached;
        node->prepared = false;
        return;
      }
  for (int32_t i = 0; i < c->state.used; ++i)
    for (auto& node : c->state_slots[size_t(i)].nodes)
      if (&node->statement == statement) {
        if (node->prepared) --c->open_cached;
        node->prepared = false;
        node->holder = nullptr;
        return;
      }
}

int32_t db_cache_init_state_cursors(DB_INSTANCE* inst) {
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  if (c->table_bits & kStateTableBit) return 0;
  try {
    // Unlike the spatial slots, these start with no node; nodes are added as queries come.
    c->state_slots.resize(kStateSlots);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  c->state.capacity = kStateSlots;
  c->table_bits |= kStateTableBit;
  return 0;
}

// Looks for a free statement with exactly this text under the registration. A miss returns -1 and,
// unlike the spatial search, sets no bypass flag.
int32_t db_cache_find_state_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t registration_id, const VYRWCHAR* sql,
                                   DB_STATE_CURSOR** out) {
  *out = nullptr;
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !stream || !sql || registration_id <= 0 || !(c->table_bits & kStateTableBit)) return -1;
  const std::u16string_view text(sql);
  for (int32_t i = c->state.used - 1; i >= 0; --i) {
    OraStateSlot& slot = c->state_slots[size_t(i)];
    if (slot.key != registration_id) continue;
    // The newest node comes first. Two streams may run the same text at once, each in a node of
    // its own, so a held node is passed over and the search goes on.
    for (auto it = slot.nodes.rbegin(); it != slot.nodes.rend(); ++it) {
      DB_STATE_CURSOR& node = **it;
      if (node.prepared && !node.statement.statement) {
        // A failed bind freed it under its user: no longer counted, taken by the next new one.
        node.prepared = false;
        --c->open_cached;
      }
      if (!node.prepared || node.text != text) continue;
      // Its defines and binds point into the holder's buffers.
      if (node.holder && node.holder != stream) continue;
      ++slot.hits;
      ++node.hits;
      ++c->state.hits;
      *out = &node;
      return 0;
    }
  }
  return -1;
}

// Returns -1, not an error code, when the statement cannot be cached; the caller then has to
// prepare one elsewhere. The miss is counted in that case too.
int32_t db_cache_prepare_state_cursor(DB_STREAM* s, int32_t registration_id, const VYRWCHAR* sql,
                                      const OraStatementSlots& slots, DB_VYA** out) {
  *out = nullptr;
  if (!s || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (int32_t rc = db_cache_init_state_cursors(inst)) return rc;
  OraCursorCaches* c = inst->caches;
  ++c->state.misses;
  if (registration_id <= 0 || c->open_cached >= c->cursor_limit - 1 || (s->fetch.flags & kCacheBypass)) return -1;
  OraStateSlot* slot = nullptr;
  for (int32_t i = c->state.used - 1; i >= 0 && !slot; --i)
    if (c->state_slots[size_t(i)].key == registration_id) slot = &c->state_slots[size_t(i)];
  if (!slot) {
    for (OraStateSlot& free_slot : c->state_slots)
      if (free_slot.key == 0) {
        slot = &free_slot;
        break;
      }
    if (!slot) {
      // With every slot taken by other registrations, the flag spares the stream's next attempts
      // the search for a free one.
      s->fetch.flags |= kCacheBypass;
      return -1;
    }
    slot->key = registration_id;
    const int32_t index = int32_t(slot - c->state_slots.data());
    if (index + 1 > c->state.used) c->state.used = index + 1;
  }
  DB_STATE_CURSOR* node = nullptr;
  try {
    // A node whose statement a failure freed takes the new one.
    for (auto& n : slot->nodes)
      if (!n->prepared && !node) node = n.get();
    // Only an added node raises the count; one that is taken again was counted when it was made.
    if (!node) {
      slot->nodes.push_back(std::make_unique<DB_STATE_CURSOR>());
      node = slot->nodes.back().get();
      ++c->state.nodes;
    }
    node->text = sql;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // A node taken again may still hold what a failed preparation left, so it is freed before the
  // statement is set up anew.
  db_vya_free(&node->statement);
  db_vya_init(inst, &node->statement);
  node->statement.define_count = slots.defines;
  node->statement.bind_count = slots.binds;
  // The stream holds the node from here on, and other streams skip it until
  // db_cache_release_state_cursors runs for this one.
  node->holder = s;
  *out = &node->statement;
  const int32_t rc = db_vya_prepare_stmt(&node->statement, sql);
  if (rc != 0) return rc;
  node->prepared = true;
  ++c->open_cached;
  return 0;
}

// The entry point for a read in a state: first the stream's old nodes are released, then a free
// node with this text is sought, and only then is one prepared. -1 means that the cache has none
// to give.
int32_t db_cache_state_query_statement(DB_STREAM* s, int32_t registration_id, const VYRWCHAR* sql,
                                       const OraStatementSlots& slots, DB_VYA** out) {
  *out = nullptr;
  if (!s || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (!inst || !inst->caches) return -1;
  // The stream's earlier query is over: what it ran in is free again.
  db_cache_release_state_cursors(s);
  DB_STATE_CURSOR* node = nullptr;
  if (db_cache_find_state_cursor(inst, s, registration_id, sql, &node) == 0) {
    node->holder = s;
    node->statement.bind_count = slots.binds;
    // The larger number of defines is kept, for the reason given in db_cache_reuse_spatial_cursor.
    node->statement.define_count = std::max(node->statement.define_count, slots.defines);
    *out = &node->statement;
    return 0;
  }
  return db_cache_prepare_state_cursor(s, registration_id, sql, slots, out);
}

// Only the holder is cleared. The statements stay prepared and counted as open, ready for the next
// query with their text, from this stream or another.
void db_cache_release_state_cursors(DB_STREAM* s) {
  OraCursorCaches* c = s && s->common.instance ? s->common.instance->caches : nullptr;
  if (!c) return;
  for (int32_t i = 0; i < c->state.used; ++i)
    for (auto& node : c->state_slots[size_t(i)].nodes)
      if (node->holder == s) node->holder = nullptr;
}

int32_t db_cache_init_difference_cursors(DB_INSTANCE* inst, DB_STREAM*) {
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  if (c->table_bits & kDifferenceTableBit) return 0;
  try {
    c->difference_slots.resize(kDifferenceSlots);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  c->difference.capacity = kDifferenceSlots;
  c->table_bits |= kDifferenceTableBit;
  return 0;
}

// The budget flag works as in the spatial search: it is set when the limit is reached and cleared
// by a hit, so it matters only to the get after a miss.
int32_t db_cache_find_difference_cursor(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id,
                                        const OraDifferenceShape& q, DB_DIFFERENCE_CURSOR** out) {
  *out = nullptr;
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !stream || !(c->table_bits & kDifferenceTableBit)) return -1;
  if (c->open_cached >= c->cursor_limit) stream->fetch.flags |= kCacheBypass;
  for (int32_t i = c->difference.used - 1; i >= 0; --i) {
    OraDifferenceSlot& slot = c->difference_slots[size_t(i)];
    if (slot.key != layer_id) continue;
    // The newest slot of the layer alone is searched.
    for (auto& node : slot.nodes) {
      if (!difference_matches(*node, layer_id, q)) continue;
      ++slot.hits;
      ++node->hits;
      ++c->difference.hits;
      stream->fetch.flags = 0;
      *out = node.get();
      return 0;
    }
    return -1;
  }
  return -1;
}

// Adds a node for each call that reaches the cache. There is no limit for a single layer, just the
// shared cursor budget and the number of slots.
int32_t db_cache_get_difference_cursor(DB_STREAM* s, int32_t layer_id, const OraDifferenceShape& q, const VYRWCHAR* sql,
                                       DB_VYA** out) {
  *out = nullptr;
  if (!s || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (int32_t rc = db_cache_init_difference_cursors(inst, s)) return rc;
  OraCursorCaches* c = inst->caches;
  if (c->open_cached >= c->cursor_limit - 1 || (s->fetch.flags & kCacheBypass))
    return prepare_difference_uncached(s, sql, out, c);
  OraDifferenceSlot* slot = nullptr;
  for (int32_t i = c->difference.used - 1; i >= 0 && !slot; --i)
    if (c->difference_slots[size_t(i)].key == layer_id) slot = &c->difference_slots[size_t(i)];
  if (!slot) {
    for (OraDifferenceSlot& free_slot : c->difference_slots)
      if (free_slot.key == 0) {
        slot = &free_slot;
        break;
      }
    if (!slot) {
      s->fetch.flags |= kCacheBypass;
      return prepare_difference_uncached(s, sql, out, c);
    }
    slot->key = layer_id;
    const int32_t index = int32_t(slot - c->difference_slots.data());
    if (index + 1 > c->difference.used) c->difference.used = index + 1;
  }
  DB_DIFFERENCE_CURSOR* node = nullptr;
  try {
    slot->nodes.push_back(std::make_unique<DB_DIFFERENCE_CURSOR>());
    node = slot->nodes.back().get();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  ++c->difference.nodes;
  ++c->difference.misses;
  db_vya_init(inst, &node->statement);
  node->layer_id = layer_id;
  node->shape = q;
  // The buffer sets are recorded only for a stream with a layer; for any other the node keeps the
  // values it was made with.
  if (s->common.layer) {
    node->attr = s->fetch.uses_attr_buffers ? s->fetch.attr_entry : nullptr;
    node->feature = s->fetch.feature_entry;
    node->spix = s->fetch.spix_entry;
  }
  *out = &node->statement;
  s->fetch.current = &node->statement;
  // A node whose preparation fails stays in its slot but is never lent.
  const int32_t rc = db_vya_prepare_stmt(&node->statement, sql);
  if (rc != 0) return rc;
  node->prepared = true;
  ++c->open_cached;
  return 0;
}

int32_t db_cache_init_generic_cursors(DB_INSTANCE* inst) {
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  if (c->table_bits & kGenericTableBit) return 0;
  try {
    std::vector<OraGenericSlot> slots(kGenericSlots);
    // Each slot gets a first node now, and db_cache_add_generic_cursor hands it out when the slot
    // is taken for a table.
    for (OraGenericSlot& slot : slots) {
      slot.nodes.push_back(std::make_unique<DB_GENERIC_CURSOR>());
      db_vya_init(inst, &slot.nodes.back()->statement);
    }
    c->generic_slots = std::move(slots);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  c->generic.capacity = kGenericSlots;
  c->table_bits |= kGenericTableBit;
  return 0;
}

// A node is found by table id and query type alone, without comparing any text. One such pair must
// therefore stand for one statement text on the connection.
int32_t db_cache_find_generic_cursor(DB_INSTANCE* inst, int32_t table_id, int32_t query_type, DB_GENERIC_CURSOR** out) {
  *out = nullptr;
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !(c->table_bits & kGenericTableBit)) return -1;
  for (int32_t i = c->generic.used - 1; i >= 0; --i) {
    OraGenericSlot& slot = c->generic_slots[size_t(i)];
    if (slot.key != table_id) continue;
    for (auto& node : slot.nodes)
      if (node->valid && node->query_type == query_type) {
        ++slot.hits;
        ++node->hits;
        ++c->generic.hits;
        *out = node.get();
        return 0;
      }
  }
  return -1;
}

// A table that already has a slot gets another node in it; otherwise a free slot is taken, and the
// table of slots grows when none is left. The node is returned unprepared.
int32_t db_cache_add_generic_cursor(DB_INSTANCE* inst, int32_t table_id, int32_t query_type, DB_GENERIC_CURSOR** out) {
  *out = nullptr;
  if (int32_t rc = db_cache_init_generic_cursors(inst)) return rc;
  OraCursorCaches* c = inst->caches;
  DB_GENERIC_CURSOR* taken = nullptr;
  try {
    for (int32_t i = 0; i < c->generic.used; ++i) {
      OraGenericSlot& slot = c->generic_slots[size_t(i)];
      if (slot.key != table_id) continue;
      slot.nodes.push_back(std::make_unique<DB_GENERIC_CURSOR>());
      db_vya_init(inst, &slot.nodes.back()->statement);
      ++slot.takes;
      ++c->generic.nodes;
      ++c->open_cached;
      taken = slot.nodes.back().get();
    }
    if (taken) {
      ++c->generic.misses;
    } else {
      OraGenericSlot* slot = nullptr;
      for (OraGenericSlot& s : c->generic_slots)
        if (s.key == 0) {
          slot = &s;
          break;
        }
      if (!slot) {
        const size_t old = c->generic_slots.size();
        // Growing may move the slots in memory, so the pointer to the new slot is taken only after
        // the resize.
        c->generic_slots.resize(old + kGenericGrowth);
        for (size_t k = old; k < c->generic_slots.size(); ++k) {
          c->generic_slots[k].nodes.push_back(std::make_unique<DB_GENERIC_CURSOR>());
          db_vya_init(inst, &c->generic_slots[k].nodes.back()->statement);
        }
        c->generic.capacity = int32_t(c->generic_slots.size());
        slot = &c->generic_slots[old];
      }
      slot->key = table_id;
      ++slot->takes;
      const int32_t index = int32_t(slot - c->generic_slots.data());
      if (index + 1 > c->generic.used) c->generic.used = index + 1;
      ++c->generic.nodes;
      ++c->open_cached;
      ++c->generic.misses;
      taken = slot->nodes.front().get();
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The node is valid before anything is prepared in it, so a caller whose preparation fails has
  // to clear this, as db_cache_generic_statement does.
  taken->valid = 1;
  taken->query_type = query_type;
  *out = taken;
  return 0;
}

// Returns an entry only when its ready flag is set. The loop does not stop at a match, so the
// entry with the lowest index decides. *index is written only on a hit.
int32_t db_cache_find_points_cursor(DB_STREAM* s, int32_t layer_id, int32_t* index) {
  OraCursorCaches* c = s && s->common.instance ? s->common.instance->caches : nullptr;
  // While a flush is pending no entry is lent or added.
  if (!c || c->flush_pending) return -1;
  int32_t found = -1;
  for (int32_t k = int32_t(c->points_entries.size()) - 1; k >= 0; --k) {
    OraPointsEntry& e = c->points_entries[size_t(k)];
    if (e.layer_id != layer_id) continue;
    if (e.ready) {
      ++e.hits;
      ++c->points.hits;
    }
    found = k;
  }
  if (found < 0 || !c->points_entries[size_t(found)].ready) return -1;
  *index = found;
  return 0;
}

// Reserves a free entry for the layer and resets both statements. The entry is not ready yet, so
// searches miss it for now. The number of entries is fixed, and -1 means that none is free.
int32_t db_cache_add_points_cursor(DB_STREAM* s, int32_t layer_id, int32_t* index) {
  OraCursorCaches* c = s ? db_caches(s->common.instance) : nullptr;
  if (!c || c->flush_pending) return -1;
  for (size_t k = 0; k < c->points_entries.size(); ++k) {
    OraPointsEntry& e = c->points_entries[k];
    if (e.layer_id) continue;
    e.layer_id = layer_id;
    e.ready = 0;
    for (int j = 0; j < 2; ++j) {
      db_vya_init(s->common.instance, &e.statements[j]);
      e.prepared[j] = false;
    }
    ++c->points.used;
    ++c->points.misses;
    *index = int32_t(k);
    return 0;
  }
  return -1;
}

// Counts one of the entry's two statements as open. A repeated call for the same one returns
// early, which keeps the counts equal to what release_points_entry takes off.
void db_cache_points_statement_prepared(DB_INSTANCE* inst, int32_t index, int which) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || index < 0 || index >= int32_t(c->points_entries.size()) || which < 0 || which > 1) return;
  OraPointsEntry& e = c->points_entries[size_t(index)];
  if (!e.layer_id || e.prepared[which]) return;
  e.prepared[which] = true;
  ++c->points.nodes;
  ++c->open_cached;
}

// Empties the spatial and points caches; the state, difference and generic ones are not touched.
// The tables stay in place, so new queries can fill them without another init.
void db_cache_flush_query_cursors(DB_INSTANCE* inst) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c) return;
  VYR_ERRLOG* log = inst->common.log;
  for (size_t k = 0; k < c->spatial_slots.size(); ++k) {
    OraSpatialSlot& slot = c->spatial_slots[k];
    if (!slot.key) continue;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Index [%d] for Layer_id %d\nNumber of Active Cursors (%d)\n\n",
                     int32_t(k), slot.key, int32_t(slot.nodes.size()));
    empty_spatial_slot(c, slot, log);
  }
  // All slots are free now, so the searches have nothing to look through until one is taken.
  c->spatial.used = 0;
  c->spatial.hits = 0;
  for (size_t k = 0; k < c->points_entries.size(); ++k) {
    OraPointsEntry& e = c->points_entries[k];
    if (!e.layer_id) continue;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Truncated feature buffer Cursor Index [%d] for Layer_id %d\nNumber of Hits (%d)\n\n",
                     int32_t(k), e.layer_id, e.hits);
    release_points_entry(c, e);
  }
  c->points.used = 0;
}

// Drops what the connection keeps for one layer. The id 0 is refused because it marks free slots
// and entries.
void db_cache_release_layer_cursors(DB_INSTANCE* inst, int32_t layer_id) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || layer_id == 0) return;
  VYR_ERRLOG* log = inst->common.log;
  for (size_t k = 0; k < c->spatial_slots.size(); ++k) {
    OraSpatialSlot& slot = c->spatial_slots[k];
    if (slot.key != layer_id) continue;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Index [%d] for Layer_id %d\nNumber of Orphaned Cursors (%d)\n\n",
                     int32_t(k), slot.key, int32_t(slot.nodes.size()));
    empty_spatial_slot(c, slot, log);
    // A layer has one slot at most, as a free one is taken only after the search for its key has
    // failed. used is not lowered; the free slot is skipped until another layer takes it.
    break;
  }
  // Released whether or not the connection holds spatial nodes.
  for (size_t k = 0; k < c->points_entries.size(); ++k) {
    OraPointsEntry& e = c->points_entries[k];
    if (e.layer_id != layer_id) continue;
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Orphaned truncated ftr Cursor Index [%d] for Layer_id %d\nNumber of Hits (%d)\n\n",
                     int32_t(k), e.layer_id, e.hits);
    release_points_entry(c, e);
    break;
  }
}

// Finds the layer by the table's name and releases its cursors. A name that does not parse or a
// table without a layer is passed over silently.
void db_cache_release_table_cursors(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table || !inst->caches) return;
  OraTableName parts;
  if (db_parse_table_name(table, db_connected_user(inst), &parts) != 0) return;
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info_by_table_name(inst, nullptr, parts.table.c_str(), nullptr, parts.owner.c_str(), &layer) == 0 &&
      layer)
    db_cache_release_layer_cursors(inst, layer->layer_id);
}

}  // namespace vyr::ora

namespace vyr::ora {

// Gives the prepared statement for a registration and query type, making it on first use. On a hit
// sql, binds and bind_bytes are ignored, so callers must pass the same ones for the same pair.
// *made tells whether the statement is new; the node owns its bind memory.
int32_t db_cache_generic_statement(DB_INSTANCE* inst, int32_t registration_id, int32_t query_type,
                                   const std::u16string& sql, int32_t binds, size_t bind_bytes, DB_GENERIC_CURSOR** out,
                                   bool* made) {
  *made = false;
  if (int32_t rc = db_cache_init_generic_cursors(inst)) return rc;
  DB_GENERIC_CURSOR* node = nullptr;
  if (db_cache_find_generic_cursor(inst, registration_id, query_type, &node) == 0 && node->owned) {
    *out = node;
    return 0;
  }
  // A node that was found but has no bind memory is kept and prepared below; another is added only
  // when none was found.
  if (!node && db_cache_add_generic_cursor(inst, registration_id, query_type, &node) != 0) return QO_OUT_OF_MEMORY;
  // At least one byte is asked for, because calloc may return null for zero bytes and that would
  // be taken for a lack of memory.
  if (!node->owned) node->owned = std::calloc(1, bind_bytes ? bind_bytes : 1);
  if (!node->owned) {
    node->valid = 0;
    return QO_OUT_OF_MEMORY;
  }
  node->statement.bind_count = binds;
  if (db_vya_prepare_stmt(&node->statement, sql.c_str()) != 0) {
    DB_OCI_ERROR e;
    // The error is copied to the connection before the statement it is read from is freed.
    db_vya_get_error(&e, &node->statement);
    db_instance_set_dbms_error(inst, &e);
    db_vya_free(&node->statement);
    db_vya_init(inst, &node->statement);
    std::free(node->owned);
    node->owned = nullptr;
    // With valid cleared, later searches do not find this node.
    node->valid = 0;
    return QO_DB_IO_ERROR;
  }
  node->hits = 1;
  *made = true;
  *out = node;
  return 0;
}

// The shared release decides whether the node stays valid. The bind memory goes only when it does
// not, since a statement that is kept still needs it for its next run.
void db_cache_generic_release(DB_INSTANCE* inst, DB_GENERIC_CURSOR* node) {
  db_cache_stmt_release_parts(inst, &node->statement, &node->hits, &node->valid);
  if (!node->valid) {
    std::free(node->owned);
    node->owned = nullptr;
  }
}

}  // namespace vyr::ora
