// The message store. A message is the line "number:level:rule:tag:text". The text file cannot carry CR,
// LF or Ctrl-Z, and the tag ends at the first ":", so a message whose tag holds ":" or whose tag or text
// holds one of those bytes is written in an escaped form instead: the tag starts with ESC, and in tag and
// text the bytes "%", ":", CR, LF, Ctrl-Z and ESC are written as "%XX". Every other message keeps the
// plain layout.
#include "stores/message_processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/files/cache.h"
#include "foundation/files/temporary_file.h"
#include "foundation/index/btree.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"
#include "stores/kav_temporary_file.h"

namespace {

constexpr char ESCAPED_MARK = '\x1b';
constexpr int32_t TEXT_WINDOW = 512;
constexpr int32_t INDEX_BLOCK_SIZE = 512;
constexpr int32_t INDEX_KEY_LENGTH = 64;
constexpr uint16_t INDEX_BUFFERS = 8;
// Room for the longest escaped line: three numbers, four colons, the mark, and tag and text at three
// bytes a character.
constexpr int32_t LINE_SIZE = 4096;
static_assert(3 * 11 + 4 + 1 + 3 * (MESSAGE_TAG_LIMIT + MESSAGE_TEXT_LIMIT) + 2 < LINE_SIZE);

bool MustEscape(char ch) {
    return ch == '%' || ch == ':' || ch == '\r' || ch == '\n' || ch == '\x1a' || ch == ESCAPED_MARK;
}

bool HasLineBreaker(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\r' || text[i] == '\n' || text[i] == '\x1a') return true;
    return false;
}

// Writes n bytes of text, escaped or as they are.
void PutPart(TEXT_CACHE* file, const char* text, size_t n, bool escaped) {
    static const char HEX[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (escaped && MustEscape(static_cast<char>(ch))) {
            file->PutChar('%');
            file->PutChar(HEX[ch >> 4]);
            file->PutChar(HEX[ch & 15]);
        } else {
            file->PutChar(ch);
        }
    }
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Decodes an escaped part in place.
void Unescape(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (in[0] == '%' && HexValue(in[1]) >= 0 && HexValue(in[2]) >= 0) {
            *out++ = static_cast<char>(HexValue(in[1]) * 16 + HexValue(in[2]));
            in += 2;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

void CopyOut(char* out, int16_t size, const char* text) {
    if (out != nullptr && size >= 1) CopyBounded(out, text, static_cast<uint16_t>(size - 1));
}

// The number that a level or rule id was written as ("%u"), back to the value that was stored.
int32_t ReadNumber(const char* text) {
    return static_cast<int32_t>(static_cast<uint32_t>(strtoul(text, nullptr, 10)));
}

}  // namespace

KAV_MESSAGE_PROCESSOR::KAV_MESSAGE_PROCESSOR(uint16_t maxLevelValue)
    : textFile(nullptr), indexFile(nullptr), index(nullptr), text(nullptr), total(0), count{}, maxLevel(maxLevelValue),
      textFailed(0) {
    POOL* pool = PoolOf();
    textFile = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
    if (!textFile->IsCreated()) return;
    // The run's own files: their failures come back here (HALT_NEVER) rather than ending the host.
    text = new (pool) TEXT_CACHE(textFile->path, OpenCreateUpdate, TEXT_WINDOW, nullptr, HALT_NEVER);
    text->MarkScratch();
    indexFile = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
    if (!indexFile->IsCreated()) return;
    // An index file that could not be made whole is not opened: its header would read as a damaged index.
    if (BTREE::Create(pool, indexFile->path, INDEX_BLOCK_SIZE, INDEX_KEY_LENGTH, HALT_NEVER) != 0) return;
    index = new (pool) BTREE(pool, indexFile->path, OpenUpdate, INDEX_BUFFERS, HALT_NEVER);
    // Both files are emptied before every record and read by nobody after the run.
    index->MarkScratch();
    if (!text->IsOpen() || text->ErrorFlag() != 0) textFailed = 1;
    Clear();
}

bool KAV_MESSAGE_PROCESSOR::HasFailed() const {
    return textFailed != 0 || index == nullptr || index->HasFailed();
}

KAV_MESSAGE_PROCESSOR::~KAV_MESSAGE_PROCESSOR() {
    // Last made, first released: the pool gets its memory back in order.
    delete index;
    delete indexFile;
    DestroyInPool(text);
    delete textFile;
}

int16_t KAV_MESSAGE_PROCESSOR::Clear() {
    total = 0;
    for (uint32_t& c : count) c = 0;
    if (HasFailed()) return -1;
    index->Clear();
    if (text->Empty() != 0) textFailed = 1;
    return HasFailed() ? -1 : 0;
}

void KAV_MESSAGE_PROCESSOR::AddMessage(int32_t level, int32_t ruleId, const char* tagText, const char* message) {
    AddEntry(static_cast<uint32_t>(level), 0, ruleId, tagText, message);
}

void KAV_MESSAGE_PROCESSOR::AddEntry(uint32_t level, int32_t, int32_t ruleId, const char* tagText,
                                     const char* message) {
    if (level > maxLevel || HasFailed()) return;
    char key[16];
    FormatBounded(key, sizeof key, "%ld", static_cast<long>(static_cast<int32_t>(total)));
    // Lines are always appended, wherever a read left the position.
    text->Seek(0, SeekEnd);
    index->Insert(key, text->Position(), BtreeFindLast);
    WriteLine(level, ruleId, tagText != nullptr ? tagText : "", message != nullptr ? message : "");
    if (text->ErrorFlag() != 0) textFailed = 1;
    CountLevel(static_cast<int32_t>(level));
}

void KAV_MESSAGE_PROCESSOR::WriteLine(uint32_t level, int32_t ruleId, const char* tagText, const char* message) {
    const size_t tagLength = strnlen(tagText, MESSAGE_TAG_LIMIT);
    const size_t textLength = strnlen(message, MESSAGE_TEXT_LIMIT);
    const bool escaped = memchr(tagText, ':', tagLength) != nullptr || (tagLength > 0 && tagText[0] == ESCAPED_MARK) ||
                         HasLineBreaker(tagText, tagLength) || HasLineBreaker(message, textLength);
    char head[48];
    FormatBounded(head, sizeof head, "%ld:%u:%u:", static_cast<long>(static_cast<int32_t>(total)),
                  static_cast<unsigned>(level), static_cast<unsigned>(ruleId));
    text->PutString(head);
    if (escaped) text->PutChar(ESCAPED_MARK);
    PutPart(text, tagText, tagLength, escaped);
    text->PutChar(':');
    PutPart(text, message, textLength, escaped);
    text->PutChar('\n');
}

int32_t KAV_MESSAGE_PROCESSOR::GetEntry(uint32_t entry, int32_t* level, int32_t, int32_t* ruleId, char* tagOut,
                                        int16_t tagSize, char* textOut, int16_t textSize) {
    if (entry > total || HasFailed()) return -1;
    char key[16];
    FormatBounded(key, sizeof key, "%ld", static_cast<long>(static_cast<int32_t>(entry - 1)));
    int32_t offset = 0;
    if (index->Find(key, BtreeFindFirst, &offset) != 0) return -1;
    text->Rewind();
    text->Seek(offset, SeekStart);
    char line[LINE_SIZE];
    const char* read = text->GetLine(line, sizeof line, TRIM_LF_BOTH);
    // Reading may first have to write back the window's last lines.
    if (text->ErrorFlag() != 0) textFailed = 1;
    if (read == nullptr || HasFailed()) return -1;

    // number:level:rule:tag:text; the text may hold further colons.
    char* fields[4] = {};
    char* at = line;
    for (char*& field : fields) {
        at = strchr(at, ':');
        if (at == nullptr) return -1;
        field = ++at;
    }
    fields[3][-1] = '\0';
    char* tagText = fields[2];
    char* message = fields[3];
    if (tagText[0] == ESCAPED_MARK) {
        ++tagText;
        Unescape(tagText);
        Unescape(message);
    }
    if (level != nullptr) *level = ReadNumber(fields[0]);
    if (ruleId != nullptr) *ruleId = ReadNumber(fields[1]);
    CopyOut(tagOut, tagSize, tagText);
    CopyOut(textOut, textSize, message);
    return 0;
}

void KAV_MESSAGE_PROCESSOR::CountLevel(int32_t level) {
    if (level >= 1 && level <= MESSAGE_LEVEL_COUNT) ++count[level - 1];
    ++total;
}

uint32_t KAV_MESSAGE_PROCESSOR::CountOf(int32_t level) const {
    return level >= 1 && level <= MESSAGE_LEVEL_COUNT ? count[level - 1] : 0;
}
