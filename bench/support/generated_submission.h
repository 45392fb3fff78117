// Realistic submission files for the benchmarks, generated record by record from the tests' clean record and
// written as a stream, so that a file of any size never stands in memory. The records vary as a registry's
// do (patients, ages, dates, vital signs, how many diagnoses, AIS codes, procedures and comorbidities), and
// a share of them breaks a rule; the same number always gives the same record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/sample_record.h"

// Record number n (from 1) of a generated file.
SAMPLE_RECORD GeneratedRecord(int64_t number);

// Writes a submission to an open stream record by record: the prologue and root on the first call, then
// records until either `records` are written or the stream holds at least `minimumBytes` (whichever
// is asked for; 0 means no limit of that kind), then the root's end tag. Answers the number of records,
// or -1 when the stream refused a write.
int64_t WriteGeneratedSubmission(FILE* stream, int64_t records, int64_t minimumBytes = 0);

// The same into a new file at path.
int64_t WriteGeneratedSubmissionFile(const std::string& path, int64_t records, int64_t minimumBytes = 0);
