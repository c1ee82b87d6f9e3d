// DBTUNE's keywords and rows listed for a client, as the CLI family reads them, from the
// engine's dbtune table of the connection's database.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/dbtune_reads.h"

namespace {

std::u16string dbtune_table(const DB_INSTANCE* inst) {
  return inst ? vyr::informix::db_make_system_table_name(inst, u"dbtune") : u"";
}

}  // namespace

extern "C" {

int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  return vyr::cli::dbtune_get_keywords(inst, vyr::informix::ifx_primary_calls(), dbtune_table(inst), keywords, count);
}

int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  return DB_dbtune_get_keywords(inst, keywords, count);
}

int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                       DBTUNE_KEYWORD_INFO*** out, int32_t* out_count) {
  return vyr::cli::dbtune_get_list(inst, vyr::informix::ifx_primary_calls(), dbtune_table(inst), keyword, parameter,
                                   out, out_count);
}

}  // extern "C"
