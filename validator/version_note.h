// The file-version note "VUDEFVR.NTS" of the current directory: the root's version attribute as a run leaves
// it for the host, the host's reading of it (VudeFileVersion) and its removal (ShutdownRavok). Programs that
// validate in one directory share the note, so a note that another process holds for the moment is waited
// for, it is removed or emptied only under its own lock, and a process whose version did not reach the note
// never answers what somebody else left there.
#pragma once

#include <cstdint>

class POOL;

// Writes version (whole, however long) as the note; the cache object comes from pool.
void WriteVersionNote(POOL* pool, const char* version);
// The note's first line (white space trimmed, cut to size - 1 bytes) into buf: 0, or -1 with buf empty when
// there is no note to read (an empty one included) or the last version of this process could not be written.
int32_t ReadVersionNote(POOL* pool, char* buf, int16_t size);
// Removes the note under its lock: 0, or -1 when there was none, another process held it throughout the
// wait, or it is a plain file this process may not write (another user's). Whatever else has the name (a
// link, a pipe) loses it unopened (0); a directory stays (-1).
int32_t RemoveVersionNote();
