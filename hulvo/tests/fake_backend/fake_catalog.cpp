// Fake exports of table grants, locators, metadata rows and spatial references. Each call
// is logged with its arguments; its result is the setting of its name.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vyr/metadata_record.h>
#include <vyr/shape/coordref.h>
#include <vyr/spatial_ref_record.h>

#include <vyr/backend/registry.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/core/memory.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

// Null becomes the empty string, so an optional argument can be logged without a check in each
// export. The buffer starts zeroed, so the result is still a valid string if the conversion writes
// nothing. Text is held to the 1024 bytes of the buffer.
std::string u8(const VYRWCHAR* s) {
  if (!s) return "";
  char out[1024] = {};
  MUB_wstrtoUTF8(out, sizeof out, s, -1);
  return out;
}

// Common start of nearly every export: the call is recorded before its answer is looked up, so a
// call programmed to fail still shows in the log. Call it once per export, since the lookup uses
// up a queued answer. A nonzero answer is also copied into the instance's extended error. Codes an
// export chooses itself afterwards, such as QO_SRID_UNKNOWN, are only returned and leave that
// error as it was.
int logged(DB_INSTANCE* i, const char* fn, const std::string& args) {
  record(std::string(fn) + " " + args);
  int rc = result(fn);
  if (rc != 0 && i) {
    i->common.xerr.code = rc;
    // One setting serves all functions, and the DBMS code is 0 when it is unset.
    i->common.xerr.dbms_code = static_cast<int32_t>(num("xerr_dbms_code", 0));
  }
  return rc;
}

// Empty input gives no pieces, which the list exports rely on to answer zero rows. Empty pieces
// inside or at the end of other input are kept: "4:" split at ':' gives "4" and "".
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (!s.empty()) {
    size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

// Stored rows: metadata by record id, locators by id (properties as texts).
struct StoredLocator {
  // The property count and pointers in here stay 0 and null; the texts live in the two vectors,
  // which run in parallel.
  DB_LOCATOR_INFO info{};
  std::vector<std::u16string> names, values;
};
struct CatalogRows {
  std::mutex m;
  // Being ordered by id, the map gives the scan a fixed order, and the position below can be a
  // plain index into it.
  std::map<int32_t, DB_METADATA_RECORD> metadata;
  std::map<int32_t, StoredLocator> locators;
  size_t scan = 0;  // position of the metadata scan
};
// Built at the first call, so use during static initialisation does not depend on the order in
// which source files are initialised.
CatalogRows& rows() {
  static CatalogRows r;
  return r;
}

// Answers null for no texts as well as for a failed allocation. Each text passes through UTF-8
// because set_wide takes a narrow string. The block is new at each call and belongs to whoever
// receives it.
VYRWCHAR** text_block(const std::vector<std::u16string>& texts, int32_t width) {
  VYRWCHAR** out = nullptr;
  if (texts.empty() || MUB_allocate_wstring_array(&out, int32_t(texts.size()), width) != 0) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) set_wide(out[i], width, u8(texts[i].c_str()));
  return out;
}

// Overwrites the whole struct without releasing anything it held, so a caller that reuses one must
// free its old property arrays first. The arrays handed out are copies, so later changes to the
// stored row do not reach them.
void locator_out(const StoredLocator& s, DB_LOCATOR_INFO* out) {
  *out = s.info;
  out->property_count = int32_t(s.names.size());
  out->property_names = text_block(s.names, DB_LOCATOR_PROPERTY_LEN);
  out->property_values = text_block(s.values, DB_LOCATOR_VALUE_LEN);
}

// Replaces the entire entry of that id, so properties absent from the new call are gone. The
// caller must already hold the rows' lock, and both arrays need a non-null text for each of
// property_count entries.
void locator_store(const DB_LOCATOR_INFO* l, const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  StoredLocator s;
  s.info = *l;
  s.info.property_count = 0;
  // The copied pointers belong to the caller and may not outlive the call, so they are dropped and
  // the texts copied instead.
  s.info.property_names = s.info.property_values = nullptr;
  for (int32_t i = 0; i < l->property_count; ++i) {
    s.names.emplace_back(names[i]);
    s.values.emplace_back(values[i]);
  }
  rows().locators[l->locator_id] = s;
}

// Spatial references of the setting "srefs": "srid:description,...".
bool sref_find(int32_t srid, DB_SREFINFO* out) {
  // With "4:grid,7:town", srid 7 gets the description "town". The first entry with a matching
  // number wins, and an entry without a colon gets an empty description. A description cannot
  // contain ',' or ':', as both are separators here. Without a match the output is untouched.
  for (const std::string& e : split(text("srefs"), ',')) {
    std::vector<std::string> f = split(e, ':');
    if (std::atoi(f[0].c_str()) != srid) continue;
    out->srid = srid;
    set_wide(out->description, DB_SREFINFO_DESCRIPTION_LEN, f.size() > 1 ? f[1] : "");
    set_wide(out->auth_name, DB_SREFINFO_AUTH_NAME_LEN, "vyr");
    return true;
  }
  return false;
}

KxCoordRef* new_ref(int32_t srid) {
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0) return nullptr;
  // The text is a separate heap block, which is why these references are released through
  // free_ref. For srid 4 it reads LOCAL_CS["grid 4"].
  ref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
  std::snprintf(ref->description, DB_SREFINFO_SRTEXT_BYTES, "LOCAL_CS[\"grid %d\"]", srid);
  ref->srid = srid;
  ref->xyunits = 1000;
  return ref;
}

void free_ref(KxCoordRef* ref) {
  if (!ref) return;
  std::free(ref->description);
  // Cleared before the next call so that KxCoordRefFree does not meet a pointer to freed memory.
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

}  // namespace

namespace fakebe {

// The catalogue rows are cleared by fake_be_reset.
const bool g_catalog_reset_registered = on_reset([] {
  CatalogRows& r = rows();
  std::lock_guard<std::mutex> lock(r.m);
  r.metadata.clear();
  r.locators.clear();
  // The position goes back with the rows; otherwise a scan continued after a reset would start
  // partway through the new ones.
  r.scan = 0;
});


}  // namespace fakebe

extern "C" {

// ---- spatial references ----

VYR_EXPORT int DB_spatial_ref_check(DB_INSTANCE* i, DB_SREFINFO* r) {
  int rc = logged(i, "DB_spatial_ref_check", std::to_string(r->srid));
  // Only this answer changes the caller's srid. The log line above already holds the srid that was
  // asked about.
  if (rc == QO_SPATIALREF_EXISTS) r->srid = static_cast<int32_t>(num("existing_srid", 0));
  return rc;
}
VYR_EXPORT int DB_spatial_ref_create(DB_INSTANCE* i, DB_SREFINFO* r) {
  int rc = logged(i, "DB_spatial_ref_create", u8(r->description) + " " + (r->coordref && r->coordref->description ?
                                                                           r->coordref->description : ""));
  // Just the number is handed out: the new reference is not added to "srefs", so a test that looks
  // it up later must list it there itself.
  if (rc == 0) r->srid = static_cast<int32_t>(num("new_srid", 9));
  return rc;
}
VYR_EXPORT int DB_spatial_ref_alter(DB_INSTANCE* i, const DB_SREFINFO* r) {
  return logged(i, "DB_spatial_ref_alter", std::to_string(r->srid));
}
VYR_EXPORT int DB_spatial_ref_delete(DB_INSTANCE* i, int32_t srid) {
  return logged(i, "DB_spatial_ref_delete", std::to_string(srid));
}
VYR_EXPORT int DB_spatial_ref_get_info(DB_INSTANCE* i, int32_t srid, DB_SREFINFO* r) {
  if (int rc = logged(i, "DB_spatial_ref_get_info", std::to_string(srid))) return rc;
  DB_SREFINFO found{};
  // The lookup fills a local struct, so an unknown srid leaves the caller's record and its
  // coordinate reference intact.
  if (!sref_find(srid, &found)) return QO_SRID_UNKNOWN;
  // The old reference is released before the struct is overwritten, so on entry it must be null or
  // one whose description came from the C heap.
  free_ref(r->coordref);
  found.coordref = new_ref(srid);
  *r = found;
  return 0;
}
VYR_EXPORT int DB_spatial_ref_get_info_list(DB_INSTANCE* i, DB_SREFINFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  // The outputs are cleared before this, so a programmed failure leaves a null list and a count of
  // 0.
  if (int rc = logged(i, "DB_spatial_ref_get_info_list", "")) return rc;
  std::vector<std::string> entries = split(text("srefs"), ',');
  if (entries.empty()) return 0;
  *list = static_cast<DB_SREFINFO*>(std::calloc(entries.size(), sizeof(DB_SREFINFO)));
  for (const std::string& e : entries) {
    DB_SREFINFO& r = (*list)[(*count)++];
    // atoi stops at the colon, so "4:grid" looks up 4. Entries repeating a srid therefore all
    // carry the description of the first one.
    sref_find(std::atoi(e.c_str()), &r);
    r.coordref = new_ref(r.srid);
  }
  return 0;
}
VYR_EXPORT int DB_connection_get_srtext(DB_INSTANCE* i, int32_t srid, VYRWCHAR* out) {
  int rc = logged(i, "DB_connection_get_srtext", std::to_string(srid));
  // The buffer must hold DB_SRTEXT_WIDE_LEN characters. The text is the same for every srid and is
  // written only on success.
  if (rc == 0) set_wide(out, DB_SRTEXT_WIDE_LEN, text("srtext", "LOCAL_CS[\"grid\"]"));
  return rc;
}
VYR_EXPORT int DB_table_update_dbms_stats(DB_INSTANCE* i, const VYRWCHAR* table, const VYRWCHAR* column,
                                          const VYRWCHAR* options, int32_t mask) {
  // Null arguments leave their separators behind: table "t" with null column and options and mask
  // 2 logs "t", three spaces, then "2".
  return logged(i, "DB_table_update_dbms_stats",
                u8(table) + " " + u8(column) + " " + u8(options) + " " + std::to_string(mask));
}

// ---- metadata rows ----

VYR_EXPORT int DB_sp_metadata_def_insert(DB_INSTANCE* i, DB_METADATA_RECORD** records, int32_t count) {
  if (int rc = logged(i, "DB_sp_metadata_def_insert", std::to_string(count))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  // The argument points to a pointer to one contiguous array, hence the dereference before the
  // index. A record whose id is already held replaces the old row without an error.
  for (int32_t k = 0; k < count; ++k) rows().metadata[(*records)[k].record_id] = (*records)[k];
  return 0;
}
VYR_EXPORT int DB_sp_metadata_def_update(DB_INSTANCE* i, const DB_METADATA_RECORD* r) {
  if (int rc = logged(i, "DB_sp_metadata_def_update", std::to_string(r->record_id) + " " + u8(r->prop_value)))
    return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  // An id not yet held is added rather than refused, so the update answers 0 either way.
  rows().metadata[r->record_id] = *r;
  return 0;
}
VYR_EXPORT int DB_sp_metadata_def_delete(DB_INSTANCE* i, int32_t count, const int32_t* ids) {
  std::string list;
  // The ids are logged as one argument, such as "3,5".
  for (int32_t k = 0; k < count; ++k) list += (k ? "," : "") + std::to_string(ids[k]);
  if (int rc = logged(i, "DB_sp_metadata_def_delete", list)) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  // Ids that are not held are passed over and the call still answers 0.
  for (int32_t k = 0; k < count; ++k) rows().metadata.erase(ids[k]);
  return 0;
}
VYR_EXPORT int DB_metadata_get_info_by_id(DB_INSTANCE* i, int32_t id, DB_METADATA_RECORD* out) {
  if (int rc = logged(i, "DB_metadata_get_info_by_id", std::to_string(id))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  auto it = rows().metadata.find(id);
  if (it == rows().metadata.end()) return QO_METADATA_ID_NOEXIST;
  *out = it->second;
  return 0;
}
// Rows in id order; "metadata_hidden" (an id) answers -25 for that row.
int metadata_at(DB_INSTANCE* i, DB_METADATA_RECORD* out) {
  // Takes the lock itself, and std::mutex is not recursive, so callers must not hold it.
  std::lock_guard<std::mutex> lock(rows().m);
  auto& m = rows().metadata;
  if (rows().scan >= m.size()) return QO_NO_MORE_ROWS;
  // The position moves on before the hidden check, so a refused row is not met again. With ids 2,
  // 5 and 9 and "metadata_hidden" at 5, successive calls give row 2, the refusal with the output
  // untouched, row 9, then QO_NO_MORE_ROWS. An unset setting counts as id 0, so scanned rows need
  // nonzero ids.
  auto it = std::next(m.begin(), long(rows().scan++));
  if (it->first == num("metadata_hidden", 0)) return QO_NO_PERMISSIONS;
  *out = it->second;
  (void)i;
  return 0;
}
VYR_EXPORT int DB_metadata_first(DB_INSTANCE* i, DB_METADATA_RECORD* r, const VYRWCHAR* filter,
                                 const VYRWCHAR* object_name) {
  // The filter and object name are only logged; they do not narrow the rows. A programmed failure
  // returns here and leaves the scan position where it was.
  if (int rc = logged(i, "DB_metadata_first", u8(filter) + " | " + u8(object_name))) return rc;
  rows().scan = 0;
  return metadata_at(i, r);
}
VYR_EXPORT int DB_metadata_next(DB_INSTANCE* i, DB_METADATA_RECORD* r, const VYRWCHAR*, const VYRWCHAR*) {
  // Neither logged nor programmable by its own name: the result depends on the stored rows and the
  // hidden id alone. There is one position for the whole process, so starting a second scan
  // restarts the first.
  return metadata_at(i, r);
}
// The rows held, unless "metadata_count" gives a count taken before rows came or went.
VYR_EXPORT int DB_instance_get_metadata_count(DB_INSTANCE* i, const VYRWCHAR* where, int64_t* count) {
  if (int rc = logged(i, "DB_instance_get_metadata_count", u8(where))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  *count = num("metadata_count", int64_t(rows().metadata.size()));
  return 0;
}
VYR_EXPORT int DB_instance_get_metadata_count_by_table(DB_INSTANCE* i, const VYRWCHAR* table, int32_t* count) {
  // The table name goes to the log only; the count covers all rows held and shares the
  // "metadata_count" setting with the export above.
  if (int rc = logged(i, "DB_instance_get_metadata_count_by_table", u8(table))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  *count = static_cast<int32_t>(num("metadata_count", int64_t(rows().metadata.size())));
  return 0;
}

// ---- locators ----

VYR_EXPORT int DB_sp_vyrlocators_def_insert(DB_INSTANCE* i, const DB_LOCATOR_INFO* l, const int32_t* ids,
                                            const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  std::string args = std::to_string(l->locator_id) + " " + u8(l->owner) + " " + u8(l->name);
  // Property ids appear here as "id:name" and are not stored, nor are the values logged.
  for (int32_t k = 0; k < l->property_count; ++k) args += " " + std::to_string(ids[k]) + ":" + u8(names[k]);
  if (int rc = logged(i, "DB_sp_vyrlocators_def_insert", args)) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  locator_store(l, names, values);
  return 0;
}
VYR_EXPORT int DB_sp_vyrlocators_def_update(DB_INSTANCE* i, const DB_LOCATOR_INFO* l, const int32_t*,
                                            const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  if (int rc = logged(i, "DB_sp_vyrlocators_def_update", std::to_string(l->locator_id) + " " + u8(l->owner)))
    return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  // Like the insert, this stores the full locator, adding it if the id is new.
  locator_store(l, names, values);
  return 0;
}
VYR_EXPORT int DB_locator_get_info(DB_INSTANCE* i, const VYRWCHAR* name, DB_LOCATOR_INFO* out) {
  if (int rc = logged(i, "DB_locator_get_info", u8(name))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  // A locator "roads" of owner "gis" is found as "roads" or "gis.roads", with case mattering. If
  // several owners share a bare name, the lowest id wins, as the map is walked in id order.
  for (auto& kv : rows().locators)
    if (u8(kv.second.info.name) == u8(name) || u8(kv.second.info.owner) + "." + u8(kv.second.info.name) == u8(name)) {
      locator_out(kv.second, out);
      return 0;
    }
  return QO_LOCATOR_NOEXIST;
}
VYR_EXPORT int DB_locator_get_info_by_id(DB_INSTANCE* i, int32_t id, DB_LOCATOR_INFO* out) {
  if (int rc = logged(i, "DB_locator_get_info_by_id", std::to_string(id))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  auto it = rows().locators.find(id);
  if (it == rows().locators.end()) return QO_LOCATOR_NOEXIST;
  locator_out(it->second, out);
  return 0;
}
VYR_EXPORT int DB_locator_get_info_list(DB_INSTANCE* i, const VYRWCHAR* filter, DB_LOCATOR_INFO** list,
                                        int32_t* count) {
  *list = nullptr;
  *count = 0;
  if (int rc = logged(i, "DB_locator_get_info_list", u8(filter))) return rc;
  std::lock_guard<std::mutex> lock(rows().m);
  if (rows().locators.empty()) return 0;
  *list = static_cast<DB_LOCATOR_INFO*>(std::calloc(rows().locators.size(), sizeof(DB_LOCATOR_INFO)));
  // The filter has no effect on the rows. Each entry gets property arrays of its own, so releasing
  // the result means releasing those as well as the list.
  for (auto& kv : rows().locators) locator_out(kv.second, &(*list)[(*count)++]);
  return 0;
}

// Grants of owner.table from the setting "grants_<owner>.<table>": entries
// "grantee:with:without" separated by commas.
VYR_EXPORT int DB_table_get_grantinfo_list(DB_INSTANCE* i, const VYRWCHAR* owner, const VYRWCHAR* table,
                                           DB_GRANTINFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  std::string name = u8(owner) + "." + u8(table);
  if (int rc = logged(i, "DB_table_get_grantinfo_list", name)) return rc;
  // Fails a single table, while the setting of the function's own name fails them all. For owner
  // "gis" and table "roads" the name ends in "_fail_gis.roads", and its value must be a nonzero
  // number.
  if (num("DB_table_get_grantinfo_list_fail_" + name, 0) != 0) return QO_TABLE_NOEXIST;
  std::vector<std::string> entries = split(text("grants_" + name), ',');
  if (entries.empty()) return 0;
  *list = static_cast<DB_GRANTINFO*>(std::calloc(entries.size(), sizeof(DB_GRANTINFO)));
  for (const std::string& e : entries) {
    // Missing numbers count as 0: "ann:3:1,bob" gives ann 3 with and 1 without the grant option,
    // and bob 0 for both.
    std::vector<std::string> f = split(e, ':');
    DB_GRANTINFO& g = (*list)[(*count)++];
    set_wide(g.grantee, DB_GRANTEE_NAME_LEN, f[0]);
    g.with_grant_option = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
    g.without_grant_option = f.size() > 2 ? std::atoi(f[2].c_str()) : 0;
  }
  return 0;
}

// A grant or revoke on "<table>" fails when the setting "<function>_fail_<table>" is set.
VYR_EXPORT int DB_table_grant_access(DB_INSTANCE* i, const VYRWCHAR* table, int32_t mask, int32_t option,
                                     const VYRWCHAR* grantee) {
  std::string t = u8(table);
  int rc = logged(i, "DB_table_grant_access", t + " " + std::to_string(mask) + " " + std::to_string(option) + " " +
                                                  u8(grantee));
  // Checked only after a zero answer, so a programmed code takes precedence. Any non-empty text
  // counts, even "0". The table must be spelt in the setting exactly as the caller passes it,
  // including an owner prefix if there is one.
  if (rc == 0 && !text("DB_table_grant_access_fail_" + t).empty()) rc = QO_NO_PERMISSIONS;
  return rc;
}
VYR_EXPORT int DB_table_revoke_access(DB_INSTANCE* i, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  std::string t = u8(table);
  int rc = logged(i, "DB_table_revoke_access", t + " " + std::to_string(mask) + " " + u8(grantee));
  if (rc == 0 && !text("DB_table_revoke_access_fail_" + t).empty()) rc = QO_NO_PERMISSIONS;
  return rc;
}
VYR_EXPORT int DB_registered_table_grant_access(DB_INSTANCE* i, const DB_REGINFO* r, int32_t mask, int32_t option,
                                                const VYRWCHAR* grantee) {
  // Identified in the log by registration id, not by table name; there is no per-table failure
  // setting here, so the programmed answer alone decides the result.
  return logged(i, "DB_registered_table_grant_access", std::to_string(r->registration_id) + " " +
                                                           std::to_string(mask) + " " + std::to_string(option) + " " +
                                                           u8(grantee));
}
VYR_EXPORT int DB_registered_table_revoke_access(DB_INSTANCE* i, const DB_REGINFO* r, int32_t mask,
                                                 const VYRWCHAR* grantee) {
  return logged(i, "DB_registered_table_revoke_access",
                std::to_string(r->registration_id) + " " + std::to_string(mask) + " " + u8(grantee));
}

}  // extern "C"
