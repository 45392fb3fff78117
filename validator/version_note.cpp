// The file-version note. Anybody who shares the current directory can put something at its name: a link to
// a file of the host's (the note would overwrite it) or a pipe (the run would wait for a reader for ever).
// Only a plain file is written or read; anything else is neither, and its name is removed.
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

}  // namespace

void WriteVersionNote(POOL* pool, const char* version) {
    const char* name = NoteName();
    const uint32_t conflicts = FileLockConflicts();
    auto* note = new (pool) TEXT_CACHE(name, OpenCreateNoLink, NOTE_WINDOW, nullptr, HALT_NEVER);
    const bool opened = note->IsOpen();
    // Written whole, however long: the text goes straight to the file, through no formatting buffer.
    if (opened) {
        note->PutString(version);
        note->PutChar('\n');
    }
    const bool written = opened && note->CloseChecked() == 0;
    DestroyInPool(note);
    versionUnwritten = !written;
    if (written) return;
    // A plain note that another process still held after the wait is that process's, whole or about to be:
    // it stays.
    if (!opened && FileLockConflicts() != conflicts) return;
    // A note the current directory does not take must not leave the version of another file behind. Only the
    // name goes: a file it shared a link with keeps its content, and a directory stays.
    FileDelete(name);
}

int32_t ReadVersionNote(POOL* pool, char* buf, int16_t size) {
    if (buf == nullptr || size < 1) return -1;
    buf[0] = '\0';
    const char* name = NoteName();
    if (versionUnwritten || FileAccess(name, 0) != 0 || pool == nullptr) return -1;
    // An unreadable note is the host's "no version", not a reason to end its process. What a run would not
    // write as a note (a link, a pipe) is not read as one either, nor waited on; a writer's lock, only for
    // a moment.
    auto* cache = new (pool) TEXT_CACHE(name, OpenReadNoLink, NOTE_WINDOW, nullptr, HALT_NEVER);
    char line[NOTE_LINE_SIZE] = "";
    bool readable = cache->IsOpen();
    if (readable && cache->GetLine(line, sizeof line, TRIM_LF_BOTH) == nullptr) line[0] = '\0';
    readable = readable && !cache->ErrorFlag();
    DestroyInPool(cache);
    if (!readable) return -1;
    CopyBounded(buf, line, static_cast<uint16_t>(size - 1));
    return 0;
}
