// vude_overlay: makes one source of an earlier edition's data set from the next newer edition's source and
// the earlier edition's overlay folder, so that what the editions share is written once. The overlay may
// replace or add entries (a file of the source's own name and form in the folder) and remove them (lines
// of removed.txt in the folder); an overlay that names something the base does not have is refused, so a
// change to the base that leaves an overlay stale fails the build instead of slipping through. The tool
// only reads its inputs and writes its output; it never changes a file in place.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_REFUSED = 1;  // an overlay that does not fit its base
constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: vude_overlay KIND BASE OVERLAY_DIR OUTPUT\n"
    "  Writes OUTPUT: the source BASE with the overlay of OVERLAY_DIR applied. The overlay is the file of\n"
    "  BASE's name in OVERLAY_DIR (optional) and the lines of OVERLAY_DIR/removed.txt that name it\n"
    "  (\"NAME KEY\": the entry KEY goes; a line with NAME alone means the edition has no such source and\n"
    "  is not read here). Entries are found by their key:\n"
    "    schema  a field line of the record definition, by its name (the word after the type);\n"
    "            a removed field goes with the lines inside it and the comment lines right above it;\n"
    "            an overlay line replaces the base line of its name (fields are not added).\n"
    "    index   a key<TAB>value line, by its key; an overlay line replaces the base line of its key\n"
    "            in place, or is added at the end.\n"
    "    table   a CSV rule table row, by its rule id (column 3); the overlay table has the base's\n"
    "            header line, its rows replace the base rows of their ids in place or are added.\n"
    "  Without an overlay the output is a copy of BASE.\n";

const char REMOVALS_FILE[] = "removed.txt";

// A refusal: the file, the line (0 for the whole file) and what is wrong.
struct FAULT {
    std::string file;
    size_t line;
    std::string what;
};

bool ReadFile(const std::string& path, std::string* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char block[8192];
    size_t read = 0;
    while ((read = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, read);
    const bool failed = ferror(file) != 0;
    fclose(file);
    return !failed;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

bool Exists(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line of a text without its line end, and the line end it had ("\r\n", "\n" or "" at the end).
struct LINE {
    std::string text;
    std::string end;
};

std::vector<LINE> SplitLines(const std::string& bytes) {
    std::vector<LINE> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t newline = bytes.find('\n', at);
        LINE line;
        if (newline == std::string::npos) {
            line.text = bytes.substr(at);
            at = bytes.size();
        } else {
            line.text = bytes.substr(at, newline - at);
            line.end = "\n";
            at = newline + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = line.end.empty() ? "\r" : "\r\n";
        }
        lines.push_back(line);
    }
    return lines;
}

// The line end the base uses, given to the lines the overlay brings.
std::string LineEndOf(const std::vector<LINE>& lines) {
    for (const LINE& line : lines)
        if (!line.end.empty()) return line.end;
    return "\n";
}

std::string JoinLines(const std::vector<LINE>& lines) {
    std::string bytes;
    for (const LINE& line : lines) bytes += line.text + line.end;
    return bytes;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsBlankOrComment(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    return trimmed.empty() || trimmed[0] == '#';
}

// ---------------------------------------------------------------- keys of each kind

// The name of a record-definition line: the word after its type ("byte Age min=0" -> "Age"), "" for none.
std::string SchemaKey(const std::string& text) {
    if (IsBlankOrComment(text)) return "";
    const std::string trimmed = Trimmed(text);
    const size_t gap = trimmed.find_first_of(" \t");
    if (gap == std::string::npos) return "";
    const size_t start = trimmed.find_first_not_of(" \t", gap);
    const size_t end = trimmed.find_first_of(" \t", start);
    std::string name = trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return name;
}

size_t Indent(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? text.size() : first;
}

// The key of an index source line: the text before its tab; "" for a blank line.
bool IndexKey(const std::string& text, std::string* key) {
    if (text.empty()) {
        key->clear();
        return true;
    }
    const size_t tab = text.find('\t');
    if (tab == std::string::npos || tab == 0) return false;
    *key = text.substr(0, tab);
    return true;
}

// Column 3 of a CSV row (the rule id), read with the quoting rules of the rule tables; false when the row
// has fewer columns or an unclosed quote.
bool TableKey(const std::string& text, std::string* key) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                fields.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    if (quoted || fields.size() < 3) return false;
    *key = Trimmed(fields[2]);
    return !key->empty();
}

// ---------------------------------------------------------------- the overlay

// The keys removed.txt names for one source, with their lines there.
struct REMOVALS {
    std::map<std::string, size_t> keys;  // key -> line in removed.txt
    bool whole = false;                  // the source itself is removed
};

bool ReadRemovals(const std::string& path, const std::string& source, REMOVALS* removals, FAULT* fault) {
    std::string bytes;
    if (!Exists(path)) return true;
    if (!ReadFile(path, &bytes)) {
        *fault = {path, 0, "cannot be read"};
        return false;
    }
    const std::vector<LINE> lines = SplitLines(bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsBlankOrComment(lines[i].text)) continue;
        const std::string trimmed = Trimmed(lines[i].text);
        const size_t gap = trimmed.find_first_of(" \t");
        const std::string name = trimmed.substr(0, gap);
        if (name != source) continue;
        if (gap == std::string::npos) {
            removals->whole = true;
            continue;
        }
        const std::string key = Trimmed(trimmed.substr(gap));
        if (!removals->keys.emplace(key, i + 1).second) {
            *fault = {path, i + 1, source + " " + key + " is removed twice"};
            return false;
        }
    }
    return true;
}

enum KIND { SCHEMA, INDEX, TABLE };

bool KeyOf(KIND kind, const std::string& text, std::string* key) {
    switch (kind) {
    case SCHEMA:
        *key = SchemaKey(text);
        return true;
    case INDEX:
        return IndexKey(text, key);
    case TABLE:
        if (text.empty()) {
            key->clear();
            return true;
        }
        return TableKey(text, key);
    }
    return false;
}

// The overlay's entries by key, in their order, each with the comment lines above it (record definitions
// only). The header line of a table is checked against the base's, not taken as an entry.
struct ENTRY {
    std::string key;
    std::vector<std::string> comments;
    std::string text;
    size_t line;
};

bool ReadOverlay(KIND kind, const std::string& path, const std::vector<LINE>& base, std::vector<ENTRY>* entries,
                 FAULT* fault) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        *fault = {path, 0, "cannot be read"};
        return false;
    }
    const std::vector<LINE> lines = SplitLines(bytes);
    size_t first = 0;
    if (kind == TABLE) {
        if (lines.empty() || base.empty() || lines[0].text != base[0].text) {
            *fault = {path, 1, "its header is not the base table's; a table of another layout replaces the base "
                               "whole: name the table alone in removed.txt"};
            return false;
        }
        first = 1;
    }
    std::vector<std::string> comments;
    std::set<std::string> seen;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (kind == SCHEMA && IsBlankOrComment(text)) {
            if (Trimmed(text).empty()) comments.clear();
            else comments.push_back(Trimmed(text));
            continue;
        }
        std::string key;
        if (!KeyOf(kind, text, &key)) {
            *fault = {path, i + 1, kind == TABLE ? "not a row with a rule id" : "not a key<TAB>value line"};
            return false;
        }
        if (key.empty()) {
            if (kind == SCHEMA) {
                *fault = {path, i + 1, "not a field line"};
                return false;
            }
            continue;
        }
        if (!seen.insert(key).second) {
            *fault = {path, i + 1, key + " is given twice"};
            return false;
        }
        entries->push_back({key, comments, Trimmed(text), i + 1});
        if (kind != SCHEMA) entries->back().text = text;
        comments.clear();
    }
    return true;
}

// The base's line of each key; a key given twice in the base is refused (the overlay could not tell which).
bool IndexBase(KIND kind, const std::string& path, const std::vector<LINE>& base, std::map<std::string, size_t>* at,
               FAULT* fault) {
    for (size_t i = kind == TABLE ? 1 : 0; i < base.size(); ++i) {
        std::string key;
        if (!KeyOf(kind, base[i].text, &key)) {
            *fault = {path, i + 1, "the base line has no key"};
            return false;
        }
        if (key.empty()) continue;
        if (!at->emplace(key, i).second) {
            *fault = {path, i + 1, key + " is given twice in the base"};
            return false;
        }
    }
    return true;
}

// Marks the lines a removed field takes with it: the field's line, every line indented deeper below it, and
// the comment lines at its own indentation right above it.
void MarkSchemaRemoval(const std::vector<LINE>& base, size_t at, std::vector<bool>* removed) {
    const size_t indent = Indent(base[at].text);
    (*removed)[at] = true;
    for (size_t i = at + 1; i < base.size(); ++i) {
        if (Trimmed(base[i].text).empty()) continue;
        if (Indent(base[i].text) <= indent) break;
        (*removed)[i] = true;
    }
    for (size_t i = at; i-- > 0;) {
        const std::string trimmed = Trimmed(base[i].text);
        if (trimmed.empty() || trimmed[0] != '#' || Indent(base[i].text) != indent) break;
        (*removed)[i] = true;
    }
}

bool Apply(KIND kind, const std::string& basePath, const std::string& overlayDir, std::string* output, FAULT* fault) {
    std::string bytes;
    if (!ReadFile(basePath, &bytes)) {
        *fault = {basePath, 0, "cannot be read"};
        return false;
    }
    const std::string source = BaseName(basePath);
    const std::string removalsPath = overlayDir + "/" + REMOVALS_FILE;
    REMOVALS removals;
    if (!ReadRemovals(removalsPath, source, &removals, fault)) return false;
    if (removals.whole) {
        *fault = {removalsPath, 0, source + " is removed whole: the edition has no such source to make"};
        return false;
    }
    const std::string overlayPath = overlayDir + "/" + source;
    const bool hasOverlay = Exists(overlayPath);
    if (!hasOverlay && removals.keys.empty()) {
        *output = bytes;
        return true;
    }

    std::vector<LINE> base = SplitLines(bytes);
    std::map<std::string, size_t> at;
    if (!IndexBase(kind, basePath, base, &at, fault)) return false;
    std::vector<ENTRY> entries;
    if (hasOverlay && !ReadOverlay(kind, overlayPath, base, &entries, fault)) return false;

    std::vector<bool> removed(base.size(), false);
    for (const auto& [key, line] : removals.keys) {
        const auto found = at.find(key);
        if (found == at.end()) {
            *fault = {removalsPath, line, source + " has no " + key + " to remove"};
            return false;
        }
        if (kind == SCHEMA) MarkSchemaRemoval(base, found->second, &removed);
        else removed[found->second] = true;
    }

    const std::string lineEnd = LineEndOf(base);
    std::map<size_t, const ENTRY*> replacing;
    std::vector<const ENTRY*> added;
    for (const ENTRY& entry : entries) {
        const auto found = at.find(entry.key);
        if (found != at.end() && removed[found->second]) {
            *fault = {overlayPath, entry.line, entry.key + " is both removed and replaced"};
            return false;
        }
        if (found != at.end()) replacing[found->second] = &entry;
        else if (kind == SCHEMA) {
            *fault = {overlayPath, entry.line, "the base has no field " + entry.key + " to replace"};
            return false;
        } else added.push_back(&entry);
    }

    std::vector<LINE> lines;
    for (size_t i = 0; i < base.size(); ++i) {
        if (removed[i]) continue;
        const auto replaced = replacing.find(i);
        if (replaced == replacing.end()) {
            lines.push_back(base[i]);
            continue;
        }
        const std::string end = base[i].end.empty() ? lineEnd : base[i].end;
        if (kind == SCHEMA) {
            // The base's indentation keeps the line at its depth; the overlay's comments say why it differs.
            const std::string indent = base[i].text.substr(0, Indent(base[i].text));
            for (const std::string& comment : replaced->second->comments) lines.push_back({indent + comment, end});
            lines.push_back({indent + replaced->second->text, end});
        } else {
            lines.push_back({replaced->second->text, end});
        }
    }
    if (!added.empty() && !lines.empty() && lines.back().end.empty()) lines.back().end = lineEnd;
    for (const ENTRY* entry : added) lines.push_back({entry->text, lineEnd});
    *output = JoinLines(lines);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (argc != 5) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const std::map<std::string, KIND> kinds = {{"schema", SCHEMA}, {"index", INDEX}, {"table", TABLE}};
    const auto kind = kinds.find(argv[1]);
    if (kind == kinds.end()) {
        fprintf(stderr, "vude_overlay: unknown kind %s\n%s", argv[1], USAGE);
        return EXIT_USAGE;
    }
    std::string output;
    FAULT fault;
    // A refused overlay leaves no output behind: an older one would let the build go on with a stale source.
    if (!Apply(kind->second, argv[2], argv[3], &output, &fault)) {
        remove(argv[4]);
        if (fault.line > 0) fprintf(stderr, "%s:%zu: %s\n", fault.file.c_str(), fault.line, fault.what.c_str());
        else fprintf(stderr, "%s: %s\n", fault.file.c_str(), fault.what.c_str());
        return EXIT_REFUSED;
    }
    if (!WriteFile(argv[4], output)) {
        remove(argv[4]);
        fprintf(stderr, "vude_overlay: cannot write %s\n", argv[4]);
        return EXIT_REFUSED;
    }
    return EXIT_OK;
}
