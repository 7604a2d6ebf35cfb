#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

// A stream read from a compound file: its whole content in memory, shared by
// every clone, and a read position of its own. Several pictures of a
// document may come from one stream; each reads through its own clone while
// the bytes exist once. The bytes stay valid after the storage is released.
class DocStream {
public:
    DocStream() = default;
    explicit DocStream(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

    bool IsNull() const { return bytes_ == nullptr; }
    std::size_t Size() const { return bytes_ ? bytes_->size() : 0; }

    // The whole content, whatever the read position.
    const std::string& Bytes() const {
        static const std::string kEmpty;
        return bytes_ ? *bytes_ : kEmpty;
    }
    const std::shared_ptr<const std::string>& SharedBytes() const { return bytes_; }
    bool SharesBytesWith(const DocStream& other) const {
        return bytes_ != nullptr && bytes_ == other.bytes_;
    }

    // A new stream over the same bytes, its read position at the start.
    DocStream Clone() const { return DocStream(bytes_); }

    // Copies up to `count` bytes from the read position; returns how many.
    std::size_t Read(void* dest, std::size_t count) {
        const std::size_t n = std::min(count, Size() - std::min(pos_, Size()));
        if (n > 0)
            std::memcpy(dest, bytes_->data() + pos_, n);
        pos_ += n;
        return n;
    }
    // Positions beyond the end read nothing.
    void Seek(std::size_t pos) { pos_ = pos; }
    std::size_t Tell() const { return pos_; }

private:
    std::shared_ptr<const std::string> bytes_;
    std::size_t pos_ = 0;
};
