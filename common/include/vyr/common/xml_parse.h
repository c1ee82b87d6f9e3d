// Parsing of XML documents into tag values for XML indexes.
#pragma once

#include <vyr/types.h>
#include <vyr/xml_index_record.h>

#include <cstddef>

struct DB_INSTANCE;

#define DB_XML_TAG_PATH_LEN 1024
#define DB_XML_ENCODING_LEN 104  // encoding-name buffer: 103 characters and the terminator

// Text classes of a value (1-3 are also the tag data types).
enum DbXmlValueClass : int32_t {
  DB_XML_CLASS_TEXT = 1,
  DB_XML_CLASS_NUMBER = 2,
  DB_XML_CLASS_STRING = 3,
  DB_XML_CLASS_BLANK = 4,
  DB_XML_CLASS_BINARY = 5,
};

// One value of a tag (48 bytes).
typedef struct DB_XML_TAG_VALUE {
  VYRWCHAR* tag_path;
  int32_t value_class;
  double number;                   // class 2
  VYRWCHAR* text;                  // freed at the end of the parse for class 2
  struct DB_XML_TAG_VALUE* next;
  struct DB_XML_TAG_VALUE* prev;
} DB_XML_TAG_VALUE;

typedef struct DB_XML_TAG_VALUE_LIST {
  int32_t count;
  DB_XML_TAG_VALUE* first;
} DB_XML_TAG_VALUE_LIST;

extern "C" {

// Parses a document held in memory. Without an index every value is collected; with one
// only the values of its tags. Values of number tags that are not numbers go to `conflicts`
// when given, else the parse fails (-340, DBMS code -332). `full_text` (malloc'd, may start
// null; capacity in bytes) receives " ; " and each value; it grows and the caller's pointer
// and capacity follow. `encoding` gets the declared encoding (DB_XML_ENCODING_LEN bytes).
// External entities and DTDs are never fetched. 0 or -340 (details in the extended error;
// the main list is then freed and empty).
VYR_EXPORT int32_t DB_xml_parse_doc(DB_INSTANCE* instance, const char* document, size_t length,
                                    const DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                    DB_XML_TAG_VALUE_LIST* values, DB_XML_TAG_VALUE_LIST* conflicts,
                                    VYRWCHAR** full_text, int32_t* full_text_capacity, char* encoding);
// Frees `count` nodes from the end of the list backwards.
VYR_EXPORT void DB_xml_free_tag_values(DB_XML_TAG_VALUE* first, int32_t count);
// Adds the list's paths to the index's tags (0 or -12).
VYR_EXPORT int32_t DB_xml_copy_xmlindexinfo_from_tags(DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                                      const DB_XML_TAG_VALUE_LIST* values);
}

static_assert(sizeof(DB_XML_TAG_VALUE) == 48, "tag value node keeps its layout");
