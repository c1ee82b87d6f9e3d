// XML schema collections on SQL Server, behind the DB_xmlschema_ exports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// One CREATE (create) or ALTER ... ADD statement for a schema document; the document's
// declared encoding is read and blanked. -1008 on SQL Azure.
int S_xmlschema_add_document(DB_INSTANCE* inst, std::u16string_view name, const char* document, int32_t length,
                             bool create);
// DROP XML SCHEMA COLLECTION; -485 for a collection that does not exist and on SQL Azure.
int S_xmlschema_drop(DB_INSTANCE* inst, std::u16string_view name);

// A collection from its documents: the first creates it, each further one is added. The
// first failure ends it; the documents added before stay. -66 for a missing, empty or
// over-long name (1,001 characters) or no document.
int db_xmlschema_create_documents(DB_INSTANCE* inst, const VYRWCHAR* name, const std::vector<std::string>& documents);

// The namespaces of a collection; -485 when it has none (or does not exist).
int db_xmlschema_namespaces(DB_INSTANCE* inst, const VYRWCHAR* name, std::vector<std::u16string>* out);

}  // namespace vyr::sqlserver
