// XML schema collections: made from schema documents (one CREATE, then one ALTER ... ADD
// a further document), replaced, described by their namespaces and dropped. SQL Azure
// offers none.
#include "xml/mss_xml_schemas.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend/xml.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_documents.h"

namespace vyr::sqlserver {
namespace {

// Limit for a whole qualified name, dots included, counted in characters.
constexpr size_t xs_kNameMax = 1001;

// Each dot-separated part bracketed, a closing bracket inside doubled.
std::u16string xs_collection(std::u16string_view name) {
  // For "dbo.books" the first turn adds [dbo] and a dot, the second finds no further dot, adds
  // [books] and returns. Bracketing is needed because DDL takes no parameter markers, so the name
  // has to stand in the SQL text.
  std::u16string out;
  size_t at = 0;
  for (;;) {
    const size_t dot = name.find(u'.', at);
    out += db_bracket_identifier(name.substr(at, dot == std::u16string_view::npos ? name.size() - at : dot - at));
    if (dot == std::u16string_view::npos) return out;
    out += u'.';
    at = dot + 1;
  }
}

// The order matters: null is ruled out before the first character is read, and the length is
// measured last.
bool xs_bad_name(const VYRWCHAR* name) { return !name || !name[0] || vyr::core::wlen(name) > xs_kNameMax; }

// The join of a collection and its namespaces for the name (its last part) and, when
// given, its schema.
std::u16string xs_namespace_join(std::u16string_view name, bool* with_schema) {
  *with_schema = name.find(u'.') != std::u16string_view::npos;
  // Starts at FROM so the count and the list use the same condition. The markers are the
  // collection name and then, if with_schema is set, the schema; xs_bind_name binds them in that
  // order.
  std::u16string sql =
      u" FROM sys.xml_schema_collections c INNER JOIN sys.xml_schema_namespaces n ON c.xml_collection_id = "
      u"n.xml_collection_id WHERE c.name = ?";
  if (*with_schema) sql += u" AND SCHEMA_NAME(c.schema_id) = ?";
  return sql;
}

// Must be given the name and flag used for xs_namespace_join, so that the number of values fits
// the markers.
int xs_bind_name(vyr::odbc::CliCursor& c, std::u16string_view name, bool with_schema) {
  const size_t dot = name.rfind(u'.');
  const std::u16string last(dot == std::u16string_view::npos ? name : name.substr(dot + 1));
  int rc = c.setWString(1, 0, last.c_str());
  if (rc == 0 && with_schema) {
    // With with_schema set the name has a dot, so the position is valid. For "db.dbo.books" the
    // last part is books, the rest is "db.dbo", and the search for its last dot leaves dbo.
    std::u16string schema(name.substr(0, dot));
    const size_t first = schema.rfind(u'.');
    if (first != std::u16string::npos) schema = schema.substr(first + 1);
    rc = c.setWString(2, 0, schema.c_str());
  }
  return rc;
}

}  // namespace

int S_xmlschema_add_document(DB_INSTANCE* inst, std::u16string_view name, const char* document, int32_t length,
                             bool create) {
  // Tested before the arguments, so on SQL Azure even an invalid call reports that the operation
  // is not available.
  if (inst->azure) return QO_OPERATION_NOT_AVAILABLE;
  if (!document || length <= 0) return QO_INVALID_PARAM_VALUE;
  std::u16string text;
  try {
    // The conversion takes a writable buffer, so it works on a copy and the caller's document
    // stays unchanged.
    std::string copy(document, size_t(length));
    int rc = db_xml_doc_to_wchars(inst, reinterpret_cast<uint8_t*>(copy.data()), length, u"", 0, false, &text);
    if (rc) return rc;
    // The document stands in the statement as an N'...' literal, so its quotes must be escaped or
    // the first one would end the literal. The text is converted to UTF-16 beforehand to fit that
    // literal.
    const std::u16string sql = (create ? u"CREATE XML SCHEMA COLLECTION " : u"ALTER XML SCHEMA COLLECTION ") +
                               xs_collection(name) + (create ? u" AS N'" : u" ADD N'") + db_escape_quotes(text) + u"'";
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareOnPrimary(inst, nullptr, sql);
    if (rc) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_xmlschema_create - prepare error (%d).\n", rc);
      // The statement's start only: the rest is the client's document.
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %s\n", vyr::core::narrow(sql.substr(0, 160)).c_str());
      return rc;
    }
    return cursor.execute();
  } catch (...) {
    // Allocation is the expected cause of an exception here; it becomes a return code so that
    // nothing is thrown through the C entry points.
    return QO_OUT_OF_MEMORY;
  }
}

// Reports a missing collection under its own code, since the general one speaks of a table. SQL
// Azure gives that same code, as no collection can exist there.
int S_xmlschema_drop(DB_INSTANCE* inst, std::u16string_view name) {
  if (inst->azure) return QO_XML_SCHEMA_NOEXIST;
  int rc = db_execute_immediate(inst, u"DROP XML SCHEMA COLLECTION " + xs_collection(name), true, 1);
  return rc == QO_TABLE_NOEXIST ? QO_XML_SCHEMA_NOEXIST : rc;
}

// The order of the documents counts: the first creates the collection and the others are added to
// it, so a schema that refers to another should come after it. The first failure ends the loop.
int db_xmlschema_create_documents(DB_INSTANCE* inst, const VYRWCHAR* name, const std::vector<std::string>& documents) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (xs_bad_name(name) || documents.empty()) return QO_INVALID_PARAM_VALUE;
  int rc = 0;
  // Stops as soon as rc is set, because a further document can be added only to a collection that
  // exists. With three documents this is one CREATE and two ALTER statements.
  for (size_t i = 0; i < documents.size() && rc == 0; ++i)
    rc = S_xmlschema_add_document(inst, name, documents[i].data(), int32_t(documents[i].size()), i == 0);
  return rc;
}

// Runs two queries over the same join: a count, to tell a missing collection from a listing error,
// and then the names. The caller's list is cleared first and may be partly filled if a later fetch
// fails.
int db_xmlschema_namespaces(DB_INSTANCE* inst, const VYRWCHAR* name, std::vector<std::u16string>* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  out->clear();
  if (inst->azure) return QO_XML_SCHEMA_NOEXIST;
  if (!name || vyr::core::wlen(name) > xs_kNameMax) return QO_INVALID_PARAM_VALUE;
  try {
    bool with_schema = false;
    const std::u16string join = xs_namespace_join(name, &with_schema);
    // Holds pairs for both markers; with an unqualified name only the first is used, as the count
    // passed is then 1.
    const int32_t pairs[] = {DB_CT_NSTRING, 1001, DB_CT_NSTRING, 1001};
    int32_t count = 0;
    {
      // The block closes the counting cursor before the second statement is prepared.
      vyr::odbc::CliCursor c;
      int rc = c.prepareWithParams(inst, nullptr, u"SELECT count(*)" + join, with_schema ? 2 : 1, pairs);
      if (rc == 0) rc = xs_bind_name(c, name, with_schema);
      if (rc == 0) rc = c.execute();
      int null = 0;
      if (rc == 0) rc = c.getInt(1, &null, &count);
      // An end of rows is not an error here: count keeps its initial 0 and the check below reports
      // the collection as missing.
      if (rc && rc != QO_NO_MORE_ROWS) return rc;
    }
    if (count == 0) return QO_XML_SCHEMA_NOEXIST;
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, u"SELECT n.name" + join, with_schema ? 2 : 1, pairs);
    if (rc == 0) rc = xs_bind_name(c, name, with_schema);
    if (rc == 0) rc = c.execute();
    // Execute already stands on the first row, so the fetch comes at the end of each turn.
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR ns[1025] = {};
      int null = 0;
      if ((rc = c.getWString(1, &null, ns, 1025)) != 0) return rc;
      out->push_back(ns);
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

// A null document or a length of 0 or less leaves the list empty, which
// db_xmlschema_create_documents rejects together with a bad name, so neither is checked here.
extern "C" int DB_xmlschema_create(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<std::string> documents;
    if (document && length > 0) documents.emplace_back(document, size_t(length));
    return db_xmlschema_create_documents(inst, location, documents);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Replaces by dropping and creating anew, so the collection must exist: a drop that finds none
// returns its error and nothing is created. The new collection holds just this one document.
extern "C" int DB_xmlschema_update(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length,
                                   const char* style_sheet, int32_t style_sheet_length, int32_t options) {
  (void)style_sheet;
  (void)style_sheet_length;
  (void)options;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (xs_bad_name(location)) return QO_INVALID_PARAM_VALUE;
  // Nothing is dropped for a replacement that could not be made.
  if (!document || length <= 0) return QO_INVALID_PARAM_VALUE;
  if (int rc = S_xmlschema_drop(inst, location)) return rc;
  return DB_xmlschema_create(inst, location, document, length);
}

// Returns a text of namespaces, not the schema documents themselves. The outputs are reset before
// any check, so a caller sees null and 0 after every failure; on success the caller owns a
// malloc'd block.
extern "C" int DB_xmlschema_get_info(DB_INSTANCE* inst, const VYRWCHAR* location, char** document, int32_t* length) {
  if (document) *document = nullptr;
  if (length) *length = 0;
  if (!inst || !document || !length) return QO_INVALID_POINTER;
  try {
    std::vector<std::u16string> namespaces;
    if (int rc = db_xmlschema_namespaces(inst, location, &namespaces)) return rc;
    // One namespace a line.
    std::string text;
    // The namespaces urn:a and urn:b give two lines of 6 bytes, so *length is 12 and the block
    // takes 13 with its terminator.
    for (const std::u16string& ns : namespaces) text += vyr::core::narrow(ns) + "\n";
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return QO_OUT_OF_MEMORY;
    // Copies the terminating zero as well, so the result can be used as a C string although the
    // length leaves it out.
    std::memcpy(out, text.c_str(), text.size() + 1);
    *document = out;
    *length = int32_t(text.size());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Accepts options for the sake of the interface and ignores them; the name is checked before the
// drop puts it into a statement.
extern "C" int DB_xmlschema_delete(DB_INSTANCE* inst, const VYRWCHAR* location, uint32_t options) {
  (void)options;
  if (!inst) return QO_INVALID_POINTER;
  if (xs_bad_name(location)) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&inst->common.xerr);
  return S_xmlschema_drop(inst, location);
}
