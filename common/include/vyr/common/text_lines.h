// The lines of a text file held in memory, for the readers of the installation's
// generated files. Header only, so that the build tools writing those files link with
// no more sources than they do.
#pragma once

#include <string>

namespace vyr::common {

// Calls visit(line_no, line) for each line of text, numbered from 1, without its line
// end ("\n" or "\r\n"), until visit refuses one (returns false). Returns the number of
// the refused line, 0 when every line was taken; *lines gets the number of lines read.
template <class Visit>
int db_text_lines_each(const std::string& text, Visit&& visit, int* lines = nullptr) {
  size_t start = 0;
  int line_no = 0;
  int refused = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!visit(line_no, line)) {
      refused = line_no;
      break;
    }
  }
  if (lines) *lines = line_no;
  return refused;
}

}  // namespace vyr::common
