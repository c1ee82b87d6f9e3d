// XML documents into tag values for XML indexes: the lists and their exports. The parser
// itself (Xerces-C, and the network and Unicode libraries Xerces brings) is in the XML
// library, opened the first time a document is parsed: a session that parses none never
// loads it, and its program starts without that work.
#include <vyr/common/xml_parse.h>
#include <vyr/common/xml_library.h>
#include <vyr/common/state.h>

#include <vyr/core/beside.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool same_path(const VYRWCHAR* a, const VYRWCHAR* b, bool exact) {
  if (exact) return std::u16string_view(a) == std::u16string_view(b);
  return u_strcasecmp(reinterpret_cast<const UChar*>(a), reinterpret_cast<const UChar*>(b), U_FOLD_CASE_DEFAULT) == 0;
}

void free_node(DB_XML_TAG_VALUE* n) {
  std::free(n->tag_path);
  std::free(n->text);
  std::free(n);
}

using SaxParse = decltype(&vyr_xml_sax_parse);

struct SaxLibrary {
  SaxParse parse = nullptr;
  std::string why;  // the loader's reason when parse is null
};

// The XML library's parser, opened once per process and kept.
const SaxLibrary& sax_library() {
  static const SaxLibrary found = [] {
    SaxLibrary l;
    void* h = vyr::core::open_beside(VYR_XML_LIBRARY, &l.why);
    if (h) l.parse = reinterpret_cast<SaxParse>(dlsym(h, "vyr_xml_sax_parse"));
    if (h && !l.parse) l.why = "no parser in " VYR_XML_LIBRARY;
    return l;
  }();
  return found;
}

}  // namespace

extern "C" {

VYR_EXPORT int32_t DB_xml_parse_doc(DB_INSTANCE* instance, const char* document, size_t length,
                                    const DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                    DB_XML_TAG_VALUE_LIST* values, DB_XML_TAG_VALUE_LIST* conflicts,
                                    VYRWCHAR** full_text, int32_t* full_text_capacity, char* encoding) {
  if (!values || (!document && length)) return QO_INVALID_POINTER;
  VyrErrlog* log = instance ? db_instance_get_log(instance) : nullptr;
  const SaxLibrary& lib = sax_library();
  const SaxParse sax = lib.parse;
  if (!sax) {
    // The failure is the library's, not the document's: said as such, and the caller's
    // lists are left empty.
    values->first = nullptr;
    values->count = 0;
    if (conflicts) conflicts->first = nullptr, conflicts->count = 0;
    if (instance)
      db_xerr_set(&common_state(instance)->xerr, QO_FUNCTION_NOT_SUPPORTED, QO_FUNCTION_NOT_SUPPORTED,
                  u"DB_xml_parse_doc: the XML library could not be opened", u"" VYR_XML_LIBRARY);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "DB_xml_parse_doc: the XML library could not be opened: %s\n", lib.why.c_str());
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  VyrXmlParseFailure failure;
  const int32_t rc =
      sax(log, document, length, index, case_sensitive, values, conflicts, full_text, full_text_capacity, encoding, &failure);
  if (rc == QO_XML_PARSE_ERROR && instance && failure.message[0])
    db_xerr_set(&common_state(instance)->xerr, QO_XML_PARSE_ERROR, failure.code,
                u"DB_xml_parse_doc: A syntax error was found in the XML document", failure.message);
  return rc;
}

VYR_EXPORT void DB_xml_free_tag_values(DB_XML_TAG_VALUE* first, int32_t count) {
  if (!first || count <= 0) return;
  DB_XML_TAG_VALUE* last = first;
  while (last->next) last = last->next;
  for (int32_t i = 0; i < count && last; ++i) {
    DB_XML_TAG_VALUE* prev = last->prev;
    if (prev) prev->next = nullptr;
    free_node(last);
    last = prev;
  }
}

VYR_EXPORT int32_t DB_xml_copy_xmlindexinfo_from_tags(DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                                      const DB_XML_TAG_VALUE_LIST* values) {
  if (!index || !values) return QO_INVALID_POINTER;
  if (index->tag_count < 0 || values->count < 0) return QO_INVALID_PARAM_VALUE;
  size_t room = static_cast<size_t>(index->tag_count) + static_cast<size_t>(values->count);
  auto* tags = static_cast<DB_XMLINDEX_TAG*>(std::realloc(index->tags, std::max<size_t>(room, 1) * sizeof(DB_XMLINDEX_TAG)));
  if (!tags) return QO_OUT_OF_MEMORY;
  index->tags = tags;
  int32_t i = 0;
  for (const DB_XML_TAG_VALUE* n = values->first; n && i < values->count; n = n->next, ++i) {
    DB_XMLINDEX_TAG* found = nullptr;
    for (int32_t t = 0; t < index->tag_count && !found; ++t) {
      if (same_path(tags[t].tag_name, n->tag_path, case_sensitive != 0)) found = &tags[t];
    }
    if (found) {
      if (found->data_type == DB_XML_CLASS_NUMBER && n->value_class == DB_XML_CLASS_TEXT) {
        found->data_type = DB_XML_CLASS_TEXT;
      }
      continue;
    }
    size_t len = std::char_traits<char16_t>::length(n->tag_path);
    if (len >= DB_XML_TAG_PATH_LEN) continue;  // never cut a path into another tag's name
    DB_XMLINDEX_TAG* tag = &tags[index->tag_count++];
    std::memset(tag, 0, sizeof(*tag));
    std::memcpy(tag->tag_name, n->tag_path, (len + 1) * sizeof(VYRWCHAR));
    tag->data_type = n->value_class == DB_XML_CLASS_TEXT || n->value_class == DB_XML_CLASS_STRING
                         ? n->value_class
                         : DB_XML_CLASS_NUMBER;
  }
  return 0;
}

}  // extern "C"
