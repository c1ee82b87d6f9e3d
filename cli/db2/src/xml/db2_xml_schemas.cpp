// XML schemas in DB2's XML schema repository, registered in the connected user's schema:
// registered and completed through the repository's procedures on the autonomous
// connection (rolled back there when a step fails, so no half-registered object stays),
// evolved, described from the catalogue and dropped. Every name and text reaches the
// procedures and the catalogue query as a bound value; the grant and the drop, which
// take no markers, name the object as a checked identifier.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_index_table.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xml_schema_catalogue.h"

namespace {

using Text = std::u16string;
using vyr::db2::db_instance_set_cursor_xerr;
using vyr::db2::db_instance_xerr_clear;
using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::ParamDirection;

// The repository keeps names of up to 128 characters; a qualified name as the client
// writes it is at most 2,001.
constexpr size_t kNameChars = 128;
constexpr size_t kQualifiedChars = 2001;
constexpr int32_t kLocationChars = 1001;
// Drop the schema of the new documents once the old one has taken them.
constexpr int32_t kDropNewSchema = 0x100;


// The object's name in a statement that takes no markers: empty when it is no name.
Text statement_name(const Text& name) {
  const Text upper_name = vyr::db2::db_ascii_upper(name);
  return upper_name.empty() || vyr::db2::db_statement_part(upper_name) != upper_name ? Text() : upper_name;
}

// One repository procedure on the autonomous connection; its failure is the extended
// error and rolls the connection back. The caller keeps the statement until the unit of
// work is decided: its release would commit the connection.
int xsr_call(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, const char16_t* sql, const std::vector<Text>& texts,
             const char* document, int32_t length, const int32_t* number) {
  std::vector<CursorParam> params;
  for (const Text& t : texts)
    params.push_back({DB_CT_NSTRING, int32_t(std::max<size_t>(t.size(), 1)), ParamDirection::kInput});
  if (document) params.push_back({DB_CT_BLOB, length, ParamDirection::kInput});
  if (number) params.push_back({DB_CT_INTEGER, 4, ParamDirection::kInput});
  int rc = st.prepareCall(inst, nullptr, sql, std::span<const CursorParam>(params), false, CursorRole::kAutonomous);
  int marker = 1;
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = st.setWString(marker++, 0, texts[i].c_str());
  if (rc == 0 && document) rc = st.setBlob(marker++, 0, length, const_cast<char*>(document));
  if (rc == 0 && number) rc = st.setInt(marker++, 0, *number);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    const DB_XERR kept = inst->common.xerr;
    (void)vyr::db2::db_autonomous_rollback(inst);
    inst->common.xerr = kept;
  }
  return rc;
}

// "name" or "schema.name": the relational schema the object is registered in (the
// connected user's by default) and its name.
int split_schema_name(DB_INSTANCE* inst, const Text& text, Text* schema, Text* name) {
  const size_t dot = text.find(u'.');
  if (dot != Text::npos && text.find(u'.', dot + 1) != Text::npos) return QO_INVALID_PARAM_VALUE;
  *schema = dot == Text::npos ? vyr::core::wstr(inst->current_user) : vyr::db2::db_ascii_upper(text.substr(0, dot));
  *name = dot == Text::npos ? text : text.substr(dot + 1);
  return 0;
}

int register_schema(DB_INSTANCE* inst, const Text& qualified, const char* document, int32_t length) {
  Text user, name;
  if (int rc = split_schema_name(inst, qualified, &user, &name)) return rc;
  if (name.empty() || !document || length <= 0) return QO_INVALID_PARAM_VALUE;
  if (name.size() > kNameChars) return QO_XML_SCHEMA_URL_TOO_LONG;
  const Text object = statement_name(name), owner = statement_name(user);
  if (object.empty() || owner.empty()) return QO_INVALID_NAME;
  db_instance_xerr_clear(inst);
  // The schema's location is its name: the one document is the whole schema.
  vyr::odbc::CliCursor registered, completed;
  int rc = xsr_call(inst, registered, u"CALL SYSPROC.XSR_REGISTER (?, ?, ?, ?, NULL)", {user, object, name},
                    document, length, nullptr);
  if (rc == QO_OBJECT_EXISTS) return QO_XML_SCHEMA_EXISTS;
  if (rc) return rc;
  const int32_t decomposition = 0;
  if ((rc = xsr_call(inst, completed, u"CALL SYSPROC.XSR_COMPLETE (?, ?, NULL, ?)", {user, object}, nullptr, 0,
                     &decomposition)))
    return rc;
  if ((rc = vyr::db2::db_autonomous_commit(inst))) return rc;
  // Documents of every user are validated against it.
  return vyr::db2::db_xml_ddl(inst, u"GRANT USAGE ON XSROBJECT " + owner + u"." + object + u" TO PUBLIC");
}

}  // namespace

extern "C" {

int DB_xmlschema_create(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    return register_schema(inst, vyr::core::wstr(location), document, length);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The new documents are registered under a name of their own, then the stored schema
// evolves to them (the repository checks that they are compatible).
int DB_xmlschema_update(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length,
                        const char*, int32_t, int32_t options) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    Text user, name;
    if (int rc = split_schema_name(inst, vyr::core::wstr(location), &user, &name)) return rc;
    const Text object = statement_name(name);
    if (object.empty()) return QO_INVALID_NAME;
    const Text new_name = object + u"_NEW";
    if (int rc = register_schema(inst, user + u"." + new_name, document, length)) return rc;
    const int32_t drop_new = (options & kDropNewSchema) ? 1 : 0;
    vyr::odbc::CliCursor updated;
    int rc = xsr_call(inst, updated, u"CALL SYSPROC.XSR_UPDATE (?, ?, ?, ?, ?)", {user, object, user, new_name},
                      nullptr, 0, &drop_new);
    if (rc == 0) rc = vyr::db2::db_autonomous_commit(inst);
    return rc == QO_TABLE_NOEXIST ? int(QO_XML_SCHEMA_NOEXIST) : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The schema's target namespaces, one a line.
int DB_xmlschema_get_info(DB_INSTANCE* inst, const VYRWCHAR* location, char** document, int32_t* length) {
  if (document) *document = nullptr;
  if (length) *length = 0;
  if (!inst || !location || !document || !length) return QO_INVALID_POINTER;
  try {
    const Text given = vyr::core::wstr(location);
    if (given.size() > vyr::db2::kQualifiedWidth) return QO_INVALID_PARAM_VALUE;
    // A qualified name names the object the create registered: the part after the dot.
    Text schema, object;
    if (int rc = split_schema_name(inst, given, &schema, &object)) return rc;
    const Text name = vyr::db2::db_ascii_upper(object);
    const int32_t pairs[] = {DB_CT_NSTRING, int32_t(kNameChars), DB_CT_NSTRING, int32_t(kNameChars)};
    vyr::odbc::CliCursor c;
    int rc = c.openAndPrepareWithParams(inst, nullptr, vyr::db2::kXmlSchemaCatalogueQuery, 2, pairs,
                                        vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setWString(1, 0, name.c_str());
    if (rc == 0) rc = c.setWString(2, 0, inst->current_user);
    if (rc == 0) rc = c.execute();
    std::string text;
    size_t rows = 0;
    for (; rc == 0; rc = c.fetch(), ++rows) {
      VYRWCHAR ns[kLocationChars + 1] = {};
      int null = 0;
      if ((rc = c.getWString(3, &null, ns, kLocationChars + 1)) != 0) break;
      text += vyr::core::narrow(ns) + "\n";
    }
    if (rc != QO_NO_MORE_ROWS) {
      db_instance_set_cursor_xerr(inst, c.lastError());
      return QO_DB_IO_ERROR;
    }
    if (rows == 0) return QO_XML_SCHEMA_NOEXIST;
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return QO_OUT_OF_MEMORY;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *document = out;
    *length = int32_t(text.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// "name" (the connected user's schema) or "schema.name"; a third part is refused rather
// than dropping the object its first two name.
int DB_xmlschema_delete(DB_INSTANCE* inst, const VYRWCHAR* location, uint32_t) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    const Text text = vyr::core::wstr(location);
    if (text.size() > kQualifiedChars) return QO_INVALID_PARAM_VALUE;
    const size_t dot = text.find(u'.');
    if (dot != Text::npos && text.find(u'.', dot + 1) != Text::npos) return QO_INVALID_PARAM_VALUE;
    const Text schema = dot == Text::npos ? Text() : text.substr(0, dot);
    const Text name = dot == Text::npos ? text : text.substr(dot + 1);
    if (name.empty()) return QO_INVALID_POINTER;
    if (name.size() >= kNameChars) return QO_XML_SCHEMA_URL_TOO_LONG;
    if (schema.size() >= kNameChars) return QO_INVALID_PARAM_VALUE;
    const Text object = statement_name(name), owner = statement_name(schema);
    if (object.empty() || (dot != Text::npos && owner.empty())) return QO_INVALID_NAME;
    db_instance_xerr_clear(inst);
    const int rc = vyr::db2::db_xml_ddl(inst, u"DROP XSROBJECT " + (owner.empty() ? object : owner + u"." + object));
    return rc == QO_TABLE_NOEXIST ? int(QO_XML_SCHEMA_NOEXIST) : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
