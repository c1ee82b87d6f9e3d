// Scans of the table registry into registration records for a CLI back-end: by id list
// (at least 30 markers so short lists share one text), over every visible registration
// (filtered as the back-end says), and over the registrations modified in a segment of
// a lineage; and the privilege masks of a list of registrations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The scan records an instance keeps between the calls of a scan.
struct RegistryScans {
  bool open = false;
  vyr::odbc::CliCursor scan;
  // The permission look-ups of a registration list reuse this one while reuse is set.
  vyr::odbc::CliCursor permissions;
  bool reuse = false;
  bool modified_open = false;
  vyr::odbc::CliCursor modified;
  // A bitmap's ids read in chunks: the ids and the first one of the next chunk.
  std::vector<int32_t> chunk_ids;
  size_t chunk_next = 0;
  // The short-list scan's statement kept prepared between scans (cached_short_lists),
  // and whether the open scan runs on it.
  vyr::odbc::CliCursor short_list;
  bool short_list_prepared = false;
  bool on_short_list = false;
};

// What differs per DBMS.
struct RegistryScanPolicy {
  // Qualified names of the registry, the modified-tables and the lineages tables.
  std::u16string (*registry_table)(DB_INSTANCE* inst);
  std::u16string (*modified_table)(DB_INSTANCE* inst);
  std::u16string (*lineages_table)(DB_INSTANCE* inst);
  // The instance's scans, made at the first use; null without memory.
  RegistryScans* (*scans)(DB_INSTANCE* inst);
  // One row of the registry's columns in their order into a tagged, zeroed record.
  int (*read_row)(vyr::odbc::CliCursor& c, DB_REGINFO* out);
  // The user's name as the registry's owners are written.
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // The table of the user's permissions that a scan over every registration joins, ""
  // when the scan goes unfiltered.
  std::u16string (*permission_filter)(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& user);
  // The current user's privilege mask on database.owner.table.
  int (*privilege_mask)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* mask);
  // Where a DBMS writes its scans' texts itself: the id-list scan's with `markers`
  // markers, the scan over every visible registration's with the texts it binds, and the
  // modified-tables scan's (null: the texts above).
  std::u16string (*list_text)(DB_INSTANCE* inst, int32_t markers) = nullptr;
  int (*visible_text)(DB_INSTANCE* inst, std::u16string* sql, std::vector<std::u16string>* binds) = nullptr;
  std::u16string (*modified_text)(DB_INSTANCE* inst) = nullptr;
  // The cursor role of the scans over lists and every registration.
  int32_t scan_role = vyr::odbc::kCursorAutocommit;
  // The scan's unit of work at its end: after its last row (-4) or its failure (null:
  // nothing to end); the general scan's and the modified-tables scan's.
  void (*scan_ended)(DB_INSTANCE* inst, int rc) = nullptr;
  // After each row read by the general scan and by the modified-tables scan (null:
  // nothing more); a failure ends the scan.
  int (*scan_row_read)(DB_INSTANCE* inst, DB_REGINFO* out) = nullptr;
  int (*modified_row_read)(DB_INSTANCE* inst, DB_REGINFO* out) = nullptr;
  // Ids a bitmap's scan reads at once (0: every set bit in one list).
  int32_t bitmap_chunk = 0;
  // Lists of at most the least marker count run on one statement prepared once and kept
  // in the scans, its markers past the list bound to 0 (false: each scan prepares its own).
  bool cached_short_lists = false;
};

// The registry's columns in their order as the DBMSs that write their own scan texts
// select them (`alias` before each when given), and their id-list text over `registry`
// with `markers` markers.
std::u16string db_registration_scan_columns(const std::u16string& alias = u"");
std::u16string db_registration_list_text(const std::u16string& registry, int32_t markers);

// The scan over the listed registrations (all visible ones without a list); start 1
// opens it and returns the first row, 0 the next; -4 after the last, -14 without a scan.
int db_registration_scan_list(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int32_t count,
                              const int32_t* ids, int32_t role, DB_REGINFO* out);
// The same over the registrations whose bit (id - 1) is set; a null set scans all.
int db_registration_scan_bitmap(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start,
                                const MUB_BITMAP* bitmap, DB_REGINFO* out);
// The registrations modified in the states low <= id < high of a lineage.
int db_registration_scan_modified(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int64_t low,
                                  int64_t high, int64_t lineage, DB_REGINFO* out);
// The exports' bodies.
int db_registration_scan(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, DB_REGINFO* out);
int db_registration_list_get_permissions(const RegistryScanPolicy& p, DB_INSTANCE* inst, DB_REGINFO* list,
                                         int32_t count);

}  // namespace vyr::cli
