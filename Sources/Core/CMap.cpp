/*
 * Keeps a red-black tree balanced by changing links and colours alone, without looking at a key:
 * the caller has already chosen the parent and side for a new node. Insertion attaches the node
 * first and repairs afterwards, climbing from the node towards the root; removal splices a node
 * out, repairs from the child that took its place, and only then fills the gap left by the erased
 * node. Both repairs rest on rotations, which share one routine for hooking a subtree to its
 * parent or the root. No step allocates or frees a node.
 */
#include "CMap.h"

namespace qor {

namespace {
constexpr int32_t kBlack = 0;
// CMapBase::isRedNode tests against a literal 1, so the two must change together.
constexpr int32_t kRed = 1;
} // namespace

CMapBase::CMapBase() : m_root(&m_sentinel)
{
    m_sentinel.m_left = &m_sentinel;
    m_sentinel.m_right = &m_sentinel;
    m_sentinel.m_parent = nullptr;
    m_sentinel.m_colour = kBlack;
}

void CMapBase::resetEmpty()
{
    m_root = &m_sentinel;
    m_sentinel.m_parent = nullptr;
    m_count = 0;
}

CMapNodeBase* CMapBase::leftmost() const
{
    const CMapNodeBase* node = m_root;
    if (node == &m_sentinel)
        return nullptr;
    while (node->m_left != &m_sentinel)
        node = node->m_left;
    return const_cast<CMapNodeBase*>(node);
}

// With a right subtree the answer is its leftmost node; otherwise it is the first ancestor reached
// from a left child. With 2 above 1 and 3, the climb from 1 stops at 2, while 3 climbs past 2 to
// the root's null parent and yields null.
CMapNodeBase* CMapBase::successor(const CMapNodeBase* node) const
{
    if (node->m_right != &m_sentinel) {
        node = node->m_right;
        while (node->m_left != &m_sentinel)
            node = node->m_left;
        return const_cast<CMapNodeBase*>(node);
    }
    const CMapNodeBase* parent = node->m_parent;
    while (parent != nullptr && node == parent->m_right) {
        node = parent;
        parent = parent->m_parent;
    }
    return const_cast<CMapNodeBase*>(parent);
}

// Puts replacement where old hangs (in old's parent, or as the root), and gives it old's parent.
// replacement may be the sentinel: its parent link then serves the erase rebalancing as scratch.
void CMapBase::replaceInParent(CMapNodeBase* old, CMapNodeBase* replacement)
{
    CMapNodeBase* parent = old->m_parent;
    replacement->m_parent = parent;
    if (parent == nullptr)
        m_root = replacement;
    else if (old == parent->m_left)
        parent->m_left = replacement;
    else
        parent->m_right = replacement;
}

// Rotations never write the sentinel's parent link, and keep the root's parent null.
void CMapBase::rotateLeft(CMapNodeBase* x)
{
    CMapNodeBase* y = x->m_right;
    x->m_right = y->m_left;
    if (y->m_left != &m_sentinel)
        y->m_left->m_parent = x;
    // Must precede the write to x's parent link below, because it reads that link to find where x
    // hung.
    replaceInParent(x, y);
    y->m_left = x;
    x->m_parent = y;
}

void CMapBase::rotateRight(CMapNodeBase* x)
{
    CMapNodeBase* y = x->m_left;
    x->m_left = y->m_right;
    if (y->m_right != &m_sentinel)
        y->m_right->m_parent = x;
    replaceInParent(x, y);
    y->m_right = x;
    x->m_parent = y;
}

void CMapBase::linkNewNode(CMapNodeBase* node, CMapNodeBase* parent, bool asRightChild)
{
    node->m_left = &m_sentinel;
    node->m_right = &m_sentinel;
    node->m_parent = parent;
    // A red node adds no black to its path, so a red parent is the one rule left to repair.
    node->m_colour = kRed;
    if (parent == nullptr)
        m_root = node;
    else if (asRightChild)
        parent->m_right = node;
    else
        parent->m_left = node;
    rebalanceAfterInsert(node);
    // Recolouring can leave the root red: adding 1 to black 10 with red children 5 and 15 blackens
    // 5 and 15 and reddens 10.
    m_root->m_colour = kBlack;
    ++m_count;
}

void CMapBase::rebalanceAfterInsert(CMapNodeBase* z)
{
    // A red parent is never the root, so the grandparent exists.
    while (z != m_root && z->m_parent->m_colour == kRed) {
        CMapNodeBase* parent = z->m_parent;
        CMapNodeBase* grand = parent->m_parent;
        if (parent == grand->m_left) {
            CMapNodeBase* uncle = grand->m_right;
            if (uncle->m_colour == kRed) {
                parent->m_colour = kBlack;
                uncle->m_colour = kBlack;
                grand->m_colour = kRed;
                z = grand;
                continue;
            }
            // An inner child is first turned into an outer one. With 10 above 5 and new node 7
            // right of 5, rotating 5 gives 10, 7, 5 with z at 5; then 7 turns black, 10 red, and
            // rotating 10 leaves 7 above both. The local parent is stale after the first rotation,
            // hence the fresh reads through z.
            if (z == parent->m_right) {
                z = parent;
                rotateLeft(z);
            }
            z->m_parent->m_colour = kBlack;
            z->m_parent->m_parent->m_colour = kRed;
            rotateRight(z->m_parent->m_parent);
        } else {
            CMapNodeBase* uncle = grand->m_left;
            if (uncle->m_colour == kRed) {
                parent->m_colour = kBlack;
                uncle->m_colour = kBlack;
                grand->m_colour = kRed;
                z = grand;
                continue;
            }
            if (z == parent->m_left) {
                z = parent;
                rotateRight(z);
            }
            z->m_parent->m_colour = kBlack;
            z->m_parent->m_parent->m_colour = kRed;
            rotateLeft(z->m_parent->m_parent);
        }
    }
}

void CMapBase::unlinkNode(CMapNodeBase* z)
{
    CMapNodeBase* y = z;
    if (z->m_left != &m_sentinel && z->m_right != &m_sentinel) {
        y = z->m_right;
        while (y->m_left != &m_sentinel)
            y = y->m_left;
    }
    // y has at most one child here: either z lacked one, or y is a successor with no left child.
    CMapNodeBase* x = y->m_left != &m_sentinel ? y->m_left : y->m_right;
    replaceInParent(y, x);
    // Removing a red y changes no black count; a black y leaves the paths through x one black
    // short.
    if (y->m_colour == kBlack)
        rebalanceAfterErase(x);

    if (y != z) {
        // Move y into z's place (z's links as they are after the rebalancing), so that no node but
        // z changes its address or its contents.
        y->m_left = z->m_left;
        y->m_right = z->m_right;
        // Taking z's colour keeps the black counts at this position, so the test of y's own colour
        // has to come earlier.
        y->m_colour = z->m_colour;
        if (y->m_left != &m_sentinel)
            y->m_left->m_parent = y;
        if (y->m_right != &m_sentinel)
            y->m_right->m_parent = y;
        replaceInParent(z, y);
    }
    --m_count;
}

void CMapBase::rebalanceAfterErase(CMapNodeBase* x)
{
    while (x != m_root && x->m_colour == kBlack) {
        CMapNodeBase* parent = x->m_parent;
        // Sound even when x is the sentinel: x's side is one black short, so its sibling is a real
        // node and cannot compare equal.
        if (x == parent->m_left) {
            CMapNodeBase* w = parent->m_right;
            if (w->m_colour == kRed) {
                w->m_colour = kBlack;
                parent->m_colour = kRed;
                rotateLeft(parent);
                w = parent->m_right;
            }
            // Reddening w makes both sides equally short, so the shortage moves up to parent; a
            // red parent ends the loop and is blackened at the end.
            if (w->m_left->m_colour == kBlack && w->m_right->m_colour == kBlack) {
                w->m_colour = kRed;
                x = parent;
                continue;
            }
            if (w->m_right->m_colour == kBlack) {
                w->m_left->m_colour = kBlack;
                w->m_colour = kRed;
                rotateRight(w);
                w = parent->m_right;
            }
            w->m_colour = parent->m_colour;
            parent->m_colour = kBlack;
            w->m_right->m_colour = kBlack;
            rotateLeft(parent);
            // The shortage is settled, and setting x to the root ends the loop.
            x = m_root;
        } else {
            CMapNodeBase* w = parent->m_left;
            if (w->m_colour == kRed) {
                w->m_colour = kBlack;
                parent->m_colour = kRed;
                rotateRight(parent);
                w = parent->m_left;
            }
            if (w->m_right->m_colour == kBlack && w->m_left->m_colour == kBlack) {
                w->m_colour = kRed;
                x = parent;
                continue;
            }
            if (w->m_left->m_colour == kBlack) {
                w->m_right->m_colour = kBlack;
                w->m_colour = kRed;
                rotateLeft(w);
                w = parent->m_left;
            }
            w->m_colour = parent->m_colour;
            parent->m_colour = kBlack;
            w->m_left->m_colour = kBlack;
            rotateRight(parent);
            x = m_root;
        }
    }
    x->m_colour = kBlack;
}

} // namespace qor
