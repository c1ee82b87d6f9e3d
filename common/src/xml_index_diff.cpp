#include "vyr/common/xml_index_diff.h"

namespace vyr::common {

XmlIndexTagDiff db_xml_index_tag_diff(const DB_XMLINDEX_INFO& now, const DB_XMLINDEX_INFO& before, bool redo,
                                      const XmlTextEqual& same_name, const XmlTextEqual& same_description) {
  XmlIndexTagDiff d;
  const size_t old_count = before.tags && before.tag_count > 0 ? size_t(before.tag_count) : 0;
  const size_t new_count = now.tags && now.tag_count > 0 ? size_t(now.tag_count) : 0;
  std::vector<bool> matched(old_count, false);
  for (size_t i = 0; i < new_count; ++i) {
    const DB_XMLINDEX_TAG& t = now.tags[i];
    size_t found = old_count;
    for (size_t k = 0; k < old_count && found == old_count; ++k)
      if (same_name(t.tag_name, before.tags[k].tag_name)) found = k;
    if (found == old_count) {
      d.inserted.push_back(i);
      continue;
    }
    matched[found] = true;
    const DB_XMLINDEX_TAG& o = before.tags[found];
    if (redo || t.data_type != o.data_type || t.is_excluded != o.is_excluded) {
      d.removed.push_back(found);
      d.inserted.push_back(i);
    } else if (t.tag_alias != o.tag_alias || !same_description(t.description, o.description)) {
      d.updated.push_back(i);
    }
  }
  for (size_t k = 0; k < old_count; ++k)
    if (!matched[k]) d.removed.push_back(k);
  return d;
}

}  // namespace vyr::common
