// Typed helpers of the spatial-reference, metadata and locator requests.
#include <vyr/client/catalog.h>

#include "client_reply.h"

#include <cstdlib>
#include <cstring>

#include <vyr/chan/catalog_codecs.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

// A record bound to a scratch coordinate reference for sending.
struct SendRef {
  DB_SREFINFO rec;
  KxCoordRef ref;
  std::string text;
  // Takes copies, so the caller's record stays as it was, then points the record at its own
  // reference and that at its own text. Those pointers lead into this very object; a copied or
  // moved SendRef would still point into the old one, so build it in place and keep it until the
  // write is done.
  explicit SendRef(const SpatialRef& r) : rec(r.rec), ref(r.ref), text(r.srtext) {
    ref.description = text.data();
    rec.coordref = &ref;
  }
};

// The reader fills a record through pointers, so it is lent a local reference and text buffer. The
// text ends up in out->srtext, cut at its first zero byte.
int32_t read_spatialref(VYR_CHANNEL* ch, SpatialRef* out) {
  std::vector<char> text(DB_SREFINFO_SRTEXT_BYTES, 0);
  KxCoordRef ref{};
  ref.description = text.data();
  DB_SREFINFO rec{};
  rec.coordref = &ref;
  CHECK(CH_read_spatialref(ch, &rec));
  out->rec = rec;
  // The copied record still points at the local reference, and the copied reference at the local
  // buffer. Both pointers are cleared because their targets end with this function; SendRef sets
  // new ones for sending.
  out->rec.coordref = nullptr;
  out->ref = ref;
  out->ref.description = nullptr;
  out->srtext = text.data();
  return 0;
}

// Consumes its argument: the properties are copied into the two vectors and the arrays in l are
// then freed. The caller must not use or free them afterwards.
Locator locator_of(DB_LOCATOR_INFO& l) {
  Locator out;
  out.info = l;
  for (int32_t i = 0; i < l.property_count; ++i) {
    out.names.emplace_back(l.property_names[i]);
    out.values.emplace_back(l.property_values[i]);
  }
  CH_locator_properties_free(&l);
  // out.info was copied before the free and still holds the old array pointers. With the count at
  // 0 and the pointers null, the vectors alone hold the properties.
  out.info.property_count = 0;
  out.info.property_names = out.info.property_values = nullptr;
  return out;
}

// Takes the code the caller has just read, because the count and records follow only when it is 0.
// *out is emptied in any case, so an error does not leave an earlier result behind.
int32_t read_metadata_list(VYR_CHANNEL* ch, int32_t rc, std::vector<DB_METADATA_RECORD>* out) {
  out->clear();
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(ch, &count));
  if (count > 0) {
    out->resize(size_t(count));
    CHECK(CH_read_metadata_list(ch, count, out->data()));
  }
  return rc;
}

}  // namespace

int32_t spatial_ref_alter(Client& c, const SpatialRef& r) {
  SendRef s(r);
  CHECK(CH_write_command(c.channel(), SVR_REQ_SPATIAL_REF_ALTER));
  CHECK(CH_write_spatialref(c.channel(), &s.rec));
  return read_rc(c.channel());
}

int32_t spatial_ref_create(Client& c, const SpatialRef& r, int32_t* srid) {
  SendRef s(r);
  CHECK(CH_write_command(c.channel(), SVR_REQ_SPATIAL_REF_CREATE));
  CHECK(CH_write_spatialref(c.channel(), &s.rec));
  int32_t rc = read_rc(c.channel());
  // An existing reference is answered like a new one, with the record after the code. Other errors
  // end the reply here.
  if (rc != 0 && rc != QO_SPATIALREF_EXISTS) return rc;
  // The whole record is read even when srid is null, as it would otherwise stay on the channel. On
  // QO_SPATIALREF_EXISTS the caller gets both that code and the srid in the returned record.
  SpatialRef back;
  CHECK(read_spatialref(c.channel(), &back));
  if (srid) *srid = back.rec.srid;
  return rc;
}

int32_t spatial_ref_delete(Client& c, int32_t srid) { return c.call(SVR_REQ_SPATIAL_REF_DELETE, {srid}); }

int32_t spatial_ref_get_info(Client& c, int32_t srid, SpatialRef* out) {
  int32_t rc = c.call(SVR_REQ_SPATIAL_REF_GET_INFO, {srid});
  if (rc != 0) return rc;
  CHECK(read_spatialref(c.channel(), out));
  return 0;
}

// The records follow the count back to back, and each is read into its own slot. If one fails, the
// list keeps its full size, with the slots from there on still at their defaults.
int32_t spatial_ref_get_list(Client& c, std::vector<SpatialRef>* out) {
  out->clear();
  int32_t rc = c.call(SVR_REQ_SPATIAL_REF_GET_LIST);
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(c.channel(), &count));
  out->resize(size_t(count > 0 ? count : 0));
  for (SpatialRef& r : *out) CHECK(read_spatialref(c.channel(), &r));
  return 0;
}

int32_t srtext_get(Client& c, int32_t srid, std::string* text) {
  int32_t rc = c.call(SVR_REQ_SRTEXT_GET, {srid});
  if (rc != 0) return rc;
  // Allows four bytes for each wide unit, since the text arrives here as a narrow string that may
  // need several bytes per character.
  std::vector<char> buf(4 * DB_SRTEXT_WIDE_LEN, 0);
  CHECK(CH_read_string(c.channel(), buf.data(), int32_t(buf.size())));
  *text = buf.data();
  return 0;
}

int32_t metadata_write(Client& c, SVR_REQUEST_CODE code, const std::u16string& table,
                       const std::vector<DB_METADATA_RECORD>& records) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  // Only these two codes carry a table name; for another code the table argument is ignored. The
  // server reads by code, so a name sent with the wrong one would be taken for the count.
  if (code == SVR_REQ_METADATA_UPDATE || code == SVR_REQ_METADATA_INSERT) CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_long(ch, int32_t(records.size())));
  if (!records.empty()) CHECK(CH_write_metadata_list(ch, int32_t(records.size()), records.data()));
  return read_rc(ch);
}

// Follows metadata_write in shape: SVR_REQ_METADATA_DELETE alone is preceded by the table name,
// and an empty id list is sent as just the count 0.
int32_t metadata_delete(Client& c, SVR_REQUEST_CODE code, const std::u16string& table, const std::vector<int32_t>& ids) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  if (code == SVR_REQ_METADATA_DELETE) CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_long(ch, int32_t(ids.size())));
  if (!ids.empty()) CHECK(CH_write_long_array(ch, ids.data(), int32_t(ids.size())));
  return read_rc(ch);
}

int32_t metadata_delete_by_where(Client& c, const std::u16string& table, const std::u16string& where) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_METADATA_DELETE_BY_WHERE));
  CHECK(CH_write_nstring(ch, table.c_str()));
  // The condition goes as a dynamic string and the table name as an nstring. The two are different
  // encodings on the channel and cannot be swapped on one side only.
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  return read_rc(ch);
}

int32_t metadata_get_list_by_table(Client& c, const std::u16string& table, std::vector<DB_METADATA_RECORD>* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_METADATA_GET_LIST_BY_TABLE));
  CHECK(CH_write_nstring(ch, table.c_str()));
  // read_rc runs as an argument, so the code is off the channel before read_metadata_list looks
  // for the count.
  return read_metadata_list(ch, read_rc(ch), out);
}

int32_t metadata_get_by_id(Client& c, int32_t id, DB_METADATA_RECORD* out) {
  int32_t rc = c.call(SVR_REQ_METADATA_GET_BY_ID, {id});
  if (rc != 0) return rc;
  CHECK(CH_read_metadata(c.channel(), out));
  return 0;
}

int32_t metadata_get_list(Client& c, const std::u16string& where, std::vector<DB_METADATA_RECORD>* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_METADATA_GET_LIST));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  return read_metadata_list(ch, read_rc(ch), out);
}

namespace {

// Builds the pointer arrays the record needs from the two vectors. They borrow the strings of l,
// so l must stay unchanged until the write returns. The const_casts are there only because the
// record's pointers are not const.
int32_t write_locator(VYR_CHANNEL* ch, const Locator& l) {
  std::vector<const VYRWCHAR*> names, values;
  for (const auto& n : l.names) names.push_back(n.c_str());
  for (const auto& v : l.values) values.push_back(v.c_str());
  DB_LOCATOR_INFO info = l.info;
  // The count comes from the names and not from l.info, where locator_of leaves 0: a locator read
  // with two properties is sent with 2. The values must have at least as many entries as the
  // names.
  info.property_count = int32_t(names.size());
  info.property_names = const_cast<VYRWCHAR**>(names.data());
  info.property_values = const_cast<VYRWCHAR**>(values.data());
  // Whatever the writer's failure was, it becomes kNet, which callers can tell from a server code.
  return CH_write_locator(ch, &info) == 0 ? 0 : kNet;
}

}  // namespace

// The requests that send just a locator share this body, and the code says which one is meant.
// table_set_locator is separate because a table name comes first.
int32_t locator_write(Client& c, SVR_REQUEST_CODE code, const Locator& l) {
  CHECK(CH_write_command(c.channel(), code));
  CHECK(write_locator(c.channel(), l));
  return read_rc(c.channel());
}

int32_t table_set_locator(Client& c, const std::u16string& table, const Locator& l) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_SET_LOCATOR));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  CHECK(write_locator(c.channel(), l));
  return read_rc(c.channel());
}

int32_t table_delete_locator(Client& c, const std::u16string& table, int32_t id) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_DELETE_LOCATOR));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  CHECK(CH_write_long(c.channel(), id));
  return read_rc(c.channel());
}

int32_t table_get_locator(Client& c, const std::u16string& table, std::vector<int32_t>* ids) {
  ids->clear();
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_GET_LOCATOR));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(c.channel(), &count));
  // With a count of zero or less there is no array to read, and the list stays empty as cleared
  // above.
  if (count > 0) {
    ids->resize(size_t(count));
    CHECK(CH_read_long_array(c.channel(), ids->data(), count));
  }
  return 0;
}

int32_t locator_delete(Client& c, int32_t id) { return c.call(SVR_REQ_LOCATOR_DELETE, {id}); }

int32_t locator_get_info(Client& c, const std::u16string& name, Locator* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LOCATOR_GET_INFO));
  CHECK(CH_write_nstring(ch, name.c_str()));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  // Starts zeroed, and locator_of then takes over the property arrays the reader put in it, so
  // nothing is left to free here.
  DB_LOCATOR_INFO l{};
  CHECK(CH_read_locator(ch, &l));
  *out = locator_of(l);
  return 0;
}

int32_t locator_get_by_id(Client& c, int32_t id, Locator* out) {
  int32_t rc = c.call(SVR_REQ_LOCATOR_GET_BY_ID, {id});
  if (rc != 0) return rc;
  DB_LOCATOR_INFO l{};
  CHECK(CH_read_locator(c.channel(), &l));
  *out = locator_of(l);
  return 0;
}

int32_t locator_get_list(Client& c, const std::u16string& where, std::vector<Locator>* out) {
  out->clear();
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_LOCATOR_GET_LIST));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(ch, &count));
  // Each record is converted, and its arrays freed, before the next is read. After a failed read
  // the locators already received stay in *out.
  for (int32_t i = 0; i < count; ++i) {
    DB_LOCATOR_INFO l{};
    CHECK(CH_read_locator(ch, &l));
    out->push_back(locator_of(l));
  }
  return 0;
}

int32_t table_create_view(Client& c, const std::u16string& view, const std::vector<std::u16string>& view_columns,
                          const std::vector<std::u16string>& selects, const std::vector<std::u16string>& tables,
                          const std::u16string& where) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_CREATE_VIEW));
  CHECK(CH_write_nstring(ch, view.c_str()));
  // Both counts are sent before either list, so the receiver knows where the first list ends. With
  // 2 view columns and 3 selects, the numbers 2 and 3 go out, followed by five strings. The counts
  // are 16-bit, which limits the length of both lists.
  CHECK(CH_write_short(ch, static_cast<int16_t>(view_columns.size())));
  CHECK(CH_write_short(ch, static_cast<int16_t>(selects.size())));
  for (const auto& n : view_columns) CHECK(CH_write_dynamic_string(ch, n.c_str()));
  for (const auto& s : selects) CHECK(CH_write_dynamic_string(ch, s.c_str()));
  // The construct takes an array of plain pointers; these borrow the caller's strings and are used
  // only until the write below.
  std::vector<VYRWCHAR*> names;
  for (const auto& t : tables) names.push_back(const_cast<VYRWCHAR*>(t.c_str()));
  // An empty condition is passed as a null pointer, not as an empty string, so the construct says
  // that there is no condition.
  DB_SQL_CONSTRUCT k{static_cast<int32_t>(names.size()), names.data(),
                     where.empty() ? nullptr : const_cast<VYRWCHAR*>(where.c_str())};
  CHECK(CH_write_construct(ch, &k));
  return read_rc(ch);
}

int32_t table_create_imv_view(Client& c, const std::u16string& table, const std::u16string& view) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_CREATE_IMV_VIEW));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  CHECK(CH_write_nstring(c.channel(), view.c_str()));
  return read_rc(c.channel());
}

int32_t table_delete_imv_view(Client& c, const std::u16string& table) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_DELETE_IMV_VIEW));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  return read_rc(c.channel());
}

// The grant option is a 16-bit field between the mask and the grantee. table_revoke_access has no
// such field, so the two messages differ in layout as well as in code.
int32_t table_grant_access(Client& c, const std::u16string& table, int32_t mask, int16_t grant_option,
                           const std::u16string& grantee) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_GRANT_ACCESS));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_long(ch, mask));
  CHECK(CH_write_short(ch, grant_option));
  CHECK(CH_write_nstring(ch, grantee.c_str()));
  return read_rc(ch);
}

int32_t table_revoke_access(Client& c, const std::u16string& table, int32_t mask, const std::u16string& grantee) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_REVOKE_ACCESS));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_long(ch, mask));
  CHECK(CH_write_nstring(ch, grantee.c_str()));
  return read_rc(ch);
}

// The owner and table name the source of the grants. The targets follow as a count and that many
// dynamic strings, and one code answers for the whole list, so it does not tell which target
// failed.
int32_t table_copy_grants(Client& c, const std::u16string& owner, const std::u16string& table,
                          const std::vector<std::u16string>& targets) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_TABLE_COPY_GRANTS));
  CHECK(CH_write_nstring(ch, owner.c_str()));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_long(ch, int32_t(targets.size())));
  for (const std::u16string& t : targets) CHECK(CH_write_dynamic_string(ch, t.c_str()));
  return read_rc(ch);
}

}  // namespace vyr::client
