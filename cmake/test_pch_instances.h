// Appended to the test programs' precompiled header (cmake/VyrTestPch.cmake): the calls
// of the standard library's regular expressions that the tests' models and checks make,
// so that their templates are instantiated and compiled once, in the header and its
// object, instead of in every test batch that uses them (3.5 to 4.5 s of processor time
// a batch at -O0 under the sanitizers). Never called.
inline void vyr_test_pch_regex_instances() {
  std::regex r("");
  std::regex ri("", std::regex::icase);
  std::string s;
  std::smatch m;
  (void)std::regex_search(s, m, r);
  (void)std::regex_search(s, r);
  (void)std::regex_search(s.cbegin(), s.cend(), m, r);
  (void)std::regex_match(s, m, r);
  (void)std::regex_match(s, r);
  (void)std::regex_replace(s, r, s);
  (void)std::regex_replace(s, r, "");
  for (std::sregex_iterator it(s.begin(), s.end(), r), end; it != end; ++it) (void)it->str();
  (void)m.str(1);
  (void)m.position(0);
  (void)m.prefix();
  (void)m.suffix();
}
