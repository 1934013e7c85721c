// A bounded list of the newest entries. Past its capacity each new entry takes the place of the
// oldest, so what the tracker keeps for observation stays the same size however long it runs;
// whoever keeps one counts the totals alongside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ocutrax_sim {

template <typename T>
class Ring {
  public:
    // filled: every slot is made (and its memory touched) at once, so that the ring takes all
    // its memory before the first entry rather than while the tracker runs.
    explicit Ring(std::size_t capacity, bool filled = false)
        : capacity_(std::max<std::size_t>(1, capacity)) {
        if (filled) {
            slots_.resize(capacity_);
        }
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t capacity() const { return capacity_; }

    void push(T value) {
        if (count_ == capacity_) {
            slots_[start_] = std::move(value);
            start_ = (start_ + 1) % capacity_;
            return;
        }
        const std::size_t at = (start_ + count_) % capacity_;
        if (at < slots_.size()) {
            slots_[at] = std::move(value);
        } else {
            slots_.push_back(std::move(value));
        }
        ++count_;
    }
    // Entry i, 0 the oldest kept.
    const T& operator[](std::size_t i) const { return slots_[(start_ + i) % capacity_]; }
    T& back() { return slots_[(start_ + count_ - 1) % capacity_]; }
    // Empties it and keeps the slots for the entries to come.
    void clear() {
        start_ = 0;
        count_ = 0;
    }
    // The newest n entries (all when n is larger), oldest first.
    std::vector<T> newest(std::size_t n) const {
        n = std::min(n, count_);
        std::vector<T> out;
        out.reserve(n);
        for (std::size_t i = count_ - n; i < count_; ++i) {
            out.push_back((*this)[i]);
        }
        return out;
    }
    std::vector<T> all() const { return newest(count_); }

  private:
    std::size_t capacity_;
    std::vector<T> slots_;
    std::size_t start_ = 0;  // the oldest entry's slot
    std::size_t count_ = 0;
};

}  // namespace ocutrax_sim
