#pragma once
// Faults a compile meets, each written once in the main body and once in a sub-program at
// the same line of the source: both are said alike, at the fault's own line.
#include <string>
#include <vector>

namespace kvtest {

struct SubProgramFault {
  const char* what;
  std::string lines;  // from line 5 on, each ended by "\r\n"
  int line;           // the line the fault is named at
};

inline std::vector<SubProgramFault> SubProgramFaults() {
  return {
      {"a text put into a number", "  N := 'x';\r\n", 5},
      {"a remark left open", "  { a remark left open\r\n", 5},
      {"a parenthesis left open", "  RESULT (N + 1;\r\n", 5},
      {"a text left open", "  S := 'it''s;\r\n", 5},
      {"a third IF nested without a block",
       "  IF N > 0 THEN\r\n    IF N > 1 THEN\r\n      IF N > 2 THEN N := 3;\r\n", 7},
  };
}

// SUBF.KVP with the fault in its main body (`inSub` false) or in its function F, the
// fault's lines starting at line 5 either way.
inline std::string SubProgramFaultSource(const SubProgramFault& f, bool inSub) {
  if (!inSub)
    return "MODULE SUBF: NUMBER;\r\n"
           "VAR N: NUMBER; S: TEXT;\r\n"
           "BEGIN\r\n"
           "  N := 1;\r\n" +
           f.lines +
           "  RESULT N;\r\n"
           "END.\r\n";
  return "MODULE SUBF: NUMBER;\r\n"
         "FUNCTION F(N: NUMBER): NUMBER;\r\n"
         "VAR S: TEXT;\r\n"
         "BEGIN\r\n" +
         f.lines +
         "  RESULT N;\r\n"
         "END;\r\n"
         "BEGIN\r\n"
         "  RESULT F(1);\r\n"
         "END.\r\n";
}

}  // namespace kvtest
