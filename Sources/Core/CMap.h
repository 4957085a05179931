// CMap: the framework's ordered map, a red-black tree with unique keys.
//
// The map owns its nodes; a node's destructor frees what its key and value own (a CString key, a
// CByteBuffer value, a std::unique_ptr value for maps that own objects, nothing for plain values).
// Nodes never move while they are in the map: erasing one node relinks the others instead of copying
// keys, so a node pointer stays valid until that node itself is erased or the map is destroyed.
//
// Key order: a key type with a compare() member returning -1, 0 or 1 (CString) orders by it;
// pointers order as unsigned 64-bit addresses; everything else by operator< (int32 signed, 64-bit ids
// unsigned, doubles by value).
//
// A missing child is the map's own sentinel node (black); the root's parent is null. The map is
// neither copyable nor movable (its nodes point at its sentinel).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qor {

// Links of a tree node; the key and value follow in CMap<K, V>::CNode.
class CMapNodeBase {
public:
    CMapNodeBase() = default;
    CMapNodeBase(const CMapNodeBase&) = delete;
    CMapNodeBase& operator=(const CMapNodeBase&) = delete;

private:
    friend class CMapBase;
    CMapNodeBase* m_left = nullptr;
    CMapNodeBase* m_right = nullptr;
    CMapNodeBase* m_parent = nullptr;
    int32_t m_colour = 0; // 1 red, 0 black
};

// The key-independent part: the sentinel, the root, the count and the red-black algorithms.
class CMapBase {
public:
    CMapBase(const CMapBase&) = delete;
    CMapBase& operator=(const CMapBase&) = delete;

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

protected:
    CMapBase();
    ~CMapBase() = default;

    const CMapNodeBase* sentinel() const { return &m_sentinel; }
    // The root node, or null when the map is empty.
    CMapNodeBase* rootNode() const { return nodeOrNull(m_root); }
    CMapNodeBase* nodeOrNull(const CMapNodeBase* node) const
    {
        return node == &m_sentinel ? nullptr : const_cast<CMapNodeBase*>(node);
    }
    static CMapNodeBase* leftLink(const CMapNodeBase* node) { return node->m_left; }
    static CMapNodeBase* rightLink(const CMapNodeBase* node) { return node->m_right; }
    static CMapNodeBase* parentLink(const CMapNodeBase* node) { return node->m_parent; }
    static bool isRedNode(const CMapNodeBase* node) { return node->m_colour == 1; }

    // Hangs a new node under parent (null: as the root of an empty map), on its right or left,
    // rebalances, blackens the root and counts the node.
    void linkNewNode(CMapNodeBase* node, CMapNodeBase* parent, bool asRightChild);
    // Takes a node out of the tree (rebalancing, moving its successor into its place) and uncounts
    // it; the caller destroys it.
    void unlinkNode(CMapNodeBase* node);
    // Smallest node, or null when empty; in-order successor, or null after the last node.
    CMapNodeBase* leftmost() const;
    CMapNodeBase* successor(const CMapNodeBase* node) const;
    // Forgets every node without touching them (after the caller has destroyed them).
    void resetEmpty();

private:
    void rotateLeft(CMapNodeBase* x);
    void rotateRight(CMapNodeBase* x);
    void rebalanceAfterInsert(CMapNodeBase* z);
    void rebalanceAfterErase(CMapNodeBase* x);
    void replaceInParent(CMapNodeBase* old, CMapNodeBase* replacement);

    // Stands for every missing child. Its parent link is scratch for the erase rebalancing.
    CMapNodeBase m_sentinel;
    CMapNodeBase* m_root;
    int32_t m_count = 0;
};

namespace detail {
template <class K>
int compareMapKeys(const K& a, const K& b)
{
    if constexpr (requires { a.compare(b); }) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if constexpr (std::is_pointer_v<K>) {
        const auto x = reinterpret_cast<uintptr_t>(a);
        const auto y = reinterpret_cast<uintptr_t>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    } else {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}
} // namespace detail

template <class K, class V>
class CMap : public CMapBase {
public:
    class CNode : public CMapNodeBase {
    public:
        explicit CNode(const K& k) : key(k), value() {}
        const K key;
        V value;
    };

    template <bool IsConst>
    class CIteratorT {
    public:
        using Node = std::conditional_t<IsConst, const CNode, CNode>;
        CIteratorT() = default;
        // The current node, or null at the end.
        Node* node() const { return m_node; }
        Node& operator*() const { return *m_node; }
        Node* operator->() const { return m_node; }
        CIteratorT& operator++()
        {
            m_map->next(*this);
            return *this;
        }
        bool operator==(const CIteratorT& other) const { return m_node == other.m_node; }

    private:
        friend class CMap;
        CIteratorT(const CMap* map, Node* node) : m_map(map), m_node(node) {}
        const CMap* m_map = nullptr;
        Node* m_node = nullptr;
    };
    using CIterator = CIteratorT<false>;
    using CConstIterator = CIteratorT<true>;

    CMap() = default;
    // Destroys every node: left subtree, right subtree, then the node.
    ~CMap() { eraseSubtree(rootNode()); }

    // The node holding key; when absent, a new node holding a copy of key and a value-initialised
    // value (empty, zero or null). inserted (when given) tells which happened.
    CNode* findOrInsert(const K& key, bool* inserted = nullptr)
    {
        CMapNodeBase* parent = nullptr;
        bool goRight = false;
        for (CMapNodeBase* at = rootNode(); at != nullptr;) {
            const int c = detail::compareMapKeys(asNode(at)->key, key);
            if (c == 0) {
                if (inserted)
                    *inserted = false;
                return asNode(at);
            }
            parent = at;
            goRight = c < 0;
            at = nodeOrNull(goRight ? rightLink(at) : leftLink(at));
        }
        CNode* node = new CNode(key);
        linkNewNode(node, parent, goRight);
        if (inserted)
            *inserted = true;
        return node;
    }

    // The node holding key, or null.
    CNode* find(const K& key) { return const_cast<CNode*>(std::as_const(*this).find(key)); }
    const CNode* find(const K& key) const
    {
        for (CMapNodeBase* at = rootNode(); at != nullptr;) {
            const int c = detail::compareMapKeys(asNode(at)->key, key);
            if (c == 0)
                return asNode(at);
            at = nodeOrNull(c < 0 ? rightLink(at) : leftLink(at));
        }
        return nullptr;
    }

    // Removes a node of this map and destroys it. Every other node keeps its address.
    void erase(CNode* node)
    {
        unlinkNode(node);
        delete node;
    }
    // Destroys every node and leaves the map empty.
    void clear()
    {
        eraseSubtree(rootNode());
        resetEmpty();
    }

    // In-order walk, smallest key first. Erasing the current node invalidates only that iterator,
    // so advance before erasing.
    CIterator begin() { return CIterator(this, asNode(leftmost())); }
    CIterator end() { return CIterator(this, nullptr); }
    CConstIterator begin() const { return CConstIterator(this, asNode(leftmost())); }
    CConstIterator end() const { return CConstIterator(this, nullptr); }
    // Moves an iterator to the in-order successor, or to the end after the last node.
    template <bool IsConst>
    void next(CIteratorT<IsConst>& it) const
    {
        if (it.m_node != nullptr)
            it.m_node = asNode(successor(it.m_node));
    }

    // Tree structure, for checks and diagnostics: null stands for a missing node.
    CNode* root() const { return asNode(rootNode()); }
    CNode* left(const CNode* node) const { return asNode(nodeOrNull(leftLink(node))); }
    CNode* right(const CNode* node) const { return asNode(nodeOrNull(rightLink(node))); }
    CNode* parent(const CNode* node) const { return asNode(parentLink(node)); }
    static bool isRed(const CNode* node) { return isRedNode(node); }

private:
    static CNode* asNode(const CMapNodeBase* node) { return static_cast<CNode*>(const_cast<CMapNodeBase*>(node)); }
    // Destroys a subtree, left subtree first, then right, then its top node. Recursion depth is
    // the tree height (at most 2 log2(count + 1)).
    void eraseSubtree(CMapNodeBase* node)
    {
        if (node == nullptr)
            return;
        eraseSubtree(nodeOrNull(leftLink(node)));
        eraseSubtree(nodeOrNull(rightLink(node)));
        delete asNode(node);
    }
};

} // namespace qor
