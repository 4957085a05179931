// CViewAreaFormula: a layout program of 16-bit words in postfix order, as builders hand it to
// CViewAreaGraph::setFormula and as a network node keeps it. Each word is an operation code; the
// codes OP_CONST (operand: index into the network's constant pool) and OP_VAR (operand: node id) are
// followed by one operand word. Operands are popped in push order: for a, b the deeper one is a.
//
//   OP_CONST  k        -> pool[k]
//   OP_DIV    a b      -> a / b (no guard)
//   OP_DIV_OR a b c    -> c when |b| <= 1e-4, else a / b
//   OP_HALF   a        -> a * 0.5
//   OP_FLOOR  a        -> floor(a)
//   OP_MAX    a b      -> max(a, b)
//   OP_MAX_N  x1..xn n -> the largest of x1..xn (n rounded half away from zero); -1e20 when n
//                         rounds to 1 or more and every x is below; 0 for n = 0, a negative n
//                         or a NaN n (only n consumed)
//   OP_MIN    a b      -> min(a, b)
//   OP_CLAMP  a b c    -> min(c, max(b, a)): c wins when b > c
//   OP_SUB    a b      -> a - b
//   OP_MUL    a b      -> a * b
//   OP_ADD    a b      -> a + b
//   OP_ROUND  a        -> a rounded half away from zero
//   OP_VAR    id       -> the value of node id
// Any other code is skipped as a one-word operation. Arithmetic is in 32-bit floats.
//
// Small programs (up to 12 words) need no heap block.
#pragma once

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CViewAreaFormula {
public:
    enum Op : uint16_t {
        OP_CONST = 0,
        OP_DIV = 1,
        OP_DIV_OR = 2,
        OP_HALF = 3,
        OP_FLOOR = 4,
        OP_MAX = 5,
        OP_MAX_N = 6,
        OP_MIN = 7,
        OP_CLAMP = 8,
        OP_SUB = 9,
        OP_MUL = 10,
        OP_ADD = 11,
        OP_ROUND = 12,
        OP_VAR = 13,
    };
    static constexpr int kInlineWords = 12;

    int count() const { return m_words.count(); }
    bool isEmpty() const { return m_words.isEmpty(); }
    const uint16_t* words() const { return m_words.data(); }
    uint16_t word(int index) const { return m_words[index]; }

    // Appends one word (an operation code or an operand).
    void append(uint16_t word) { m_words.append(word); }
    // Appends OP_VAR and the node id.
    void appendVar(uint16_t node)
    {
        m_words.append(OP_VAR);
        m_words.append(node);
    }
    // Appends OP_CONST and the pool index.
    void appendConst(uint16_t poolIndex)
    {
        m_words.append(OP_CONST);
        m_words.append(poolIndex);
    }
    // Appends the words of another program.
    void appendFormula(const CViewAreaFormula& other)
    {
        for (int i = 0; i < other.count(); ++i)
            m_words.append(other.word(i));
    }
    // Becomes a copy of count words.
    void assign(const uint16_t* words, int count) { m_words.assign(words, count); }
    void assign(const CViewAreaFormula& other) { m_words.assign(other.words(), other.count()); }
    // No words, back in the inline room.
    void release() { m_words.release(); }

private:
    CInlineArray<uint16_t, kInlineWords> m_words;
};

} // namespace qor
