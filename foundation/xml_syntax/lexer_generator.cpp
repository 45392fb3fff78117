// Lexer tables from token patterns: each pattern becomes a Thompson NFA, the rules of one mode are joined
// under one start node, and the subset construction turns them into a DFA whose accepting states name the
// earliest rule they complete.
#include "foundation/xml_syntax/lexer_generator.h"

#include <algorithm>
#include <map>

#include "foundation/memory/fatal_error.h"

namespace {

// A set of all 256 byte values as four 64-bit words: byte b is bit b & 63 of word b >> 6, so 'A'
// (65) is bit 1 of word 1.
struct BYTE_SET {
    uint64_t words[4] = {0, 0, 0, 0};
    void Add(uint8_t b) { words[b >> 6] |= uint64_t{1} << (b & 63); }
    bool Has(uint8_t b) const { return (words[b >> 6] >> (b & 63) & 1) != 0; }
    void Complement() {
        for (uint64_t& w : words) w = ~w;
    }
};

// Each node has at most one byte edge, taken on any byte of chars, plus any number of epsilon
// edges; acceptRule is set only on the exit node of a rule's pattern.
struct NFA_NODE {
    BYTE_SET chars;
    int32_t charTarget = -1;  // where a byte of chars leads
    std::vector<int32_t> epsilon;
    int16_t acceptRule = -1;
};

// A piece of NFA with one entry and one exit; the exit has no byte edge yet.
struct FRAGMENT {
    int32_t start;
    int32_t end;
};

// Recursive descent over one pattern, adding its nodes to the shared node list.
class PATTERN_PARSER {
public:
    // p is the parse cursor; pattern is kept whole only for the failure message.
    PATTERN_PARSER(std::vector<NFA_NODE>& nodes, const char* pattern) : nodes(nodes), pattern(pattern), p(pattern) {}

    // An unmatched ")" stops Concatenation and Alternation early and is caught here as leftover
    // text.
    FRAGMENT Parse() {
        FRAGMENT whole = Alternation();
        if (*p != '\0') Fail();
        return whole;
    }

private:
    int32_t NewNode() {
        nodes.emplace_back();
        return static_cast<int32_t>(nodes.size() - 1);
    }
    void Link(int32_t from, int32_t to) { nodes[from].epsilon.push_back(to); }
    [[noreturn]] void Fail() { FatalError("Bad lexer pattern %s", pattern); }

    // A single branch is returned as it is; two or more get a fresh entry and exit joined to every
    // branch by epsilon edges.
    FRAGMENT Alternation() {
        FRAGMENT first = Concatenation();
        if (*p != '|') return first;
        const FRAGMENT joined{NewNode(), NewNode()};
        Link(joined.start, first.start);
        Link(first.end, joined.end);
        while (*p == '|') {
            ++p;
            const FRAGMENT next = Concatenation();
            Link(joined.start, next.start);
            Link(next.end, joined.end);
        }
        return joined;
    }

    // Starts with an empty node, so an empty branch such as the right side of "a|" or "()" gives a
    // fragment whose start is its end.
    FRAGMENT Concatenation() {
        const int32_t start = NewNode();
        FRAGMENT whole{start, start};
        while (*p != '\0' && *p != '|' && *p != ')') {
            const FRAGMENT next = Repetition();
            Link(whole.end, next.start);
            whole.end = next.end;
        }
        return whole;
    }

    // Each operator wraps the fragment in a new entry and exit: "*" both skips and repeats, "+"
    // only repeats, "?" only skips. Stacked operators such as "a+?" wrap again each time.
    FRAGMENT Repetition() {
        FRAGMENT inner = Atom();
        while (*p == '+' || *p == '*' || *p == '?') {
            const char op = *p++;
            const FRAGMENT outer{NewNode(), NewNode()};
            Link(outer.start, inner.start);
            Link(inner.end, outer.end);
            if (op != '+') Link(outer.start, outer.end);  // may be skipped
            if (op != '?') Link(inner.end, inner.start);  // may repeat
            inner = outer;
        }
        return inner;
    }

    // Only "n" and "t" are translated; any other escaped byte stands for itself, so "\[" is "[". A
    // backslash at the end of the pattern fails.
    uint8_t EscapedByte() {
        if (*p == '\0') Fail();
        const char c = *p++;
        return static_cast<uint8_t>(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    }

    // Concatenation only calls this when *p is not the end, "|" or ")", so a byte is always there.
    // A quantifier with nothing before it fails.
    FRAGMENT Atom() {
        if (*p == '(') {
            ++p;
            const FRAGMENT inner = Alternation();
            if (*p++ != ')') Fail();
            return inner;
        }
        BYTE_SET set;
        if (*p == '[') {
            ++p;
            set = ClassBody();
        } else if (*p == '\\') {
            ++p;
            set.Add(EscapedByte());
        } else if (*p == '+' || *p == '*' || *p == '?') {
            Fail();
        } else {
            set.Add(static_cast<uint8_t>(*p++));
        }
        // A byte atom is two nodes, with the byte edge from the first to the second.
        const FRAGMENT piece{NewNode(), NewNode()};
        nodes[piece.start].chars = set;
        nodes[piece.start].charTarget = piece.end;
        return piece;
    }

    // After "[": bytes and ranges up to "]".
    BYTE_SET ClassBody() {
        // "-" is a range only between two bytes, so "[a-]" holds "a" and "-". A range with low
        // above high adds nothing. "[]" is empty and "[^]" is every byte.
        BYTE_SET set;
        const bool complement = *p == '^';
        if (complement) ++p;
        while (*p != ']') {
            if (*p == '\0') Fail();
            const uint8_t low = *p == '\\' ? (++p, EscapedByte()) : static_cast<uint8_t>(*p++);
            uint8_t high = low;
            if (*p == '-' && p[1] != ']' && p[1] != '\0') {
                ++p;
                high = *p == '\\' ? (++p, EscapedByte()) : static_cast<uint8_t>(*p++);
            }
            // b is 32-bit so that a range ending at 255 still stops.
            for (int32_t b = low; b <= high; ++b) set.Add(static_cast<uint8_t>(b));
        }
        ++p;
        if (complement) set.Complement();
        return set;
    }

    std::vector<NFA_NODE>& nodes;
    const char* pattern;
    const char* p;
};

using NODE_SET = std::vector<int32_t>;  // sorted

// The set grows while it is walked by index, so nodes reached late are expanded too. The result is
// sorted so that equal closures compare equal as map keys.
NODE_SET EpsilonClosure(const std::vector<NFA_NODE>& nodes, NODE_SET set) {
    std::vector<bool> seen(nodes.size(), false);
    for (int32_t n : set) seen[n] = true;
    for (size_t i = 0; i < set.size(); ++i) {
        for (int32_t next : nodes[set[i]].epsilon) {
            if (!seen[next]) {
                seen[next] = true;
                set.push_back(next);
            }
        }
    }
    std::sort(set.begin(), set.end());
    return set;
}

}  // namespace

// One bare start node per mode comes first, so mode m's start node is node m. Each rule's fragment
// hangs off its mode's start node by an epsilon edge.
LEXER_TABLE::LEXER_TABLE(const LEXER_RULE* ruleList, uint16_t ruleCount, uint8_t modeCount)
    : rules(ruleList, ruleList + ruleCount) {
    std::vector<NFA_NODE> nodes;
    std::vector<int32_t> modeStart;
    for (uint8_t mode = 0; mode < modeCount; ++mode) {
        modeStart.push_back(static_cast<int32_t>(nodes.size()));
        nodes.emplace_back();
    }
    for (uint16_t r = 0; r < ruleCount; ++r) {
        if (ruleList[r].mode >= modeCount) FatalError("Lexer rule %s in an unknown mode", ruleList[r].pattern);
        const FRAGMENT piece = PATTERN_PARSER(nodes, ruleList[r].pattern).Parse();
        nodes[piece.end].acceptRule = static_cast<int16_t>(r);
        nodes[modeStart[ruleList[r].mode]].epsilon.push_back(piece.start);
        // A rule's exit reachable from its entry by epsilon edges alone, as in "a*", would match
        // the empty text.
        const NODE_SET first = EpsilonClosure(nodes, {piece.start});
        if (std::binary_search(first.begin(), first.end(), piece.end))
            FatalError("Lexer pattern %s matches the empty text", ruleList[r].pattern);
    }

    // Subset construction: known maps a node set to its state number, and pending is both the list
    // of sets by number and the work queue. States are expanded in number order, so state s's row
    // begins at s * 256 in transitions.
    std::map<NODE_SET, int16_t> known;
    std::vector<NODE_SET> pending;
    auto stateOf = [&](const NODE_SET& set) {
        auto found = known.find(set);
        if (found != known.end()) return found->second;
        // Keeps state numbers within int16_t.
        if (pending.size() >= 32767) FatalError("Lexer table too large");
        const int16_t id = static_cast<int16_t>(pending.size());
        known.emplace(set, id);
        pending.push_back(set);
        return id;
    };
    // The start closures are distinct because each holds its own mode's start node, so mode m
    // starts in state m.
    for (uint8_t mode = 0; mode < modeCount; ++mode)
        startStates.push_back(stateOf(EpsilonClosure(nodes, {modeStart[mode]})));
    for (size_t state = 0; state < pending.size(); ++state) {
        const NODE_SET set = pending[state];
        // The lowest rule number among the set's accepting nodes wins, which gives earlier rules
        // their precedence.
        int16_t accept = -1;
        for (int32_t n : set) {
            const int16_t rule = nodes[n].acceptRule;
            if (rule >= 0 && (accept < 0 || rule < accept)) accept = rule;
        }
        acceptRules.push_back(accept);
        for (int32_t b = 0; b < 256; ++b) {
            NODE_SET moved;
            for (int32_t n : set) {
                if (nodes[n].charTarget >= 0 && nodes[n].chars.Has(static_cast<uint8_t>(b)))
                    moved.push_back(nodes[n].charTarget);
            }
            transitions.push_back(moved.empty() ? DEAD : stateOf(EpsilonClosure(nodes, moved)));
        }
    }

    scanRows.resize(transitions.size());
    for (size_t i = 0; i < transitions.size(); ++i) {
        const int16_t next = transitions[i];
        // Row offsets are multiples of 256, which leaves bit 0 free for the accepting flag: an
        // accepting next state 3 is stored as 769.
        scanRows[i] = next == DEAD ? -1 : next * 256 + (acceptRules[next] >= 0 ? 1 : 0);
    }

    // Every state entered on an LF, and every state reachable from one of them.
    lineEndStates.assign(acceptRules.size(), 0);
    // Seeded with every state entered on an LF, then flooded over all byte edges.
    std::vector<int16_t> reached;
    for (size_t state = 0; state < acceptRules.size(); ++state) {
        const int16_t next = transitions[state * 256 + '\n'];
        if (next != DEAD && lineEndStates[next] == 0) {
            lineEndStates[next] = 1;
            reached.push_back(next);
        }
    }
    while (!reached.empty()) {
        const int16_t state = reached.back();
        reached.pop_back();
        for (int32_t b = 0; b < 256; ++b) {
            const int16_t next = transitions[static_cast<size_t>(state) * 256 + static_cast<size_t>(b)];
            if (next != DEAD && lineEndStates[next] == 0) {
                lineEndStates[next] = 1;
                reached.push_back(next);
            }
        }
    }

    // States that end no match keep the zero entry.
    matches.assign(acceptRules.size(), LEXER_MATCH{0, LexerKeep, 0, 0});
    for (size_t state = 0; state < acceptRules.size(); ++state) {
        if (acceptRules[state] < 0) continue;
        const LEXER_RULE& rule = rules[static_cast<size_t>(acceptRules[state])];
        matches[state] = {rule.token, rule.effect, rule.pushMode, lineEndStates[state]};
    }
}

// The result counts non-matching states on the longest path, which equals the bytes read past the
// match. Example: accepting state A reads one byte into non-matching B, and every edge of B is
// DEAD; tail(B) is 0 + 1 = 1 byte.
int32_t LEXER_TABLE::LongestTailAfterMatch() const {
    // Longest path through states that match nothing, by depth-first search; a state met again while it is
    // still on the path closes a loop.
    const size_t count = acceptRules.size();
    // UNKNOWN marks a state not yet visited and ON_PATH a state still being searched. UNBOUNDED is
    // the public -1 result.
    constexpr int32_t UNKNOWN = -2, ON_PATH = -3, UNBOUNDED = -1;
    std::vector<int32_t> longest(count, UNKNOWN);
    // The lambda takes itself as a parameter so it can recurse; each result is memoized in
    // longest.
    auto tail = [&](auto& self, int16_t state) -> int32_t {
        if (longest[state] == ON_PATH) return UNBOUNDED;
        if (longest[state] != UNKNOWN) return longest[state];
        longest[state] = ON_PATH;
        int32_t most = 0;
        // Once a loop is found, the rest of the bytes need not be searched.
        for (int32_t b = 0; b < 256 && most != UNBOUNDED; ++b) {
            const int16_t next = transitions[static_cast<size_t>(state) * 256 + static_cast<size_t>(b)];
            // Paths stop at a DEAD edge or at a state that matches, since a new match ends the
            // tail.
            if (next == DEAD || acceptRules[next] >= 0) continue;
            const int32_t further = self(self, next);
            most = further == UNBOUNDED ? UNBOUNDED : std::max(most, further);
        }
        longest[state] = most == UNBOUNDED ? UNBOUNDED : most + 1;
        return longest[state];
    };
    int32_t result = 0;
    // Tails start only at the edges that leave an accepting state into a non-matching one.
    for (size_t state = 0; state < count; ++state) {
        if (acceptRules[state] < 0) continue;
        for (int32_t b = 0; b < 256; ++b) {
            const int16_t next = transitions[state * 256 + static_cast<size_t>(b)];
            if (next == DEAD || acceptRules[next] >= 0) continue;
            const int32_t run = tail(tail, next);
            if (run == UNBOUNDED) return UNBOUNDED;
            result = std::max(result, run);
        }
    }
    return result;
}
