/*
 * Carves one allocated block into nodes and moves them between two doubly linked lists, free and
 * used, so that taking or returning an object costs a few pointer writes and no memory allocation.
 * Each node holds a constructed object whichever list it is on. Allocate moves the first free node
 * to the front of the used list, and Free resets the object and moves its node back. Payload
 * addresses stay fixed for the life of the block.
 */
#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Corvane::EngineCore {

// A fixed set of preconstructed objects in one storage block, handed out from a free list and
// tracked on a used list (most recently allocated first).
template <typename T, MemoryTag tag = MemoryCategory::None>
class Pool {
public:
    struct Node {
        Node* next;
        Node* prev;
        T payload;
    };

    explicit Pool(u32 nodeCount)
    {
        // If the block cannot be had, nodeCount stays 0 and both lists stay empty, so Allocate
        // returns null.
        nodes = static_cast<Node*>(StorageBlock::Allocate(nodeCount, sizeof(Node), tag, __FILE__, __LINE__));
        if (nodes == nullptr)
            return;
        this->nodeCount = nodeCount;
        // The free list starts in index order: the first Allocate hands out nodes[0], the next
        // nodes[1], unless a freed node has come to the front meanwhile.
        for (u32 i = 0; i < nodeCount; ++i) {
            Node* node = nodes + i;
            node->prev = i > 0 ? nodes + i - 1 : nullptr;
            node->next = i + 1 < nodeCount ? nodes + i + 1 : nullptr;
            new (&node->payload) T();
        }
        freeHead = nodeCount > 0 ? nodes : nullptr;
    }
    ~Pool()
    {
        // Free nodes hold live objects too, so the destructors run over the whole block and not
        // just the used list.
        for (u32 i = 0; i < nodeCount; ++i)
            nodes[i].payload.~T();
        StorageBlock::Release(nodes, sizeof(Node));
    }
    Pool(Pool&& other) noexcept
        : nodes(other.nodes), usedHead(other.usedHead), freeHead(other.freeHead), nodeCount(other.nodeCount),
          usedCount(other.usedCount)
    {
        // The lists link nodes to each other and not to the Pool, so taking over the pointers is
        // enough. The source is left with no nodes, and its destructor then destroys no payload.
        other.nodes = other.usedHead = other.freeHead = nullptr;
        other.nodeCount = other.usedCount = 0;
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    Pool& operator=(Pool&&) = delete;

    T* Allocate()
    {
        Node* node = freeHead;
        if (node == nullptr)
            return nullptr;
        Unlink(freeHead, node);
        PushFront(usedHead, node);
        ++usedCount;
        return &node->payload;
    }

    bool Free(T* payload)
    {
        if (usedCount == 0 || !IsPayloadAddress(payload))
            return false;
        Node* node = NodeOf(payload);
        Unlink(usedHead, node);
        PushFront(freeHead, node);
        --usedCount;
        // The returned object is rebuilt at once: what it held is released now, and the next
        // Allocate finds a default-constructed object.
        payload->~T();
        new (payload) T();
        return true;
    }

    bool Contains(const T* payload) const
    {
        auto address = reinterpret_cast<std::uintptr_t>(payload);
        auto first = reinterpret_cast<std::uintptr_t>(nodes);
        // Tests the address range alone: a free node's payload and an address inside a node's
        // links pass as well.
        return nodes != nullptr && address >= first && address < first + std::uintptr_t(nodeCount) * sizeof(Node);
    }

    bool HasFreeNode() const { return freeHead != nullptr; }
    u32 GetNodeCount() const { return nodeCount; }
    u32 GetUsedCount() const { return usedCount; }
    Node* GetUsedHead() const { return usedHead; }
    // The node block's address range.
    const void* GetStorageBegin() const { return nodes; }
    const void* GetStorageEnd() const { return nodes + nodeCount; }

private:
    // Only the exact address of a payload may come back: anything else would corrupt the lists.
    bool IsPayloadAddress(const T* payload) const
    {
        if (!Contains(payload))
            return false;
        auto offset = reinterpret_cast<std::uintptr_t>(payload) - reinterpret_cast<std::uintptr_t>(nodes);
        // With a payload of 8 bytes and 8-byte pointers a node takes 24 bytes and its payload
        // starts at 16, so offsets 16 and 40 pass (40 % 24 = 16) while 24 does not.
        return offset % sizeof(Node) == offsetof(Node, payload);
    }

    static Node* NodeOf(T* payload)
    {
        return reinterpret_cast<Node*>(reinterpret_cast<std::byte*>(payload) - offsetof(Node, payload));
    }

    static void Unlink(Node*& head, Node* node)
    {
        // A node without a predecessor is taken for the head, so the head passed in must be that
        // of the list the node is on.
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
    }

    static void PushFront(Node*& head, Node* node)
    {
        // Unlink leaves the node's old links in place; both are overwritten here.
        node->prev = nullptr;
        node->next = head;
        if (head != nullptr)
            head->prev = node;
        head = node;
    }

    Node* nodes = nullptr;
    Node* usedHead = nullptr;
    Node* freeHead = nullptr;
    u32 nodeCount = 0;
    u32 usedCount = 0;
};

} // namespace Corvane::EngineCore
