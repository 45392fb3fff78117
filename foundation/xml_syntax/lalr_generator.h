// A small LALR(1) table generator: turns a grammar held as data (terminals with their token numbers and
// productions written as symbol names) into shift/reduce/goto tables for a table-driven parser.
// Lookaheads are the full LALR(1) sets (no default reductions), so a state's actions name exactly the
// tokens that may follow at that point. It never resolves a conflict silently: conflicts are counted.
#pragma once

#include <cstdint>
#include <vector>

// A terminal of the grammar: the token number the lexer gives it and the name productions use for it.
struct GRAMMAR_TERMINAL {
    int16_t number;
    const char* name;
};

// left: a nonterminal's name; right: the symbol names of the right side separated by blanks ("" = empty).
struct GRAMMAR_PRODUCTION {
    const char* left;
    const char* right;
};

// Production 0 must be the accepting production, "start -> goal end-of-input", whose last symbol is the
// end-of-input terminal. At most 64 terminals.
struct GRAMMAR {
    const GRAMMAR_TERMINAL* terminals;
    uint16_t terminalCount;
    const GRAMMAR_PRODUCTION* productions;
    uint16_t productionCount;
    int16_t endOfInput;  // token number of the end-of-input terminal
};

enum LALR_ACTION_KIND : uint8_t {
    LalrError = 0,
    LalrShift = 1,   // value: the state to go to
    LalrReduce = 2,  // value: the production
};

struct LALR_ACTION {
    LALR_ACTION_KIND kind;
    uint16_t value;
};

class LALR_TABLE {
public:
    // Builds the tables; a grammar that names an unknown symbol or breaks the rules above is fatal
    // (the grammars are constant data of the library).
    explicit LALR_TABLE(const GRAMMAR& grammar);

    uint16_t StateCount() const { return stateCount; }
    uint16_t ProductionCount() const { return static_cast<uint16_t>(ruleLength.size()); }
    // Shift/reduce and reduce/reduce conflicts met; each is left with the first action found.
    int32_t ConflictCount() const { return conflicts; }
    // The state entered by shifting the end of input: reaching it accepts the input.
    uint16_t AcceptState() const { return acceptState; }

    // The terminal index of a token number, or -1 for a number the grammar does not know.
    int16_t TerminalIndex(int16_t token) const {
        const int32_t slot = token - minToken;
        return slot >= 0 && slot < static_cast<int32_t>(tokenToTerminal.size()) ? tokenToTerminal[slot] : -1;
    }
    LALR_ACTION Action(uint16_t state, int16_t terminal) const { return actions[state * terminalCount + terminal]; }
    // The state after reducing to the left side of production in state.
    uint16_t Goto(uint16_t state, uint16_t production) const {
        return gotos[state * nonterminalCount + ruleLeft[production]];
    }
    uint8_t RuleLength(uint16_t production) const { return ruleLength[production]; }
    // The nonterminal index of a production's left side, and the state after reducing to a nonterminal:
    // Goto in two steps, for a driver that keeps the first.
    uint16_t RuleLeft(uint16_t production) const { return ruleLeft[production]; }
    uint16_t GotoOn(uint16_t state, uint16_t nonterminal) const { return gotos[state * nonterminalCount + nonterminal]; }

    // The token numbers that have an action in state, in table order: those it reduces on by ascending
    // number with the end of input last, then those it shifts by descending number.
    void ExpectedTokens(uint16_t state, std::vector<int16_t>& out) const;

private:
    int16_t terminalCount = 0;
    int16_t nonterminalCount = 0;
    uint16_t stateCount = 0;
    uint16_t acceptState = 0;
    int32_t conflicts = 0;
    int16_t minToken = 0;
    int16_t endOfInput = 0;
    std::vector<int16_t> tokenToTerminal;
    std::vector<int16_t> terminalToken;
    std::vector<uint8_t> ruleLength;
    std::vector<uint16_t> ruleLeft;  // nonterminal index
    std::vector<LALR_ACTION> actions;
    std::vector<uint16_t> gotos;
};
