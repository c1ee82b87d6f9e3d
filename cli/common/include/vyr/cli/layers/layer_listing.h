// The layer listing behind DB_layer_first and DB_layer_next on a CLI back-end: every
// layer read when the listing opens, the user's privileges set over the records sorted
// by database, owner and table, then one record handed out per call. How the listing's
// statement is written and run and where the privileges come from is the build's policy.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

// The open listing of a connection (CommonInstanceState::layer_listing).
struct LAYER_LISTING {
  int32_t loaded = 0;
  size_t next = 0;
  std::vector<QO_LAYER> records;  // each with coordinate references of its own
  vyr::odbc::CliCursor cursor;
};

namespace vyr::cli {

struct LayerListingPolicy {
  // The listing's statement over the caller's text, executed on the listing's cursor.
  int (*open)(DB_INSTANCE* instance, const VYRWCHAR* sql, vyr::odbc::CliCursor* cursor);
  // One fetched row into a record.
  int (*fetch_row)(DB_INSTANCE* instance, vyr::odbc::CliCursor* cursor, QO_LAYER* layer);
  // The privileges of every record (the records may be sorted for it).
  int (*privileges)(DB_INSTANCE* instance);
  // What the user's roles in the layer's database give on top of its own mask.
  int (*role_privileges)(DB_INSTANCE* instance, const QO_LAYER& layer, int32_t* mask);
  // The mask of a layer the user holds everything on (its roles are not asked).
  int32_t all_privileges;
};

// With a text opens the listing, then one layer per call into *out (which keeps, or
// gets, its own references); -4 at the end, -25 for a layer the user holds nothing on.
int db_layer_listing_next(const LayerListingPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out);
void db_layer_listing_free(DB_INSTANCE* inst);
// ORs a table's mask into its records of the sorted listing (names compared as the DBMS
// compares them).
void db_layer_listing_set_privileges(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                     const VYRWCHAR* table, int32_t mask, LAYER_LISTING* list);
// The order of the listing's records: by database, owner and table.
void db_layer_listing_sort(DB_INSTANCE* inst, LAYER_LISTING* list);

}  // namespace vyr::cli
