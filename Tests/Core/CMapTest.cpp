/*
 * Tests CMap, a red-black tree with parent links, and the map types built on it. checkRedBlack
 * examines a whole tree by letting checkSubtree walk it in key order, and several tests call it
 * after inserts and erases. Much of the rest depends on node identity: findOrInsert and find
 * return node pointers that must stay valid until that node is erased, however the tree is
 * rebalanced. Destruction and freeing are observed through g_destroyed and CountedBase::live,
 * globals that a test must clear or balance itself.
 */
#include "Core/CMap.h"

#include "Core/CMapTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using namespace qor;

namespace {

using IntMap = CMap<int32_t, int32_t>;

// Checks every red-black rule and every link of the subtree; returns its black height (the sentinel
// counts 1), or -1 after reporting a failure.
template <class M>
int checkSubtree(const M& map, const typename M::CNode* node, const typename M::CNode* parent,
                 const typename M::CNode** previous, int* count)
{
    // An absent child counts as black with height 1, so a black leaf returns 2 and a red leaf 1.
    if (node == nullptr)
        return 1;
    EXPECT_EQ(map.parent(node), parent);
    if (M::isRed(node)) {
        const auto* l = map.left(node);
        const auto* r = map.right(node);
        EXPECT_FALSE(l != nullptr && M::isRed(l)) << "red node with a red left child";
        EXPECT_FALSE(r != nullptr && M::isRed(r)) << "red node with a red right child";
    }
    // Left subtree, node, right subtree gives ascending order. previous is shared by the whole
    // recursion, so each key is compared with the one just before it, even when that node lies in
    // a distant part of the tree.
    const int leftHeight = checkSubtree(map, map.left(node), node, previous, count);
    if (*previous != nullptr) {
        EXPECT_TRUE((*previous)->key < node->key) << "keys out of order";
    }
    *previous = node;
    ++*count;
    const int rightHeight = checkSubtree(map, map.right(node), node, previous, count);
    if (leftHeight < 0 || rightHeight < 0 || leftHeight != rightHeight) {
        ADD_FAILURE() << "black heights differ below a node";
        return -1;
    }
    return leftHeight + (M::isRed(node) ? 0 : 1);
}

template <class M>
void checkRedBlack(const M& map)
{
    const auto* root = map.root();
    if (root == nullptr) {
        EXPECT_EQ(map.count(), 0);
        EXPECT_TRUE(map.begin() == map.end());
        return;
    }
    // A red root can leave all black heights equal, so checkSubtree alone could miss it.
    EXPECT_FALSE(M::isRed(root));
    EXPECT_EQ(map.parent(root), nullptr);
    const typename M::CNode* previous = nullptr;
    int count = 0;
    EXPECT_GT(checkSubtree(map, root, nullptr, &previous, &count), 0);
    EXPECT_EQ(count, map.count());
}

std::vector<int32_t> keysInOrder(const IntMap& map)
{
    std::vector<int32_t> keys;
    for (const auto& node : map)
        keys.push_back(node.key);
    return keys;
}

// A value that logs its destruction.
std::vector<int> g_destroyed;
// An id of 0 means not set, so values destroyed before an id is assigned leave no trace in the
// log.
struct Logged {
    int id = 0;
    ~Logged()
    {
        if (id != 0)
            g_destroyed.push_back(id);
    }
};

} // namespace

TEST(CMap, AscendingInsertsGiveTheKnownShape)
{
    IntMap map;
    for (int k = 1; k <= 7; ++k)
        map.findOrInsert(k)->value = 10 * k;
    checkRedBlack(map);
    // Inserting 3 rotates 2 to the top, 4 recolours 1 and 3 black, 5 rotates to 4 (3, 5), 6
    // recolours 4 red, and 7 rotates to 6 (5, 7). The result is 2 (1, 4 (3, 6 (5, 7))) with 4, 5
    // and 7 red.
    const auto* n2 = map.root();
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->key, 2);
    EXPECT_FALSE(IntMap::isRed(n2));
    const auto* n1 = map.left(n2);
    const auto* n4 = map.right(n2);
    EXPECT_EQ(n1->key, 1);
    EXPECT_FALSE(IntMap::isRed(n1));
    EXPECT_EQ(n4->key, 4);
    EXPECT_TRUE(IntMap::isRed(n4));
    const auto* n3 = map.left(n4);
    const auto* n6 = map.right(n4);
    EXPECT_EQ(n3->key, 3);
    EXPECT_FALSE(IntMap::isRed(n3));
    EXPECT_EQ(n6->key, 6);
    EXPECT_FALSE(IntMap::isRed(n6));
    EXPECT_EQ(map.left(n6)->key, 5);
    EXPECT_TRUE(IntMap::isRed(map.left(n6)));
    EXPECT_EQ(map.right(n6)->key, 7);
    EXPECT_TRUE(IntMap::isRed(map.right(n6)));
    EXPECT_EQ(keysInOrder(map), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(CMap, FindOrInsertReturnsTheExistingNode)
{
    IntMap map;
    bool inserted = false;
    auto* node = map.findOrInsert(42, &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(node->value, 0); // value-initialised
    node->value = 7;
    EXPECT_EQ(map.findOrInsert(42, &inserted), node);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(node->value, 7);
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.find(42), node);
    EXPECT_EQ(map.find(41), nullptr);
}

TEST(CMap, ErasingTheOnlyNodeEmptiesTheMap)
{
    IntMap map;
    map.erase(map.findOrInsert(5));
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.root(), nullptr);
    EXPECT_TRUE(map.begin() == map.end());
    // And the map is as good as new.
    map.findOrInsert(1);
    map.findOrInsert(2);
    checkRedBlack(map);
    EXPECT_EQ(keysInOrder(map), (std::vector<int32_t>{1, 2}));
}

TEST(CMap, EraseKeepsEveryOtherNodeInPlace)
{
    IntMap map;
    std::map<int32_t, IntMap::CNode*> where;
    for (int k = 1; k <= 31; ++k)
        where[k] = map.findOrInsert(k);
    // The root has two children: its successor moves, it is not copied.
    const int32_t rootKey = map.root()->key;
    map.erase(map.root());
    where.erase(rootKey);
    checkRedBlack(map);
    for (const auto& [key, node] : where) {
        // Had the erase copied the successor's key into the old root node, that key would now be
        // found at a different address, and node pointers held by callers would go wrong.
        EXPECT_EQ(map.find(key), node) << key;
        EXPECT_EQ(node->key, key);
    }
}

// Random inserts and erases against std::map, checking the tree and the node addresses throughout.
TEST(CMap, RandomInsertsAndErasesKeepTheTreeValid)
{
    IntMap map;
    std::map<int32_t, IntMap::CNode*> oracle;
    uint32_t seed = 2024;
    for (int step = 0; step < 6000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        // Bits 8 and up taken modulo 512, minus 256, give keys from -256 to 255, few enough that
        // 6000 steps often meet a key again. The lowest bits are skipped because they repeat
        // quickly in this kind of generator.
        const int32_t key = static_cast<int32_t>((seed >> 8) % 512) - 256;
        const bool insert = ((seed >> 24) % 5) < 3;
        if (insert) {
            auto* node = map.findOrInsert(key);
            auto found = oracle.find(key);
            if (found != oracle.end()) {
                ASSERT_EQ(found->second, node);
            }
            oracle[key] = node;
            node->value = key * 3;
        } else if (auto* node = map.find(key)) {
            ASSERT_EQ(oracle.at(key), node);
            map.erase(node);
            oracle.erase(key);
        } else {
            ASSERT_EQ(oracle.count(key), 0u);
        }
        if (step % 97 == 0) {
            checkRedBlack(map);
            // The EXPECT checks in the helpers do not stop the test, so this ends it soon after
            // the first damage and names the step.
            ASSERT_FALSE(testing::Test::HasFailure()) << "step " << step;
        }
    }
    checkRedBlack(map);
    // Equal sizes are needed before the walk below, or the oracle's iterator could run past its
    // end.
    ASSERT_EQ(map.count(), static_cast<int>(oracle.size()));
    auto it = oracle.begin();
    for (const auto& node : map) {
        EXPECT_EQ(&node, it->second);
        EXPECT_EQ(node.value, node.key * 3);
        ++it;
    }
}

TEST(CMap, AdvancingBeforeEraseWalksSafely)
{
    IntMap map;
    for (int k = 0; k < 50; ++k)
        map.findOrInsert(k);
    for (auto it = map.begin(); it != map.end();) {
        auto* node = it.node();
        // The iterator must leave the node before it is erased. Its new target stays valid,
        // because erasing one node does not move the others.
        ++it;
        if (node->key % 2 == 0)
            map.erase(node);
    }
    checkRedBlack(map);
    std::vector<int32_t> odd;
    for (int k = 1; k < 50; k += 2)
        odd.push_back(k);
    EXPECT_EQ(keysInOrder(map), odd);
}

TEST(CMap, KeyOrderPerKeyType)
{
    CMap<int32_t, int> signedKeys;
    for (int32_t k : {1, -1, std::numeric_limits<int32_t>::min(), 0})
        signedKeys.findOrInsert(k);
    // Compared as unsigned, 0 would come first and the minimum after 1.
    EXPECT_EQ(signedKeys.begin()->key, std::numeric_limits<int32_t>::min());

    CMap<uint64_t, int> ids;
    for (uint64_t k : {uint64_t{1}, ~uint64_t{0}, uint64_t{0x8000000000000000u}})
        ids.findOrInsert(k);
    std::vector<uint64_t> idOrder;
    for (const auto& node : ids)
        idOrder.push_back(node.key);
    // The reverse case: compared as signed, both large ids would be negative and come before 1.
    EXPECT_EQ(idOrder, (std::vector<uint64_t>{1, 0x8000000000000000u, ~uint64_t{0}}));

    CMap<double, int> reals;
    for (double k : {0.5, -2.25, 1e300, -0.0})
        reals.findOrInsert(k);
    std::vector<double> realOrder;
    for (const auto& node : reals)
        realOrder.push_back(node.key);
    EXPECT_EQ(realOrder, (std::vector<double>{-2.25, 0.0, 0.5, 1e300}));
    EXPECT_NE(reals.find(0.0), nullptr); // -0.0 and 0.0 are one key

    int objects[3];
    CMap<int*, int> pointers;
    for (int* p : {&objects[2], &objects[0], &objects[1]})
        pointers.findOrInsert(p);
    EXPECT_EQ(pointers.begin()->key, &objects[0]);
}

TEST(CMap, DestructionFreesLeftSubtreeThenRightSubtreeThenNode)
{
    g_destroyed.clear();
    {
        CMap<int32_t, Logged> map;
        for (int k = 1; k <= 7; ++k)
            map.findOrInsert(k)->value.id = k;
    }
    // Shape: 2 (1, 4 (3, 6 (5, 7))).
    EXPECT_EQ(g_destroyed, (std::vector<int>{1, 3, 5, 7, 6, 4, 2}));

    g_destroyed.clear();
    CMap<int32_t, Logged> map;
    for (int k = 1; k <= 3; ++k)
        map.findOrInsert(k)->value.id = k;
    // clear() must free in the same order as the destructor: 2 (1, 3) gives 1, 3, 2.
    map.clear();
    EXPECT_EQ(g_destroyed, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(map.count(), 0);
    map.findOrInsert(9)->value.id = 9;
    EXPECT_EQ(map.count(), 1);
}

namespace {
struct CountedBase {
    static inline int live = 0;
    CountedBase() { ++live; }
    virtual ~CountedBase() { --live; }
};
// The base destructor alone would bring live down again; the payload's heap block is what leaks if
// this destructor is skipped.
struct CountedDerived : CountedBase {
    std::vector<int> payload = std::vector<int>(16, 1);
};
} // namespace

TEST(CMap, OwningMapDeletesThroughTheVirtualDestructor)
{
    {
        COwningMap<CountedBase> map;
        for (uint64_t id = 0; id < 20; ++id)
            map.findOrInsert(id)->value.reset(new CountedDerived());
        EXPECT_EQ(CountedBase::live, 20);
        map.erase(map.find(3));
        EXPECT_EQ(CountedBase::live, 19);
    }
    EXPECT_EQ(CountedBase::live, 0);
}

TEST(CMap, StringKeysCompareAcrossWidths)
{
    CStringMap map;
    map.findOrInsert(CString("B"))->value = CString("narrow");
    CString wide("B");
    wide.toWide();
    ASSERT_TRUE(wide.isWide());
    bool inserted = true;
    auto* node = map.findOrInsert(wide, &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_TRUE(node->value == "narrow");
    for (const char* key : {"b", "A", "Ba", ""})
        map.findOrInsert(CString(key));
    std::vector<CString> order;
    for (const auto& n : map)
        order.push_back(n.key);
    // Five and not six, because the wide "B" found the narrow one's node. Order goes by character
    // code with a prefix first, so "Ba" follows "B" and lower-case "b" comes last.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_TRUE(order[0] == "");
    EXPECT_TRUE(order[1] == "A");
    EXPECT_TRUE(order[2] == "B");
    EXPECT_TRUE(order[3] == "Ba");
    EXPECT_TRUE(order[4] == "b");
}

TEST(CMap, ValueTypesFreeWhatTheyOwn)
{
    // Run under the sanitizer's leak check: every buffer, array block and string must be freed.
    CNameDataMap data;
    data.findOrInsert(CString("big"))->value.setSize(1000);
    data.findOrInsert(CString("small"))->value.setSize(4);
    CNameArrayMap arrays;
    auto& list = arrays.findOrInsert(CString("list"))->value;
    // The list's own address is just a handy pointer to store, and nine of them outgrow the inline
    // storage, so there is a heap block to free.
    for (int i = 0; i < 9; ++i)
        list.append(&list);
    EXPECT_FALSE(list.isInline());
    CIdStringMap texts;
    texts.findOrInsert(7)->value = CString("a text long enough to need a heap block of its own");
    CIdArrayMap idArrays;
    idArrays.findOrInsert(-3)->value.setCount(20);
    // Frees one buffer through erase and leaves the other to the map's destructor.
    data.erase(data.find(CString("big")));
    EXPECT_EQ(data.count(), 1);
}
