/*
 * Writes the XML catalogue by calling stored procedures, one function per procedure. Each function
 * checks its pointers, packs its arguments as bound values in the procedure's marker order and
 * hands a Db2ProcCall to db_call_procedure. Inserts also ask for one integer output, the generated
 * id, and hand it back to the caller. The tag functions put the first set of inputs in the call
 * itself and the others in more_inputs, so many tags go through a single db_call_procedure. The
 * calls share no state beyond the instance.
 */
#include "xml/db2_xml_procs.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// DB2's duplicate key, as a procedure reports it.
constexpr int32_t kDuplicateKey = -803;

// A null string is sent as empty text, so optional arguments such as a keyword or description need
// no check by the caller.
std::u16string text_of(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : std::u16string(); }

// An index name as the catalogue keeps it: the part after any owner, upper-cased; the
// owner `default_owner` unless the name gives one.
int index_name_parts(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, TableName* parts) {
  if (int rc = db_parse_table_name(inst, text_of(name), text_of(default_owner), false, parts)) return rc;
  // Only an owner that opens with a double quote is unquoted; the size test keeps a lone quote
  // character away from db_unquote_identifier.
  if (parts->owner.size() >= 2 && parts->owner.front() == u'"') parts->owner = db_unquote_identifier(parts->owner);
  return 0;
}

// "call VYR.<name> (" and the markers as each procedure is spelled.
std::u16string call_text(const char16_t* name, const char16_t* markers) {
  return u"call " + std::u16string(u"VYR.") + name + u" " + markers;
}

// A procedure's non-zero code: its code and message the extended error, the autonomous
// connection rolled back; -51 but for a duplicate, which is `duplicate`.
int duplicate_or_failed(DB_INSTANCE* inst, const char16_t* procedure, const Db2ProcAnswer& a, int duplicate) {
  (void)db_procedure_failed(inst, procedure, a.code, a.message, true);
  return a.code == kDuplicateKey ? duplicate : int(QO_DB_IO_ERROR);
}

}  // namespace

// The third input, the column's index, goes in as NULL: a new column has none until
// db_xmlcols_update sets it. *column_id is written only on success.
int db_xmlcols_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t minimum_id,
                      const VYRWCHAR* keyword, int32_t flags, int32_t* column_id) {
  if (!inst || !column || !column_id) return QO_INVALID_POINTER;
  Db2ProcCall call(u"vyr_xmlcols_ins", call_text(u"vyr_xmlcols_ins", u"(?,?,?,?,?,?,?,?,?)"),
                   {proc_int(registration_id), proc_wide(text_of(column)), proc_int(0, true), proc_int(minimum_id),
                    proc_wide(text_of(keyword)), proc_int(flags)});
  // The nine markers are the six inputs, this one generated id, the result code and the message; a
  // change to the inputs must keep the marker text in step.
  call.int_outputs = 1;
  call.map = Db2CodeMap::kDbmsError;
  call.on_code = [](DB_INSTANCE* i, const Db2ProcAnswer& a) {
    return duplicate_or_failed(i, u"vyr_xmlcols_ins", a, QO_XML_COLUMN_EXISTS);
  };
  Db2ProcAnswer a;
  const int rc = db_call_procedure(inst, call, &a);
  // A duplicate can surface in two ways, as the procedure's own code through on_code or as
  // QO_INDEX_EXISTS from the call; both become the same answer.
  if (rc == QO_INDEX_EXISTS) return QO_XML_COLUMN_EXISTS;
  if (rc) return rc;
  *column_id = int32_t(a.outputs.empty() ? 0 : a.outputs[0]);
  return 0;
}

// An index_id of 0 or less is sent as NULL, which detaches the index. All the values are rewritten
// together, so a caller changing one must pass the current values of the others.
int db_xmlcols_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                      const VYRWCHAR* keyword, int32_t flags) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call(u"vyr_xmlcols_upd", call_text(u"vyr_xmlcols_upd", u"(?,?,?,?,?,?,?)"),
                   {proc_int(column_id), proc_int(index_id, index_id <= 0), proc_int(minimum_id),
                    proc_wide(text_of(keyword)), proc_int(flags)});
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

int db_xmlcols_delete(DB_INSTANCE* inst, int32_t column_id) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call(u"vyr_xmlcols_del", call_text(u"vyr_xmlcols_del", u"(?,?,?) "), {proc_int(column_id)});
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

// An owner written in index_name wins over index->owner, which is only the default; *index_id is
// written only on success.
int db_xmlidx_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id) {
  if (!inst || !index || !index_id) return QO_INVALID_POINTER;
  TableName parts;
  if (int rc = index_name_parts(inst, index->index_name, index->owner, &parts)) return rc;
  Db2ProcCall call(u"vyr_xmlidx_ins", call_text(u"vyr_xmlidx_ins", u"(?, ?, ?, ?, ?, ?, ?) "),
                   {proc_wide(parts.owner), proc_wide(parts.table), proc_int(index->index_type),
                    proc_wide(text_of(index->description))});
  call.int_outputs = 1;
  call.map = Db2CodeMap::kDbmsError;
  call.on_code = [](DB_INSTANCE* i, const Db2ProcAnswer& a) {
    return duplicate_or_failed(i, u"vyr_xmlidx_ins", a, QO_XML_INDEX_EXISTS);
  };
  Db2ProcAnswer a;
  const int rc = db_call_procedure(inst, call, &a);
  if (rc == QO_INDEX_EXISTS) return QO_XML_INDEX_EXISTS;
  if (rc) return rc;
  *index_id = int32_t(a.outputs.empty() ? 0 : a.outputs[0]);
  return 0;
}

// The row is found by index_id alone: an owner given in the name is parsed off and not sent, so
// this renames an index but cannot move it to another owner.
int db_xmlidx_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description) {
  if (!inst) return QO_INVALID_POINTER;
  TableName parts;
  if (int rc = index_name_parts(inst, name, inst->current_user, &parts)) return rc;
  Db2ProcCall call(u"vyr_xmlidx_upd", call_text(u"vyr_xmlidx_upd", u"(?, ?, ?, ?, ?)"),
                   {proc_int(index_id), proc_wide(parts.table), proc_wide(text_of(description))});
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

// Unlike the other calls, this one leaves the code map at its default, so that an engine code
// returned by the procedure reaches the caller as it is. Owner and name are bound exactly as
// given, without the parsing that insert and update do.
int db_xmlidx_delete(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call(u"vyr_xmlidx_del", call_text(u"vyr_xmlidx_del", u"(?, ?,?,?)"), {proc_wide(owner), proc_wide(name)});
  return db_call_procedure(inst, call);
}

// A count of 0 or less succeeds without a call, which also keeps tags[0] from being read in an
// empty array.
int db_xmlidxtag_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id) {
  if (!inst || (count > 0 && !tags)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  auto inputs = [&](const DB_XMLINDEX_TAG& t) {
    return std::vector<Db2ProcValue>{proc_int(index_id),     proc_wide(text_of(t.tag_name)), proc_int(t.data_type),
                                     proc_int(t.tag_alias),  proc_wide(text_of(t.description)),
                                     proc_int(t.is_excluded)};
  };
  Db2ProcCall call(u"vyr_xmlidxtag_ins", call_text(u"vyr_xmlidxtag_ins", u"(?, ?, ?, ?, ?, ?, ?, ?, ? )"),
                   inputs(tags[0]));
  for (int32_t i = 1; i < count; ++i) call.more_inputs.push_back(inputs(tags[i]));
  call.int_outputs = 1;
  call.map = Db2CodeMap::kDbmsError;
  // Run 0 is the call's own inputs and run i is more_inputs[i - 1], so the run number is also the
  // tag's position in the array.
  call.on_run = [tags](size_t run, const Db2ProcAnswer& a) {
    tags[run].tag_id = int32_t(a.outputs.empty() ? 0 : a.outputs[0]);
  };
  return db_call_procedure(inst, call);
}

// Tags are matched by name within the index, not by tag_id, and the data type is not among the
// inputs, so it cannot be changed here.
int db_xmlidxtag_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id) {
  if (!inst || (count > 0 && !tags)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  auto inputs = [&](const DB_XMLINDEX_TAG& t) {
    return std::vector<Db2ProcValue>{proc_int(index_id), proc_wide(text_of(t.tag_name)), proc_int(t.tag_alias),
                                     proc_wide(text_of(t.description)), proc_int(t.is_excluded)};
  };
  Db2ProcCall call(u"vyr_xmlidxtag_upd", call_text(u"vyr_xmlidxtag_upd", u"(?, ?, ?, ?, ?, ?, ? )"),
                   inputs(tags[0]));
  for (int32_t i = 1; i < count; ++i) call.more_inputs.push_back(inputs(tags[i]));
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

int db_xmlidxtag_delete(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags) {
  if (!inst || (count > 0 && !tags)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  // The ids travel as comma-separated text, one list per batch: 400 tags make three batches of
  // 180, 180 and 40 ids, the first starting at tags[0], the others at tags[180] and tags[360].
  std::vector<std::vector<Db2ProcValue>> batches;
  for (int32_t first = 0; first < count; first += kTagIdsPerCall) {
    std::string list;
    for (int32_t i = first; i < count && i < first + kTagIdsPerCall; ++i)
      list += (i == first ? "" : ",") + std::to_string(tags[i].tag_id);
    batches.push_back({proc_int(index_id), proc_narrow(vyr::core::widen(list))});
  }
  // Since count is above 0 here, batches[0] exists; with a single batch more_inputs is simply
  // empty.
  Db2ProcCall call(u"vyr_xmlidxtag_del", call_text(u"vyr_xmlidxtag_del", u"(?,?,?,?)"), batches[0]);
  call.more_inputs.assign(batches.begin() + 1, batches.end());
  call.map = Db2CodeMap::kDbmsError;
  return db_call_procedure(inst, call);
}

}  // namespace vyr::db2
