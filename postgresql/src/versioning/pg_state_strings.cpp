// Id-list texts of lineage parts. The delta-row statements of this back-end take state
// lists only as plain comma lists of ids (they are checked again where they are used),
// so every text here is such a list, made from the state's ancestor list: no SQL of a
// caller's making reaches a statement through them.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/state_tree.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"

namespace {

// The ancestor ids of a state, root first.
int ancestors(const DB_STATE_INFO* s, std::vector<int64_t>* out) {
  out->clear();
  if (!s->lineage_list || s->lineage_count <= 0) return 0;
  int32_t bytes = 0;
  const uint8_t* p = MUB_decode_varLONG(s->lineage_list, s->lineage_list + MUB_VARLONG_SIZE, &bytes);
  if (!p || bytes < 0) return QO_INVALID_PARAM_VALUE;
  const uint8_t* end = p + bytes;
  for (int32_t i = 0; i < s->lineage_count; ++i) {
    int64_t id = 0;
    if (!(p = MUB_decode_varINT64(p, end, &id))) return QO_INVALID_PARAM_VALUE;
    out->push_back(id);
  }
  return 0;
}

// "0,7,12" (malloc'ed); a negative id is no state.
int id_list(const std::vector<int64_t>& ids, VYRWCHAR** text) {
  return vyr::common::db_state_ids_text(ids.data(), int32_t(ids.size()), nullptr, text);
}

// Walks a's lineage beside b's lineage and b: the number of leading ids they share, the
// last shared id (0 when none), and whether a lies on b's lineage.
struct Cut {
  size_t shared = 0;
  int64_t common = 0;
  bool on_b = false;
};

int cut(const DB_STATE_INFO* a, const DB_STATE_INFO* b, std::vector<int64_t>* la, Cut* c) {
  std::vector<int64_t> lb;
  if (int rc = ancestors(a, la)) return rc;
  if (int rc = ancestors(b, &lb)) return rc;
  lb.push_back(b->state_id);
  while (c->shared < la->size() && c->shared < lb.size() && (*la)[c->shared] == lb[c->shared])
    c->common = (*la)[c->shared++];
  c->on_b = c->shared == la->size() && c->shared < lb.size() && lb[c->shared] == a->state_id;
  return 0;
}

}  // namespace

extern "C" {

int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void*,
                                    VYRWCHAR** text) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    std::vector<int64_t> anc;
    if (int rc = ancestors(state, &anc)) return rc;
    size_t at = 0;
    while (at < anc.size() && anc[at] != start_id) ++at;
    if (at == anc.size()) return QO_STATE_NOT_IN_LINEAGE;
    std::vector<int64_t> ids(anc.begin() + static_cast<std::ptrdiff_t>(at), anc.end());
    ids.push_back(state->state_id);
    return id_list(ids, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                               int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    std::vector<int64_t> la;
    Cut c;
    if (int rc = cut(a, b, &la, &c)) return rc;
    if (c.on_b) return 0;
    std::vector<int64_t> ids(la.begin() + static_cast<std::ptrdiff_t>(c.shared), la.end());
    ids.push_back(a->state_id);
    if (common_ancestor) *common_ancestor = c.common;
    return id_list(ids, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*,
                                    int32_t, int64_t* common_ancestor, VYRWCHAR** text) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    std::vector<int64_t> la;
    Cut c;
    if (int rc = cut(a, b, &la, &c)) return rc;
    // On b's lineage the whole of a's ancestry is shared; state 0 alone makes no text.
    if (c.on_b && c.common == 0) return 0;
    std::vector<int64_t> ids;
    for (size_t i = 0; i < c.shared; ++i) ids.push_back(la[i]);
    if (ids.empty()) ids.push_back(c.common);
    if (common_ancestor) *common_ancestor = c.common;
    return id_list(ids, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The caller's formatter makes the list when it gives one; the result is its own.
int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  return vyr::common::db_state_list_string_export(inst, ids, count, formatter, text);
}

int DB_state_list_string_free(DB_INSTANCE*, VYRWCHAR* text) {
  return vyr::common::db_state_list_string_release(text);
}

}  // extern "C"
