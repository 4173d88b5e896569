#pragma once
// Little-endian writing into a growing buffer and bounds-checked reading from
// a payload. The reader never reads past its end: each read reports whether
// the bytes were there, and the caller turns a failure into a Status.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace ravlo::protocol::detail {

static_assert(std::endian::native == std::endian::little,
              "the wire format is little-endian; add byte swaps for this target");

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : mOut(out) {}

  void u8(std::uint8_t v) { mOut.push_back(v); }
  void u16(std::uint16_t v) { raw(&v, sizeof v); }
  void u32(std::uint32_t v) { raw(&v, sizeof v); }
  void u64(std::uint64_t v) { raw(&v, sizeof v); }
  void i64(std::int64_t v) { raw(&v, sizeof v); }
  void f64(double v) { raw(&v, sizeof v); }
  void str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    raw(s.data(), s.size());
  }
  void raw(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mOut.insert(mOut.end(), bytes, bytes + size);
  }
  std::size_t size() const { return mOut.size(); }
  std::uint8_t* at(std::size_t offset) { return mOut.data() + offset; }

 private:
  std::vector<std::uint8_t>& mOut;
};

// Writes into memory already sized for it; for the frame path, whose size is
// known before writing.
class PointerWriter {
 public:
  explicit PointerWriter(std::uint8_t* at) : mAt(at) {}
  template <typename T>
  void put(T v) {
    std::memcpy(mAt, &v, sizeof v);
    mAt += sizeof v;
  }
  std::uint8_t* at() const { return mAt; }

 private:
  std::uint8_t* mAt;
};

// Reads from memory whose size was checked before; for the frame path.
class PointerReader {
 public:
  explicit PointerReader(const std::uint8_t* at) : mAt(at) {}
  template <typename T>
  T get() {
    T v;
    std::memcpy(&v, mAt, sizeof v);
    mAt += sizeof v;
    return v;
  }

 private:
  const std::uint8_t* mAt;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}

  std::size_t offset() const { return mOffset; }
  std::size_t remaining() const { return mBytes.size() - mOffset; }

  bool u8(std::uint8_t& v) { return raw(&v, sizeof v); }
  bool u16(std::uint16_t& v) { return raw(&v, sizeof v); }
  bool u32(std::uint32_t& v) { return raw(&v, sizeof v); }
  bool u64(std::uint64_t& v) { return raw(&v, sizeof v); }
  bool i64(std::int64_t& v) { return raw(&v, sizeof v); }
  bool f64(double& v) { return raw(&v, sizeof v); }
  bool raw(void* out, std::size_t size) {
    if (remaining() < size) return false;
    std::memcpy(out, mBytes.data() + mOffset, size);
    mOffset += size;
    return true;
  }
  // Bytes at the current offset, valid for `size` bytes once `remaining() >= size`.
  const char* chars() const { return reinterpret_cast<const char*>(mBytes.data() + mOffset); }
  void skip(std::size_t size) { mOffset += size; }
  const std::uint8_t* data() const { return mBytes.data() + mOffset; }

 private:
  std::span<const std::uint8_t> mBytes;
  std::size_t mOffset = 0;
};

}  // namespace ravlo::protocol::detail
