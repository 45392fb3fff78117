/* ravok.h: the C interface of the VUDE trauma-registry validation library.
 *
 * A host program (a registry's software) loads the library, tells it where its data set lies, and has it
 * check submission files written in the XML form of the VUDE trauma data standard. Every finding is a
 * message: a level, a numeric rule id, the tag of the field concerned and a text. The host reads the
 * messages through this interface, and the whole-file calls also write them as rows of a CSV result file.
 * This header is the whole contract: nothing here may change meaning without a new interface version.
 *
 * EDITIONS. One library file per edition of the data standard, all with this interface:
 * libravok-2009.1.1.so, libravok-2010.1.5.so, libravok-2011.1.3.so, libravok-2012.1.1.so and
 * libravok-2012.1.5.so (the current edition). Link one of them, or load it with dlopen by that name; each
 * edition reads a data set prepared for it. RavokVersion tells which edition a loaded library is.
 *
 * WIDTHS. A short argument or result is int16_t, an int is int32_t, whatever the platform. The comment
 * before each function gives its ordinal, the number by which the interface has always named it.
 *
 * MESSAGES.
 * - Levels run from 1 (the most severe) to 5. A run keeps only the messages whose level is at most the
 *   maxLevel given when it starts: 1 keeps only level 1, 5 keeps everything the checks report. maxLevel
 *   is compared as an unsigned 16-bit number, so -1 keeps every level and 0 keeps nothing.
 * - Messages are numbered from 1, in the order the checks found them. NumVudeMessages(0) is the number of
 *   messages of the current record, NumVudeMessages(1) to (5) the number at that level; any other level
 *   answers 0.
 * - A tag names the field a message is about, as a field path ("InjuryDiagnoses[].InjuryDiagnosis") or a
 *   field name; some file-level messages have an empty tag. Tags are at most 255 characters, texts at most
 *   511.
 * - Rule id 0 is used for findings that have no rule of their own ("Too many items" for a list over its
 *   limit, an element the record does not have).
 *
 * HOST BUFFERS. Every call that copies a text into a host buffer takes the buffer's size in bytes and
 * copies at most size - 1 characters, then a NUL: the text is cut to fit and always terminated (size 1
 * gives an empty text). A null buffer or a size below 1 is refused with -1, and nothing is written
 * anywhere, not even the other outputs of the call. Output pointers (level, ruleId) must not be null
 * either: such a call answers -1 and writes nothing.
 *
 * RUNS. One validation run is open at a time, and every query acts on it.
 * - A whole-file call (ValidateVudeFile, ValidateVudeFileWithModeOptions) opens a run, reads the file to
 *   its end, writes the result file and closes the run inside the call. It needs no other call before it
 *   but InitializeRavok, and leaves no run open: the queries answer "no run" after it.
 * - A stepwise file run is open from a StartValidatingVudeFile that answered 0 until StopValidatingVudeFile.
 * - A host-record run is open from a StartMdmVudeValidating that answered 0 until StopMdmVudeValidating.
 * - Every start and every whole-file call first ends a run that is still open (as its stop would), so a
 *   forgotten stop costs nothing but the run. A start that fails leaves no run open.
 * - Without an open run the per-run calls change nothing and answer: 0 from NumVudeMessages,
 *   ValidateVudeFieldValue and NumVudeAggregateMessages; -1 from ValidateNextVudeRecord,
 *   ValidateMdmVudeRecord, GetVudeMessageEntry, GetVudeMessageEntryTagName, GetVudeFieldValue,
 *   GetVudeAggregateMessageEntry, StartVudeAggregateComputing and ClearVudeAggregateData (0 from the last
 *   two in edition 2009.1.1); null from VudeSchema; the calls without a result do nothing. The queries work
 *   on a run of either kind; ValidateNextVudeRecord and StopValidatingVudeFile act only on a stepwise file
 *   run, ValidateMdmVudeRecord and StopMdmVudeValidating only on a host-record run.
 * - A run belongs to the process that started it. A child made by fork() while a run is open inherits it in
 *   name only: there the run counts as not open, and neither the child's exit (the unload hook), a run of
 *   its own nor its fatal-error exit ends the parent's run or deletes its files.
 *
 * SCRATCH FILES THAT FAIL. A run keeps its messages, field flags and keys in scratch files of its own in the
 * temporary directory. When one of them cannot be made, written, read back or emptied (a full temporary
 * device, an I/O error), the call that meets it answers as a failed call of its kind, the run gives up at
 * once and its scratch files are deleted; the host goes on:
 * - ValidateVudeFile and ValidateVudeFileWithModeOptions answer -1 with completed unchanged; the result
 *   file keeps the rows written before the failure (the first rows of the full result, never a result by
 *   themselves), as when the result file itself fails.
 * - StartValidatingVudeFile and StartMdmVudeValidating answer -1 and leave no run open.
 * - ValidateNextVudeRecord, ValidateMdmVudeRecord, StartVudeAggregateComputing and ClearVudeAggregateData
 *   answer -1; so do GetVudeMessageEntry, GetVudeMessageEntryTagName and GetVudeAggregateMessageEntry, and
 *   ValidateVudeFieldValue answers 0, when reading a message back meets the failure.
 * A run that gave up stays open in name only: until the host's stop (StopValidatingVudeFile or
 * StopMdmVudeValidating, or any start or whole-file call) every call on it answers as without an open run
 * (-1 from ValidateNextVudeRecord and ValidateMdmVudeRecord, 0 from NumVudeMessages, null from VudeSchema,
 * and so on); call the stop as usual, it only closes the run then. The failure is the run's, not the
 * library's: the next run starts afresh, and succeeds once the temporary directory has room again.
 * The same holds when the process has no descriptor left (or no memory for one) to open a file a run
 * needs: a data file, the submission, the result file or a scratch file. That is the state of the process,
 * not a fault of the file: the run fails as above, and the next run works once descriptors are free again.
 * Only the call that meets it fails: a file refused in another call between two calls of an open run (in
 * VudeFileVersion or GetVudeSchemaXml, say) leaves the run as it was.
 *
 * CALL ORDER.
 *   Once:        InitializeRavok(dataDir, tempDir) == 0.
 *   Whole file:  short completed = 0;
 *                n = ValidateVudeFile(xml, csv, 0, &completed, 5);     n >= 0 records read, rows in csv
 *   Stepwise:    StartValidatingVudeFile(xml, 5) == 0;
 *                [StartVudeAggregateComputing(0);]                      per-record file-level checks
 *                while ((r = ValidateNextVudeRecord()) == 0) {
 *                    for (i = 1; i <= NumVudeMessages(0); ++i)
 *                        GetVudeMessageEntry(i, &level, 0, &ruleId, text, sizeof text); ...
 *                }                                                      r == -2: read to the end
 *                [NumVudeAggregateMessages(0), GetVudeAggregateMessageEntry(...)]
 *                StopValidatingVudeFile();
 *   Host record: StartMdmVudeValidating(5) == 0;
 *                record = VudeSchema();                                 null until this run is open
 *                ValidateMdmVudeRecord(other) once per record, queries between the calls;
 *                StopMdmVudeValidating();
 *   At the end:  ShutdownRavok();                                       removes "VUDEFVR.NTS"
 * examples/validate_file.c is a complete host that does the first two.
 *
 * FILES. The library never changes the current directory. It reads:
 * - the data set in the data directory: "VUDE.PAX", "VUDE.IDX", "ASTEXT.IDX", "RULEID.IDX", the eleven
 *   rule tables "DTEARLY.CSV", "DTLATER.CSV", "DTRANGE.CSV", "IFVALUE1.CSV", "IFVALUE2.CSV",
 *   "IFVALUE3.CSV", "LOSDIFF.CSV", "SDTERLTM.CSV", "SDTLTRTM.CSV", "INTRANGE.CSV", "TOTALLOS.CSV", and
 *   from edition 2011.1.3 on "PDOTLKUP.IDX"; never written;
 * - the submission files the host names (twice: a syntax pass, then the records);
 * - "lcl/debug.flg" in the current directory when the library is loaded: if it exists, a debug log
 *   ("ruza204.LOG" in edition 2012.1.5; each edition has its own name) is written in the current directory,
 *   emptied at each load. Only a plain file of that name (a regular file with no other link) is made or
 *   emptied: anything else there (a symbolic link, a second link, a pipe, a device, a directory) is never
 *   opened, and the load ends as for a log that cannot be created (see WHAT STILL ENDS THE PROCESS).
 * It writes:
 * - "VUDEFVR.NTS" in the current directory: the "VUDEVersion" attribute of the last submission file whose
 *   root element carried one (a file without it leaves the note as it was; a current directory that takes
 *   no file simply gets no note); read back by VudeFileVersion, removed by ShutdownRavok. Only a plain file
 *   of that name (a regular file with no other link) is written, read or removed as the note, and only
 *   under its lock (see below). Anything else there (a symbolic link, a second link to another file, a
 *   pipe, a device) is never written or read through nor waited on: a run that would write the note writes
 *   none and removes the name (the file it led to keeps its content; a directory of that name stays),
 *   VudeFileVersion answers -1, and ShutdownRavok removes the name without opening what it names.
 *   Processes that share one current directory share the one note, whatever their editions: each run of
 *   any of them rewrites it, and the ShutdownRavok of any of them removes it. A note
 *   that another process is reading or writing is waited for (300 ms at most, never with a wait that could
 *   hold the call) and never removed: one still held after that is left as it is. A note this process may
 *   not write (another user's) is left as it is too, whatever its directory allows. A write of the note
 *   that fails, at its close too, leaves it empty, under its lock: an empty note holds no version. Where a
 *   run's version could not be written (the note still held, a current directory that takes no file,
 *   another user's note, a write that failed), VudeFileVersion answers -1 until a later run of the process
 *   writes one, never the version of another file;
 * - scratch files named "rv" + six characters + ".tmp", created exclusively in the temporary directory
 *   (read and written by their owner only, whatever the umask), opened again only as the very file so
 *   created (whatever another user has put at the name since is not opened: the run fails, see SCRATCH
 *   FILES THAT FAIL), and deleted again when their run ends; the fatal-error routine (below) deletes those
 *   of an open run before it exits (only in the process that made them), but a process killed during a run
 *   leaves them behind;
 * - the result file of a whole-file call, created anew, and the document of GetVudeSchemaXml, at the paths
 *   the host gives: a regular file or a character device (/dev/null). A pipe or a socket there is refused
 *   at once, never waited on or written to.
 * While a file is open it is locked (an advisory lock on the whole file: a file written against every
 * other opener, a file read against writers), and a result file that another holds is refused. Every lock
 * is the open's (an open file description's lock, F_OFD_SETLK; the process's, F_SETLK, only on a kernel
 * older than 3.15): it lasts until the library is done with the file, also while it cuts a result file
 * back to its last whole row (or empties the note) after a close that failed, and no close of another
 * descriptor of the file in the host's process drops it. It keeps out a lock of either kind, another
 * process's or the host's own: a result file or document that the host itself holds a lock on is refused,
 * and so is a file to be read (a submission) that the host holds a write lock on. A child made by fork()
 * during a run shares the run's locks until it exits or executes another program.
 * On a file system that keeps no locks (an NFS mount without its lock service) the files read, the scratch
 * files and "VUDEFVR.NTS" go on without theirs; a result file, or the document of GetVudeSchemaXml, is
 * refused as when no descriptor is left (the call fails, never the process), and none is left where there
 * was none.
 *
 * PATHS. In every path the library is given (the two directories, submission files, result files, the
 * document of GetVudeSchemaXml), "\" separates like "/", and a path that begins with a digit and a colon
 * loses those two characters: "3:data\vude" is "data/vude".
 *
 * RESULT FILE. One CSV row per message, CR LF line ends, no header row, a field quoted only when it holds
 * a comma, a quote or a line end: FacilityId, PatientId, record number (from 1), tag, level, rule id, text.
 * The rows of the file-level checks carry "9999999999", "9999999999", "99999" in the first three columns.
 * It holds whole rows only: a call that fails on the way, and the fatal-error routine before it exits, cut
 * it back to its last whole row. It grows to 2,147,483,647 bytes at most, as the library's file positions
 * are 32-bit (the limit behind the 2 GB limit of submission files): a call whose rows would pass that
 * answers -1, the file holding the whole rows that fit.
 *
 * WHAT STILL ENDS THE PROCESS. A submission file, a host call or a run's own scratch files never end the
 * host: they give a failure result (see SCRATCH FILES THAT FAIL). No C++ exception leaves any call of this
 * interface, nor any operation of the record object (ravok_schema.h). Three kinds of fault do end the
 * process, through the library's fatal-error routine, which prints "FATAL ERROR: <text>" once on standard
 * error and calls exit(1) (so atexit handlers run):
 * - a data file missing, unreadable or damaged (not one that could not be opened only for want of
 *   descriptors or memory: that fails the run, see SCRATCH FILES THAT FAIL): a missing rule table,
 *   "RULEID.IDX" or "PDOTLKUP.IDX", one of the three that InitializeRavok looks for ("VUDE.PAX",
 *   "VUDE.IDX", "ASTEXT.IDX") when a run starts after it answered -2, an index that is not a valid
 *   index, a record definition that cannot be loaded, a rule naming a field the record does not have, a
 *   malformed rule row. These are met when a run starts (the data set is loaded for every run) or while a
 *   record is checked;
 * - memory that cannot be had, wherever the library asks for it (its pools, the heap, a C++ container, a
 *   memo or blob value, a list's items), also while the library is being loaded (before main for a linked
 *   host, inside dlopen otherwise): "FATAL ERROR: Out of main memory", or "FATAL ERROR: Cannot allocate
 *   pool" when the block of one of its memory pools cannot be had. The library never goes on without the
 *   memory, since a run that did would report other findings than the submission has; it installs no
 *   new-handler of its own;
 * - with "lcl/debug.flg", a debug log that cannot be made at its name when the library is loaded (see
 *   FILES): "FATAL ERROR: Can not create "ruza204.LOG"" (the edition's name).
 * A host can rule out the first before it relies on the library: look for every data file of its edition
 * (listed above) before InitializeRavok, and validate a known file once with a new data set, for example at
 * installation and in a child process. A host that must tell this exit from its own can register an atexit
 * handler that checks a flag it sets around each library call (vude_validate does so, and exits with
 * status 3 and a message that the data set is damaged).
 *
 * THREADS. None are created and nothing is locked: call the library from one thread at a time. There is
 * one run per process, whatever the number of threads.
 *
 * NOT HERE. Windows entry points and message boxes (the fatal-error text goes to standard error);
 * TranslateEmsFileToVude exists and does nothing.
 */
#ifndef RAVOK_H
#define RAVOK_H

#include <stdint.h>

#ifdef __cplusplus
class MEM_DM_SCHEMA;
#define RAVOK_API extern "C" __attribute__((visibility("default")))
#else
typedef struct MEM_DM_SCHEMA MEM_DM_SCHEMA;
#define RAVOK_API extern __attribute__((visibility("default")))
#endif

/* ---------------------------------------------------------------- the library */

/* 1: the version triple of this library's edition, for example 2012, 1, 5. A null pointer is skipped. */
RAVOK_API void RavokVersion(int16_t* edition, int16_t* release, int16_t* build);

/* 2: tells the library its data directory (the data set) and its temporary directory (scratch files).
 * Call it before any run; it may be called again at any time, and the new directories apply to every later
 * run. A null or empty directory is the current directory; a "/" is appended to a directory that does not
 * end in "/" or "\" (both separate).
 * 0: stored, and "VUDE.PAX", "VUDE.IDX" and "ASTEXT.IDX" exist in the data directory.
 * -2: one of those three is missing, or a directory is too long for the library's paths of 260 characters
 *     (nothing is stored then). With a file missing the directories are stored all the same and runs are
 *     not refused: a run started then opens the missing file and ends the process through the fatal-error
 *     routine (see WHAT STILL ENDS THE PROCESS). Start no run after -2 before an InitializeRavok that
 *     answered 0.
 * Only those three files are looked for, and the temporary directory is not tried: see WHAT STILL ENDS THE
 * PROCESS above for the other data files; a temporary directory that takes no file makes every start and
 * whole-file call answer -1.
 * Before the first InitializeRavok every start and whole-file call answers -1 and creates nothing. */
RAVOK_API int16_t InitializeRavok(const char* dataDir, const char* tempDir);

/* 3: removes the file-version note "VUDEFVR.NTS" from the current directory, under the note's lock (see
 * FILES): a note that another process still holds after 300 ms, or that this process may not write
 * (another user's), stays; whatever else has the name, but a directory, loses the name unopened. Nothing
 * else is released: the library stays initialised and usable. 0 when the name was removed, -1 when there
 * was nothing to remove or it stays. */
RAVOK_API int32_t ShutdownRavok(void);

/* 10: the file version of the last submission file (the first line of "VUDEFVR.NTS", without leading and
 * trailing blanks, at most 255 characters) into buf, cut to size as above. 0; -1 with buf set to "" when
 * there is no note (no file with a "VUDEVersion" attribute was read since the last ShutdownRavok), it
 * cannot be read (no plain file has the name, or another process writes it for longer than the wait: see
 * FILES), or the last version a run of this process read could not be written; -1 with nothing written for
 * a null buf or a size below 1. */
RAVOK_API int32_t VudeFileVersion(char* buf, int16_t size);

/* 11: does nothing, in every edition: EMS files are not translated. The arguments are ignored. */
RAVOK_API void TranslateEmsFileToVude(int32_t reserved1, int32_t reserved2);

/* 26: the library's own load and unload hook, which the library calls itself when it is loaded and
 * unloaded: a host does not call it. reason 1 (load) sets up the library's memory (a second 1 without a 0
 * keeps the state it has); reason 0 (unload) ends an open run, deletes its scratch files, frees everything
 * and forgets the directories: every start and whole-file call then answers -1 and creates nothing until
 * reason 1 and InitializeRavok have been called again; reasons 2 and 3 are ignored. Always 1. */
RAVOK_API int32_t DllEntryPoint(void* instance, uint32_t reason, void* reserved);

/* ---------------------------------------------------------------- limits of a submission file */

/* A submission file that goes beyond one of these limits is refused by the syntax pass, before any record
 * is read, as a file that is not well formed: -2 from ValidateVudeFile, ValidateVudeFileWithModeOptions
 * and StartValidatingVudeFile, and the result file of a whole-file call holds the one text that names the
 * limit and the line where the file passes it, for example
 *   Error parsing file (line 14): nesting deeper than the limit of 1000 elements
 *   Error parsing file (line 3): markup longer than the limit of 1048576 bytes
 * Both are far above any real submission (whose tags are tens of bytes); with the parser's limit below
 * they keep a run's memory within a few MB of an ordinary run's whatever the file holds (but for the
 * file-level identity check, whose memory grows with a file's identities to about 40 MB for the most a
 * 2 GB file can hold).
 * RAVOK_XML_NESTING_LIMIT: elements open at once, the root counted (a record's own fields stand at depth 3).
 * RAVOK_XML_MARKUP_LIMIT: bytes of one piece of markup, from its "<" through its ">" (a start tag with all
 *     its attributes, an end tag, a comment, the XML declaration, the document type) or a reference from
 *     "&" through ";"; a CR LF line end counts one byte. Text and CDATA sections are not limited.
 * RAVOK_XML_PARSER_MEMORY_LIMIT: the memory the XML parser of the record pass may take. It keeps every
 *     distinct element and attribute name of a file, and a tag whole while it reads it; a file that needs
 *     more ends its reading where it passes the limit, as at an XML error: the records before it keep their
 *     results, completed stays 0. Where that is follows how expat grows its name tables, and so changes
 *     with expat's build. Measured with Debian 12's expat 2.5.0-1+deb12u5, the reading stops at the
 *     65,533rd distinct element name (short names: n0, n1, ...); with 2.5.0-1+deb12u1 and +deb12u2, at the
 *     131,069th; with each, at the fourth distinct name of a megabyte.
 *     8 MiB: ordinary files need under 32 KB of it; a name or attribute value at the markup limit, some
 *     6 MB. */
#define RAVOK_XML_NESTING_LIMIT 1000
#define RAVOK_XML_MARKUP_LIMIT (1024 * 1024)
#define RAVOK_XML_PARSER_MEMORY_LIMIT (8 * 1024 * 1024)

/* ---------------------------------------------------------------- whole files */

/* 9: validates a whole submission file and writes one CSV row per message to csvPath (see RESULT FILE),
 * created anew; ends an open run first and leaves none open. reserved is ignored.
 * completed: set to 1 when the file was read to the end tag of its "VudeRecords" element; never cleared,
 * so set it to 0 before the call; may be null.
 * n >= 0: the number of records read. With *completed still 0 the reading broke off (an XML error in a
 *     record, or a read error): n records were read and checked and their rows written, and the records
 *     after the fault were not read. The library does not say where or why; a host that wants to know can
 *     parse the file itself with expat (encoding "US-ASCII", as the library does) to find the error.
 * -2: the file is missing or not well formed; csvPath then holds the texts of the syntax pass instead of
 *     rows (for example "Unable to open file <path>").
 * -1: the call failed, completed is left alone, and whatever the result file holds is no result. Refused
 *     before the result file is created or written, so an existing file at csvPath keeps what it holds and
 *     none is left where there was none: a null path; a run started before InitializeRavok; a file of 2 GB
 *     or more (not read); a temporary directory that takes no scratch file (missing, no directory, or one
 *     the process may not write or search); csvPath naming the submission itself, by any path or link; at
 *     the syntax pass's open, a result file that cannot be created (a missing directory, no permission) or
 *     locked (another process holds it, or its file system keeps no locks), and at once, without waiting,
 *     csvPath naming neither a regular file nor a character device (a pipe, with a reader or without one,
 *     a socket). Refused after the syntax pass, before any record is read: a top element that is not
 *     "VudeRecords" (csvPath is left empty). Failed on the way: the result
 *     file cannot be written (a full device, or rows past 2,147,483,647 bytes), a file of the run cannot be
 *     opened for want of descriptors, or a scratch file of the run fails (a full temporary device, an I/O
 *     error; the run's scratch files are deleted); the result file then keeps the rows written before the
 *     failure, whole rows only, which are the first rows of the full result and never a result by themselves.
 *     csvPath may be "/dev/null" when only the result matters.
 * In every edition this writes the record rows only; the file-level checks need
 * ValidateVudeFileWithModeOptions. */
RAVOK_API int32_t ValidateVudeFile(const char* xmlPath, const char* csvPath, int32_t reserved, int16_t* completed,
                                   int16_t maxLevel);

/* 23: as ValidateVudeFile, with the rows chosen by mode: 1 the record rows; 2 the file-level checks and
 * their rows only, written after all records were read; 3 both, the file-level rows last; any other value
 * neither (the records are still read and checked, and the result file stays empty). The file-level checks
 * run also over the records read before a fault that broke the reading off. The results are those of
 * ValidateVudeFile. Edition 2009.1.1 has no file-level checks: there this answers -1 at once, reads and
 * writes nothing and leaves an open run open. Editions 2010.1.5 to 2012.1.1 have the file-level checks
 * with rule ids 9901 to 9903 only; 2012.1.5 adds 9904 to 9907, which look at the whole file. */
RAVOK_API int32_t ValidateVudeFileWithModeOptions(const char* xmlPath, const char* csvPath, int32_t reserved,
                                                  int16_t* completed, int16_t maxLevel, int16_t mode);

/* ---------------------------------------------------------------- a file record by record */

/* 4: opens a stepwise file run on xmlPath (ending an open run first): the file passes the syntax pass and
 * the reader stands before the first record. No result file is written.
 * 0: the run is open; call ValidateNextVudeRecord for each record.
 * -2: the file is missing or not well formed (the texts of the syntax pass are not kept).
 * -1: a null path; a run started before InitializeRavok (nothing is created then); a file of 2 GB or more;
 *     a temporary directory that takes no scratch file, or a scratch file that fails while the run is
 *     made (its scratch files are deleted); a top element that is not "VudeRecords".
 * After -1 or -2 no run is open: do not call StopValidatingVudeFile (it would do nothing). */
RAVOK_API int16_t StartValidatingVudeFile(const char* xmlPath, int16_t maxLevel);

/* 5: reads the next record of the stepwise run and checks it. The messages of the record before are
 * forgotten first.
 * 0: one more record was read and checked: its messages, its values (GetVudeFieldValue) and the record
 *    object (VudeSchema) can be read until the next call.
 * -2: the records have ended (the end tag of "VudeRecords" was reached); every later call answers -2
 *     again. There are no messages then.
 * -1: the reading broke off (an XML error in a record, or a read error), a scratch file of the run failed,
 *     or no stepwise file run is open. The record that was being read is not checked: what the store holds
 *     then is not a record's messages. After a scratch file failed the run has given up: its scratch files
 *     are deleted already, there are no messages, and every later call answers -1. Stop the run.
 * Read a record's messages only after 0. */
RAVOK_API int16_t ValidateNextVudeRecord(void);

/* 6: ends the stepwise file run and deletes its scratch files; nothing when none is open (also after a
 * start that failed) or when the open run is a host-record run. */
RAVOK_API void StopValidatingVudeFile(void);

/* ---------------------------------------------------------------- records filled by the host */

/* 17: opens a host-record run (ending an open run first): the data set is loaded and the run's own record
 * object is made; no file is read. 0; -1 before InitializeRavok (nothing is created then), or when the
 * temporary directory takes no scratch file or one fails while the run is made (its scratch files are
 * deleted, and no run is open). */
RAVOK_API int32_t StartMdmVudeValidating(int16_t maxLevel);

/* 19: checks one record: the run's own record is blanked, record's values and value states are copied into
 * it field by field, and every record check runs; the messages can then be read as after
 * ValidateNextVudeRecord. record must be a record object of this library with the same record definition
 * (a C++ host reaches its fields through ravok_schema.h). Passing the run's own record (VudeSchema) checks
 * a blank record, since that one is blanked before the copy. No load messages arise on this road: no text
 * is parsed. 0; -1 for a null record, when no host-record run is open, or when a scratch file of the run
 * failed while the record was checked: the run has then given up (its scratch files deleted, no messages)
 * and every later call answers -1 until StopMdmVudeValidating. */
RAVOK_API int32_t ValidateMdmVudeRecord(MEM_DM_SCHEMA* record);

/* 18: ends the host-record run; nothing when none is open or the open run is a file run. */
RAVOK_API void StopMdmVudeValidating(void);

/* ---------------------------------------------------------------- queries on the open run */

/* 7: level 0: the number of messages of the current record; 1 to 5: the number at that level; any other
 * level: 0. 0 without an open run (also after a whole-file call, whose run is closed). */
RAVOK_API int32_t NumVudeMessages(int16_t level);

/* 8: message number index (from 1 to NumVudeMessages(0)) of the current record: 0 with *level, *ruleId and
 * the text (cut to textSize as above). -1 when there is no such message (index 0, or above the number of
 * messages): *level and *ruleId are set to 0 and text is left as it was. -1 with nothing written without an
 * open run, or for a null level, ruleId or text, or a textSize below 1. reserved is ignored. */
RAVOK_API int32_t GetVudeMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* text,
                                      int16_t textSize);

/* 14: the tag of message number index into buf, cut to size. 0; -1 with buf left as it was when there is
 * no such message, no open run, or for a null buf or a size below 1. */
RAVOK_API int32_t GetVudeMessageEntryTagName(int32_t index, char* buf, int16_t size);

/* 12: the number of the current record's messages whose tag is exactly tag (byte for byte, case counts; ""
 * counts the messages with an empty tag), at most 32767. 0 for a null tag or without an open run. Despite
 * its name it validates nothing. */
RAVOK_API int16_t ValidateVudeFieldValue(const char* tag);

/* 13: the value of the field at fieldPath (for example "PatientId" or "InjuryDiagnoses[].InjuryDiagnosis")
 * as the record holds it now, after the last record was loaded and checked, in the field's text form, into
 * buf cut to size ("" for a field without a value). 0; -1 with buf left as it was when the path names no
 * field of the record, without an open run, or for a null path, a null buf or a size below 1. */
RAVOK_API int32_t GetVudeFieldValue(const char* fieldPath, char* buf, int16_t size);

/* 15: the open run's own record object: in a host-record run the record that ValidateMdmVudeRecord checks,
 * in a stepwise file run the record last read. It belongs to the library and stays valid until the run
 * ends; a C++ host reads and sets its fields through ravok_schema.h, a C host only passes it on. Null
 * without an open run, so null until StartMdmVudeValidating (or StartValidatingVudeFile) has answered 0. */
RAVOK_API MEM_DM_SCHEMA* VudeSchema(void);

/* 16: writes the open run's record, with the values it holds now, to xmlPath as an XML document in the
 * form of a submission record (dates as 2012-03-02, value states as the attribute biu). Nothing without an
 * open run or for a null path; a path that cannot be written gets no document (a document cut short is
 * removed), and a pipe or a socket at the path gets nothing, at once: there is no result to tell. A path
 * that leads to the file the open file run reads (by any spelling, a symbolic link or a second link, the
 * name it was renamed to, a relative path after the host changed its current directory) is refused as a
 * whole-file call refuses its submission as result file: nothing is written, the submission stays as it
 * is and the run reads on. The name the run was started with, once it leads to another file, is that
 * file's. */
RAVOK_API void GetVudeSchemaXml(const char* xmlPath);

/* ---------------------------------------------------------------- file-level checks of an open run */

/* 20: clears the run's file-level state and messages, then switches on the file-level checks that run
 * record by record (rule ids 9901 to 9903); call it before the first record of a stepwise or host-record
 * run. The checks that need the whole file (9904 to 9907) run only in ValidateVudeFileWithModeOptions.
 * 0; -1 when no run is open, the run has given up, or a scratch file fails while the file-level state is
 * cleared (the run then gives up: see SCRATCH FILES THAT FAIL). Edition 2009.1.1: does nothing and
 * answers 0. reserved is ignored. */
RAVOK_API int32_t StartVudeAggregateComputing(int16_t reserved);

/* 21: switches those checks off; their state and messages stay. Nothing without an open run. */
RAVOK_API void StopVudeAggregateComputing(void);

/* 22: clears the file-level state and messages of the open run. 0; -1 as StartVudeAggregateComputing.
 * Edition 2009.1.1: does nothing and answers 0. */
RAVOK_API int32_t ClearVudeAggregateData(void);

/* 24: the number of file-level messages of the open run (all levels). 0 without an open run and in edition
 * 2009.1.1. reserved is ignored. */
RAVOK_API int32_t NumVudeAggregateMessages(int16_t reserved);

/* 25: file-level message number index (from 1), as GetVudeMessageEntry; edition 2009.1.1 answers -1 and
 * writes nothing. */
RAVOK_API int32_t GetVudeAggregateMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId,
                                               char* text, int16_t textSize);

/* 27-32: the row-set data source member functions, declared in ravok_rowset.h (C++). */

#endif /* RAVOK_H */
