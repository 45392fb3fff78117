// A small lexer generator: token rules written as patterns (held as data) become one DFA per lexer mode,
// scanned byte by byte with the longest match; on equal length the earlier rule of a mode wins, which is
// how keywords listed before a name pattern take precedence over it.
//
// Pattern syntax: literal bytes; "\" escapes the next byte ("\n" and "\t" are LF and TAB); "[...]" a byte
// class with ranges and a leading "^" for the complement; "(...)" groups; "|" alternatives; postfix "+",
// "*" and "?".
#pragma once

#include <cstdint>
#include <vector>

// What recognising a token does to the mode stack, and whether the token reaches the parser.
enum LEXER_EFFECT : uint8_t {
    LexerKeep = 0,  // the token is passed on, the mode stays
    LexerPush = 1,  // passed on; the current mode is saved and pushMode becomes the current one
    LexerPop = 2,   // passed on; the saved mode comes back
    LexerDrop = 3,  // matched and thrown away
};

struct LEXER_RULE {
    uint8_t mode;
    const char* pattern;
    int16_t token;
    LEXER_EFFECT effect;
    uint8_t pushMode;
};

// What a match ending in a state gives, gathered for a scanner's use of its rule.
struct LEXER_MATCH {
    int16_t token;
    LEXER_EFFECT effect;
    uint8_t pushMode;
    uint8_t lineEnd;  // as LineEndStates
};

class LEXER_TABLE {
public:
    static constexpr int16_t DEAD = -1;

    // A malformed pattern or a rule that can match the empty text is fatal (rules are constant data).
    LEXER_TABLE(const LEXER_RULE* rules, uint16_t ruleCount, uint8_t modeCount);

    uint8_t ModeCount() const { return static_cast<uint8_t>(startStates.size()); }
    uint16_t StateCount() const { return static_cast<uint16_t>(acceptRules.size()); }
    int16_t StartState(uint8_t mode) const { return startStates[mode]; }
    // Rows of 256 entries, one per state: the next state for a byte, or DEAD.
    const int16_t* Transitions() const { return transitions.data(); }
    // The transitions as a scanner's inner loop wants them: at a state's row (its number times 256) plus a
    // byte, the row of the next state, plus 1 when that state ends a match; -1 for none.
    const int32_t* ScanRows() const { return scanRows.data(); }
    // By state: the rule a match ending there recognises, or -1.
    const int16_t* AcceptRules() const { return acceptRules.data(); }
    // By state: 1 when some match that ends there may hold an LF byte, so that a scanner counting lines
    // need look into a token only when it ends in such a state.
    const uint8_t* LineEndStates() const { return lineEndStates.data(); }
    const LEXER_RULE& Rule(int16_t index) const { return rules[index]; }
    // By state, for the states that end a match (others hold zeros).
    const LEXER_MATCH* Matches() const { return matches.data(); }
    // The most bytes a scan can read past its last match before it dies or matches again: what a scanner
    // must keep to fall back to that match. -1 when a loop of states that match nothing follows a match,
    // so that no bound holds.
    int32_t LongestTailAfterMatch() const;

private:
    std::vector<LEXER_RULE> rules;
    std::vector<int16_t> startStates;
    std::vector<int16_t> transitions;
    std::vector<int32_t> scanRows;
    std::vector<int16_t> acceptRules;
    std::vector<uint8_t> lineEndStates;
    std::vector<LEXER_MATCH> matches;
};
