// What the scripted client's object model (scripted_objects.cpp) shares with its
// statement model (scripted_oci.cpp): the script's lock, its fault list and error
// records, the type descriptors and the collections a define makes or a bind shows.
#pragma once

#include <mutex>
#include <string>

#include "vyr/oci/oci.h"

namespace vyr::oci::scripted {

// --- scripted_oci.cpp
std::recursive_mutex& mutex();
void fault(const std::string& text);
// The error handle's record set to ORA-<code>; answers OCI_ERROR.
sword fail(OCIError* err, int code, const std::string& message);
// The service context's session is usable; else its error.
sword check_service(const OCISvcCtx* svc, OCIError* err);
// The name of a type descriptor, empty for anything else; the descriptor of a name.
std::string type_name(const OCIType* tdo);
const OCIType* type_named(const std::string& name);
// The indicator of an opaque object of the statement model, null for anything else.
sb2* object_indicator(void* object);
// Shortest text that reads back as the same double.
std::string number_text(double v);
// discard() drops the objects the script described for OCIDescribeAny and their
// scripted failures.
void discard_described();
// The text of a document XmlLoadDom made and XmlFreeDocument has not freed; false for
// anything else.
bool dom_text(const void* doc, std::string* text);
// A document of a fetched object's metadata, from a script's text: null when the text is
// not well-formed. It goes with the object (free_owned_document); XmlFreeDocument of it
// is the caller's fault.
void* owned_document(const std::string& text);
void free_owned_document(const void* doc);
// A binary LOB holding the bytes, for a fetched object's attribute: it goes with the
// object (free_owned_lob).
void* owned_lob(const std::string& bytes);
void free_owned_lob(const void* locator);

// --- scripted_objects.cpp
// The type is a collection the object model lays out (MDSYS.SDO_DIM_ARRAY, the number
// arrays of SDO_GEOMETRY).
bool is_collection_type(const std::string& type);
bool is_collection(const void* object);
// A collection of the type with the elements a row's text gives ("1, 2" or
// "MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.005), ..."), into the one the define points
// at when it is a collection already; its indicator through ind.
void* define_collection(const std::string& type, void* previous, const std::string& text, bool null, void** ind);
// "<TYPE>(<elements>)", or "<null>".
std::string collection_text(const void* object);
std::string collection_type(const void* object);
void* new_collection(const std::string& type, const char* text);
// Objects of a type the object model lays out (MDSYS.SDO_GEOMETRY and its point) as
// OCI lays out a program's structures: the attributes in place, collections as
// pointers, the indicator structure flattened. A define's object of the row's text
// (the one it pointed at freed), the text of one ("<null>" when its indicator, or the
// bind's own indicator structure, says NULL) and a new one of a script's text.
bool is_object_type(const std::string& type);
void* define_object(const std::string& type, void* previous, const std::string& text, bool null, void** ind);
bool is_laid_out(const void* object);
std::string object_type(const void* object);
std::string object_text(const void* object, const void* ind);
void* new_laid_out_object(const std::string& type, const char* text);
// discard() drops the type lookups scripted to fail; the objects made stay theirs.
void discard_type_failures();

}  // namespace vyr::oci::scripted
