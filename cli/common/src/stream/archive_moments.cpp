/*
 * Builds the join, filter and ordering text that pairs archive rows with a table of changes,
 * choosing by DML_TYPE the moment a row is tested against.
 */
#include "vyr/cli/stream/archive_moments.h"

namespace vyr::cli {

ArchiveMomentsSql db_archive_moments_sql(const std::u16string& changes, const std::u16string& rowid,
                                         const std::u16string& low, const std::u16string& high) {
  using U = std::u16string;
  ArchiveMomentsSql out;
  out.join = u"INNER JOIN " + changes + u" ON " + rowid + u" = " + changes + u".VYR_ROW_ID ";
  const auto kind = [&](const char16_t* dml, const U& from, const char16_t* from_label, const char16_t* from_op,
                        const U& to, const char16_t* to_label, const char16_t* to_op) {
    return u"( " + changes + u".DML_TYPE = " + dml + u"      AND KWX_FROM_DATE " + from_op + u" " + from + u" /* " +
           from_label + u" moment */      AND KWX_TO_DATE " + to_op + u" " + to + u" /* " + to_label + u" moment */ )";
  };
  // Types 1 and 2 take rows current at the high moment, type 3 those current at the low one, and
  // type 4 rows whose whole span lies between the two. In text order the moments appear as high
  // four times, low three times, high once.
  out.condition = u"( " + kind(u"1", high, u"high", u"<=", high, u"high", u">") + u"    OR " +
                  kind(u"2", high, u"high", u"<=", high, u"high", u">") + u"    OR " +
                  kind(u"3", low, u"low", u"<=", low, u"low", u">") + u"    OR " +
                  kind(u"4", low, u"low", u">=", high, u"high", u"<=") + u" ) ";
  out.order = u"ORDER BY " + changes + u".DML_TYPE";
  return out;
}

}  // namespace vyr::cli
