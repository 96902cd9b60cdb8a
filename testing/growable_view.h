// A view for RunRepairPass in tests and fuzzers: a heap buffer of exactly the bytes it covers, so that a
// sanitizer sees any access past it. Growing moves the bytes into a new exact buffer and frees the old,
// as a new mapping would, so a pointer kept across a growth is caught too.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "repair/repair_pass.h"

struct GrowableView {
  explicit GrowableView(std::string_view bytes) : data(new char[bytes.size()]), size(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  }

  ViewGrowth Growth() { return {&Grow, this}; }

  // The first length bytes of the view, as RunRepairPass left them.
  std::string Text(uint64_t length) const { return std::string(data.get(), static_cast<size_t>(length)); }

  static char* Grow(void* context, uint64_t length, uint64_t& added) {
    auto& view = *static_cast<GrowableView*>(context);
    added = 0;
    ++view.grows;
    if (view.refuse || length <= view.size) return nullptr;
    std::unique_ptr<char[]> grown(new char[static_cast<size_t>(length)]);
    std::memcpy(grown.get(), view.data.get(), static_cast<size_t>(view.size));
    std::memset(grown.get() + view.size, 0x5A, static_cast<size_t>(length - view.size));  // as nothing reads
    view.data = std::move(grown);
    view.size = length;
    return view.data.get();
  }

  std::unique_ptr<char[]> data;
  uint64_t size;
  int grows = 0;       // calls of Grow
  bool refuse = false;  // Grow says no
};
