// Names of parameterised test cases, so that the test list reads the same in
// every build and a failing case can be run again by its name.
#pragma once

#include <cctype>
#include <string>

// The text in the characters a case name may hold: letters and digits as
// they are, every run of other characters one '_'; "empty" for nothing.
inline std::string case_name(const std::string& text) {
  std::string name;
  for (char c : text) {
    if (std::isalnum((unsigned char)c)) {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  return name.empty() ? "empty" : name;
}

// A case's own name field as its name.
struct CaseNameField {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};
