#pragma once
// Open-addressing hash table with caller-supplied hash and equality over stored key and value
// references (neither is owned). It never grows or rehashes: callers size it. Removal leaves a
// tombstone so that keys which collided with the removed one are still found.
// Not thread-safe; its owner's lock guards it.
#include <cstdint>
#include <functional>
#include <memory>

template <typename Key, typename Value>
class OpenHashTable {
 public:
  using HashFunction = std::function<uint32_t(const Key& key)>;
  // 0 when the stored key matches the probe key, non-zero otherwise.
  using EqualFunction = std::function<int(const Key& stored, const Key& probe)>;

  static constexpr uint32_t kFirstUseSlotCount = 769;

  OpenHashTable(HashFunction hash, EqualFunction equal) : hash_(std::move(hash)), equal_(std::move(equal)) {}

  uint32_t slotCount() const { return slotCount_; }
  uint32_t usedCount() const { return usedCount_; }

  // Only an empty table can be resized; returns false otherwise.
  bool allocate(uint32_t slotCount) {
    if (usedCount_ != 0) return false;
    slots_ = slotCount ? std::make_unique<Slot[]>(slotCount) : nullptr;
    slotCount_ = slotCount;
    return true;
  }

  // Returns the used count afterwards; a full table stores nothing.
  uint32_t insert(const Key* key, Value* value) {
    if (slotCount_ == 0) allocate(kFirstUseSlotCount);
    if (slotCount_ == 0 || key == nullptr) return usedCount_;
    uint32_t index = hash_(*key) % slotCount_;
    for (uint32_t step = 0; step < slotCount_; ++step) {
      Slot& slot = slots_[index];
      if (slot.state != SlotState::Used) {
        slot = Slot{SlotState::Used, key, value};
        return ++usedCount_;
      }
      index = (index + 1) % slotCount_;
    }
    return usedCount_;
  }

  Value* find(const Key& probe) const {
    const Slot* slot = findSlot(probe);
    return slot ? slot->value : nullptr;
  }

  bool remove(const Key& probe) {
    Slot* slot = const_cast<Slot*>(findSlot(probe));
    if (!slot) return false;
    *slot = Slot{SlotState::Removed, nullptr, nullptr};
    --usedCount_;
    return true;
  }

  void clear() {
    for (uint32_t i = 0; i < slotCount_; ++i) slots_[i] = Slot{};
    usedCount_ = 0;
  }

 private:
  enum class SlotState : uint8_t { Empty, Used, Removed };
  struct Slot {
    SlotState state = SlotState::Empty;
    const Key* key = nullptr;
    Value* value = nullptr;
  };

  const Slot* findSlot(const Key& probe) const {
    if (slotCount_ == 0) return nullptr;
    uint32_t index = hash_(probe) % slotCount_;
    for (uint32_t step = 0; step < slotCount_; ++step) {
      const Slot& slot = slots_[index];
      if (slot.state == SlotState::Empty) return nullptr;
      if (slot.state == SlotState::Used && equal_(*slot.key, probe) == 0) return &slot;
      index = (index + 1) % slotCount_;
    }
    return nullptr;
  }

  HashFunction hash_;
  EqualFunction equal_;
  std::unique_ptr<Slot[]> slots_;
  uint32_t slotCount_ = 0;
  uint32_t usedCount_ = 0;
};
