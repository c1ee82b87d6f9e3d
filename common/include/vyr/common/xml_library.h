// The XML library (libvyrxml.so): the parts of the XML functions that run on Xerces-C.
// The back-ends do not link it; DB_xml_parse_doc opens it the first time a document is
// parsed. The document writer and the XML error object are in it too, for the code that
// links it (vyr/common/xml_write.h, vyr/common/xml_error.h).
#pragma once

#include <vyr/common/xml_parse.h>
#include <vyr/types.h>

#include <cstddef>

typedef struct VyrErrlog VYR_ERRLOG;

// Its file name, in the folder of the core library (vyr/core/beside.h).
#ifndef VYR_XML_LIBRARY
#define VYR_XML_LIBRARY "libvyrxml.so"
#endif

// The parser's own code and message of a document it refused.
struct VyrXmlParseFailure {
  static constexpr size_t kMessageMax = 4096;
  int32_t code = 0;
  VYRWCHAR message[kMessageMax] = {};
};

// DB_xml_parse_doc's work with the log in place of the instance: 0, QO_XML_PARSE_ERROR
// (failure filled in when given) or QO_OUT_OF_MEMORY.
extern "C" VYR_EXPORT int32_t vyr_xml_sax_parse(VYR_ERRLOG* log, const char* document, size_t length,
                                                const DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                                DB_XML_TAG_VALUE_LIST* values, DB_XML_TAG_VALUE_LIST* conflicts,
                                                VYRWCHAR** full_text, int32_t* full_text_capacity, char* encoding,
                                                VyrXmlParseFailure* failure);
