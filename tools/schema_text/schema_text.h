// The readable text form of a "VUDE.PAX" schema file: CompilePaxText lays a text out as the file's bytes and
// DumpPaxFile turns any file back into text, so that the dump of a compiled file compiles to the same bytes.
// A tool and test helper only: the library itself never reads this form.
//
// The form, one node per line, children indented below their parent, "#" starting a comment:
//
//   magic "PAX2"                 optional; the four bytes at the start of the file
//   tables 3                     optional; the table count (else one more than the highest section)
//   [0]                          table 0: its outermost record follows, usually a table record
//   table Patient
//       string PatientId length=10 kind=alphanum biu
//       masked Phone mask="(999) 999-9999" option
//       filename Picture length=64 must-exist overwrite-warning
//       byte Score min=0 max=20      short, long likewise; float and fixed add decimals=N
//       bool Alive                   date, time, datetime likewise
//       memo Notes size=4000 line-length=80 lines=50
//       blob Photo size=10000
//       array Slots dimension=4 keep-positions      listarray likewise
//           long Slot
//       list Injuries max=20         without max: a list with no limit
//           aggregate Injury         link and table likewise
//               string Code length=8 kind=numeric
//   [1] like=0                   a directory entry naming the offset of table 0
//   [2] offset=0                 a raw directory entry (0 to 11: a table that cannot be loaded)
//   [3]
//   union Either
//       member 0
//       member 1
//
// Every record also takes the raw attributes flags=N (the flag byte as written, instead of the one the
// words give), end=N (a non-zero end word) and count=N (a child count other than the children listed);
// "record N" writes the bare record code N, and "data 0a0b..." at the top of a section writes raw bytes.
// Names and the mask may be quoted, with \" \\ and \xHH escapes.
#pragma once

#include <string>

// Compiles text into the bytes of a schema file. On failure returns false and sets error to
// "line N: <what is wrong>" (line 0 for faults of the whole text).
bool CompilePaxText(const std::string& text, std::string* bytes, std::string* error);

// Writes the text form of a schema file's bytes. Fails only when the header or the table directory is cut
// short; records that cannot be read are kept as raw data.
bool DumpPaxFile(const std::string& bytes, std::string* text, std::string* error);
