// LALR(1) tables from a grammar held as data: the LR(0) collection, then lookaheads propagated between the
// kernel items of the LR(0) states until nothing changes, which gives the same lookahead sets as merging
// the canonical LR(1) states of equal core.
#include "foundation/xml_syntax/lalr_generator.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "foundation/memory/fatal_error.h"

namespace {

using TERMINAL_SET = uint64_t;
// A TERMINAL_SET holds one bit per terminal in a uint64_t, so a grammar may have at most 64
// terminals.
constexpr int32_t MAX_TERMINALS = 64;

// An LR(0) item: a production and how many of its right-side symbols have been read.
struct ITEM {
    uint16_t production;
    uint16_t dot;
    // Ordered by production, then by dot, so kernels can be sorted, used as map keys and searched
    // with lower_bound.
    bool operator<(const ITEM& other) const {
        return production != other.production ? production < other.production : dot < other.dot;
    }
    bool operator==(const ITEM& other) const { return production == other.production && dot == other.dot; }
};

// An item of a state's closure with its lookahead set.
struct LOOKAHEAD_ITEM {
    ITEM item;
    TERMINAL_SET lookahead;
};

// The grammar with every symbol replaced by its index: terminals 0 .. terminals-1, nonterminals after them.
struct INDEXED_GRAMMAR {
    int32_t terminals = 0;
    int32_t nonterminals = 0;
    // right and left are indexed by production, in the grammar's order.
    std::vector<std::vector<int32_t>> right;
    std::vector<int32_t> left;
    std::vector<std::vector<uint16_t>> productionsOf;  // by nonterminal index
    std::vector<bool> nullable;                        // by nonterminal index
    std::vector<TERMINAL_SET> first;                   // by nonterminal index

    bool IsTerminal(int32_t symbol) const { return symbol < terminals; }
    int32_t Nonterminal(int32_t symbol) const { return symbol - terminals; }
};

// Names are separated by one or more spaces. Runs of spaces produce no empty names, and an empty
// text yields an empty right side.
std::vector<std::string> SplitNames(const char* text) {
    std::vector<std::string> names;
    std::string current;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!current.empty()) names.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return names;
}

void ComputeFirstSets(INDEXED_GRAMMAR& g) {
    g.nullable.assign(g.nonterminals, false);
    g.first.assign(g.nonterminals, 0);
    // Passes repeat until none changes a FIRST set or a nullable flag; sets only grow, so this
    // ends. Each right side is scanned up to its first terminal or first non-nullable nonterminal,
    // and an empty right side leaves allNullable true.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t p = 0; p < g.right.size(); ++p) {
            const int32_t a = g.Nonterminal(g.left[p]);
            TERMINAL_SET set = g.first[a];
            bool allNullable = true;
            for (int32_t symbol : g.right[p]) {
                if (g.IsTerminal(symbol)) {
                    set |= TERMINAL_SET{1} << symbol;
                    allNullable = false;
                    break;
                }
                set |= g.first[g.Nonterminal(symbol)];
                if (!g.nullable[g.Nonterminal(symbol)]) {
                    allNullable = false;
                    break;
                }
            }
            if (set != g.first[a] || (allNullable && !g.nullable[a])) changed = true;
            g.first[a] = set;
            if (allNullable) g.nullable[a] = true;
        }
    }
}

INDEXED_GRAMMAR IndexGrammar(const GRAMMAR& grammar) {
    if (grammar.terminalCount > MAX_TERMINALS) FatalError("Grammar has more than %d terminals", MAX_TERMINALS);
    if (grammar.productionCount == 0) FatalError("Grammar has no productions");
    INDEXED_GRAMMAR g;
    std::map<std::string, int32_t> symbols;
    // Terminals keep their position in grammar.terminals as their index.
    for (uint16_t t = 0; t < grammar.terminalCount; ++t) symbols[grammar.terminals[t].name] = t;
    g.terminals = grammar.terminalCount;
    for (uint16_t p = 0; p < grammar.productionCount; ++p) {
        auto found = symbols.find(grammar.productions[p].left);
        if (found == symbols.end()) {
            // Nonterminals are numbered in the order they first appear on a left side, starting
            // right after the terminals.
            found = symbols.emplace(grammar.productions[p].left, g.terminals + g.nonterminals++).first;
        } else if (g.IsTerminal(found->second)) {
            FatalError("Grammar: terminal %s on a left side", grammar.productions[p].left);
        }
        g.left.push_back(found->second);
    }
    g.productionsOf.resize(g.nonterminals);
    for (uint16_t p = 0; p < grammar.productionCount; ++p) {
        std::vector<int32_t> right;
        for (const std::string& name : SplitNames(grammar.productions[p].right)) {
            auto found = symbols.find(name);
            if (found == symbols.end()) FatalError("Grammar: unknown symbol %s", name.c_str());
            right.push_back(found->second);
        }
        g.right.push_back(right);
        g.productionsOf[g.Nonterminal(g.left[p])].push_back(p);
    }
    // Production 0 is the start. Its right side must end with the end-of-input terminal, so
    // reading that terminal completes it and acceptance needs no lookahead.
    const std::vector<int32_t>& accepting = g.right[0];
    if (accepting.empty() || !g.IsTerminal(accepting.back()) ||
        grammar.terminals[accepting.back()].number != grammar.endOfInput)
        FatalError("Grammar: production 0 must end with the end of input");
    ComputeFirstSets(g);
    return g;
}

// FIRST of right[from..], followed by lookahead when all of it can vanish.
TERMINAL_SET FirstOfRest(const INDEXED_GRAMMAR& g, const std::vector<int32_t>& right, size_t from,
                         TERMINAL_SET lookahead) {
    TERMINAL_SET set = 0;
    for (size_t i = from; i < right.size(); ++i) {
        // Example: for right side X b, with X nullable and FIRST(X) = {a}, from 0 gives {a, b},
        // from 1 gives {b}, and from 2 gives the passed lookahead.
        if (g.IsTerminal(right[i])) return set | (TERMINAL_SET{1} << right[i]);
        set |= g.first[g.Nonterminal(right[i])];
        if (!g.nullable[g.Nonterminal(right[i])]) return set;
    }
    return set | lookahead;
}

// The closure of a kernel; with lookaheads given, each item carries its LR(1) lookahead set.
std::vector<LOOKAHEAD_ITEM> Closure(const INDEXED_GRAMMAR& g, const std::vector<ITEM>& kernel,
                                    const std::vector<TERMINAL_SET>& kernelLookaheads) {
    std::vector<LOOKAHEAD_ITEM> items;
    std::map<ITEM, size_t> where;
    std::vector<size_t> work;
    // Each kernel item starts with its given lookahead, or with an empty set when none are given,
    // which makes this a plain LR(0) closure.
    for (size_t k = 0; k < kernel.size(); ++k) {
        where[kernel[k]] = items.size();
        work.push_back(items.size());
        items.push_back({kernel[k], kernelLookaheads.empty() ? 0 : kernelLookaheads[k]});
    }
    while (!work.empty()) {
        const size_t i = work.back();
        work.pop_back();
        const ITEM item = items[i].item;
        const std::vector<int32_t>& right = g.right[item.production];
        if (item.dot >= right.size() || g.IsTerminal(right[item.dot])) continue;
        // Items added for the nonterminal after the dot get FIRST of what follows it, plus this
        // item's own lookahead when all of that can vanish.
        const TERMINAL_SET follow = FirstOfRest(g, right, item.dot + 1u, items[i].lookahead);
        for (uint16_t q : g.productionsOf[g.Nonterminal(right[item.dot])]) {
            const ITEM start{q, 0};
            auto found = where.find(start);
            if (found == where.end()) {
                where[start] = items.size();
                work.push_back(items.size());
                items.push_back({start, follow});
            } else if ((items[found->second].lookahead | follow) != items[found->second].lookahead) {
                items[found->second].lookahead |= follow;
                work.push_back(found->second);
            }
        }
    }
    return items;
}

struct LR0_AUTOMATON {
    std::vector<std::vector<ITEM>> kernels;   // sorted
    std::vector<std::vector<int32_t>> next;  // by state and symbol; -1 none
};

LR0_AUTOMATON BuildLr0(const INDEXED_GRAMMAR& g) {
    LR0_AUTOMATON a;
    std::map<std::vector<ITEM>, int32_t> known;
    // State 0's kernel is production 0 with nothing read.
    a.kernels.push_back({ITEM{0, 0}});
    known[a.kernels[0]] = 0;
    const int32_t symbols = g.terminals + g.nonterminals;
    for (size_t state = 0; state < a.kernels.size(); ++state) {
        a.next.emplace_back(symbols, -1);
        // Successor kernels by symbol, in the order the symbols first appear in the closure.
        std::vector<int32_t> order;
        std::map<int32_t, std::vector<ITEM>> successors;
        for (const LOOKAHEAD_ITEM& entry : Closure(g, a.kernels[state], {})) {
            const std::vector<int32_t>& right = g.right[entry.item.production];
            if (entry.item.dot >= right.size()) continue;
            const int32_t symbol = right[entry.item.dot];
            // order records each symbol the first time it is met, so new states are numbered in
            // closure order, not by symbol index.
            if (successors.find(symbol) == successors.end()) order.push_back(symbol);
            successors[symbol].push_back(ITEM{entry.item.production, static_cast<uint16_t>(entry.item.dot + 1)});
        }
        for (int32_t symbol : order) {
            std::vector<ITEM> kernel = successors[symbol];
            // Sorting gives one key per set of items, so the same kernel reached from two states
            // becomes one state.
            std::sort(kernel.begin(), kernel.end());
            auto found = known.find(kernel);
            if (found == known.end()) {
                found = known.emplace(kernel, static_cast<int32_t>(a.kernels.size())).first;
                a.kernels.push_back(kernel);
            }
            a.next[state][symbol] = found->second;
        }
    }
    return a;
}

// Propagates lookaheads from every closure item to the kernel item it becomes after its symbol is read,
// until a whole pass changes nothing.
std::vector<std::vector<TERMINAL_SET>> PropagateLookaheads(const INDEXED_GRAMMAR& g, const LR0_AUTOMATON& a) {
    std::vector<std::vector<TERMINAL_SET>> lookaheads;
    // Every kernel item starts with an empty set, state 0's included: production 0 ends with end
    // of input, and completing it sets the accepting state instead of needing a lookahead.
    for (const std::vector<ITEM>& kernel : a.kernels) lookaheads.emplace_back(kernel.size(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t state = 0; state < a.kernels.size(); ++state) {
            for (const LOOKAHEAD_ITEM& entry : Closure(g, a.kernels[state], lookaheads[state])) {
                const std::vector<int32_t>& right = g.right[entry.item.production];
                if (entry.item.dot >= right.size()) continue;
                // A symbol after the dot always has a transition, since BuildLr0 made one for
                // every such item of this closure.
                const int32_t target = a.next[state][right[entry.item.dot]];
                const std::vector<ITEM>& kernel = a.kernels[target];
                const ITEM moved{entry.item.production, static_cast<uint16_t>(entry.item.dot + 1)};
                // The target's kernel was built by BuildLr0 from exactly such moved items and
                // sorted, so lower_bound finds this one.
                const size_t k = std::lower_bound(kernel.begin(), kernel.end(), moved) - kernel.begin();
                TERMINAL_SET& set = lookaheads[target][k];
                if ((set | entry.lookahead) != set) {
                    set |= entry.lookahead;
                    changed = true;
                }
            }
        }
    }
    return lookaheads;
}

}  // namespace

LALR_TABLE::LALR_TABLE(const GRAMMAR& grammar) {
    const INDEXED_GRAMMAR g = IndexGrammar(grammar);
    const LR0_AUTOMATON a = BuildLr0(g);
    const std::vector<std::vector<TERMINAL_SET>> lookaheads = PropagateLookaheads(g, a);

    terminalCount = static_cast<int16_t>(g.terminals);
    nonterminalCount = static_cast<int16_t>(g.nonterminals);
    stateCount = static_cast<uint16_t>(a.kernels.size());
    endOfInput = grammar.endOfInput;
    // Token numbers may be sparse, so tokenToTerminal is a dense table from minToken to maxToken,
    // with -1 where no terminal has that number.
    int16_t maxToken = grammar.terminals[0].number;
    minToken = maxToken;
    for (uint16_t t = 0; t < grammar.terminalCount; ++t) {
        terminalToken.push_back(grammar.terminals[t].number);
        minToken = std::min(minToken, grammar.terminals[t].number);
        maxToken = std::max(maxToken, grammar.terminals[t].number);
    }
    tokenToTerminal.assign(maxToken - minToken + 1, -1);
    for (int16_t t = 0; t < terminalCount; ++t) tokenToTerminal[terminalToken[t] - minToken] = t;
    for (size_t p = 0; p < g.right.size(); ++p) {
        ruleLength.push_back(static_cast<uint8_t>(g.right[p].size()));
        ruleLeft.push_back(static_cast<uint16_t>(g.Nonterminal(g.left[p])));
    }

    // Every action starts as an error. Shifts are written first, and reductions then fill only
    // entries that are still errors.
    actions.assign(static_cast<size_t>(stateCount) * terminalCount, LALR_ACTION{LalrError, 0});
    gotos.assign(static_cast<size_t>(stateCount) * nonterminalCount, 0);
    for (uint16_t state = 0; state < stateCount; ++state) {
        for (int32_t symbol = 0; symbol < g.terminals + g.nonterminals; ++symbol) {
            const int32_t target = a.next[state][symbol];
            if (target < 0) continue;
            if (g.IsTerminal(symbol)) {
                actions[state * terminalCount + symbol] = {LalrShift, static_cast<uint16_t>(target)};
            } else {
                gotos[state * nonterminalCount + g.Nonterminal(symbol)] = static_cast<uint16_t>(target);
            }
        }
        for (const LOOKAHEAD_ITEM& entry : Closure(g, a.kernels[state], lookaheads[state])) {
            if (entry.item.dot < g.right[entry.item.production].size()) continue;
            // Completing production 0 marks the accepting state instead of adding reductions.
            if (entry.item.production == 0) {
                acceptState = state;
                continue;
            }
            for (int16_t t = 0; t < terminalCount; ++t) {
                if ((entry.lookahead >> t & 1) == 0) continue;
                LALR_ACTION& action = actions[state * terminalCount + t];
                // On a conflict, the action already written stays and the conflict is counted. A
                // shift therefore always beats a reduction, and between reductions the one met
                // first in the closure wins.
                if (action.kind != LalrError) {
                    ++conflicts;
                    continue;
                }
                action = {LalrReduce, entry.item.production};
            }
        }
    }
}

void LALR_TABLE::ExpectedTokens(uint16_t state, std::vector<int16_t>& out) const {
    std::vector<int16_t> reduces;
    std::vector<int16_t> shifts;
    for (int16_t t = 0; t < terminalCount; ++t) {
        const LALR_ACTION action = Action(state, t);
        if (action.kind == LalrReduce) reduces.push_back(terminalToken[t]);
        if (action.kind == LalrShift) shifts.push_back(terminalToken[t]);
    }
    const int16_t end = endOfInput;
    // Reduce tokens are sorted by ascending number with end of input moved last, then shift tokens
    // follow in descending number; out is replaced, not appended to.
    std::sort(reduces.begin(), reduces.end(), [end](int16_t x, int16_t y) {
        // When either token is end of input, x comes first only when y is end and x is not, so end
        // sorts after every other token.
        if (x == end || y == end) return y == end && x != end;
        return x < y;
    });
    std::sort(shifts.begin(), shifts.end(), [](int16_t x, int16_t y) { return x > y; });
    out = reduces;
    out.insert(out.end(), shifts.begin(), shifts.end());
}
