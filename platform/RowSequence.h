// A sequence of rows kept in chunks, so that putting rows in or taking
// them out anywhere costs the rows moved plus one pass over the chunk
// starts (a few hundred at 100,000 rows), not a shift of every row after
// them as in one vector. Reading a row by its index is a binary search
// over the chunks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace songloft::platform {

template <typename T>
class RowSequence {
 public:
  RowSequence() = default;
  explicit RowSequence(std::vector<T> items) { Assign(std::move(items)); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t index) {
    const auto [chunk, offset] = Locate(index);
    return chunks_[chunk][offset];
  }
  const T& operator[](std::size_t index) const {
    const auto [chunk, offset] = Locate(index);
    return chunks_[chunk][offset];
  }

  void Assign(std::vector<T> items) {
    size_ = items.size();
    chunks_ = Chunked(std::move(items));
    Restart(0);
  }
  void Clear() { Assign({}); }

  std::vector<T> ToVector() const {
    std::vector<T> all;
    all.reserve(size_);
    for (const std::vector<T>& chunk : chunks_) all.insert(all.end(), chunk.begin(), chunk.end());
    return all;
  }

  // Calls visit(row) for each row in order, stopping when it returns false.
  template <typename Visitor>
  void Visit(Visitor&& visit) const {
    for (const std::vector<T>& chunk : chunks_) {
      for (const T& item : chunk) {
        if (!visit(item)) return;
      }
    }
  }

  void PushBack(T item) {
    if (chunks_.empty() || chunks_.back().size() >= kChunk) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
      starts_.push_back(size_);
    }
    chunks_.back().push_back(std::move(item));
    ++size_;
  }

  // REQUIRES: before <= size().
  void Insert(std::size_t before, std::vector<T> items) {
    if (items.empty()) return;
    if (chunks_.empty() || before == size_) {
      for (T& item : items) PushBack(std::move(item));
      return;
    }
    const auto [chunk, offset] = Locate(before);
    std::vector<T>& into = chunks_[chunk];
    if (into.size() + items.size() <= 2 * kChunk) {
      into.insert(into.begin() + static_cast<std::ptrdiff_t>(offset),
                  std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    } else {
      // Too many for the chunk: the new rows and the chunk's tail become
      // chunks of their own after its head.
      std::vector<T> rest(std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
      rest.insert(rest.end(), std::make_move_iterator(into.begin() + offset),
                  std::make_move_iterator(into.end()));
      into.erase(into.begin() + static_cast<std::ptrdiff_t>(offset), into.end());
      std::vector<std::vector<T>> made = Chunked(std::move(rest));
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1,
                     std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    size_ += items.size();
    DropEmpty(chunk);
    Restart(chunk);
  }

  // Rows beyond the end are ignored.
  void Erase(std::size_t first, std::size_t count) {
    if (first >= size_ || count == 0) return;
    count = std::min(count, size_ - first);
    auto [chunk, offset] = Locate(first);
    const std::size_t from = chunk;
    std::size_t left = count;
    while (left > 0) {
      std::vector<T>& in = chunks_[chunk];
      const std::size_t taken = std::min(left, in.size() - offset);
      in.erase(in.begin() + static_cast<std::ptrdiff_t>(offset),
               in.begin() + static_cast<std::ptrdiff_t>(offset + taken));
      left -= taken;
      offset = 0;
      ++chunk;
    }
    size_ -= count;
    // The chunks emptied go; a chunk left small joins the next while both fit.
    DropEmpty(from);
    if (from + 1 < chunks_.size() && chunks_[from].size() + chunks_[from + 1].size() <= kChunk) {
      std::vector<T>& next = chunks_[from + 1];
      chunks_[from].insert(chunks_[from].end(), std::make_move_iterator(next.begin()),
                           std::make_move_iterator(next.end()));
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    }
    Restart(from);
  }

 private:
  static constexpr std::size_t kChunk = 256;

  // The rows cut into full chunks, the last one holding what is left.
  static std::vector<std::vector<T>> Chunked(std::vector<T> items) {
    std::vector<std::vector<T>> chunks;
    for (std::size_t first = 0; first < items.size(); first += kChunk) {
      const std::size_t last = std::min(items.size(), first + kChunk);
      chunks.emplace_back(std::make_move_iterator(items.begin() + first),
                          std::make_move_iterator(items.begin() + last));
    }
    return chunks;
  }

  // The chunk holding row `index` and its place there; an index at the end
  // lies past the last chunk's last row.
  std::pair<std::size_t, std::size_t> Locate(std::size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto chunk = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return {chunk, index - starts_[chunk]};
  }

  void DropEmpty(std::size_t from) {
    chunks_.erase(std::remove_if(
                      chunks_.begin() + static_cast<std::ptrdiff_t>(std::min(from, chunks_.size())),
                      chunks_.end(), [](const std::vector<T>& chunk) { return chunk.empty(); }),
                  chunks_.end());
  }

  // The starts of the chunks from this one on; those before are unchanged.
  void Restart(std::size_t from) {
    from = std::min(from, chunks_.size());
    starts_.resize(chunks_.size());
    std::size_t start = from == 0 ? 0 : starts_[from - 1] + chunks_[from - 1].size();
    for (std::size_t chunk = from; chunk < chunks_.size(); ++chunk) {
      starts_[chunk] = start;
      start += chunks_[chunk].size();
    }
  }

  std::vector<std::vector<T>> chunks_;
  std::vector<std::size_t> starts_;  // the index of each chunk's first row
  std::size_t size_ = 0;
};

}  // namespace songloft::platform
