// Realistic submission files for the benchmarks, generated record by record from the tests' clean record and
// written as a stream, so that a file of any size never stands in memory. The records vary as a registry's
// do (patients, ages, dates, vital signs, how many diagnoses, AIS codes, procedures and comorbidities), and
// a share of them breaks a rule; the same number always gives the same record.
//
// Two choices shape a file: whether record identities arrive in the file's order or shuffled (a registry's
// export is not sorted by patient, and an index of identities grows differently then), and whether every
// broken rule lies in what a schema of the record's types cannot see (rules between fields, code lists, the
// rule tables' ranges), so that the file is valid against such a schema and a schema validator can be timed
// on the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/sample_record.h"

struct GENERATION {
    // PatientIds in random order, each used once, instead of rising with the record number.
    bool shuffledIdentities = false;
    // Leave out the broken rules a schema of the record's types would refuse: a time past 23:59 and an
    // element the record does not have (both refused when the record is loaded).
    bool schemaValid = false;
};

// The PatientId number of record n (from 1): n itself, or with shuffled identities its place in one fixed
// permutation of 0 to 99,999,999, so that no two records of a file share an identity whatever its size.
int64_t PatientNumber(int64_t number, bool shuffled);

// Record number n (from 1) of a generated file.
SAMPLE_RECORD GeneratedRecord(int64_t number, const GENERATION& generation = {});

// Writes a submission to an open stream record by record: the prologue and root on the first call, then
// records until either `records` are written or the stream holds at least `minimumBytes` (whichever
// is asked for; 0 means no limit of that kind), then the root's end tag. Answers the number of records,
// or -1 when the stream refused a write.
int64_t WriteGeneratedSubmission(FILE* stream, int64_t records, int64_t minimumBytes = 0,
                                 const GENERATION& generation = {});

// The same into a new file at path.
int64_t WriteGeneratedSubmissionFile(const std::string& path, int64_t records, int64_t minimumBytes = 0,
                                     const GENERATION& generation = {});
