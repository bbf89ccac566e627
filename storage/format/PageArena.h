// PageArena: the bytes of a page's items. A decoded page's items lie in one
// block; bytes of items inserted or changed later go into further blocks.
// Bytes once handed out never move until the arena is cleared or destroyed,
// and moving the arena keeps them in place, so item views stay valid.
//
// An arena may also keep one spare block, handed no bytes, that the next
// new block reuses when it is large enough and not much larger: a page read
// into the storage of a page dropped from the cache then allocates nothing
// for its bytes.
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <new>
#include <utility>

#include "storage/format/PageMemory.h"

namespace songloft::storage {

class PageArena {
 public:
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;
  PageArena(PageArena&& other) noexcept { Take(other); }
  PageArena& operator=(PageArena&& other) noexcept {
    if (this != &other) {
      Clear();
      ReleaseSpare();
      Take(other);
    }
    return *this;
  }
  ~PageArena() {
    Clear();
    ReleaseSpare();
  }

  // Room for `size` bytes. When the current block lacks it, a new block of
  // at least `block_size` bytes is started.
  char* Allocate(size_t size, size_t block_size = 0) {
    if (size > room_) NewBlock(size > block_size ? size : block_size);
    char* at = free_;
    free_ += size;
    room_ -= size;
    used_ += size;
    return at;
  }

  // Makes sure the current block has room for `size` more bytes.
  void Reserve(size_t size) {
    if (size > room_) NewBlock(size);
  }

  // Bytes left in the current block.
  size_t Room() const { return room_; }
  // Bytes handed out, whether their items still live or not.
  size_t Used() const { return used_; }
  // The page memory the arena's blocks take, the spare's included.
  size_t Held() const { return held_; }
  size_t BlockCount() const { return blocks_; }

  // Forgets every byte handed out; a spare block stays.
  void Clear() {
    while (head_ != nullptr) {
      Block* next = head_->next;
      FreeBlock(head_);
      head_ = next;
    }
    free_ = nullptr;
    room_ = 0;
    used_ = 0;
    blocks_ = 0;
    head_capacity_ = 0;
  }

  // Forgets every byte handed out, keeping the largest block as the spare.
  void ClearKeepingSpare() {
    // Mostly a decoded page's one block: it becomes the spare unread, for
    // the page leaving the cache is long out of the processor's caches.
    if (blocks_ == 1 && spare_ == nullptr) {
      spare_ = std::exchange(head_, nullptr);
      spare_capacity_ = head_capacity_;
      Clear();
      return;
    }
    while (head_ != nullptr) {
      Block* next = head_->next;
      if (spare_ == nullptr || head_->capacity > spare_capacity_) {
        std::swap(head_, spare_);
        spare_capacity_ = spare_->capacity;
      }
      FreeBlock(head_);
      head_ = next;
    }
    Clear();
  }

  void ReleaseSpare() {
    FreeBlock(spare_);
    spare_ = nullptr;
    spare_capacity_ = 0;
  }

  bool HasSpare() const { return spare_ != nullptr; }
  // Kept here, not read from the block, so that choosing among arenas by
  // their spares reads none of the blocks.
  size_t SpareCapacity() const { return spare_capacity_; }
  // The room a new block started for `size` bytes has.
  static size_t BlockCapacity(size_t size) {
    return PageMemoryBlockSize(sizeof(Block) + size) - sizeof(Block);
  }
  // Whether a new block of `capacity` bytes would take a spare of `spare`.
  static bool SpareFits(size_t spare, size_t capacity) {
    return spare >= capacity && spare <= capacity + capacity / 8 + kSpareSlack;
  }

 private:
  struct Block {
    Block* next;
    size_t capacity;
  };
  static constexpr size_t kSpareSlack = 64;

  void NewBlock(size_t capacity) {
    // A spare much larger than needed is let go: it would stay with this
    // arena's page as long as the page is cached, beyond what the cache
    // charges for the page.
    if (spare_ != nullptr && SpareFits(spare_capacity_, capacity)) {
      capacity = spare_capacity_;
      spare_capacity_ = 0;
      Block* block = std::exchange(spare_, nullptr);
      block->next = head_;
      head_ = block;
    } else {
      ReleaseSpare();
      // The whole of the block page memory gives is room.
      capacity = BlockCapacity(capacity);
      void* memory = AllocatePageMemory(sizeof(Block) + capacity);
      held_ += sizeof(Block) + capacity;
      head_ = new (memory) Block{head_, capacity};
    }
    free_ = reinterpret_cast<char*>(head_ + 1);
    room_ = capacity;
    head_capacity_ = capacity;
    ++blocks_;
  }

  void FreeBlock(Block* block) {
    if (block == nullptr) return;
    held_ -= sizeof(Block) + block->capacity;
    FreePageMemory(block, sizeof(Block) + block->capacity);
  }

  void Take(PageArena& other) {
    head_ = std::exchange(other.head_, nullptr);
    free_ = std::exchange(other.free_, nullptr);
    room_ = std::exchange(other.room_, 0);
    used_ = std::exchange(other.used_, 0);
    blocks_ = std::exchange(other.blocks_, 0);
    head_capacity_ = std::exchange(other.head_capacity_, 0);
    spare_ = std::exchange(other.spare_, nullptr);
    spare_capacity_ = std::exchange(other.spare_capacity_, 0);
    held_ = std::exchange(other.held_, 0);
  }

  Block* head_ = nullptr;  // the newest block; each links to the one before
  char* free_ = nullptr;
  size_t room_ = 0;
  size_t used_ = 0;
  size_t blocks_ = 0;
  size_t head_capacity_ = 0;  // the newest block's, kept here as the spare's is
  Block* spare_ = nullptr;    // handed no bytes; not linked to the others
  size_t spare_capacity_ = 0;
  size_t held_ = 0;
};

}  // namespace songloft::storage
