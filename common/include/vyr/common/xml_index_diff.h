// What an XML index alteration does with each tag: the old tags that leave (their
// definitions and index rows go), the new tags to define (fresh ids, rows built), and
// the kept tags whose alias or description changed. Tags match by name; how names and
// descriptions compare is the back-end's rule.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "vyr/xml_index_record.h"

namespace vyr::common {

struct XmlIndexTagDiff {
  std::vector<size_t> removed;   // positions in the old index
  std::vector<size_t> inserted;  // positions in the new index
  std::vector<size_t> updated;   // positions in the new index
  bool reindex() const { return !removed.empty() || !inserted.empty(); }
};

using XmlTextEqual = std::function<bool(const VYRWCHAR* a, const VYRWCHAR* b)>;

// A new tag without an old one of its name is inserted; one whose old tag differs in
// data type or exclusion (or every matched tag with `redo`) replaces it (the old one
// removed, the new one inserted); the others are kept, and updated when their alias or
// description changed. Old tags no new tag names are removed.
XmlIndexTagDiff db_xml_index_tag_diff(const DB_XMLINDEX_INFO& now, const DB_XMLINDEX_INFO& before, bool redo,
                                      const XmlTextEqual& same_name, const XmlTextEqual& same_description);

}  // namespace vyr::common
