// The release of an XML index record's tags that an earlier export handed out: the same
// on every back-end that reads index definitions.
#include <cstdlib>

#include "vyr/backend_api.h"
#include "vyr/backend/xml.h"

extern "C" {

VYR_EXPORT void DB_xmlindex_free_tags(DB_XMLINDEX_INFO* index) {
  if (!index) return;
  std::free(index->tags);
  index->tags = nullptr;
  index->tag_count = 0;
}

}  // extern "C"
