/*
 * Compares and folds names for the Oracle back-end, and keeps the user id in effect, the array
 * size and the layer cache switch of an instance. Comparison ignores case and, where a bare name
 * needs quotes, the quotes too; equality adds a length test on top. The id functions share the
 * proxy fields of the instance, and a positive proxy id takes precedence over the user's own.
 */
#include "catalog/ora_dbms_names.h"

#include <string>

#include "session/ora_proxy.h"
#include "vyr/backend_api.h"
#include "vyr/common/codepage.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

bool bare_needing_quotes(std::u16string_view n) { return (n.empty() || n[0] != u'"') && db_name_needs_quotes(n); }

// Removes every double quote, inner ones included.
std::u16string unquoted(std::u16string_view n) {
  std::u16string out;
  for (char16_t c : n)
    if (c != u'"') out += c;
  return out;
}

const char* locale_of(DB_INSTANCE* inst) { return inst ? inst->common.hooks.locale : nullptr; }

}  // namespace

// One bare name that needs quotes is enough to strip both sides; otherwise quotes count as
// characters.
int32_t db_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  const std::u16string_view x(a ? a : u""), y(b ? b : u"");
  if (bare_needing_quotes(x) || bare_needing_quotes(y)) {
    const std::u16string ux = unquoted(x), uy = unquoted(y);
    return MUB_wstrcasecmp(ux.c_str(), uy.c_str());
  }
  return MUB_wstrcasecmp(a ? a : u"", b ? b : u"");
}

int32_t db_names_equal(DB_INSTANCE* inst, const void*, const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a || !a[0] || !b) return 0;
  // Lengths include quotes, so a quoted name never equals its bare form here, though
  // db_compare_names may return 0.
  if (vyr::core::wlen(a) != vyr::core::wlen(b)) return 0;
  return db_compare_names(inst, a, b) == 0 ? 1 : 0;
}

// A fold that would change the text's length keeps to ASCII letters: a name keeps its
// length.
VYRWCHAR* db_wstr_toupper(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n) {
  return vyr::common::wstr_fold(text, n, locale_of(inst), true, vyr::common::FoldFallback::Ascii);
}

VYRWCHAR* db_wstr_tolower(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n) {
  return vyr::common::wstr_fold(text, n, locale_of(inst), false, vyr::common::FoldFallback::Ascii);
}

int32_t db_wstr_casecmp(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return MUB_wstrcasecmp(a ? a : u"", b ? b : u"");
}

int32_t db_get_current_vyr_id(DB_INSTANCE* inst) {
  if (!inst) return -1;
  return inst->proxy_active && inst->current_proxy_id > 0 ? inst->current_proxy_id : inst->own_vyr_id;
}

void db_set_current_vyr_id(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return;
  inst->own_vyr_id = id;
  // While a proxy id is set, only the user's own id changes.
  if (inst->current_proxy_id <= 0) inst->vyr_id_in_effect = id;
}

// Without a configuration (an instance not initialised) the configuration's default.
int32_t db_get_max_array_size(DB_INSTANCE* inst) { return inst && inst->config ? inst->config->maxarraysize : 100; }

}  // namespace vyr::ora

extern "C" int DB_connection_disable_schema_cache(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_layer_cache_trim(inst);
  // After the trim the cache can no longer count as complete.
  inst->all_layers_cached = 0;
  return 0;
}
