// The file-version note. Anybody who shares the current directory can put something at its name: a link to
// a file of the host's (the note would overwrite it) or a pipe (the run would wait for a reader for ever).
// Only a plain file is written, read or removed, under its lock; anything else is none of these, and its
// name is removed. A plain note that could not be locked is somebody else's, and stays.
#include "validator/version_note.h"

#include "editions/edition.h"
#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/memory/pool.h"
#include "foundation/text/text.h"

namespace {

constexpr uint16_t NOTE_WINDOW = 512;
constexpr uint16_t NOTE_LINE_SIZE = 256;

// The last version this process tried to write did not reach the note: whatever stands at the name (the
// note of another user that this one may not replace, or of a process that held it throughout) is no
// version of this process's runs.
bool versionUnwritten = false;

const char* NoteName() {
    return DATA_FILE_NAMES[DATA_FILE_FILE_VERSION];
}

// Open to remove it: a plain file only, waited for as a writer waits, never created or emptied.
constexpr uint16_t NOTE_REMOVAL_FLAGS = FILE_WRITE | FILE_PLAIN_ONLY | FILE_LOCK_OPTIONAL | FILE_LOCK_WAIT;

}  // namespace

void WriteVersionNote(POOL* pool, const char* version) {
    const char* name = NoteName();
    auto* note = new (pool) TEXT_CACHE(name, OpenCreateNoLink, NOTE_WINDOW, nullptr, HALT_NEVER);
    const bool opened = note->IsOpen();
    // Written whole, however long: the text goes straight to the file, through no formatting buffer. Whole
    // only once closed: a failure on the way, the close's included, empties the note under its lock.
    if (opened) {
        note->KeepWhole();
        note->PutString(version);
        note->PutChar('\n');
    }
    const bool written = opened && note->CloseChecked() == 0;
    DestroyInPool(note);
    versionUnwritten = !written;
    // What was opened is a plain note, emptied if not written; a plain note that was not (another process
    // held it throughout the wait, another user's) stays as it is. Anything else at the name must not leave
    // the version of another file behind: only the name goes, a file it shared a link with keeps its
    // content, and a directory stays.
    if (!opened) FileDeleteNonPlain(name);
}

int32_t RemoveVersionNote() {
    const char* name = NoteName();
    const uint32_t conflicts = FileLockConflicts();
    const int32_t note = FileOpenShared(name, NOTE_REMOVAL_FLAGS, SHARE_NONE);
    if (note >= 0) {
        // Under its lock, which nobody else holds now: whoever waits for it finds the name gone once it has
        // the lock (OpenNativeFile) and makes a note anew.
        const int16_t removed = FileDelete(name);
        FileClose(note);
        return removed == 0 ? 0 : -1;
    }
    if (FileLockConflicts() != conflicts) return -1;
    return FileDeleteNonPlain(name) == 0 ? 0 : -1;
}

int32_t ReadVersionNote(POOL* pool, char* buf, int16_t size) {
    if (buf == nullptr || size < 1) return -1;
    buf[0] = '\0';
    const char* name = NoteName();
    if (versionUnwritten || FileAccess(name, 0) != 0 || pool == nullptr) return -1;
    // An unreadable note is the host's "no version", not a reason to end its process. What a run would not
    // write as a note (a link, a pipe) is not read as one either, nor waited on; a writer's lock, only for
    // a moment. An empty note is one whose writing failed: no version either.
    auto* cache = new (pool) TEXT_CACHE(name, OpenReadNoLink, NOTE_WINDOW, nullptr, HALT_NEVER);
    char line[NOTE_LINE_SIZE] = "";
    bool readable = cache->IsOpen() && cache->GetLine(line, sizeof line, TRIM_LF_BOTH) != nullptr;
    readable = readable && !cache->ErrorFlag();
    DestroyInPool(cache);
    if (!readable) return -1;
    CopyBounded(buf, line, static_cast<uint16_t>(size - 1));
    return 0;
}
