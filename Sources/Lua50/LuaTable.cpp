// Tables: an array part for keys 1..n and a chained hash part of 2^k nodes whose layout,
// growth and traversal order are those of Lua 5.0.

#include "Lua50/LuaCore.h"

namespace Lua50 {

namespace {

constexpr int MAXASIZE = 1 << MAXBITS;

// Tables without a hash part share the global dummy node and have no free pointer.
bool IsDummy(const Table* t) { return t->firstfree == nullptr; }

uint32_t NumberHash(Number n) {
    Number m = n + 1;
    uint32_t bits;
    memcpy(&bits, &m, sizeof(bits));
    return bits;
}

uint32_t HashModulus(const Table* t) { return static_cast<uint32_t>((SizeNode(t) - 1) | 1); }

// n % modulus for every 32-bit n: the fractional part of n / modulus, scaled back by the modulus.
Node* HashMod(const Table* t, uint32_t n) {
    uint64_t fraction = t->modulusReciprocal * n;
    auto slot = static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * HashModulus(t)) >> 64);
    return &t->node[slot];
}

void SetModulusReciprocal(Table* t) { t->modulusReciprocal = UINT64_MAX / HashModulus(t) + 1; }
Node* HashPow2(const Table* t, uint32_t n) { return &t->node[n & static_cast<uint32_t>(SizeNode(t) - 1)]; }

// Index of the array slot for `key` or -1.
int ArrayIndex(Number n) {
    int k;
    if (NumberToInt(n, &k) && k >= 1 && k <= MAXASIZE) return k;
    return -1;
}

// The storage of a table's new size, all taken before the table changes: a refused allocation
// then leaves the table exactly as it was, and what follows the taking cannot fail.
struct NewParts {
    Node* node;  // null for the shared empty part
    int lsizenode;
    int sizearray;
};

void InstallNodes(lua50_State* L, Table* t, Node* node, int lsize) {
    if (node == nullptr) {
        t->node = &G(L)->dummynode;
        t->lsizenode = 0;
        t->firstfree = nullptr;  // marks the shared empty part
        SetModulusReciprocal(t);
        return;
    }
    int size = 1 << lsize;
    t->node = node;
    for (int i = 0; i < size; i++) {
        t->node[i].next = nullptr;
        SetNil(&t->node[i].key);
        SetNil(&t->node[i].val);
    }
    t->lsizenode = static_cast<uint8_t>(lsize);
    t->firstfree = &t->node[size - 1];
    SetModulusReciprocal(t);
}

struct ArrayGrowth {
    Table* t;
    int size;
};

void GrowArray(lua50_State* L, void* ud) {
    auto* g = static_cast<ArrayGrowth*>(ud);
    ReallocVector(L, g->t->array, g->t->sizearray, g->size);
}

// Takes the node vector, then grows the array block (its new slots are set and counted by
// ApplyParts). The array comes last so that nothing is taken after it; a refused array growth
// gives the node vector back before the error goes on.
NewParts TakeParts(lua50_State* L, Table* t, int nasize, int nhsize) {
    if (nhsize > MAXBITS) RunError(L, "table overflow");
    NewParts parts{nullptr, nhsize, nasize};
    if (nhsize > 0) parts.node = NewVector<Node>(L, 1 << nhsize);
    if (nasize > t->sizearray) {
        ArrayGrowth growth{t, nasize};
        if (L->errorJmp == nullptr) {
            GrowArray(L, &growth);
        } else if (int status = RawRunProtected(L, GrowArray, &growth); status != 0) {
            if (parts.node != nullptr) FreeVector(L, parts.node, 1 << nhsize);
            Throw(L, status);
        }
    }
    return parts;
}

void ApplyParts(lua50_State* L, Table* t, const NewParts& parts) {
    int nasize = parts.sizearray;
    int oldasize = t->sizearray;
    int oldhsize = t->lsizenode;
    bool oldDummy = IsDummy(t);
    Node* nold = t->node;
    if (nasize > oldasize) {
        for (int i = oldasize; i < nasize; i++) SetNil(&t->array[i]);
        t->sizearray = nasize;
    }
    InstallNodes(L, t, parts.node, parts.lsizenode);
    if (nasize < oldasize) {
        t->sizearray = nasize;
        for (int i = nasize; i < oldasize; i++) {
            if (!IsNil(&t->array[i])) SetObj(TableSetNum(L, t, i + 1), &t->array[i]);
        }
        ReallocVector(L, t->array, oldasize, nasize);
    }
    if (oldDummy) return;
    for (int i = (1 << oldhsize) - 1; i >= 0; i--) {
        Node* old = &nold[i];
        if (!IsNil(&old->val)) SetObj(TableSet(L, t, &old->key), &old->val);
    }
    FreeVector(L, nold, 1 << oldhsize);
}

void CountKey(const TValue* key, int nums[], int* nInt) {
    if (!IsNumber(key)) return;
    int k = ArrayIndex(NValue(key));
    if (k > 0) {
        nums[CeilLog2(static_cast<unsigned>(k))]++;
        (*nInt)++;
    }
}

int CountInUse(const Table* t, int nums[], int* nInt) {
    int total = 0;
    for (int i = 0; i < t->sizearray; i++) {
        if (!IsNil(&t->array[i])) {
            nums[CeilLog2(static_cast<unsigned>(i + 1))]++;
            (*nInt)++;
            total++;
        }
    }
    if (IsDummy(t)) return total;
    for (int i = SizeNode(t) - 1; i >= 0; i--) {
        const Node* n = &t->node[i];
        if (!IsNil(&n->val)) {
            CountKey(&n->key, nums, nInt);
            total++;
        }
    }
    return total;
}

void ComputeSizes(const int nums[], int ntotal, int* narray, int* nhash) {
    int a = nums[0];
    int na = a;
    int n = (na == 0) ? -1 : 0;
    for (int i = 1; a < *narray && *narray >= (1 << (i - 1)); i++) {
        if (nums[i] > 0) {
            a += nums[i];
            if (a >= (1 << (i - 1))) {
                n = i;
                na = a;
            }
        }
    }
    *nhash = ntotal - na;
    *narray = (n == -1) ? 0 : (1 << n);
}

void Resize(lua50_State* L, Table* t, int nasize, int nhsize) { ApplyParts(L, t, TakeParts(L, t, nasize, nhsize)); }

// The sizes a rehash picks for the keys in use plus `extraKey`.
void RehashSizes(const Table* t, const TValue* extraKey, int* nasize, int* lnhsize) {
    int nums[MAXBITS + 1] = {};
    *nasize = 0;
    int totaluse = CountInUse(t, nums, nasize);
    if (extraKey != nullptr) {
        CountKey(extraKey, nums, nasize);
        totaluse++;
    }
    int nhsize;
    ComputeSizes(nums, totaluse, nasize, &nhsize);
    *lnhsize = nhsize > 0 ? CeilLog2(static_cast<unsigned>(nhsize + 1)) : 0;
}

void Rehash(lua50_State* L, Table* t, const TValue* extraKey) {
    int nasize;
    int lnhsize;
    RehashSizes(t, extraKey, &nasize, &lnhsize);
    Resize(L, t, nasize, lnhsize);
}

// Whether putting a key whose main position is `mp` takes the last free node.
bool InsertFills(const Table* t, const Node* mp) {
    const Node* taken = IsNil(&mp->val) ? mp : t->firstfree;
    for (const Node* n = t->firstfree;; n--) {
        if (n != taken && IsNil(&n->key)) return false;
        if (n == t->node) return true;
    }
}

const TValue* GetNumHash(Table* t, Number n) {
    if (IsDummy(t)) return nullptr;
    for (Node* node = HashMod(t, NumberHash(n)); node != nullptr; node = node->next) {
        if (IsNumber(&node->key) && NValue(&node->key) == n) return &node->val;
    }
    return nullptr;
}

TValue* NewKey(lua50_State* L, Table* t, const TValue* key) {
    if (IsDummy(t)) {
        Rehash(L, t, key);
        return TableSet(L, t, key);
    }
    Node* mp = MainPosition(t, key);
    // A full table grows after the key is in, so that its order stays that of the insert-then-
    // grow rule; the growth's memory is taken first, while a refusal can still leave it unchanged.
    NewParts parts{};
    bool grow = InsertFills(t, mp);
    if (grow) {
        int nasize;
        int lnhsize;
        RehashSizes(t, key, &nasize, &lnhsize);
        parts = TakeParts(L, t, nasize, lnhsize);
    }
    if (!IsNil(&mp->val)) {
        Node* othern = MainPosition(t, &mp->key);
        Node* n = t->firstfree;
        if (othern != mp) {
            while (othern->next != mp) othern = othern->next;
            othern->next = n;
            *n = *mp;
            mp->next = nullptr;
            SetNil(&mp->val);
        } else {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    SetObj(&mp->key, key);
    for (;;) {
        if (IsNil(&t->firstfree->key)) return &mp->val;
        if (t->firstfree == t->node) break;
        t->firstfree--;
    }
    SetBoolean(&mp->val, 0);  // keeps the new key in place while the table grows
    ApplyParts(L, t, parts);
    TValue* val = const_cast<TValue*>(TableGet(t, key));
    SetNil(val);
    return val;
}

}  // namespace

Node* MainPosition(const Table* t, const TValue* key) {
    switch (key->tt) {
        case LUA50_TNUMBER: return HashMod(t, NumberHash(NValue(key)));
        case LUA50_TSTRING: return HashPow2(t, TableHash(SValue(key)));
        case LUA50_TBOOLEAN: return HashPow2(t, static_cast<uint32_t>(key->value.b));
        case LUA50_TLIGHTUSERDATA:
            return HashMod(t, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key->value.p)));
        default: return HashMod(t, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key->value.gc)));
    }
}

Table* NewTable(lua50_State* L, int narray, int lnhash) {
    Table* t = static_cast<Table*>(Realloc(L, nullptr, 0, sizeof(Table)));
    LinkObject(L, t, LUA50_TTABLE);
    t->metatable = nullptr;
    t->flags = 0;
    t->array = nullptr;
    t->sizearray = 0;
    t->lsizenode = 0;
    t->gclist = nullptr;
    InstallNodes(L, t, nullptr, 0);
    Resize(L, t, narray, lnhash);
    return t;
}

void FreeTable(lua50_State* L, Table* t) {
    if (!IsDummy(t)) FreeVector(L, t->node, SizeNode(t));
    FreeVector(L, t->array, t->sizearray);
    FreeBlock(L, t, sizeof(Table));
}

const TValue* TableGetNumHashed(Table* t, int key) { return GetNumHash(t, static_cast<Number>(key)); }

// Returns the value slot of `key`, or null when the key is absent.
const TValue* TableGet(Table* t, const TValue* key) {
    switch (key->tt) {
        case LUA50_TSTRING: return TableGetStr(t, SValue(key));
        case LUA50_TNUMBER: {
            int k;
            if (NumberToInt(NValue(key), &k)) return TableGetNum(t, k);
            return GetNumHash(t, NValue(key));
        }
        case LUA50_TNIL: return nullptr;
        default:
            if (IsDummy(t)) return nullptr;
            for (Node* n = MainPosition(t, key); n != nullptr; n = n->next) {
                if (RawEqualObj(&n->key, key)) return &n->val;
            }
            return nullptr;
    }
}

TValue* TableSet(lua50_State* L, Table* t, const TValue* key) {
    const TValue* p = TableGet(t, key);
    t->flags = 0;
    if (p != nullptr) return const_cast<TValue*>(p);
    if (IsNil(key)) RunError(L, "table index is nil");
    if (IsNumber(key) && NValue(key) != NValue(key)) RunError(L, "table index is NaN");
    return NewKey(L, t, key);
}

TValue* TableSetNum(lua50_State* L, Table* t, int key) {
    const TValue* p = TableGetNum(t, key);
    if (p != nullptr) return const_cast<TValue*>(p);
    TValue k;
    SetNumber(&k, static_cast<Number>(key));
    t->flags = 0;
    return NewKey(L, t, &k);
}

namespace {

int FindIndex(lua50_State* L, Table* t, StkId key) {
    if (IsNil(key)) return -1;
    int k;
    if (IsNumber(key) && NumberToInt(NValue(key), &k) && k >= 1 && k <= t->sizearray) return k - 1;
    if (!IsDummy(t)) {
        for (Node* n = MainPosition(t, key); n != nullptr; n = n->next) {
            if (RawEqualObj(&n->key, key)) return static_cast<int>(n - t->node) + t->sizearray;
        }
    }
    RunError(L, "invalid key for `next'");
}

}  // namespace

int TableNext(lua50_State* L, Table* t, StkId key) {
    int i = FindIndex(L, t, key);
    for (i++; i < t->sizearray; i++) {
        if (!IsNil(&t->array[i])) {
            SetNumber(key, static_cast<Number>(i + 1));
            SetObj(key + 1, &t->array[i]);
            return 1;
        }
    }
    if (IsDummy(t)) return 0;
    for (i -= t->sizearray; i < SizeNode(t); i++) {
        if (!IsNil(&t->node[i].val)) {
            SetObj(key, &t->node[i].key);
            SetObj(key + 1, &t->node[i].val);
            return 1;
        }
    }
    return 0;
}

}  // namespace Lua50
