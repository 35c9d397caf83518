#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// A random source that hands out a fixed script of bytes in order, then 0xFF, which every
// pool rejects. Runs dry with an exception, so a draw that never finishes fails instead of
// hanging.
class ScriptedBytes {
  public:
    explicit ScriptedBytes(std::vector<std::uint8_t> script) : script_(std::move(script)) {}

    void operator()(std::span<std::uint8_t> out) {
        ++reads_;
        for (auto& byte : out) {
            if (position_ < script_.size()) {
                byte = script_[position_++];
            } else if (padding_++ < max_padding) {
                byte = 0xFF;
            } else {
                throw std::runtime_error("scripted random source ran dry");
            }
        }
    }

    std::size_t reads() const { return reads_; }
    bool script_used_up() const { return position_ == script_.size(); }

  private:
    static constexpr std::size_t max_padding = 1 << 20;
    std::vector<std::uint8_t> script_;
    std::size_t position_ = 0;
    std::size_t padding_ = 0;
    std::size_t reads_ = 0;
};
